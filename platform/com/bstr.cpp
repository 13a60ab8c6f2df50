// BSTR allocation: [uint32 byte length][characters][NUL NUL], the BSTR pointing at the
// characters.
#include "qbwin/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "qbwin/text.h"

namespace qbwin {

namespace {

using Prefix = std::uint32_t;

// The allocation's start, from the BSTR.
void* Block(BSTR text) { return reinterpret_cast<char*>(text) - sizeof(Prefix); }

BSTR Allocate(UINT bytes)
{
    // The prefix and the terminator must fit the 32-bit length arithmetic.
    if (bytes > std::numeric_limits<Prefix>::max() - sizeof(Prefix) - 2 * sizeof(OLECHAR))
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(sizeof(Prefix) + bytes + 2 * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const Prefix length = bytes;
    std::memcpy(block, &length, sizeof length);
    // Two NUL bytes after the data terminate it whatever its parity.
    std::memset(block + sizeof(Prefix) + bytes, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(block + sizeof(Prefix));
}

std::size_t TerminatedLength(LPCOLESTR text)
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

}  // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT chars)
{
    if (chars > std::numeric_limits<UINT>::max() / sizeof(OLECHAR))
        return nullptr;
    BSTR out = Allocate(chars * static_cast<UINT>(sizeof(OLECHAR)));
    if (!out)
        return nullptr;
    if (text)
        std::memcpy(out, text, chars * sizeof(OLECHAR));
    else
        std::memset(out, 0, chars * sizeof(OLECHAR));
    return out;
}

BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    const std::size_t chars = TerminatedLength(text);
    if (chars > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(chars));
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes)
{
    BSTR out = Allocate(bytes);
    if (!out)
        return nullptr;
    if (data)
        std::memcpy(out, data, bytes);
    else
        std::memset(out, 0, bytes);
    return out;
}

bool SysReAllocString(BSTR* target, LPCOLESTR text)
{
    if (!target)
        return false;
    BSTR copy = SysAllocString(text);
    if (text && !copy)
        return false;
    SysFreeString(*target);
    *target = copy;
    return true;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(Block(text));
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    Prefix length = 0;
    std::memcpy(&length, Block(text), sizeof length);
    return length;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR)); }

std::u16string_view BstrView(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

BSTR BstrFromUtf16(std::u16string_view utf16)
{
    if (utf16.size() > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(utf16.data(), static_cast<UINT>(utf16.size()));
}

BSTR BstrFromUtf8(std::string_view utf8) { return BstrFromUtf16(text::Utf8ToUtf16(utf8)); }

std::string BstrToUtf8(BSTR text) { return text::Utf16ToUtf8(BstrView(text)); }

}  // namespace qbwin
