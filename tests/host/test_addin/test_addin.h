// What the test add-in serves; shared with the tests. Every class is the same connection
// object with another way of going wrong. Each call it hears is appended as a line
// "<ProgID> <call>" (the library's own ones as "library <call>") to the value Journal of
// HKEY_CURRENT_USER\Software\QbTestAddin, which outlives the library's unloading.
// Internal linkage on purpose, as for every server's constants.
#pragma once

#include "qbwin/guid.h"

namespace testaddin {

// Connects, shows its ribbon, follows new item windows and their Close.
constexpr qbwin::CLSID kAddinClsid{0x3C7E51A0, 0x21B4, 0x4F0D, {0x8E, 0x55, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x01}};
// Its OnConnection answers E_ACCESSDENIED.
constexpr qbwin::CLSID kRefusingClsid{0x3C7E51A1, 0x21B4, 0x4F0D, {0x8E, 0x55, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x02}};
// Its GetCustomUI answers a document that is not well-formed.
constexpr qbwin::CLSID kBadUiClsid{0x3C7E51A2, 0x21B4, 0x4F0D, {0x8E, 0x55, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x03}};
// Registered with the library, which does not serve it.
constexpr qbwin::CLSID kUnservedClsid{0x3C7E51A3, 0x21B4, 0x4F0D, {0x8E, 0x55, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x04}};

constexpr const char* kAddinProgId = "QbTest.Addin";
constexpr const char* kRefusingProgId = "QbTest.Refusing";
constexpr const char* kBadUiProgId = "QbTest.BadUi";
constexpr const char* kUnservedProgId = "QbTest.Unserved";

constexpr const char* kJournalKey = "Software\\QbTestAddin";

// The picture getImage answers: 32 by 32, its left half red and its right half blue.
constexpr int kImageSide = 32;

}  // namespace testaddin
