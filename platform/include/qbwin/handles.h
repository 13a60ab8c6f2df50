// Handles of memory blocks, device contexts, bitmaps, palettes and enhanced metafiles.
//
// Each is a checked index: the kind of object in the top four bits, the slot's generation
// below them and the slot index + 1 in the low 16 bits, so a freed handle, or one of another
// kind, is never mistaken for a live one and gives the platform's error. The typed handles
// convert to the untyped HANDLE (what the clipboard stores) and back only explicitly, and
// every GDI object converts to HGDIOBJ (what SelectObject and DeleteObject take).
#pragma once

#include <cstdint>

namespace qbwin {

enum class HandleKind : std::uint8_t {
    None = 0,
    Global = 1,
    DeviceContext = 2,
    Bitmap = 3,
    Palette = 4,
    EnhMetaFile = 5,
    Resource = 6,  // what LoadResource answers: not a memory block of its own
};

constexpr HandleKind KindOf(std::uint32_t value) { return static_cast<HandleKind>(value >> 28); }

struct HANDLE {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HANDLE, HANDLE) = default;
};

template <typename Tag>
struct TypedHandle {
    std::uint32_t value = 0;

    constexpr TypedHandle() = default;
    constexpr explicit TypedHandle(std::uint32_t v) : value(v) {}
    constexpr explicit TypedHandle(HANDLE h) : value(h.value) {}
    constexpr operator HANDLE() const { return HANDLE{value}; }
    explicit operator bool() const { return value != 0; }
    friend bool operator==(TypedHandle, TypedHandle) = default;
};

// Any GDI object: bitmaps and palettes convert to it, and back explicitly.
struct HGDIOBJ : TypedHandle<struct GdiObjectTag> {
    using TypedHandle::TypedHandle;
};

template <typename Tag>
struct GdiHandle : TypedHandle<Tag> {
    using TypedHandle<Tag>::TypedHandle;
    constexpr explicit GdiHandle(HGDIOBJ h) : TypedHandle<Tag>(h.value) {}
    constexpr operator HGDIOBJ() const { return HGDIOBJ{this->value}; }
};

using HGLOBAL = TypedHandle<struct GlobalTag>;
using HDC = TypedHandle<struct DeviceContextTag>;
using HENHMETAFILE = TypedHandle<struct EnhMetaFileTag>;
using HBITMAP = GdiHandle<struct BitmapTag>;
using HPALETTE = GdiHandle<struct PaletteTag>;

}  // namespace qbwin
