// BSTR allocation rules and VARIANT copy, clear and conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "qbwin/com.h"
#include "qbwin/com_ptr.h"
#include "qbwin/dispatch_object.h"

using namespace qbwin;

namespace {

// Exercises the two value types that cross COM calls, strings and variants, with the stress on who
// owns what. The string tests cover lengths, null and UTF-8; the variant tests cover conversion,
// copying, clearing and refusal of unsupported types. Ownership is checked through distinct
// pointers and through the reference count of a small dispatch object, which also supplies the
// value when an object is converted to a number.
TEST(ComBstr, LengthsCountCharactersAndBytesWithEmbeddedNuls)
{
    const OLECHAR withNul[] = {u'a', 0, u'b'};
    Bstr s = Bstr::Attach(SysAllocStringLen(withNul, 3));
    EXPECT_EQ(SysStringLen(s.Get()), 3u);
    EXPECT_EQ(SysStringByteLen(s.Get()), 6u);
    EXPECT_EQ(s.Get()[3], 0);  // terminated past the stated length
    EXPECT_EQ(s.View(), std::u16string_view(withNul, 3));

    // Copying allocates a second string, so each wrapper frees its own.
    Bstr copy = s;
    EXPECT_NE(copy.Get(), s.Get());
    EXPECT_EQ(copy.View(), s.View());

    // A byte length need not be even: 3 bytes are stored, and the character count rounds down to
    // 1.
    Bstr odd = Bstr::Attach(SysAllocStringByteLen("abc", 3));
    EXPECT_EQ(SysStringByteLen(odd.Get()), 3u);
    EXPECT_EQ(SysStringLen(odd.Get()), 1u);

    Bstr terminated = Bstr::Attach(SysAllocString(u"hello"));
    EXPECT_EQ(terminated.Length(), 5u);
}

TEST(ComBstr, NullIsTheEmptyString)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(BstrToUtf8(nullptr), "");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
    // An empty wrapper holds a null pointer, and its copy is null too, not an allocated string of
    // length zero.
    Bstr empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Copy(), nullptr);

    BSTR target = SysAllocString(u"old");
    // The old string is released and target is pointed at the new one, so a single free at the end
    // is enough.
    ASSERT_TRUE(SysReAllocString(&target, u"new text"));
    EXPECT_EQ(BstrToUtf8(target), "new text");
    SysFreeString(target);
}

TEST(ComBstr, ConvertsUtf8BothWays)
{
    Bstr s("Grüße €");
    // Length counts UTF-16 units: seven here, although the UTF-8 text takes 11 bytes.
    EXPECT_EQ(s.Length(), 7u);
    EXPECT_EQ(s.Utf8(), "Grüße €");
}

// A dispatch object whose value property answers a fixed value.
class ValueObject final : public DispatchObject {
public:
    explicit ValueObject(Variant value) : value_(std::move(value))
    {
        // DISPID_VALUE makes this the default member, the one read when the object is converted to
        // a plain value. The lambda captures this, so the handler is valid only as long as the
        // object.
        AddMember({"Value", DISPATCH_PROPERTYGET, {}, 0, [this](DispatchCall& call) { return Store(call, value_); },
                   DISPID_VALUE});
    }

private:
    Variant value_;
};

struct ChangeCase {
    const char* name;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    std::string text;  // the result, as the call log writes it
};

TEST(ComVariant, ChangeTypeTable)
{
    ComPtr<IDispatch> object(new ValueObject(Variant::I4(42)));
    LONG byRefTarget = 7;
    Variant byRef;
    // The variant holds just the address of byRefTarget, which therefore has to outlive it.
    byRef.Get().vt = VT_I4 | VT_BYREF;
    byRef.Get().plVal = &byRefTarget;

    Variant r8;
    r8.Get().vt = VT_R8;
    r8.Get().dblVal = 2.5;

    // A true boolean is stored as -1, hence "-1" when it becomes a number or a string. Halves
    // round to the even neighbour, so 2.5 gives 2. Overflow is kept apart from a type mismatch:
    // 70000 does not fit 16 bits and 3000000000 exceeds 2147483647. Dates count days from 30
    // December 1899, so 2 is 1/1/1900, and the fraction is the time of day: 0.25 is 6:00 AM. A
    // zero fraction prints no time, and a zero day prints no date.
    const ChangeCase cases[] = {
        {"empty to bstr", Variant(), VT_BSTR, S_OK, "\"\""},
        {"empty to i4", Variant(), VT_I4, S_OK, "0"},
        {"null to i4", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"null to bstr", Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"i4 to bstr", Variant::I4(-12), VT_BSTR, S_OK, "\"-12\""},
        {"i4 to bool", Variant::I4(3), VT_BOOL, S_OK, "True"},
        {"i4 to i2 overflow", Variant::I4(70000), VT_I2, DISP_E_OVERFLOW, ""},
        {"i2 to i4", Variant::I2(-5), VT_I4, S_OK, "-5"},
        {"bool to i4", Variant::Bool(true), VT_I4, S_OK, "-1"},
        {"bool to bstr", Variant::Bool(true), VT_BSTR, S_OK, "\"-1\""},
        {"bstr to i4", Variant::String(" 123 "), VT_I4, S_OK, "123"},
        {"bstr to i4 rounds to even", Variant::String("2.5"), VT_I4, S_OK, "2"},
        {"r8 to i4 rounds to even", r8, VT_I4, S_OK, "2"},
        {"bstr to i4 not a number", Variant::String("12abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"bstr to i4 empty", Variant::String(""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"bstr to i4 overflow", Variant::String("3000000000"), VT_I4, DISP_E_OVERFLOW, ""},
        {"bstr to bool word", Variant::String("false"), VT_BOOL, S_OK, "False"},
        {"bstr to bool number", Variant::String("-1"), VT_BOOL, S_OK, "True"},
        {"bstr to bool other", Variant::String("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
        {"error to i4", Variant::Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"error to bstr", Variant::Missing(), VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"date to bstr", Variant::Date(37622.5), VT_BSTR, S_OK, "\"1/1/2003 12:00:00 PM\""},
        {"date without time", Variant::Date(2), VT_BSTR, S_OK, "\"1/1/1900\""},
        {"time without date", Variant::Date(0.25), VT_BSTR, S_OK, "\"6:00:00 AM\""},
        {"by reference", byRef, VT_BSTR, S_OK, "\"7\""},
        {"object value", Variant::Dispatch(object.Get()), VT_I4, S_OK, "42"},
        {"null object", Variant::Dispatch(nullptr), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"i4 to object", Variant::I4(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, ""},
    };
    for (const ChangeCase& c : cases) {
        Variant out = Variant::I4(99);  // stays on failure
        EXPECT_EQ(VariantChangeType(out.Put(), &c.from.Get(), 0, c.to), c.hr) << c.name;
        if (c.hr == S_OK) {
            EXPECT_EQ(out.Type(), c.to) << c.name;
            // Strings are described in quotes, so the text shows whether a number or its spelling
            // came out.
            EXPECT_EQ(DescribeArgument(out.Get()), c.text) << c.name;
        }
    }
}

TEST(ComVariant, ChangeTypeInPlaceAndFailureLeavesDestination)
{
    Variant v = Variant::String("41");
    // Source and destination are the same variant, so the string has to be read before the result
    // takes its place.
    ASSERT_EQ(VariantChangeType(&v.Get(), &v.Get(), 0, VT_I4), S_OK);
    EXPECT_EQ(v.Type(), VT_I4);
    EXPECT_EQ(v.Get().lVal, 41);

    Variant dest = Variant::String("kept");
    const Variant bad = Variant::String("nope");
    // The conversion fails before the destination is touched; the old string must still be there
    // and still be owned by dest.
    EXPECT_EQ(VariantChangeType(&dest.Get(), &bad.Get(), 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(DescribeArgument(dest.Get()), "\"kept\"");

    std::string textValue;
    // The flag asks for the word; without it a boolean turns into a number, as in the table above.
    EXPECT_TRUE(Variant::Bool(false).ToText(textValue, VARIANT_ALPHABOOL));
    EXPECT_EQ(textValue, "False");
}

TEST(ComVariant, CopyAndClearBalanceReferences)
{
    ComPtr<IDispatch> object(new ValueObject(Variant()));
    // Release returns the count that remains, so an AddRef and Release pair reads it without
    // changing it.
    auto refs = [&] {
        object->AddRef();
        return object->Release();
    };
    // Later counts are taken relative to this one, whatever number the object starts with.
    const ULONG base = refs();
    {
        Variant a = Variant::Dispatch(object.Get());
        EXPECT_EQ(refs(), base + 1);
        Variant b = a;
        EXPECT_EQ(refs(), base + 2);
        Variant c;
        ASSERT_EQ(VariantCopy(c.Put(), &a.Get()), S_OK);
        EXPECT_EQ(refs(), base + 3);
        // Clearing gives back b's reference and marks it empty, so its destructor has nothing more
        // to release. The references of a and c go at the end of the block.
        ASSERT_EQ(VariantClear(&b.Get()), S_OK);
        EXPECT_EQ(b.Type(), VT_EMPTY);
        EXPECT_EQ(refs(), base + 2);
    }
    EXPECT_EQ(refs(), base);

    // A by-reference variant owns nothing; VariantCopyInd copies what it points at.
    BSTR owned = SysAllocString(u"text");
    VARIANT ref{};
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &owned;
    Variant deep;
    ASSERT_EQ(VariantCopyInd(deep.Put(), &ref), S_OK);
    EXPECT_EQ(deep.Type(), VT_BSTR);
    // The copy has its own allocation, so deep and owned are freed separately.
    EXPECT_NE(deep.Get().bstrVal, owned);
    // Clearing the reference must leave the string it points at alone; the free below is the only
    // one for owned.
    EXPECT_EQ(VariantClear(&ref), S_OK);
    SysFreeString(owned);
}

TEST(ComVariant, UnknownTypesAreRefused)
{
    VARIANT array{};
    array.vt = VT_ARRAY | VT_I4;
    // An array tag is refused even though its element type is supported, and the call reports that
    // rather than silently emptying the variant.
    EXPECT_EQ(VariantClear(&array), DISP_E_BADVARTYPE);
    VARIANT copy{};
    EXPECT_EQ(VariantCopy(&copy, &array), DISP_E_BADVARTYPE);
    VARIANT odd{};
    odd.vt = 0x77;
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    // The variant form of true has all bits set, so a C++ true has to be mapped to -1 and not
    // stored as 1.
    EXPECT_EQ(Variant::Bool(true).Get().boolVal, VARIANT_TRUE);
    EXPECT_EQ(VARIANT_TRUE, -1);
}

}  // namespace
