// The edit-box editor of a list cell (CDynamicListCtrl::EditSubLabel). Besides ending on
// Return, Escape and the loss of the focus, Up and Down end it and ask the list to move on
// (WM_INCELL_NAVIGATE with the key), and so does Return (with VK_RETURN).
#pragma once

#include <string>

#include "InCellEditor.h"

class CInCellEdit : public CInCellEditor<qbwin::CEdit> {
public:
    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CInCellEdit, qbwin::CEdit>("CInCellEdit");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // The editor over `rect` (the cell, 4 pixels taller), holding the target's text; null when
    // it cannot be made.
    static CInCellEdit* Open(CDynamicListCtrl& list, const qbwin::RECT& rect, std::string* target, int row, int column);

protected:
    int OnCreate(qbwin::CREATESTRUCT* create) override;
    void OnKeyDown(qbwin::UINT key, qbwin::UINT repeat, qbwin::UINT flags) override;
    void AfterReturn() override;

private:
    CInCellEdit(std::string* target, int row, int column);

    std::string m_strInitial;
};
