#include "RecipList.h"

#include <algorithm>
#include <iterator>

#include "AddinModule.h"

using namespace qbwin;

CRecipList::CRecipList() : m_strPlaceholder(LoadAddinString(IDS_ROLE_PLACEHOLDER))
{
    MapReflectedNotify(LVN_ENDLABELEDIT, &CRecipList::OnEndLabelEdit);
}

void CRecipList::AddRole(const std::string& role)
{
    if (std::find(m_Roles.begin(), m_Roles.end(), role) == m_Roles.end())
        m_Roles.push_back(role);
}

CRecip* CRecipList::RecipAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<CRecip*>(GetItemData(row));
}

void CRecipList::OnLButtonDown(UINT, POINT point)
{
    int column = 0;
    const int row = HitTestEx(point, &column);
    if (row >= 0)
        BeginRoleEdit(column, row);
}

void CRecipList::BeginRoleEdit(int column, int row)
{
    SetCurrentCell(row, column);
    CRecip* recip = RecipAt(row);
    if (column != 1 || !recip || m_Roles.empty())
        return;
    const auto found = std::find(m_Roles.begin(), m_Roles.end(), recip->Role);
    const int selected = found != m_Roles.end() ? static_cast<int>(found - m_Roles.begin()) : 0;
    ShowInPlaceList(row, column, m_Roles, selected, &recip->Role);
}

void CRecipList::TellPage(int row, CRecip* recip)
{
    if (m_pPage && m_pPage->m_hWnd)
        m_pPage->SendMessage(WM_ROLE_CHOSEN, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(recip));
}

// The editor has already written the chosen role into the recipient.
void CRecipList::OnEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
    CRecip* recip = RecipAt(item.iItem);
    if (!item.pszText || item.iSubItem != 1 || !recip)
        return;
    const std::string role = item.pszText;
    if (role == m_strPlaceholder || role.empty())
        return;
    recip->Role = role;
    RedrawItems(item.iItem, item.iItem);
    for (int row = 0; row < GetItemCount(); ++row) {
        CRecip* other = RecipAt(row);
        if (row != item.iItem && other && other->Role == role) {
            other->Role = m_strPlaceholder;
            SetItemText(row, 1, m_strPlaceholder.c_str());
        }
    }
    TellPage(item.iItem, recip);
    GiveLastRole(item.iItem);
    SetItemText(item.iItem, 1, role.c_str());
}

// One role left and one recipient that never had one: they go together. A recipient whose
// role went to another holds the placeholder, so it is not chosen here.
void CRecipList::GiveLastRole(int editedRow)
{
    const int rows = GetItemCount();
    const auto held = [&](const std::string& role) {
        for (int row = 0; row < rows; ++row) {
            if (const CRecip* recip = RecipAt(row); recip && recip->Role == role)
                return true;
        }
        return false;
    };
    std::vector<std::string> free;
    std::copy_if(m_Roles.begin(), m_Roles.end(), std::back_inserter(free), [&](const std::string& r) { return !held(r); });
    int without = -1;
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        if (const CRecip* recip = RecipAt(row); row != editedRow && recip && recip->Role.empty()) {
            without = row;
            ++count;
        }
    }
    if (free.size() != 1 || count != 1)
        return;
    CRecip* recip = RecipAt(without);
    recip->Role = free.front();
    SetItemText(without, 1, recip->Role.c_str());
    TellPage(without, recip);
}
