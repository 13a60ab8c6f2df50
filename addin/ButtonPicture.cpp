#include "ButtonPicture.h"

#include "AddinModule.h"
#include "LastError.h"

using namespace qbwin;

HRESULT CButtonPicture::Load(unsigned bitmapId)
{
    m_pPicture.Reset();
    const HBITMAP bitmap = LoadBitmap(AddinModule(), static_cast<int>(bitmapId));
    if (!bitmap)
        return LastErrorResult();
    m_desc = PICTDESC{};
    m_desc.picType = PICTYPE_BITMAP;
    m_desc.bmp.hbitmap = bitmap;
    m_desc.bmp.hpal = HPALETTE{};
    if (const HRESULT hr = OleCreatePictureIndirect(&m_desc, IID_IDispatch, true, m_pPicture.PutVoid()); FAILED(hr)) {
        DeleteObject(bitmap);  // a picture that was not made owns nothing
        return hr;
    }
    m_hBitmap = bitmap;
    return S_OK;
}
