// The recipient list of the recipients-and-parameters page: one row per recipient (its CRecip
// as the row's item data), e-mail address and role; the cell texts come from the parent
// (LVN_GETDISPINFO). A click on the role cell offers the loaded template's roles in a
// drop-down. A role is held by one recipient at a time: giving it to one takes it from the
// other, whose role becomes the placeholder. When one role is left free and exactly one other
// recipient has never had a role, that recipient gets it. Each recipient that gets a role is
// told to the page with WM_ROLE_CHOSEN (sent, not posted).
#pragma once

#include <string>
#include <vector>

#include "DynamicListCtrl.h"
#include "service/Recip.h"

inline constexpr int IDC_RECIP_LIST = 20020;
inline constexpr unsigned IDS_ROLE_PLACEHOLDER = 20043;  // "<click to select role>"

// wParam: the recipient's row; lParam: its CRecip*. The answer is ignored.
inline constexpr qbwin::UINT WM_ROLE_CHOSEN = qbwin::WM_USER + 20;

class CRecipList : public CDynamicListCtrl {
public:
    CRecipList();

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CRecipList, CDynamicListCtrl>("CRecipList");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // The window told of each role given; not owned.
    void SetPage(qbwin::CWnd* page) { m_pPage = page; }

    // The loaded template's roles, in the order its parameters name them.
    void ClearRoles() { m_Roles.clear(); }
    // Appends the role unless it is there already.
    void AddRole(const std::string& role);
    const std::vector<std::string>& Roles() const { return m_Roles; }

    // The text shown for a recipient without a role (string IDS_ROLE_PLACEHOLDER).
    const std::string& Placeholder() const { return m_strPlaceholder; }

    // Opens the role drop-down on column 1 of the row, preselecting the recipient's role (the
    // first role when it holds none of them).
    void BeginRoleEdit(int column, int row);

    // The row's recipient; null for a row that is not there.
    CRecip* RecipAt(int row) const;

protected:
    void OnLButtonDown(qbwin::UINT flags, qbwin::POINT point) override;

private:
    void OnEndLabelEdit(qbwin::NMHDR* header, qbwin::LRESULT* result);
    void TellPage(int row, CRecip* recip);
    void GiveLastRole(int editedRow);

    qbwin::CWnd* m_pPage = nullptr;
    std::vector<std::string> m_Roles;
    std::string m_strPlaceholder;
};
