#include "KVList.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ValidateParam.h"

using namespace qbwin;

CKVList::CKVList()
{
    MapReflectedNotify(LVN_ENDLABELEDIT, &CKVList::OnEndLabelEdit);
    MapMessage(WM_INCELL_NAVIGATE, &CKVList::OnEditNavigate);
}

CTemplateParam* CKVList::ParamAt(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<CTemplateParam*>(GetItemData(row));
}

// Clicking does not select rows: it only opens editors.
void CKVList::OnLButtonDown(UINT, POINT point)
{
    int column = 0;
    const int row = HitTestEx(point, &column);
    if (row >= 0)
        BeginEdit(column, row);
}

void CKVList::BeginEdit(int column, int row)
{
    if (column == 0)
        column = 1;
    // An editor still open writes its value first, so that the new one starts from it.
    EndOpenEditor();
    SetCurrentCell(row, column);
    CTemplateParam* param = ParamAt(row);
    if (column != 1 || !param || !param->Editable)
        return;
    param->PrevValue = param->Value;
    if (param->Type == "List") {
        const std::vector<std::string>& choices = param->Choices;
        const auto found = std::find(choices.begin(), choices.end(), param->Value);
        const int selected = found != choices.end() ? static_cast<int>(found - choices.begin()) : 0;
        ShowInPlaceList(row, column, choices, selected, &param->Value);
    } else if (param->Type == "Date") {
        ShowInPlaceDate(row, column, &param->Value);
    } else {
        EditSubLabel(&param->Value, row, column);
    }
}

int CKVList::ValidateParam(CTemplateParam& param)
{
    return ::ValidateParam(param, m_hWnd);
}

// The editor has already written an accepted text into the parameter's value.
void CKVList::OnEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
    CTemplateParam* param = ParamAt(item.iItem);
    if (!item.pszText || item.iSubItem != 1 || !param)
        return;
    const std::string text = item.pszText;
    if (text == param->Prompt)
        return;
    std::string shown = param->Prompt;
    if (!text.empty()) {
        param->Value = text;
        if (!ValidateParam(*param))
            param->Value = param->PrevValue;
        if (!param->Value.empty())
            shown = param->Value;
    }
    SetItemText(item.iItem, 1, shown.c_str());
}

LRESULT CKVList::OnEditNavigate(WPARAM key, LPARAM from)
{
    const int count = GetItemCount();
    const int row = static_cast<int>(from);
    if (count == 0)
        return 0;
    switch (key) {
    case VK_UP:
        BeginEdit(1, row > 0 ? row - 1 : count - 1);
        break;
    case VK_DOWN:
        BeginEdit(1, row + 1 < count ? row + 1 : 0);
        break;
    case VK_RETURN:
        if (row + 1 < count)
            BeginEdit(1, row + 1);
        break;
    default:
        break;
    }
    return 0;
}

bool ReadListChoices(CTemplateParam& param)
{
    static constexpr std::string_view kWordCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 $";
    param.Choices.clear();
    if (param.Regex.empty())
        return false;
    std::vector<std::string> words;
    std::string word;
    for (const char c : param.Regex) {
        if (c == '|')
            words.push_back(std::exchange(word, std::string()));
        else if (kWordCharacters.find(c) != std::string_view::npos)
            word += c;
        else
            return false;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    param.Type = "List";
    param.Choices = std::move(words);
    const auto& choices = param.Choices;
    if (!param.DefaultValue.empty() && std::find(choices.begin(), choices.end(), param.DefaultValue) != choices.end())
        param.Value = param.DefaultValue;
    return true;
}
