// The streaming split of a request into its skeleton and its decoded Data: the same result
// however the bytes are cut into pieces, and markup that only looks like a Data element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_sink.h"
#include "peer/data_scanner.h"

namespace {

using peertest::MemorySink;

struct Split {
    std::string skeleton;
    std::vector<std::string> documents;
    std::vector<std::string> decodeErrors;
    std::string error;
};

Split Scan(const std::string& text, std::size_t piece)
{
    MemorySink sink;
    qbpeer::DataScanner scanner(sink);
    Split split;
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size(); at += piece)
        ok = scanner.Feed(std::string_view(text).substr(at, piece));
    if (ok)
        ok = scanner.Finish();
    split.error = scanner.Error();
    split.skeleton = scanner.Skeleton();
    split.documents = sink.documents;
    for (std::size_t i = 0; i < scanner.DataCount(); ++i)
        split.decodeErrors.push_back(scanner.DecodeError(i));
    return split;
}

}  // namespace

TEST(DataScannerTest, EveryCutOfTheInputGivesTheSameSplit)
{
    const std::string text =
        "<?xml version=\"1.0\"?><!-- <Data>AAAA</Data> ---><a x='<Data>' y=\"/>\">"
        "<![CDATA[ <Data>QUJD</Data> ]]]><q:Data>aGVs\nbG8=\n</q:Data><Data/><Data a=\">\">SGk=</Data >"
        "<DataX>text</DataX><Data>*</Data></a>";
    const Split whole = Scan(text, text.size());
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.documents, (std::vector<std::string>{"hello", "", "Hi", ""}));
    ASSERT_EQ(whole.decodeErrors.size(), 4u);
    EXPECT_EQ(whole.decodeErrors[0], "");
    EXPECT_NE(whole.decodeErrors[3].find("0x2A"), std::string::npos);
    EXPECT_EQ(whole.skeleton,
              "<?xml version=\"1.0\"?><!-- <Data>AAAA</Data> ---><a x='<Data>' y=\"/>\">"
              "<![CDATA[ <Data>QUJD</Data> ]]]><q:Data></q:Data><Data/><Data a=\">\"></Data >"
              "<DataX>text</DataX><Data></Data></a>");
    for (std::size_t piece = 1; piece < 12; ++piece) {
        SCOPED_TRACE(piece);
        const Split cut = Scan(text, piece);
        EXPECT_EQ(cut.skeleton, whole.skeleton);
        EXPECT_EQ(cut.documents, whole.documents);
        EXPECT_EQ(cut.decodeErrors, whole.decodeErrors);
    }
}

TEST(DataScannerTest, MarkupInsideDataEndsTheScan)
{
    for (const std::string text : {"<Data>QUJD<!-- x --></Data>", "<Data>QU<b/>JD</Data>", "<Data>QUJD"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(Scan(text, 3).error, "");
    }
}

TEST(DataScannerTest, Base64IsDecodedAcrossLinesAndPieces)
{
    struct Case {
        std::string text;
        std::string bytes;   // when valid
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"QQ==", "A", ""},
        {"QUI=", "AB", ""},
        {"QUJD", "ABC", ""},
        {"QU\r\nJD\n RA==\t", "ABCD", ""},
        {"QUJ", "", "inside a group"},
        {"Q===", "", "padding too early"},
        {"QQ=A", "", "after padding"},
        {"QQ==QQ==", "", "after the padding"},
        {"QU-D", "", "0x2D is not Base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
            qbpeer::Base64Decoder decoder;
            std::string out;
            bool ok = true;
            for (std::size_t at = 0; ok && at < c.text.size(); at += piece)
                ok = decoder.Feed(std::string_view(c.text).substr(at, piece), out);
            ok = ok && decoder.Finish();
            if (c.errorPart.empty()) {
                EXPECT_TRUE(ok) << decoder.Error();
                EXPECT_EQ(out, c.bytes);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_NE(decoder.Error().find(c.errorPart), std::string::npos) << decoder.Error();
            }
        }
    }
}

TEST(DataScannerTest, ItReadsNamesAndNulBytesAsTheXmlParserDoes)
{
    // Only the local name counts, whatever the length of the prefix.
    const Split prefixed = Scan("<a><" + std::string(200, 'p') + ":Data>QQ==</" + std::string(200, 'p') + ":Data></a>", 7);
    EXPECT_EQ(prefixed.documents, (std::vector<std::string>{"A"}));
    // A NUL would end the parser's document early; the scanner refuses it.
    EXPECT_NE(Scan(std::string("<a>\0<Data>QQ==</Data></a>", 25), 4).error.find("NUL"), std::string::npos);
}
