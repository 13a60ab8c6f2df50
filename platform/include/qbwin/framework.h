// The application framework's base classes, headless: the object base with its run-time
// class, the window wrapper, data exchange and the dialog. The system's dialogs, pages and
// lists derive from them.
//
// Model. A CWnd wraps one window handle. It is attached either when it creates the window
// (it then sees the window's very first message) or by subclassing one that exists (a
// dialog's control, DDX_Control). Every message then goes to CWnd::WindowProc: first the
// handlers the object put in its table (MapMessage, MapCommand, MapNotify), then the virtual
// handler of a standard message (OnTimer, OnPaint, ...), whose base version does the
// window's default processing (Default()). WM_COMMAND and WM_NOTIFY from a child control are
// offered to the control's own object first (reflection: MapReflectedCommand,
// MapReflectedNotify, OnChildNotify); only what it leaves goes to the parent's table. When
// the window is destroyed the object is detached after WM_NCDESTROY and PostNcDestroy runs,
// where an object that deletes itself does so.
//
// A dialog's calls, in order: the constructor; DoModal (or Create); the controls are made;
// OnInitDialog, whose base sends the template's initialisation data (its INIT lines) and
// exchanges the data into the controls (DoDataExchange); the handlers while the dialog runs
// (timers, commands, notifications); OnOK, which exchanges the data back and ends the
// dialog with IDOK, or OnCancel (IDCANCEL); OnDestroy; PostNcDestroy; DoModal returns; the
// destructor. UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qbwin/controls.h"
#include "qbwin/dialog.h"
#include "qbwin/handles.h"
#include "qbwin/resources.h"
#include "qbwin/window.h"

namespace qbwin {

class CObject;

// What an object knows of its class at run time: its name, its base and, for a class that
// can be made by name, how to make one.
struct CRuntimeClass {
    const char* m_lpszClassName = "";
    const CRuntimeClass* m_pBaseClass = nullptr;
    CObject* (*m_pfnCreateObject)() = nullptr;

    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // A new object of the class, or null when it cannot be made by name.
    CObject* CreateObject() const;
};

class CObject {
public:
    virtual ~CObject() = default;
    static const CRuntimeClass* GetThisClass();
    virtual const CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
    bool IsKindOf(const CRuntimeClass* type) const { return GetRuntimeClass()->IsDerivedFrom(type); }

protected:
    CObject() = default;
};

// The run-time class of T, derived from Base, named `name`; made by name when T can be made
// without arguments. A class declares it once:
//     static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CPgTemp, CWizPage>("CPgTemp"); }
//     const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
template <class T, class Base>
const CRuntimeClass* RuntimeClassOf(const char* name)
{
    static const CRuntimeClass type{name, Base::GetThisClass(), [] {
                                        if constexpr (std::is_default_constructible_v<T>)
                                            return static_cast<CObject* (*)()>([]() -> CObject* { return new T; });
                                        else
                                            return static_cast<CObject* (*)()>(nullptr);
                                    }()};
    return &type;
}

// The module whose resources the framework's classes load (dialog templates, bitmaps): the
// library the system's code lives in. Null stands for the program itself.
void SetResourceModule(HINSTANCE module);
HINSTANCE GetResourceModule();

class CWnd;

// Data exchange between a dialog's controls and its fields: to the controls, or back
// (m_bSaveAndValidate). Fail() stops the exchange: the focus goes to the control last
// exchanged and UpdateData answers false.
class CDataExchange {
public:
    CDataExchange(CWnd* window, bool saveAndValidate) : m_pDlgWnd(window), m_bSaveAndValidate(saveAndValidate) {}
    HWND PrepareCtrl(int id);
    [[noreturn]] void Fail();

    CWnd* m_pDlgWnd;
    bool m_bSaveAndValidate;
    HWND m_hWndLastControl{};
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);  // not a whole number: a message box, then Fail
void DDX_Check(CDataExchange* dx, int id, int& value);
// Subclasses the control into `control` the first time; later exchanges leave it be.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

struct CREATESTRUCT {
    LPARAM lpCreateParams = 0;
    HWND hwndParent{};
    int id = 0;
};


class CWnd : public CObject {
public:
    CWnd() = default;
    // A window the object still holds is destroyed with it.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CWnd, CObject>("CWnd"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    HWND m_hWnd{};
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object that holds the window, or null.
    static CWnd* FromHandlePermanent(HWND window);
    // That object, or one that only wraps the handle: it lives until the window is gone and
    // another wrapper is asked for (do not keep it). Null for a null handle.
    static CWnd* FromHandle(HWND window);

    // Attach and Detach change only which handle the object names; SubclassWindow also sends
    // the window's messages through the object until UnsubclassWindow.
    bool Attach(HWND window);
    HWND Detach();
    bool SubclassWindow(HWND window);
    bool SubclassDlgItem(int id, CWnd* parent);
    HWND UnsubclassWindow();

    // A window of a registered class, attached from its first message (WM_CREATE included).
    // Not virtual: each control class's own Create takes the place of these.
    bool CreateEx(DWORD exStyle, const char* className, const char* text, DWORD style, const RECT& rect,
                  CWnd* parent, int id, LPARAM createParam = 0);
    bool Create(const char* className, const char* text, DWORD style, const RECT& rect, CWnd* parent, int id);
    virtual bool DestroyWindow();

    // Thin calls on the window.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    bool ShowWindow(int command);
    bool IsWindowVisible() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    bool SetForegroundWindow();
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    bool ModifyStyle(DWORD remove, DWORD add);
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    void ScreenToClient(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const RECT& rect, bool repaint = true);
    bool SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags);
    void Invalidate();
    void UpdateWindow();
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    bool KillTimer(UINT_PTR id);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    HANDLE SetIcon(HANDLE icon, bool big);

    // Exchanges the data of DoDataExchange: back from the controls with `save`, else into them.
    bool UpdateData(bool save = true);

    // Called with each message of a framework modal loop aimed at this window or one of its
    // children, innermost window first; true takes the message.
    virtual bool PreTranslateMessage(MSG* msg);

    // The window procedure of every attached window.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The table, then the virtual handlers; false leaves the message to DefWindowProc.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The window's own default processing (the procedure that was there before).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The current message to DefWindowProc.
    LRESULT Default();

    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification of this control reflected from its parent (WM_COMMAND or WM_NOTIFY);
    // true when the control took it.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void DoDataExchange(CDataExchange* dx);
    // After the last message; the object is detached. Objects that delete themselves do so here.
    virtual void PostNcDestroy() {}

    // Standard messages; each base version is the default processing.
    virtual int OnCreate(CREATESTRUCT* create);
    virtual void OnDestroy();
    virtual void OnClose();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnPaint();
    virtual bool OnEraseBkgnd(HDC dc);
    virtual void OnSize(UINT type, int width, int height);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnShowWindow(bool show, UINT status);
    virtual void OnSetFocus(CWnd* previous);
    virtual void OnKillFocus(CWnd* next);
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnLButtonDblClk(UINT flags, POINT point);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT character, UINT repeat, UINT flags);
    virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT* measure);
    virtual void OnVScroll(UINT code, UINT position, CWnd* scrollBar);

    // The handler table, filled by a derived class's constructor. A later entry for the same
    // message, command or notification replaces an earlier one.
    template <class T>
    void MapMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM))
    {
        handlers_.messages[message] = [this, handler](WPARAM w, LPARAM l) { return (static_cast<T*>(this)->*handler)(w, l); };
    }
    template <class T>
    void MapCommand(int id, UINT code, void (T::*handler)())
    {
        handlers_.commands[Key(id, code)] = [this, handler] { (static_cast<T*>(this)->*handler)(); };
    }
    template <class T>
    void MapNotify(int id, UINT code, void (T::*handler)(NMHDR*, LRESULT*))
    {
        handlers_.notifies[Key(id, code)] = [this, handler](NMHDR* h, LRESULT* r) { (static_cast<T*>(this)->*handler)(h, r); };
    }
    // A control's own notifications, reflected from its parent; the parent does not see them.
    template <class T>
    void MapReflectedCommand(UINT code, void (T::*handler)())
    {
        handlers_.reflectedCommands[code] = [this, handler] { (static_cast<T*>(this)->*handler)(); };
    }
    template <class T>
    void MapReflectedNotify(UINT code, void (T::*handler)(NMHDR*, LRESULT*))
    {
        handlers_.reflectedNotifies[code] = [this, handler](NMHDR* h, LRESULT* r) { (static_cast<T*>(this)->*handler)(h, r); };
    }

private:
    friend class CDialog;
    friend class CPropertySheet;
    static std::uint64_t Key(int id, UINT code)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32) | code;
    }
    struct Link;
    void Register(HWND window);
    static qbwin::WindowProc MakeProc(std::shared_ptr<Link> link);
    bool OnStandardMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void OnFinalMessage();

    struct Handlers {
        std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> messages;
        std::map<std::uint64_t, std::function<void()>> commands;
        std::map<std::uint64_t, std::function<void(NMHDR*, LRESULT*)>> notifies;
        std::map<UINT, std::function<void()>> reflectedCommands;
        std::map<UINT, std::function<void(NMHDR*, LRESULT*)>> reflectedNotifies;
    };
    struct Current {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    // What the procedure installed in the window shares with the object: the object (null
    // once it is gone or detached) and the procedure that was there before it.
    struct Link {
        CWnd* wnd = nullptr;
        qbwin::WindowProc previous;
    };

    Handlers handlers_;
    Current current_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>(Link{this, {}});
};

// Runs a framework modal loop's pre-translation for a message: each object from the
// message's window up to and including `top`, innermost first.
bool WalkPreTranslateTree(HWND top, MSG& msg);

class CDialog : public CWnd {
public:
    // From the dialog resource with this id in the resource module.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    // From a template made in code.
    explicit CDialog(DialogTemplate dialog, CWnd* parent = nullptr, int templateId = 0);

    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CDialog, CWnd>("CDialog"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // EndDialog's result; -1 when the dialog cannot be made (the template is missing or a
    // control cannot be made) or its loop ends without EndDialog.
    virtual INT_PTR DoModal();
    // Modeless; false when the dialog cannot be made.
    bool Create(UINT templateId, CWnd* parent = nullptr);
    bool Create(CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    UINT GetTemplateId() const { return templateId_; }

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The dialog procedure the dialog manager calls: it attaches this object at the first
    // message and leaves everything else to the default dialog procedure.
    DLGPROC MakeDialogProc();
    // The template, loaded on first use; false with the loader's error.
    bool LoadTemplate(DialogTemplate& out);

    CWnd* m_pParentWnd;

private:
    friend class CPropertySheet;
    UINT templateId_ = 0;
    std::unique_ptr<DialogTemplate> template_;  // made in code
};

}  // namespace qbwin
