#include "InCellEditor.h"

#include <utility>

#include "DynamicListCtrl.h"
#include "qbwin/list_view.h"

using namespace qbwin;

template <class Control>
bool CInCellEditor<Control>::CreateOver(CDynamicListCtrl& list, DWORD exStyle, const char* className, DWORD style,
                                        const RECT& rect)
{
    m_hList = list.m_hWnd;
    if (!this->CreateEx(exStyle, className, "", style | WS_CHILD | WS_VISIBLE, rect, &list, list.GetDlgCtrlID()))
        return false;
    m_bOwnedByWindow = true;
    return true;
}

template <class Control>
bool CInCellEditor<Control>::PreTranslateMessage(MSG* msg)
{
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_CHAR;
    if (key && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        DispatchMessage(*msg);
        return true;
    }
    return Control::PreTranslateMessage(msg);
}

template <class Control>
int CInCellEditor<Control>::OnCreate(CREATESTRUCT* create)
{
    if (Control::OnCreate(create) == -1)
        return -1;
    const LRESULT font = qbwin::SendMessage(m_hList, WM_GETFONT, 0, 0);
    this->SendMessage(WM_SETFONT, static_cast<WPARAM>(font), 1);
    return 0;
}

template <class Control>
void CInCellEditor<Control>::ReturnFocus()
{
    qbwin::SetFocus(m_hList);
}

template <class Control>
void CInCellEditor<Control>::PostNavigate(WPARAM key)
{
    qbwin::PostMessage(m_hList, WM_INCELL_NAVIGATE, key, m_nRow);
}

template <class Control>
void CInCellEditor<Control>::OnChar(UINT character, UINT repeat, UINT flags)
{
    switch (character) {
    case VK_ESCAPE:
        m_bCancelled = true;
        ReturnFocus();
        return;
    case VK_RETURN:
        ReturnFocus();
        AfterReturn();
        return;
    default:
        Control::OnChar(character, repeat, flags);
    }
}

template <class Control>
void CInCellEditor<Control>::OnKillFocus(CWnd* next)
{
    Control::OnKillFocus(next);
    EndEdit();
}

// Once only: the list's parent may also post a loss of focus (after a scroll) that arrives
// before or after the real one.
template <class Control>
void CInCellEditor<Control>::EndEdit()
{
    if (std::exchange(m_bEnded, true))
        return;
    const HWND self = this->m_hWnd;
    if (!m_bCancelled && m_pTarget)
        *m_pTarget = EditedText();
    if (qbwin::GetFocus() == self)
        ReturnFocus();
    std::string text = m_pTarget ? *m_pTarget : std::string();
    NMLVDISPINFO info;
    info.hdr.hwndFrom = m_hList;
    info.hdr.idFrom = static_cast<UINT_PTR>(this->GetDlgCtrlID());
    info.hdr.code = LVN_ENDLABELEDIT;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = m_nRow;
    info.item.iSubItem = m_nColumn;
    info.item.pszText = m_bCancelled ? nullptr : text.data();
    info.item.cchTextMax = static_cast<int>(text.size());
    // What the parent does with it may take this object away; only the handle is used after.
    qbwin::SendMessage(qbwin::GetParent(m_hList), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    qbwin::PostMessage(self, WM_CLOSE, 0, 0);
}

template <class Control>
void CInCellEditor<Control>::PostNcDestroy()
{
    if (m_bOwnedByWindow)
        delete this;
}

template class CInCellEditor<CEdit>;
template class CInCellEditor<CComboBox>;
template class CInCellEditor<CDateTimeCtrl>;
