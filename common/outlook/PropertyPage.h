// The mail client's interfaces for pages of its Options dialog: the page an add-in's
// library serves (PropertyPage) and the site the dialog gives it (PropertyPageSite). Both
// are dual; late-bound callers reach the page's Dirty property and Apply by name.
//
// The identifiers are constexpr without inline, so each library keeps its own copy (an
// inline constant whose address is taken becomes a unique symbol, which keeps a library
// loaded for good).
#pragma once

#include "qbwin/com.h"

constexpr qbwin::IID IID_PropertyPage{0x0006307E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr qbwin::IID IID_PropertyPageSite{0x0006307F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The client's dispatch identifiers of the page's members.
constexpr qbwin::DISPID kDispidGetPageInfo = 0x2100;
constexpr qbwin::DISPID kDispidDirty = 0x2101;
constexpr qbwin::DISPID kDispidApply = 0x2102;

// Slots 0-6 are IDispatch's.
class PropertyPage : public qbwin::IDispatch {
public:
    virtual qbwin::HRESULT GetPageInfo(qbwin::BSTR* helpFile, qbwin::LONG* helpContext) = 0;
    // Whether the page has changes not yet applied.
    virtual qbwin::HRESULT get_Dirty(qbwin::VARIANT_BOOL* dirty) = 0;
    // Stores what the page shows; a failure leaves the dialog open.
    virtual qbwin::HRESULT Apply() = 0;

protected:
    ~PropertyPage() = default;
};

class PropertyPageSite : public qbwin::IDispatch {
public:
    // The page's Dirty property may have changed.
    virtual qbwin::HRESULT OnStatusChange() = 0;

protected:
    ~PropertyPageSite() = default;
};
