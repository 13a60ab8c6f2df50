// The parameter list of the recipients-and-parameters page: one row per template parameter
// (its CTemplateParam as the row's item data), name and value; the cell texts come from the
// parent (LVN_GETDISPINFO). A click on a row opens the editor its type asks for on the value
// cell; the value is checked when the edit ends, and refused values go back to what they were.
// Up and Down from the edit box move to the previous or next row (wrapping), Return to the
// next one (ending after the last).
#pragma once

#include <string>
#include <vector>

#include "DynamicListCtrl.h"
#include "service/Template.h"

inline constexpr int IDC_PARAM_LIST = 20021;

class CKVList : public CDynamicListCtrl {
public:
    CKVList();

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CKVList, CDynamicListCtrl>("CKVList");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // Opens the value editor of the row (a click on the name counts for the value) when its
    // parameter is editable: a drop-down for "List", a date picker for "Date", else an edit box.
    void BeginEdit(int column, int row);

    // 1 valid, 0 refused (told to the user); see ::ValidateParam.
    int ValidateParam(CTemplateParam& param);

    // The row's parameter; null for a row that is not there.
    CTemplateParam* ParamAt(int row) const;

protected:
    void OnLButtonDown(qbwin::UINT flags, qbwin::POINT point) override;

private:
    void OnEndLabelEdit(qbwin::NMHDR* header, qbwin::LRESULT* result);
    qbwin::LRESULT OnEditNavigate(qbwin::WPARAM key, qbwin::LPARAM row);
};

// Reads the parameter's pattern as a list of words joined by "|" (letters, digits, blanks and
// "$"; an empty word between two bars counts): a list gets the type "List", its words as
// its choices (replacing any it had) and its default value when that is one of them. Any
// other pattern leaves the type and empties the choices. True for a list.
bool ReadListChoices(CTemplateParam& param);
