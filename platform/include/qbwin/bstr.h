// BSTR: the automation string. UTF-16, allocated with its byte length stored just before
// the first character and a NUL after the last, so SysStringLen is exact even with embedded
// NULs. A null BSTR is a valid empty string everywhere: its length is 0 and freeing it is a
// no-op. Strings crossing COM boundaries are BSTRs; our narrow text is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qbwin/errors.h"

namespace qbwin {

using UINT = std::uint32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// Copies a NUL-terminated string; null in gives null out (as does running out of memory).
BSTR SysAllocString(LPCOLESTR text);
// chars characters from text (embedded NULs kept), or that many zeroed when text is null.
BSTR SysAllocStringLen(LPCOLESTR text, UINT chars);
// bytes bytes of raw data (an odd count is kept: SysStringByteLen reports it).
BSTR SysAllocStringByteLen(const char* data, UINT bytes);
// Replaces *target with a copy of text; false (and *target untouched) when out of memory.
bool SysReAllocString(BSTR* target, LPCOLESTR text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// Conversions with our narrow text; ill-formed input becomes U+FFFD as in text/.
BSTR BstrFromUtf8(std::string_view utf8);
BSTR BstrFromUtf16(std::u16string_view utf16);
std::string BstrToUtf8(BSTR text);
std::u16string_view BstrView(BSTR text);

// Owns one BSTR and frees it when it goes.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8) : text_(BstrFromUtf8(utf8)) {}
    explicit Bstr(std::u16string_view utf16) : text_(BstrFromUtf16(utf16)) {}
    Bstr(const Bstr& other) : text_(other.Copy()) {}
    Bstr(Bstr&& other) noexcept : text_(other.Detach()) {}
    Bstr& operator=(Bstr other) noexcept
    {
        std::swap(text_, other.text_);
        return *this;
    }
    ~Bstr() { SysFreeString(text_); }

    // Takes ownership of an allocated BSTR.
    static Bstr Attach(BSTR text)
    {
        Bstr b;
        b.text_ = text;
        return b;
    }
    BSTR Detach() { return std::exchange(text_, nullptr); }
    // Frees what is held and gives the slot for an out parameter.
    BSTR* Put()
    {
        Reset();
        return &text_;
    }
    void Reset() { SysFreeString(std::exchange(text_, nullptr)); }

    BSTR Get() const { return text_; }
    BSTR Copy() const { return text_ ? SysAllocStringLen(text_, SysStringLen(text_)) : nullptr; }
    UINT Length() const { return SysStringLen(text_); }
    bool Empty() const { return Length() == 0; }
    std::u16string_view View() const { return BstrView(text_); }
    std::string Utf8() const { return BstrToUtf8(text_); }

private:
    BSTR text_ = nullptr;
};

}  // namespace qbwin
