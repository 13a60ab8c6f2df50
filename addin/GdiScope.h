// Scoped GDI objects for the button-face code: each gives back what it took when it goes.
#pragma once

#include "qbwin/gdi.h"

// A bitmap this code made and deletes.
class CScopedBitmap {
public:
    explicit CScopedBitmap(qbwin::HBITMAP bitmap = {}) : m_hBitmap(bitmap) {}
    ~CScopedBitmap()
    {
        if (m_hBitmap)
            qbwin::DeleteObject(m_hBitmap);
    }
    CScopedBitmap(const CScopedBitmap&) = delete;
    CScopedBitmap& operator=(const CScopedBitmap&) = delete;

    qbwin::HBITMAP Get() const { return m_hBitmap; }
    explicit operator bool() const { return static_cast<bool>(m_hBitmap); }

private:
    qbwin::HBITMAP m_hBitmap;
};

// A memory DC compatible with the screen with one bitmap selected, put back and deleted
// when it goes.
class CBitmapDc {
public:
    explicit CBitmapDc(qbwin::HBITMAP bitmap) : m_hDc(qbwin::CreateCompatibleDC(qbwin::HDC{}))
    {
        if (m_hDc)
            m_hPrevious = qbwin::SelectObject(m_hDc, bitmap);
    }
    ~CBitmapDc()
    {
        if (m_hPrevious)
            qbwin::SelectObject(m_hDc, m_hPrevious);
        if (m_hDc)
            qbwin::DeleteDC(m_hDc);
    }
    CBitmapDc(const CBitmapDc&) = delete;
    CBitmapDc& operator=(const CBitmapDc&) = delete;

    qbwin::HDC Get() const { return m_hDc; }
    // The DC was made and holds the bitmap.
    explicit operator bool() const { return static_cast<bool>(m_hPrevious); }

private:
    qbwin::HDC m_hDc;
    qbwin::HGDIOBJ m_hPrevious{};
};

// The screen's DC with the default palette realised in it.
class CScreenDc {
public:
    CScreenDc() : m_hDc(qbwin::GetDC(qbwin::HWND{}))
    {
        if (!m_hDc)
            return;
        m_hPrevious = qbwin::SelectPalette(m_hDc, qbwin::HPALETTE(qbwin::GetStockObject(qbwin::DEFAULT_PALETTE)), 0);
        qbwin::RealizePalette(m_hDc);
    }
    ~CScreenDc()
    {
        if (!m_hDc)
            return;
        if (m_hPrevious)
            qbwin::SelectPalette(m_hDc, m_hPrevious, 0);
        qbwin::ReleaseDC(qbwin::HWND{}, m_hDc);
    }
    CScreenDc(const CScreenDc&) = delete;
    CScreenDc& operator=(const CScreenDc&) = delete;

    qbwin::HDC Get() const { return m_hDc; }
    explicit operator bool() const { return static_cast<bool>(m_hDc); }

private:
    qbwin::HDC m_hDc;
    qbwin::HPALETTE m_hPrevious{};
};
