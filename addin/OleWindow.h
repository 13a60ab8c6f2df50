// The window behind one of the mail client's window objects (an Inspector): the client's
// window objects answer the standard IOleWindow interface with their frame window. The add-in's
// dialogs take that window as their owner, so it stays disabled while they are open.
#pragma once

#include "qbwin/com.h"
#include "qbwin/window.h"

// {00000114-0000-0000-C000-000000000046}
constexpr qbwin::IID IID_IOleWindow{0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IOleWindow : public qbwin::IUnknown {
public:
    virtual qbwin::HRESULT GetWindow(qbwin::HWND* window) = 0;
    virtual qbwin::HRESULT ContextSensitiveHelp(qbwin::BOOL enterMode) = 0;

protected:
    ~IOleWindow() = default;
};

// The object's window; a null handle when it has none or answers no live window.
qbwin::HWND WindowOf(qbwin::IUnknown* object);
