#include "InCellEdit.h"

#include <memory>

#include "DynamicListCtrl.h"

using namespace qbwin;

CInCellEdit::CInCellEdit(std::string* target, int row, int column)
    : CInCellEditor(target, row, column), m_strInitial(target ? *target : std::string())
{
}

CInCellEdit* CInCellEdit::Open(CDynamicListCtrl& list, const RECT& rect, std::string* target, int row, int column)
{
    std::unique_ptr<CInCellEdit> editor(new CInCellEdit(target, row, column));
    if (!editor->CreateOver(list, WS_EX_CLIENTEDGE, WC_EDIT, WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, rect))
        return nullptr;
    return editor.release();
}

int CInCellEdit::OnCreate(CREATESTRUCT* create)
{
    if (CInCellEditor::OnCreate(create) == -1)
        return -1;
    SetFocus();
    SetWindowText(m_strInitial);
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
    return 0;
}

void CInCellEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key != VK_UP && key != VK_DOWN) {
        CInCellEditor::OnKeyDown(key, repeat, flags);
        return;
    }
    const HWND self = m_hWnd;
    ReturnFocus();
    if (IsWindow(self))
        PostNavigate(key);
}

void CInCellEdit::AfterReturn()
{
    PostNavigate(VK_RETURN);
}
