// GUIDs: class, interface and category identifiers, and their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". Parsing takes hex digits in either case;
// formatting writes upper case, as the platform does, so keys written by us and by the
// libraries' registry scripts compare equal as text after case folding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qbwin {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Identifiers are defined once, in libqbwin, never inline in a header: an inline constant
// that a library takes the address of becomes a unique symbol, and a library holding one
// can never be unloaded.
extern const GUID GUID_NULL;
extern const IID IID_NULL;
extern const CLSID CLSID_NULL;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// The braced text form, exactly 38 characters; nothing for anything else (no blanks,
// no missing braces).
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(std::u16string_view text);

// "{00020400-0000-0000-C000-000000000046}".
std::string FormatGuid(REFGUID guid);
std::u16string FormatGuidUtf16(REFGUID guid);

}  // namespace qbwin
