// The owner of the send command's dialogs: the window the mail's window object answers through
// IOleWindow, while it lives; nothing for an object without one.
#include <gtest/gtest.h>

#include "OleWindow.h"
#include "qbwin/com_object.h"
#include "support/ui_fixture.h"

namespace {

using namespace qbwin;

class WindowObject final : public ComObject<IOleWindow, IID_IOleWindow> {
public:
    explicit WindowObject(HWND window, HRESULT answer = S_OK) : window_(window), answer_(answer) {}
    // The handle is written whatever the answer is, so with E_FAIL the caller still receives a
    // live window, and only a check of the result can turn that case into a null owner.
    HRESULT GetWindow(HWND* window) override
    {
        *window = window_;
        return answer_;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    // Borrowed and never destroyed here; it may already be stale, as one case needs.
    HWND window_;
    HRESULT answer_;
};

// Answers IUnknown only.
class PlainObject final : public ComObject<IUnknown, IID_IUnknown> {};

TEST(SendOwner, TheWindowOfTheMailsWindowObject)
{
    qbtest::ScopedWindow mailWindow;
    HWND gone{};
    {
        // The inner scope destroys this window before the cases run, while its handle value stays
        // in gone. Since mailWindow already exists, the two handles differ.
        qbtest::ScopedWindow closed;
        gone = closed.hwnd();
    }
    const struct {
        const char* what;
        // Held as plain IUnknown, so WindowOf is given no hint of which objects also answer
        // IOleWindow.
        ComPtr<IUnknown> object;
        HWND expected;
    } cases[] = {
        {"a live window", ComPtr<IUnknown>(new WindowObject(mailWindow.hwnd())), mailWindow.hwnd()},
        {"a window since destroyed", ComPtr<IUnknown>(new WindowObject(gone)), HWND{}},
        {"GetWindow fails", ComPtr<IUnknown>(new WindowObject(mailWindow.hwnd(), E_FAIL)), HWND{}},
        {"no IOleWindow", ComPtr<IUnknown>(new PlainObject), HWND{}},
        {"no object", ComPtr<IUnknown>(), HWND{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowOf(c.object.Get()), c.expected);
    }
}

}  // namespace
