// The drop-down editor of a list cell (CDynamicListCtrl::ShowInPlaceList): a list of choices
// to pick from, no typing. Closing the drop-down ends the edit with the chosen text; leaving
// it without a choice keeps the preselected one.
#pragma once

#include <string>
#include <vector>

#include "InCellEditor.h"

class CInCellList : public CInCellEditor<qbwin::CComboBox> {
public:
    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CInCellList, qbwin::CComboBox>("CInCellList");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // The editor over the cell `cell`, its drop-down ten cells high; null when it cannot be made.
    static CInCellList* Open(CDynamicListCtrl& list, const qbwin::RECT& cell, const std::vector<std::string>& choices,
                             int selected, std::string* target, int row, int column);

protected:
    int OnCreate(qbwin::CREATESTRUCT* create) override;
    std::string EditedText() const override;

private:
    CInCellList(std::string* target, int row, int column, const std::vector<std::string>& choices, int selected);
    void OnCloseUp();

    std::vector<std::string> m_Choices;
    int m_nSelected;
};
