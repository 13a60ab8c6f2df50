// The framework's dialog and its data exchange.
#include <charconv>
#include <cstdio>

#include "qbwin/framework.h"
#include "qbwin/msgbox.h"

namespace qbwin {

namespace {

// Thrown by CDataExchange::Fail, caught by UpdateData.
struct ExchangeStopped {};

}  // namespace

HWND CDataExchange::PrepareCtrl(int id)
{
    const HWND control = m_pDlgWnd ? GetDlgItem(m_pDlgWnd->m_hWnd, id) : HWND{};
    if (!control) {
        std::fprintf(stderr, "qbwin: data exchange with control %d, which the dialog does not have\n", id);
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        throw ExchangeStopped{};
    }
    m_hWndLastControl = control;
    return control;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_hWndLastControl) {
        SetFocus(m_hWndLastControl);
        if (GetClassName(m_hWndLastControl) == WC_EDIT)
            SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    SetLastError(ERROR_INVALID_DATA);
    throw ExchangeStopped{};
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = GetWindowText(control);
    else
        SetWindowText(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetWindowText(control, std::to_string(value));
        return;
    }
    const std::string text = GetWindowText(control);
    const auto begin = text.find_first_not_of(" \t");
    const auto end = text.find_last_not_of(" \t");
    int parsed = 0;
    const char* first = begin == std::string::npos ? text.data() : text.data() + begin;
    const char* last = begin == std::string::npos ? text.data() : text.data() + end + 1;
    const auto [stop, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || stop != last || first == last) {
        MessageBox(dx->m_pDlgWnd->m_hWnd, "Please enter an integer.", nullptr, MB_OK | MB_ICONEXCLAMATION);
        dx->Fail();
    }
    value = parsed;
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(SendMessage(control, BM_GETCHECK, 0, 0));
    else
        SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.m_hWnd)
        return;
    if (!control.SubclassWindow(dx->PrepareCtrl(id)))
        dx->Fail();
}

bool CWnd::UpdateData(bool save)
{
    CDataExchange exchange(this, save);
    try {
        DoDataExchange(&exchange);
    } catch (const ExchangeStopped&) {
        return false;
    }
    return true;
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), templateId_(templateId) {}

CDialog::CDialog(DialogTemplate dialog, CWnd* parent, int templateId)
    : m_pParentWnd(parent), templateId_(static_cast<UINT>(templateId)),
      template_(std::make_unique<DialogTemplate>(std::move(dialog)))
{
}

bool CDialog::LoadTemplate(DialogTemplate& out)
{
    if (template_) {
        out = *template_;
        return true;
    }
    return LoadDialogTemplate(GetResourceModule(), static_cast<int>(templateId_), out);
}

DLGPROC CDialog::MakeDialogProc()
{
    // Weak: the dialog manager keeps this procedure, and the object's link keeps the dialog
    // manager's window procedure.
    return [weak = std::weak_ptr<Link>(link_)](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        const auto link = weak.lock();
        CWnd* wnd = link ? link->wnd : nullptr;
        // Once attached, the object's own procedure has seen the message before the dialog
        // manager's; what reaches here is its default processing.
        if (!wnd || wnd->m_hWnd)
            return 0;
        if (!wnd->SubclassWindow(dialog))
            return 0;
        const LRESULT result = wnd->WindowProc(message, wParam, lParam);
        if (message == WM_INITDIALOG || message == WM_GETDLGCODE)
            return result;
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, result);
        return 1;
    };
}

INT_PTR CDialog::DoModal()
{
    DialogTemplate dialog;
    if (m_hWnd || !LoadTemplate(dialog))
        return -1;
    const HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : HWND{};
    return DialogBoxIndirectParam(dialog, owner, MakeDialogProc(), 0, static_cast<int>(templateId_),
                                  [this](MSG& msg) { return WalkPreTranslateTree(m_hWnd, msg); });
}

bool CDialog::Create(UINT templateId, CWnd* parent)
{
    if (!template_)
        templateId_ = templateId;
    m_pParentWnd = parent;
    return Create(parent);
}

bool CDialog::Create(CWnd* parent)
{
    DialogTemplate dialog;
    if (m_hWnd || !LoadTemplate(dialog))
        return false;
    m_pParentWnd = parent;
    const HWND made = CreateDialogIndirectParam(dialog, parent ? parent->m_hWnd : HWND{}, MakeDialogProc(), 0,
                                                static_cast<int>(templateId_));
    return made && made == m_hWnd;
}

void CDialog::EndDialog(int result)
{
    qbwin::EndDialog(m_hWnd, result);
}

bool CDialog::OnInitDialog()
{
    // The template's initialisation data fills the lists before the fields go into them.
    DialogTemplate dialog;
    if (LoadTemplate(dialog)) {
        for (const DialogInitItem& init : dialog.init)
            SendDlgItemMessage(init.id, init.message, 0, reinterpret_cast<LPARAM>(init.text.c_str()));
    }
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog() ? 1 : 0;
        return true;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

bool CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return true;
    if (HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return true;
    case IDCANCEL:
        OnCancel();
        return true;
    default:
        return false;
    }
}

}  // namespace qbwin
