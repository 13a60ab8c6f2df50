// What the test server serves; shared with the tests. Internal linkage on purpose: an inline
// constant would be a unique symbol, which keeps a library from ever being unloaded.
#pragma once

#include "qbwin/guid.h"

namespace comtest {

// A calculator object: property Name (get/put), method Add(a, b).
constexpr qbwin::CLSID kCalculatorClsid{0x6A1F3C20, 0x4B2D, 0x4E8F, {0x9A, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
// Registered with this library, but the library does not serve it.
constexpr qbwin::CLSID kRefusedClsid{0x6A1F3C21, 0x4B2D, 0x4E8F, {0x9A, 0x11, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x72}};

}  // namespace comtest
