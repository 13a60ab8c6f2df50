#include "InCellList.h"

#include <memory>

#include "DynamicListCtrl.h"

using namespace qbwin;

namespace {

// Below the cell, the drop-down part reaches this many cell heights further.
constexpr int kDropDownRows = 10;

}  // namespace

CInCellList::CInCellList(std::string* target, int row, int column, const std::vector<std::string>& choices,
                         int selected)
    : CInCellEditor(target, row, column), m_Choices(choices), m_nSelected(selected)
{
    MapReflectedCommand(CBN_CLOSEUP, &CInCellList::OnCloseUp);
}

CInCellList* CInCellList::Open(CDynamicListCtrl& list, const RECT& cell, const std::vector<std::string>& choices,
                               int selected, std::string* target, int row, int column)
{
    std::unique_ptr<CInCellList> editor(new CInCellList(target, row, column, choices, selected));
    RECT rect = cell;
    rect.bottom += kDropDownRows * cell.Height();
    const DWORD style = WS_BORDER | WS_VSCROLL | CBS_DISABLENOSCROLL | CBS_DROPDOWNLIST;
    if (!editor->CreateOver(list, 0, WC_COMBOBOX, style, rect))
        return nullptr;
    editor->SetItemHeight(-1, cell.Height());
    editor->SetHorizontalExtent(list.GetColumnWidth(column));
    return editor.release();
}

int CInCellList::OnCreate(CREATESTRUCT* create)
{
    if (CInCellEditor::OnCreate(create) == -1)
        return -1;
    for (const std::string& choice : m_Choices)
        AddString(choice);
    SetCurSel(m_nSelected);
    SetFocus();
    return 0;
}

std::string CInCellList::EditedText() const
{
    const int selected = GetCurSel();
    return selected >= 0 ? GetLBText(selected) : std::string();
}

void CInCellList::OnCloseUp()
{
    ReturnFocus();
}
