// Windows, messages, timers and the message loop, headless: nothing is drawn.
//
// Model. There is one UI thread and one message queue. A window is a procedure plus a
// little state, named by a checked handle (a table index with a generation), so a stale
// handle gives ERROR_INVALID_WINDOW_HANDLE, never undefined behaviour. SendMessage calls
// the procedure at once and returns its result, so a sent message always goes before
// anything queued. The loop then takes, in this order: posted messages (first in, first
// out), WM_QUIT once none are left, input messages (keys and clicks from automation),
// WM_PAINT for a window marked invalid (until it is validated), and last WM_TIMER for the
// timer due earliest. WM_PAINT and WM_TIMER are made when the loop looks, never queued,
// so a timer has at most one WM_TIMER pending and a killed timer delivers none. When
// nothing is there the loop idles on the clock (see clock.h). Modal loops nest from any
// handler: RunModalLoop(window) dispatches everything until EndModalLoop(window) (or the
// window's destruction) ends that loop only; an outer loop ended meanwhile returns as soon
// as the inner ones have. A modal loop that takes WM_QUIT posts it again and returns, so
// every loop up to the outermost sees it. Destroying a window drops its queued messages
// and its timers. PostMessage and PostQuitMessage may be called from any thread (they wake
// a waiting loop); everything else belongs to the UI thread.
//
// A window also has a class name, a style, a rectangle (in its parent's client coordinates,
// or the screen's for a top-level window) and may hold the keyboard focus. There is no
// non-client area: a window's client rectangle is its whole size. Windows of a registered
// class (CreateWindowEx) get their procedure from the class; the dialog layer registers
// the platform's controls (qbwin/controls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/clock.h"
#include "qbwin/errors.h"

namespace qbwin {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;

// A window handle: slot index + 1 in the low 16 bits, the slot's generation above.
struct HWND {
    std::uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(HWND, HWND) = default;
};

// A window handle carried in a message parameter (WM_COMMAND's lParam, focus messages).
inline LPARAM HandleToLParam(HWND window) { return static_cast<LPARAM>(window.value); }
inline HWND HandleFromParam(std::uintptr_t value) { return HWND{static_cast<std::uint32_t>(value)}; }

struct POINT {
    LONG x = 0;
    LONG y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(LONG x, LONG y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct MSG {
    HWND hwnd{};
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;  // GetTickCount() when the message was queued or made
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
// Scroll requests of WM_VSCROLL and WM_HSCROLL (low word of wParam; the high word is the
// position for the thumb requests).
inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;
inline constexpr UINT SB_LINELEFT = SB_LINEUP;
inline constexpr UINT SB_LINERIGHT = SB_LINEDOWN;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSELAST = 0x020E;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_PRIOR = 0x21;
inline constexpr WPARAM VK_NEXT = 0x22;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_F4 = 0x73;

// Window styles common to every class; the low word is the class's own.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWLP_USERDATA = -21;

// Shorter intervals are raised to the minimum, longer ones lowered to the maximum.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) { return (low & 0xFFFFu) | ((high & 0xFFFFu) << 16); }
constexpr unsigned LOWORD(std::uintptr_t v) { return v & 0xFFFFu; }
constexpr unsigned HIWORD(std::uintptr_t v) { return (v >> 16) & 0xFFFFu; }
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) { return static_cast<LPARAM>(MAKEWPARAM(low, high)); }
// Signed coordinates packed in an LPARAM, as mouse messages carry them.
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(v))); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(v))); }


using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// What WM_CREATE's lParam points at during CreateWindow.
struct CreateStruct {
    LPARAM createParam = 0;
    HWND parent{};
    HWND owner{};
    std::string_view text;
    int id = 0;
};

struct WindowOptions {
    HWND parent{};  // a child: destroyed with its parent, after the parent's WM_DESTROY
    HWND owner{};   // an owned top-level window: destroyed before its owner's WM_DESTROY
    std::string text{};
    int id = 0;  // control id, found by GetDlgItem
    LPARAM createParam = 0;
    std::string className{};
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
};

// Sends WM_CREATE; a procedure answering -1 (or destroying the window) makes the call
// fail with a null handle after WM_DESTROY and WM_NCDESTROY. An empty `proc` behaves as
// DefWindowProc. A stale parent or owner gives ERROR_INVALID_WINDOW_HANDLE.
HWND CreateWindow(WindowProc proc, const WindowOptions& options = {});

// Owned windows go first, each completely; then WM_DESTROY to the window and down through
// its children, then WM_NCDESTROY up from the deepest child to the window. The handles
// are invalid afterwards. Calling it again on a window being destroyed does nothing.
bool DestroyWindow(HWND window);

bool IsWindow(HWND window);
// The parent of a child, else the owner (null for neither), as the platform answers.
HWND GetParent(HWND window);
HWND GetOwner(HWND window);
HWND GetDlgItem(HWND parent, int id);

// WM_CLOSE destroys the window, WM_PAINT erases it when that is due (WM_ERASEBKGND, as
// BeginPaint of qbwin/gdi.h sends it) and validates it, WM_SETTEXT (lParam: const char*)
// stores the text; everything else answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Through WM_SETTEXT, so a procedure sees the change.
bool SetWindowText(HWND window, std::string_view text);
std::string GetWindowText(HWND window);

// GWLP_USERDATA, GWLP_ID, GWL_STYLE, GWL_EXSTYLE and 0, the window's one extra value (a
// dialog's DWLP_MSGRESULT); the setter returns the previous value. Another index gives 0 and ERROR_INVALID_INDEX.
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);

// Calls the procedure now, also from inside another handler, and returns its answer; a
// stale handle gives 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message. A null window makes a message for the loop itself, which
// DispatchMessage ignores. Safe from any thread.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message as user input (a key or a click): after every posted message.
bool PostInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Marks the loop to take WM_QUIT (wParam: exitCode) once no posted message is left.
void PostQuitMessage(int exitCode);

// Marks the window for WM_PAINT with its background to erase; Validate clears both marks.
// A window that appears (created visible, or shown, with its visible children) is marked
// too. UpdateWindow sends WM_PAINT at once when the window is marked.
bool InvalidateRect(HWND window);
bool ValidateRect(HWND window);
bool UpdateWindow(HWND window);

// SetTimer repeats until killed; SetTimerOnce is killed when its WM_TIMER is taken. Both
// replace a timer of the same window and id, restarting its interval. wParam of WM_TIMER
// is the id. A repeating timer keeps its phase: a late WM_TIMER does not shift the next.
// The result is the id, or 1 for id 0; 0 with a stale window (thread timers, with a null
// window, are not provided).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs);
UINT_PTR SetTimerOnce(HWND window, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND window, UINT_PTR id);

// 1 with a message, 0 for WM_QUIT, -1 (ERROR_TIMEOUT) when no message can come: virtual
// time with nothing left to wait for.
int GetMessage(MSG* msg);
bool PeekMessage(MSG* msg, UINT removeFlags);
// Where the mouse was, in screen coordinates, for the last mouse message taken from the queue
// (x in the low word, y in the high word, each signed: GET_X_LPARAM, GET_Y_LPARAM); (0, 0)
// before any, or when that message's window is gone.
DWORD GetMessagePos();
// Calls the message's window procedure; a null or destroyed window gives 0.
LRESULT DispatchMessage(const MSG& msg);

enum class LoopExit {
    Ended,      // EndModalLoop was called for the window
    Destroyed,  // the window went without EndModalLoop
    Quit,       // WM_QUIT arrived; it was posted again for the outer loops
    Starved,    // no message can come (virtual time)
    Invalid,    // the window was stale to begin with
};

struct ModalResult {
    LoopExit exit = LoopExit::Invalid;
    INT_PTR result = 0;  // EndModalLoop's result when exit is Ended
};

// Dispatches messages until the window's loop is ended. EndModalLoop called before the
// loop starts (say from WM_CREATE) makes it return at once.
ModalResult RunModalLoop(HWND window);
// Ends the innermost running loop of the window, or the next one to start.
bool EndModalLoop(HWND window, INT_PTR result);

// Sees each message a modal loop takes before it is dispatched; true means the message
// was handled (the dialog layer's keyboard handling, the framework's pre-translation).
using MessageFilter = std::function<bool(MSG&)>;
ModalResult RunModalLoop(HWND window, const MessageFilter& filter);

// Bounds for waiting in tests; the timeout counts on the current clock.
struct SpinLimits {
    std::size_t steps = 10000;
    Millis timeout{10000};
};

// Dispatches one message at a time until `done` holds (true); false when a limit is
// reached, when no message can come, or when WM_QUIT arrives (posted again) before that.
bool SpinUntil(const std::function<bool()>& done, SpinLimits limits = {});

// Classes. A registered class makes the procedure of each window created with its name
// (compared without regard to ASCII case); registering a name again replaces it.
using WindowClassFactory = std::function<WindowProc()>;
void RegisterWindowClass(std::string_view className, WindowClassFactory factory);
// A window of a registered class; ERROR_CANNOT_FIND_WND_CLASS for an unknown one.
HWND CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view text, DWORD style, RECT rect,
                    HWND parent, int id, LPARAM createParam = 0);
std::string GetClassName(HWND window);
// A new procedure of the class and its registered spelling, for code that must see a window's
// very first message (a wrapper object attached at creation); false and
// ERROR_CANNOT_FIND_WND_CLASS for an unknown class.
bool GetClassProc(std::string_view className, std::string& registeredName, WindowProc& proc);

// Replaces the window's procedure and returns the previous one, which the new one calls
// for what it leaves alone (subclassing).
WindowProc SetWindowProc(HWND window, WindowProc proc);

// The window's children in creation order (the tab and Z order).
std::vector<HWND> GetChildWindows(HWND window);
bool IsChild(HWND parent, HWND window);
// The top-level window above (or being) the window.
HWND GetTopLevelWindow(HWND window);

// Sets or clears WS_VISIBLE and sends WM_SHOWWINDOW on a change (a window that appears is
// then due for painting); answers whether the window was visible before.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
bool ShowWindow(HWND window, int command);
// Visible itself and every window above it.
bool IsWindowVisible(HWND window);
// Sets or clears WS_DISABLED and sends WM_ENABLE on a change; answers whether the window
// was disabled before. A disabled window loses the focus.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);

// WM_KILLFOCUS (wParam: the window getting it) to the old, then WM_SETFOCUS (wParam: the
// one losing it) to the new; returns the previous focus. A stale window changes nothing.
HWND SetFocus(HWND window);
HWND GetFocus();

bool GetWindowRect(HWND window, RECT* rect);  // screen coordinates
bool GetClientRect(HWND window, RECT* rect);  // (0, 0, width, height)
// What WM_GETMINMAXINFO's lParam points at: the window may change the sizes a resize keeps to.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
// The tracking limits a resizable window starts from before its WM_GETMINMAXINFO.
inline constexpr LONG kMinTrackWidth = 112;
inline constexpr LONG kMinTrackHeight = 27;

// Sends WM_MOVE and WM_SIZE (SIZE_RESTORED, width, height) for what changed. A new size of a
// window with a sizing frame (WS_THICKFRAME) or of an overlapped top-level one first asks it
// with WM_GETMINMAXINFO and is kept between its minimum and maximum tracking sizes.
bool MoveWindow(HWND window, int x, int y, int width, int height, bool repaint = true);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr HWND HWND_TOP{0};
bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Between client coordinates of two windows; a null window stands for the screen.
bool MapWindowPoints(HWND from, HWND to, RECT* rect);
bool ScreenToClient(HWND window, POINT* point);
bool ClientToScreen(HWND window, POINT* point);

inline constexpr WPARAM SIZE_RESTORED = 0;

}  // namespace qbwin
