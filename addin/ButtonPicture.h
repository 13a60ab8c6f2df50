// CButtonPicture: a bitmap resource of the add-in as a picture object, what a command-bar
// button's Picture and Mask take.
#pragma once

#include "qbwin/com_ptr.h"
#include "qbwin/picture.h"

class CButtonPicture {
public:
    CButtonPicture() = default;
    virtual ~CButtonPicture() = default;
    CButtonPicture(const CButtonPicture&) = delete;
    CButtonPicture& operator=(const CButtonPicture&) = delete;

    // Loads the bitmap (as it is stored, no colour mapping) and wraps it in a picture that
    // owns it.
    qbwin::HRESULT Load(unsigned bitmapId);

    // The picture's IPictureDisp; null until loaded.
    qbwin::IDispatch* Picture() const { return m_pPicture.Get(); }

private:
    qbwin::ComPtr<qbwin::IDispatch> m_pPicture;
    qbwin::PICTDESC m_desc{};
    qbwin::HBITMAP m_hBitmap{};  // owned by the picture
};
