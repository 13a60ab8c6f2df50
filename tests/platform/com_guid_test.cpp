// GUID text forms and the identifier conversions of the runtime.
#include <gtest/gtest.h>

#include "qbwin/com.h"
#include "qbwin/registry.h"
#include "qbwin/text.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

// Takes GUIDs from binary to text and back, first through ParseGuid and FormatGuid and then
// through the COM calls that hand out or accept UTF-16 text. The sample below is the value behind
// the accepted spellings, so one constant ties parsing, formatting and lookup together. The last
// test also resolves names through the registry, so it runs on a profile fixture and writes its
// ProgID key before the first lookup.
constexpr GUID kSample{0x556AF6A3, 0xD471, 0x46B5, {0x82, 0x9F, 0x14, 0x10, 0x66, 0x9E, 0x30, 0x4C}};

TEST(ComGuid, ParsesBracedTextInEitherCase)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // The row with the moved dash still has 38 characters, like a good one, so a length check
    // alone would let it through; the dash positions have to be checked too.
    const Case cases[] = {
        {"{556AF6A3-D471-46B5-829F-1410669E304C}", true},
        {"{556af6a3-d471-46b5-829f-1410669e304c}", true},
        {"{556Af6A3-d471-46B5-829f-1410669E304c}", true},
        {"556AF6A3-D471-46B5-829F-1410669E304C", false},     // no braces
        {"{556AF6A3-D471-46B5-829F-1410669E304C", false},    // no closing brace
        {"{556AF6A3-D471-46B5-829F1410669E304C0}", false},   // dash moved
        {"{556AF6A3-D471-46B5-829F-1410669E304G}", false},   // not hex
        {" {556AF6A3-D471-46B5-829F-1410669E304C}", false},  // blank
        {"{556AF6A3-D471-46B5-829F-1410669E304C}x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseGuid(std::string_view(c.text));
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // A refused text leaves nothing to dereference, so the value is compared only when there
        // is one.
        if (parsed) {
            EXPECT_EQ(*parsed, kSample) << c.text;
        }
    }
}

TEST(ComGuid, FormatsUpperCaseAndRoundTrips)
{
    EXPECT_EQ(FormatGuid(kSample), "{556AF6A3-D471-46B5-829F-1410669E304C}");
    // Leading zeros must stay: 0x00020400 prints as eight digits, not five.
    EXPECT_EQ(FormatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(FormatGuid(IID_IConnectionPointContainer), "{B196B284-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(FormatGuid(CLSID_StdComponentCategoriesMgr), "{0002E005-0000-0000-C000-000000000046}");
    EXPECT_EQ(FormatGuid(IID_ICatInformation), "{0002E013-0000-0000-C000-000000000046}");
    EXPECT_EQ(ParseGuid(FormatGuid(IID_IEnumGUID)), IID_IEnumGUID);
    EXPECT_TRUE(IsEqualGUID(IID_IUnknown, *ParseGuid(std::string_view("{00000000-0000-0000-c000-000000000046}"))));
    // These two differ in the first field alone, 0 against 1, so a comparison that skipped it
    // would call them equal.
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IClassFactory));
}

TEST(ComGuid, StringFromGuid2NeedsRoomForTheTerminator)
{
    OLECHAR buffer[40];
    // The text takes 38 characters and the terminator one more. With a stated size of 38, index 38
    // is the first element out of bounds, and the mark there shows an overrun.
    buffer[38] = u'#';
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);
    EXPECT_EQ(buffer[38], u'#');
    // The returned count includes the terminator, hence 39 and not 38.
    EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
    EXPECT_EQ(std::u16string(buffer), u"{556AF6A3-D471-46B5-829F-1410669E304C}");

    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{556AF6A3-D471-46B5-829F-1410669E304C}");
    // The call allocated the string, and the caller has to free it with the task allocator.
    CoTaskMemFree(text);
}

class ComClsidString : public qbtest::ProfileTest {};

TEST_F(ComClsidString, AcceptsGuidsAndRegisteredProgIdsOnly)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "Test.Direct\\CLSID", "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    const std::string value = FormatGuid(kSample);
    // The empty name addresses the key's default value. The size counts the terminating NUL, so 38
    // characters are stored as 39 bytes.
    ASSERT_EQ(RegSetValueEx(key.get(), "", REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);

    struct Case {
        const char16_t* text;
        HRESULT hr;
        GUID expected;
    };
    // Failing rows expect CLSID_NULL, so a caller that ignores the result never sees an old id.
    const Case cases[] = {
        {u"{556af6a3-d471-46b5-829f-1410669e304c}", S_OK, kSample},
        {u"Test.Direct", S_OK, kSample},
        {u"{556AF6A3-D471-46B5-829F-1410669E304}", CO_E_CLASSSTRING, CLSID_NULL},
        {u"Test.Unregistered", CO_E_CLASSSTRING, CLSID_NULL},
        {u"", CO_E_CLASSSTRING, CLSID_NULL},
        {u"CLSID\\..", CO_E_CLASSSTRING, CLSID_NULL},
    };
    for (const Case& c : cases) {
        CLSID clsid = IID_IDispatch;  // a sentinel the call must overwrite
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.hr) << text::Utf16ToUtf8(c.text);
        EXPECT_EQ(clsid, c.expected) << text::Utf16ToUtf8(c.text);
    }
    CLSID clsid = kSample;
    // Null text succeeds and gives the null id, whereas the empty string in the table is an error.
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NULL);
}

}  // namespace
