#include <gtest/gtest.h>

#include "qbwin/text.h"

using namespace qbwin::text;

TEST(Text, Utf8RoundTripsThroughUtf16)
{
    const std::string samples[] = {"", "plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80 emoji"};
    for (const auto& s : samples)
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s) << s;
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\xD83D\xDE00"));
}

TEST(Text, IllFormedInputBecomesReplacementCharacters)
{
    struct Case { std::string in; std::u16string out; } cases[] = {
        {"a\xFF" "b", u"a\xFFFD" "b"},
        {"\xC3", u"\xFFFD"},                    // truncated sequence
        {"\xC0\xAF", u"\xFFFD\xFFFD"},          // overlong '/'
        {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},  // encoded surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(Text, Utf8ToCodePoints)
{
    EXPECT_EQ(Utf8ToUtf32("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), std::u32string(U"a\u00E9\u20AC\U0001F600"));
    EXPECT_EQ(Utf8ToUtf32("\xED\xA0\x80" "b"), std::u32string(U"\uFFFD\uFFFD\uFFFD" "b"));
}

TEST(Text, Utf16LeBytes)
{
    EXPECT_EQ(Utf8ToUtf16LeBytes("A\xC3\xA9"), std::string("A\0\xE9\0", 4));
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("A\0\xE9\0", 4)), "A\xC3\xA9");
    EXPECT_EQ(Utf16LeBytesToUtf8(std::string("A\0B", 3)), "A");
}

TEST(Text, FormatHandlesLongOutput)
{
    EXPECT_EQ(Format("%s\\%s", "Software", "Vendor"), "Software\\Vendor");
    const std::string big(10000, 'x');
    EXPECT_EQ(Format("<%s>", big.c_str()).size(), big.size() + 2);
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(Text, TrimAndCase)
{
    EXPECT_EQ(Trim("  a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimLeft("xxa", "x"), "a");
    EXPECT_EQ(ToLower("AbC\xC3\x89"), "abc\xC3\x89");
    EXPECT_TRUE(EqualsNoCase("Software\\Classes", "SOFTWARE\\classes"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_TRUE(LessNoCase("apple", "Banana"));
    EXPECT_TRUE(EndsWithNoCase("report.DOCX", ".docx"));
    EXPECT_TRUE(StartsWithNoCase("HKEY_Current", "hkey_"));
}
