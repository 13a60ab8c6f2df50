// Gateway plug-ins: COM classes made by others that want to hear about each document sent for
// signature. A plug-in registers its class in CATID_Gateway and implements the dual interface
// IGateway; only GetName and SendDocs are ever called.
//
// The identifiers are constexpr without inline, so each library keeps its own copy: an inline
// constant whose address is taken becomes a unique symbol, which keeps a library loaded for good.
#pragma once

#include "qbwin/com.h"

constexpr qbwin::IID IID_IGateway{0xC2E4B150, 0x4EDB, 0x4503, {0x8B, 0x57, 0xC7, 0x9D, 0xB9, 0x76, 0x71, 0x03}};
constexpr qbwin::CATID CATID_Gateway{0x556AF6A3, 0xD471, 0x46B5, {0x82, 0x9F, 0x14, 0x10, 0x66, 0x9E, 0x30, 0x4C}};

// Slots 0-6 are IDispatch's; plug-ins built elsewhere rely on the order below.
class IGateway : public qbwin::IDispatch {
public:
    // Slot 7. A negative result means no name; a null BSTR counts as an empty one.
    virtual qbwin::HRESULT GetName(qbwin::BSTR* name) = 0;
    // Slot 8, never called; it keeps SendDocs in slot 9.
    virtual qbwin::HRESULT Reserved() = 0;
    // Slot 9. notice: the submission notice (XML text). Only S_OK makes reply valid; the
    // caller frees it.
    virtual qbwin::HRESULT SendDocs(qbwin::BSTR notice, qbwin::BSTR* reply) = 0;

protected:
    ~IGateway() = default;
};
