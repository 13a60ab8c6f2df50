// The framework's object base and window wrapper: attaching, the message path through the
// handler table and the virtual handlers, reflection, and the thin calls on a window.
#include <map>
#include <utility>

#include "qbwin/framework.h"

namespace qbwin {

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* at = this; at; at = at->m_pBaseClass) {
        if (at == base)
            return true;
    }
    return false;
}

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return m_pfnCreateObject();
}

const CRuntimeClass* CObject::GetThisClass()
{
    static const CRuntimeClass type{"CObject", nullptr, nullptr};
    return &type;
}

namespace {

HINSTANCE& ResourceModule()
{
    static HINSTANCE module{};
    return module;
}

// UI thread only, like the windows.
std::map<std::uint32_t, CWnd*>& Permanent()
{
    static std::map<std::uint32_t, CWnd*> objects;
    return objects;
}

// A wrapper of a window no object holds; it lets go of the handle without destroying it.
struct LetGo {
    void operator()(CWnd* wnd) const
    {
        wnd->Detach();
        delete wnd;
    }
};

std::map<std::uint32_t, std::unique_ptr<CWnd, LetGo>>& Temporary()
{
    static std::map<std::uint32_t, std::unique_ptr<CWnd, LetGo>> wrappers;
    return wrappers;
}

POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

}  // namespace

void SetResourceModule(HINSTANCE module)
{
    ResourceModule() = module;
}

HINSTANCE GetResourceModule()
{
    return ResourceModule();
}

CWnd::~CWnd()
{
    link_->wnd = nullptr;
    if (const HWND window = Detach(); IsWindow(window))
        qbwin::DestroyWindow(window);
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    const auto found = Permanent().find(window.value);
    return found != Permanent().end() && window ? found->second : nullptr;
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    if (CWnd* held = FromHandlePermanent(window))
        return held;
    std::erase_if(Temporary(), [](const auto& entry) { return !IsWindow(entry.second->m_hWnd); });
    auto& wrapper = Temporary()[window.value];
    if (!wrapper) {
        wrapper.reset(new CWnd);
        wrapper->m_hWnd = window;
    }
    return wrapper.get();
}

void CWnd::Register(HWND window)
{
    m_hWnd = window;
    Permanent()[window.value] = this;
}

bool CWnd::Attach(HWND window)
{
    if (m_hWnd || !IsWindow(window) || FromHandlePermanent(window)) {
        SetLastError(m_hWnd || IsWindow(window) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Register(window);
    return true;
}

HWND CWnd::Detach()
{
    const HWND window = std::exchange(m_hWnd, HWND{});
    if (window && FromHandlePermanent(window) == this)
        Permanent().erase(window.value);
    return window;
}

qbwin::WindowProc CWnd::MakeProc(std::shared_ptr<Link> link)
{
    return [link](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        CWnd* wnd = link->wnd;
        if (!wnd)
            return link->previous ? link->previous(window, message, wParam, lParam)
                                  : qbwin::DefWindowProc(window, message, wParam, lParam);
        if (!wnd->m_hWnd)
            wnd->Register(window);  // the first message of a window the object creates
        return wnd->WindowProc(message, wParam, lParam);
    };
}

bool CWnd::SubclassWindow(HWND window)
{
    if (!Attach(window))
        return false;
    link_->previous = SetWindowProc(window, MakeProc(link_));
    return true;
}

bool CWnd::SubclassDlgItem(int id, CWnd* parent)
{
    const HWND control = parent ? qbwin::GetDlgItem(parent->m_hWnd, id) : HWND{};
    return control && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd || !link_->previous)
        return {};
    SetWindowProc(m_hWnd, link_->previous);
    link_->wnd = nullptr;
    link_ = std::make_shared<Link>(Link{this, {}});
    return Detach();
}

bool CWnd::CreateEx(DWORD exStyle, const char* className, const char* text, DWORD style, const RECT& rect,
                    CWnd* parent, int id, LPARAM createParam)
{
    if (m_hWnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    WindowOptions options;
    if (!GetClassProc(className ? className : "", options.className, link_->previous))
        return false;
    (style & WS_CHILD ? options.parent : options.owner) = parent ? parent->m_hWnd : HWND{};
    options.text = text ? text : "";
    options.id = id;
    options.createParam = createParam;
    options.style = style;
    options.exStyle = exStyle;
    options.rect = rect;
    const HWND window = CreateWindow(MakeProc(link_), options);
    return window && m_hWnd == window;
}

bool CWnd::Create(const char* className, const char* text, DWORD style, const RECT& rect, CWnd* parent, int id)
{
    return CreateEx(0, className, text, style, rect, parent, id);
}

bool CWnd::DestroyWindow()
{
    if (!m_hWnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return qbwin::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held here, since a handler that destroys the window (WM_CLOSE) may take an object that
    // deletes itself with it: then nothing of the object is touched any more.
    const std::shared_ptr<Link> link = link_;
    const Current outer = std::exchange(current_, Current{message, wParam, lParam});
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result) && link->wnd == this)
        result = DefWindowProc(message, wParam, lParam);
    if (link->wnd != this)
        return result;
    current_ = outer;
    if (message == WM_NCDESTROY)
        OnFinalMessage();  // may delete the object
    return result;
}

void CWnd::OnFinalMessage()
{
    link_->wnd = nullptr;
    link_->previous = nullptr;  // the window is gone; what it held may go too
    link_ = std::make_shared<Link>(Link{this, {}});
    Detach();
    PostNcDestroy();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (link_->previous)
        return link_->previous(m_hWnd, message, wParam, lParam);
    return qbwin::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(current_.message, current_.wParam, current_.lParam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (const auto found = handlers_.messages.find(message); found != handlers_.messages.end()) {
        *result = found->second(wParam, lParam);
        return true;
    }
    if (message == WM_COMMAND)
        return OnCommand(wParam, lParam);
    if (message == WM_NOTIFY)
        return OnNotify(wParam, lParam, result);
    return OnStandardMessage(message, wParam, lParam, result);
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const HWND control = HandleFromParam(static_cast<std::uintptr_t>(lParam));
    if (control && IsChild(m_hWnd, control)) {
        LRESULT ignored = 0;
        CWnd* child = FromHandlePermanent(control);
        if (child && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored))
            return true;
    }
    const auto found = handlers_.commands.find(Key(static_cast<int>(LOWORD(wParam)), HIWORD(wParam)));
    if (found == handlers_.commands.end())
        return false;
    found->second();
    return true;
}

bool CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return false;
    if (header->hwndFrom && IsChild(m_hWnd, header->hwndFrom)) {
        CWnd* child = FromHandlePermanent(header->hwndFrom);
        if (child && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result))
            return true;
    }
    const auto found = handlers_.notifies.find(Key(static_cast<int>(header->idFrom), header->code));
    if (found == handlers_.notifies.end())
        return false;
    found->second(header, result);
    return true;
}

bool CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        const auto found = handlers_.reflectedCommands.find(HIWORD(wParam));
        if (found == handlers_.reflectedCommands.end())
            return false;
        found->second();
        return true;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        const auto found = handlers_.reflectedNotifies.find(header->code);
        if (found == handlers_.reflectedNotifies.end())
            return false;
        found->second(header, result);
        return true;
    }
    return false;
}

bool CWnd::OnStandardMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_CREATE: {
        const auto* made = reinterpret_cast<const CreateStruct*>(lParam);
        CREATESTRUCT create{made ? made->createParam : 0, made ? made->parent : HWND{}, made ? made->id : 0};
        *result = OnCreate(&create);
        return true;
    }
    case WM_DESTROY:
        OnDestroy();
        return true;
    case WM_CLOSE:
        OnClose();
        return true;
    case WM_TIMER:
        OnTimer(wParam);
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_ERASEBKGND:
        *result = OnEraseBkgnd(HDC{static_cast<std::uint32_t>(wParam)}) ? 1 : 0;
        return true;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lParam))),
               static_cast<int>(HIWORD(static_cast<std::uintptr_t>(lParam))));
        return true;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return true;
    case WM_SHOWWINDOW:
        OnShowWindow(wParam != 0, static_cast<UINT>(lParam));
        return true;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(HandleFromParam(wParam)));
        return true;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(HandleFromParam(wParam)));
        return true;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
        return true;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam));
        return true;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam));
        return true;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                  HIWORD(static_cast<std::uintptr_t>(lParam)));
        return true;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
               HIWORD(static_cast<std::uintptr_t>(lParam)));
        return true;
    case WM_MEASUREITEM:
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        *result = 1;
        return true;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(HandleFromParam(static_cast<std::uintptr_t>(lParam))));
        return true;
    default:
        return false;
    }
}

int CWnd::OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
bool CWnd::OnEraseBkgnd(HDC) { return Default() != 0; }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnShowWindow(bool, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnLButtonDown(UINT, POINT) { Default(); }
void CWnd::OnLButtonUp(UINT, POINT) { Default(); }
void CWnd::OnLButtonDblClk(UINT, POINT) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::DoDataExchange(CDataExchange*) {}

bool CWnd::PreTranslateMessage(MSG*)
{
    return false;
}

bool WalkPreTranslateTree(HWND top, MSG& msg)
{
    for (HWND at = msg.hwnd; at;) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(at); wnd && wnd->PreTranslateMessage(&msg))
            return true;
        if (at == top || !(GetWindowLongPtr(at, GWL_STYLE) & WS_CHILD))
            break;
        at = GetParent(at);
    }
    return false;
}

// The thin calls.

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return qbwin::SendMessage(m_hWnd, message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return qbwin::PostMessage(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(qbwin::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return qbwin::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(qbwin::GetParent(m_hWnd)); }
void CWnd::SetWindowText(const std::string& text) { qbwin::SetWindowText(m_hWnd, text); }
std::string CWnd::GetWindowText() const { return qbwin::GetWindowText(m_hWnd); }
int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }
void CWnd::SetDlgItemText(int id, const std::string& text) { qbwin::SetDlgItemText(m_hWnd, id, text); }
std::string CWnd::GetDlgItemText(int id) const { return qbwin::GetDlgItemText(m_hWnd, id); }
bool CWnd::EnableWindow(bool enable) { return qbwin::EnableWindow(m_hWnd, enable); }
bool CWnd::IsWindowEnabled() const { return qbwin::IsWindowEnabled(m_hWnd); }
bool CWnd::ShowWindow(int command) { return qbwin::ShowWindow(m_hWnd, command); }
bool CWnd::IsWindowVisible() const { return qbwin::IsWindowVisible(m_hWnd); }
CWnd* CWnd::SetFocus() { return FromHandle(qbwin::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(qbwin::GetFocus()); }
// Nothing is in front of anything headless; the window need only exist.
bool CWnd::SetForegroundWindow() { return IsWindow(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

bool CWnd::ModifyStyle(DWORD remove, DWORD add)
{
    const DWORD style = GetStyle();
    const DWORD next = (style & ~remove) | add;
    if (next == style)
        return false;
    SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
    return true;
}

void CWnd::GetWindowRect(RECT* rect) const { qbwin::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(RECT* rect) const { qbwin::GetClientRect(m_hWnd, rect); }
void CWnd::ScreenToClient(RECT* rect) const { MapWindowPoints(HWND{}, m_hWnd, rect); }
void CWnd::ScreenToClient(POINT* point) const { qbwin::ScreenToClient(m_hWnd, point); }
void CWnd::ClientToScreen(RECT* rect) const { MapWindowPoints(m_hWnd, HWND{}, rect); }
void CWnd::ClientToScreen(POINT* point) const { qbwin::ClientToScreen(m_hWnd, point); }
void CWnd::MoveWindow(int x, int y, int width, int height, bool repaint) { qbwin::MoveWindow(m_hWnd, x, y, width, height, repaint); }
void CWnd::MoveWindow(const RECT& rect, bool repaint) { MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint); }

bool CWnd::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    return qbwin::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
}

void CWnd::Invalidate() { InvalidateRect(m_hWnd); }
void CWnd::UpdateWindow() { qbwin::UpdateWindow(m_hWnd); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) { return qbwin::SetTimer(m_hWnd, id, elapseMs); }
bool CWnd::KillTimer(UINT_PTR id) { return qbwin::KillTimer(m_hWnd, id); }

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return qbwin::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
}

void CWnd::CheckDlgButton(int id, UINT check) { qbwin::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return qbwin::IsDlgButtonChecked(m_hWnd, id); }

HANDLE CWnd::SetIcon(HANDLE icon, bool big)
{
    return HANDLE{static_cast<std::uint32_t>(SendMessage(WM_SETICON, big ? 1 : 0, static_cast<LPARAM>(icon.value)))};
}

}  // namespace qbwin
