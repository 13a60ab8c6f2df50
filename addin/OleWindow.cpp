#include "OleWindow.h"

#include "qbwin/com_ptr.h"

using namespace qbwin;

HWND WindowOf(IUnknown* object)
{
    if (!object)
        return {};
    ComPtr<IOleWindow> window;
    if (FAILED(object->QueryInterface(IID_IOleWindow, window.PutVoid())) || !window)
        return {};
    HWND handle{};
    if (FAILED(window->GetWindow(&handle)) || !IsWindow(handle))
        return {};
    return handle;
}
