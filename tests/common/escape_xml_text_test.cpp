#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "service/EscapeXmlText.h"

namespace {

std::string Escaped(std::string text)
{
    EscapeXmlText(text);
    return text;
}

}  // namespace

TEST(EscapeXmlText, Table)
{
    struct Case { const char* label; std::string in; std::string out; } cases[] = {
        {"kept", "Abc 09.;\r\n", "Abc 09.;\r\n"},
        {"markup", "\"&<>", "&quot;&amp;&lt;&gt;"},
        {"apostrophes", "'\xE2\x80\x98\xE2\x80\x99", "&#39;&#39;&#39;"},
        {"tab and hyphen", "\t-", "&#9;&#45;"},
        {"punctuation", "!#$%()*+,/:=?@[\\]^_`{|}~", "&#33;&#35;&#36;&#37;&#40;&#41;&#42;&#43;&#44;&#47;&#58;&#61;"
                                                   "&#63;&#64;&#91;&#92;&#93;&#94;&#95;&#96;&#123;&#124;&#125;&#126;"},
        {"DEL", "\x7F", "&#127;"},
        {"forbidden controls dropped", std::string("a\x01\x08\x0B\x0C\x1F", 6) + std::string(1, '\0') + "b", "ab"},
        {"non-ASCII as references", "J\xC3\xBCrgen \xE2\x82\xAC", "J&#252;rgen &#8364;"},
        {"outside the BMP", "\xF0\x9F\x98\x80", "&#128512;"},
        {"ill-formed UTF-8", "a\xFF" "b", "a&#65533;b"},
        {"U+FFFE and U+FFFF dropped", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "ab"},
        {"ampersand, line feed, hyphen", "&\n-", "&amp;\n&#45;"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Escaped(c.in), c.out) << c.label;
}

// Whatever goes in, the result stands as an attribute value of a well-formed document and
// reads back as the input without its forbidden characters.
TEST(EscapeXmlText, ResultIsAWellFormedAttributeValue)
{
    std::string all;
    for (int c = 1; c < 0x80; ++c)
        all += static_cast<char>(c);
    all += "\xC3\xA9\xF0\x9F\x98\x80";
    const std::string escaped = Escaped(all);
    const std::string xml = "<p Value=\"" + escaped + "\"/>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    std::string expected;
    for (unsigned char c : all)
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            expected += static_cast<char>(c);
    std::string value = doc.child("p").attribute("Value").value();
    // The parser normalises TAB, CR and LF inside attributes to spaces; compare without them.
    auto strip = [](std::string s) {
        std::string r;
        for (char c : s)
            if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
                r += c;
        return r;
    };
    EXPECT_EQ(strip(value), strip(expected));
}

TEST(EscapeXmlAttribute, Table)
{
    struct Case { const char* label; std::string in; std::string out; } cases[] = {
        {"kept", "Abc 09-_.;:/!#$%()*+,=?@[\\]^`{|}~'\x7F", "Abc 09-_.;:/!#$%()*+,=?@[\\]^`{|}~'\x7F"},
        {"markup", "\"&<>", "&quot;&amp;&lt;&gt;"},
        {"TAB, LF, CR as references", "a\tb\nc\r\nd", "a&#9;b&#10;c&#13;&#10;d"},
        {"non-ASCII stays UTF-8", "J\xC3\xBCrgen \xE2\x80\x98\xE2\x82\xAC \xF0\x9F\x98\x80",
         "J\xC3\xBCrgen \xE2\x80\x98\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"forbidden dropped", std::string("a\x01\x08\x0B\x0C\x1F\0", 7) + "\xEF\xBF\xBE\xEF\xBF\xBF" "b", "ab"},
        {"each byte that is not UTF-8 as U+FFFD", "a\xFF" "b\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"overlong form and surrogate", "\xC0\xAF|\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeXmlAttribute(c.in), c.out) << c.label;
}
