/*
 * Pins down how ExtractXmlElement picks one named element out of a text: its inner content, the
 * rest of its opening tag, and where the next scan starts. The table runs each text twice, with
 * and without the optional outputs, and checks that a miss leaves the caller's values as they
 * were. The second test feeds the position back in to walk through a row of elements, and the last
 * reads a whole reply.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/ExtractXmlElement.h"

namespace {

// Put into the outputs before a call: no row yields it as a result, so finding it afterwards shows
// that a miss wrote nothing.
const char kUnchanged[] = "<unchanged>";
// Fills the position column where nothing is found; the check then compares with the starting 0
// instead.
constexpr std::size_t kNoPosition = 999;

}  // namespace

TEST(ExtractXmlElement, FindsTheFirstWholeElement)
{
    struct Case {
        std::string text;
        bool found;
        std::string content;
        // Counted in bytes, just past the closing tag: 7 for <reply>, 8 for <result>, 2 for ok and
        // 9 for </result> give 26. An element ending in "/>" gives the offset of its '>' instead:
        // 8 for "<result/>", which is 9 long.
        std::size_t position;  // out, scanning from 0
        // The raw text between the name and the '>': leading white space stays, and so does the
        // slash of an empty element.
        std::string attributes;
    } cases[] = {
        {"<reply><result>ok</result></reply>", true, "ok", 26, ""},
        {"<result>a<result>b</result>c</result>!", true, "a<result>b</result>c", 37, ""},
        {"<result>a<result x=\"1\">b</result></result>", true, "a<result x=\"1\">b</result>", 42, ""},
        {"<result/>", true, "", 8, "/"},
        {"<result />", true, "", 9, " /"},
        {"<result code=\"0\"/>", true, "", 17, " code=\"0\"/"},
        {"<result code=\"0\" note=\"a/b\">done</result>", true, "done", 41, " code=\"0\" note=\"a/b\""},
        {"<result\tcode=\"0\">tab</result>", true, "tab", 29, "\tcode=\"0\""},
        {"<result\n>lf</result>", true, "lf", 20, "\n"},
        {"<result\r\n>cr</result>", false, kUnchanged, kNoPosition, kUnchanged},  // CR ends no name
        {"<results>x</results>", false, kUnchanged, kNoPosition, kUnchanged},
        {"<resultx>x</resultx><result>y</result>", true, "y", 38, ""},
        {"<Result>x</Result>", false, kUnchanged, kNoPosition, kUnchanged},      // case-sensitive
        {"<result>never closed", false, kUnchanged, kNoPosition, kUnchanged},
        {"<result>x</result >", false, kUnchanged, kNoPosition, kUnchanged},
        {"<result attr", false, kUnchanged, kNoPosition, kUnchanged},
        {"<result", false, kUnchanged, kNoPosition, kUnchanged},
        {"<result </result>", false, kUnchanged, kNoPosition, kUnchanged},
        {"", false, kUnchanged, kNoPosition, kUnchanged},
        {"<result></result>", true, "", 17, ""},
        {"<result>caf\xC3\xA9 \xE9</result>", true, "caf\xC3\xA9 \xE9", 24, ""},
        // A stray closing tag ahead of the element does not unbalance the count.
        {"</result><result>x</result>", true, "x", 27, ""},
        // Nor does an empty element of the same name inside it.
        {"<result>a<result/>b</result>", true, "a<result/>b", 28, ""},
        {"<result>a<result />b<result>c</result></result>", true, "a<result />b<result>c</result>", 47, ""},
    };
    for (const auto& c : cases) {
        std::string content = kUnchanged, attributes = kUnchanged;
        std::size_t position = 0;
        EXPECT_EQ(ExtractXmlElement(c.text, "result", content, &position, &attributes), c.found) << c.text;
        EXPECT_EQ(content, c.content) << c.text;
        EXPECT_EQ(position, c.found ? c.position : 0u) << c.text;
        EXPECT_EQ(attributes, c.attributes) << c.text;

        // Without the optional outputs the content is the same.
        std::string plain = kUnchanged;
        EXPECT_EQ(ExtractXmlElement(c.text, "result", plain), c.found) << c.text;
        EXPECT_EQ(plain, c.content) << c.text;
    }
}

TEST(ExtractXmlElement, PositionScansElementByElement)
{
    const std::string text = "<r><result>1</result><result/><other/><result a=\"b\">3</result></r>";
    std::vector<std::string> contents;
    std::size_t position = 0;
    std::string content;
    // Each hit moves position on: to 21 after the first element, then to 29, the '>' of the empty
    // one, from where <other/> is passed over.
    while (ExtractXmlElement(text, "result", content, &position))
        contents.push_back(content);
    EXPECT_EQ(contents, (std::vector<std::string>{"1", "", "3"}));
    // The failing call that ended the loop left position behind the third element, with the four
    // characters of </r> to go.
    EXPECT_EQ(position, text.size() - 4);

    // Starting inside the first element finds the next one; past the end finds nothing.
    position = 5;
    // The first opening tag starts at 3, so a scan from 5 misses it, passes its closing tag at 12
    // and matches the empty element at 21.
    ASSERT_TRUE(ExtractXmlElement(text, "result", content, &position));
    EXPECT_EQ(content, "");
    for (std::size_t start : {text.size(), text.size() + 10}) {
        position = start;
        content = kUnchanged;
        EXPECT_FALSE(ExtractXmlElement(text, "result", content, &position));
        EXPECT_EQ(position, start);
        EXPECT_EQ(content, kUnchanged);
    }
}

TEST(ExtractXmlElement, GatewayReply)
{
    const std::string reply =
        "<?xml version=\"1.0\"?>\r\n<GatewayReply>\r\n  <status>0</status>\r\n"
        "  <result>Archived as 2011/0042</result>\r\n</GatewayReply>\r\n";
    std::string content;
    ASSERT_TRUE(ExtractXmlElement(reply, "result", content));
    EXPECT_EQ(content, "Archived as 2011/0042");
    // Without a position the scan starts at the beginning again, so status is found although it
    // stands before result.
    EXPECT_TRUE(ExtractXmlElement(reply, "status", content));
    EXPECT_EQ(content, "0");
    EXPECT_FALSE(ExtractXmlElement(reply, "missing", content));
}
