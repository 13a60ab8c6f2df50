/*
 * Shows a template's parameters and the mail's recipients in two lists whose rows carry pointers
 * to the CTemplateParam and CRecip objects and ask the page for their text. OnSetActive starts a
 * service request when one is needed, OnBeforeOp binds it to the chosen template, and OnAfterOp
 * takes the answer only for that template and has LoadParameters lay out the rows. The rows point
 * straight into the template and the sheet's recipients, so those objects must outlive them. A
 * role picked for a recipient arrives as WM_ROLE_CHOSEN and fills the parameters tagged with that
 * role.
 */
#include "PgRecips.h"

#include <algorithm>
#include <utility>

#include "AddinModule.h"
#include "DlgTooBig.h"
#include "RecipField.h"
#include "WizSheet.h"
#include "qbwin/gdi.h"
#include "service/TemplateOps.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// Room the list's frame takes, and the vertical scroll bar once the rows fill the list.
constexpr int kRecipFrame = 6;
constexpr int kParamFrame = 4;
constexpr int kScrollBar = 16;

// The cell shows a text the page keeps (it outlives the request).
void ShowText(NMHDR* header, const std::string& text)
{
    reinterpret_cast<NMLVDISPINFO*>(header)->item.pszText = const_cast<char*>(text.c_str());
}

// LPSTR_TEXTCALLBACK makes the list send LVN_GETDISPINFO when it needs a cell's text, so the row
// stores only the data pointer. InsertItem sets column 0 alone, which is why the other columns are
// set one by one; a failed insert gives a negative row and skips them.
void InsertCallbackRow(CListCtrl& list, int at, LPARAM data, int columns)
{
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = at;
    item.pszText = LPSTR_TEXTCALLBACK;
    item.lParam = data;
    const int row = list.InsertItem(&item);
    for (int column = 1; row >= 0 && column < columns; ++column)
        list.SetItemText(row, column, LPSTR_TEXTCALLBACK);
}

// Shares the width evenly among the columns, which must not be zero. A parameter list 300 pixels
// wide with room for 10 rows gives (300 - 4) / 2 = 148 pixels each at 9 rows, and (300 - 4 - 16) /
// 2 = 140 at 10. A list narrower than its frame gives 0, not a negative width.
int ColumnWidth(CListCtrl& list, int frame, int columns)
{
    RECT window;
    list.GetWindowRect(&window);
    int width = window.Width() - frame;
    if (list.GetItemCount() >= list.GetCountPerPage())
        width -= kScrollBar;
    return std::max(width, 0) / columns;
}

}  // namespace

// Cuts at the first dot only: "Signer.Address.City" gives the role "Signer" and the field
// "Address.City", and "Signer." gives an empty field but still true. On false both outputs are
// left as they were.
bool SplitRoleTag(const std::string& tag, std::string& role, std::string& field)
{
    const std::size_t dot = tag.find('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    role = tag.substr(0, dot);
    field = tag.substr(dot + 1);
    return true;
}

CPgRecips::CPgRecips() : CWizPage(IDD_WIZ_RECIPS, kMiddlePage), m_strPrompt(LoadAddinString(IDS_VALUE_PROMPT))
{
    MapMessage(WM_ROLE_CHOSEN, &CPgRecips::OnRoleChosen);
    MapNotify(IDC_RECIP_LIST, LVN_GETDISPINFO, &CPgRecips::OnRecipCellText);
    MapNotify(IDC_PARAM_LIST, LVN_GETDISPINFO, &CPgRecips::OnParamCellText);
}

void CPgRecips::DoDataExchange(CDataExchange* dx)
{
    CWizPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RECIP_LIST, m_RecipList);
    DDX_Control(dx, IDC_PARAM_LIST, m_ParamList);
}

bool CPgRecips::OnInitDialog()
{
    CWizPage::OnInitDialog();
    m_RecipList.SetPage(this);
    m_RecipList.SetBkColor(GetSysColor(COLOR_WINDOW));
    if (m_ParamList.InsertColumn(0, "Parameter", LVCFMT_RIGHT, kInitialColumnWidth) < 0 ||
        m_ParamList.InsertColumn(1, "Value", LVCFMT_LEFT, kInitialColumnWidth) < 0)
        return false;
    // The first column keeps its own format; asking again makes it right-aligned for sure.
    LVCOLUMN first;
    first.mask = LVCF_FMT;
    m_ParamList.GetColumn(0, &first);
    first.fmt = (first.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_RIGHT;
    m_ParamList.SetColumn(0, &first);
    // The rows keep the height measured while the list was owner-drawn; it draws them itself.
    m_ParamList.ModifyStyle(LVS_OWNERDRAWFIXED, 0);
    m_ParamList.SetTallerRows(false);
    return true;
}

void CPgRecips::OnMeasureItem(int id, MEASUREITEMSTRUCT* measure)
{
    if (id == IDC_PARAM_LIST && measure) {
        // A quarter is added to the parameter list's rows: a height of 16 becomes 20.
        measure->itemHeight += measure->itemHeight / 4;
        return;
    }
    CWizPage::OnMeasureItem(id, measure);
}

// Coming back with the same template already listed starts no request, so the values entered
// earlier stay.
bool CPgRecips::OnSetActive()
{
    CTemplate* chosen = m_pSheet ? m_pSheet->m_pSelectedTemplate : nullptr;
    if (!chosen) {
        // Nothing to list for: no template's rows may stay, and the page cannot be complete.
        ClearLists();
        m_pLoadedTemplate = nullptr;
        m_bListed = false;
    } else if (!m_bListed || chosen != m_pLoadedTemplate) {
        StartListing();
    }
    return CWizPage::OnSetActive();
}

// Called only after OnSetActive has found a template through m_pSheet, so the pointer is not
// tested again here. Without a service URL no request starts and the page stays incomplete.
void CPgRecips::StartListing()
{
    std::string url;
    if (CConfig().GetServiceUrl(url, kListParamsPath) == S_OK)
        m_pSheet->StartPageOp(url, this);
}

BOOL CPgRecips::OnBeforeOp(CWebSvrOp* op)
{
    auto* listing = dynamic_cast<OpListParams*>(op);
    if (!listing)
        return 1;
    // The selection is read when the request is about to run, not when it was queued, so the
    // request carries the template chosen by then.
    CTemplate* chosen = m_pSheet ? m_pSheet->m_pSelectedTemplate : nullptr;
    if (!chosen)
        return 0;
    // The rows point into the template's Params, so they go before the request can refill them.
    // With the count at 0 and m_bListed false, a request that brings nothing back leaves the page
    // empty and incomplete.
    ClearLists();
    chosen->ParamCount = 0;
    listing->m_pTemplate = chosen;
    m_pLoadedTemplate = chosen;
    m_bListed = false;
    return 1;
}

BOOL CPgRecips::OnAfterOp(CWebSvrOp* op)
{
    const auto* listing = dynamic_cast<OpListParams*>(op);
    // An answer for a template that a newer request has replaced is ignored. The null test keeps
    // two null pointers from counting as a match.
    if (listing && listing->m_pTemplate && listing->m_pTemplate == m_pLoadedTemplate) {
        LoadParameters();
        m_bListed = true;
        // Only while the page is shown: the user may have gone on.
        PostWizardButtons();
    }
    return 1;
}

bool CPgRecips::IsFilled(const CTemplateParam& param) const
{
    // An empty value is shown as the prompt, so a value that equals the prompt counts as unfilled
    // too.
    return !param.Value.empty() && param.Value != m_strPrompt;
}

BOOL CPgRecips::IsPageComplete()
{
    const CTemplate* chosen = m_pSheet ? m_pSheet->m_pSelectedTemplate : nullptr;
    if (!chosen || chosen != m_pLoadedTemplate || !m_bListed || m_bMessageTooLong)
        return 0;
    // The clamp keeps the index below kMaxParams whatever count the template carries;
    // LoadParameters stops at the same limit.
    const int count = std::min(chosen->ParamCount, CTemplate::kMaxParams);
    for (int i = 0; i < count; ++i) {
        const CTemplateParam& param = chosen->Params[static_cast<std::size_t>(i)];
        if (param.Required && !IsFilled(param))
            return 0;
    }
    return 1;
}

// Goes back to one recipient column and no roles but leaves the recipient rows alone, so both
// callers finish with RebuildRecipients to bring that list in line.
void CPgRecips::ResetParameters()
{
    m_bMessageTooLong = 0;
    m_ParamList.DeleteAllItems();
    m_nRecipColumns = 1;
    m_RecipList.ClearRoles();
}

void CPgRecips::ClearLists()
{
    ResetParameters();
    RebuildRecipients();
}

// Each parameter is prepared before its row goes in. A single role tag is enough to ask for the
// second recipient column, and that has to be settled before RebuildRecipients creates the columns
// at the end.
void CPgRecips::LoadParameters()
{
    ResetParameters();
    if (CTemplate* loaded = m_pLoadedTemplate) {
        bool noticeShown = false;
        const int count = std::min(loaded->ParamCount, CTemplate::kMaxParams);
        for (int i = 0; i < count; ++i) {
            CTemplateParam& param = loaded->Params[static_cast<std::size_t>(i)];
            PrepareParam(param, noticeShown);
            const int row = m_ParamList.GetItemCount();
            InsertCallbackRow(m_ParamList, row, reinterpret_cast<LPARAM>(&param), 2);
            // InsertCallbackRow returns nothing, so the row count tells whether the insert worked;
            // the first failure ends the loop.
            if (m_ParamList.GetItemCount() != row + 1)
                break;
            param.ListRow = row;
            std::string role, field;
            if (SplitRoleTag(param.Tag, role, field)) {
                m_nRecipColumns = 2;
                m_RecipList.AddRole(role);
            }
        }
    }
    // Sizes both lists, now that they hold their rows.
    RebuildRecipients();
}

// The prompt is set first because FillMailText clears it again for the mail's text.
void CPgRecips::PrepareParam(CTemplateParam& param, bool& noticeShown)
{
    param.Prompt = m_strPrompt;
    if (param.Tag == kMailTextTag)
        FillMailText(param, noticeShown);
    // A pattern with an at sign is taken to ask for a mail address. With no recipient, or with two
    // or more, the value stays as it came.
    if (param.Regex.find('@') != std::string::npos && m_pSheet && m_pSheet->m_Recips.size() == 1)
        param.Value = m_pSheet->m_Recips.front()->Identity.EmailAddress;
    ReadListChoices(param);
    if (param.Regex == kDatePattern)
        param.Type = "Date";
}

// The parameter is marked as not editable and loses its prompt even when no message body is found.
// A text of exactly kMaxMailTextBytes still fits; one byte more sets m_bMessageTooLong, which
// keeps the page incomplete until ResetParameters clears it.
void CPgRecips::FillMailText(CTemplateParam& param, bool& noticeShown)
{
    param.Editable = 0;
    param.Prompt.clear();
    if (!m_pSheet)
        return;
    const auto body = std::find_if(m_pSheet->m_BodyParts.begin(), m_pSheet->m_BodyParts.end(),
                                   [](const CBodyPart* part) { return part && part->m_strLabel == kMessageBodyLabel; });
    if (body == m_pSheet->m_BodyParts.end())
        return;
    (*body)->GetItemBody(param.Value);
    if (param.Value.size() <= kMaxMailTextBytes)
        return;
    m_bMessageTooLong = 1;
    // exchange returns the old flag, so the notice opens for the first overlong text and not again
    // during the same layout.
    if (!std::exchange(noticeShown, true)) {
        CDlgTooBig notice(this);
        notice.DoModal();
    }
}

void CPgRecips::RebuildRecipients()
{
    m_RecipList.DeleteAllItems();
    // Deleting column 0 moves the next one into its place, so repeating this until it fails
    // removes them all.
    while (m_RecipList.DeleteColumn(0)) {
    }
    const char* const titles[] = {"Recipient", "Role"};
    for (int column = 0; column < m_nRecipColumns; ++column)
        m_RecipList.InsertColumn(column, titles[column], LVCFMT_LEFT, kInitialColumnWidth);
    if (m_pSheet) {
        // Each at the top: the list shows the sheet's recipients in reverse order.
        for (CRecip* recip : m_pSheet->m_Recips)
            InsertCallbackRow(m_RecipList, 0, reinterpret_cast<LPARAM>(recip), m_nRecipColumns);
    }
    SizeColumns();
}

void CPgRecips::SizeColumns()
{
    const int recipWidth = ColumnWidth(m_RecipList, kRecipFrame, m_nRecipColumns);
    for (int column = 0; column < m_nRecipColumns; ++column)
        m_RecipList.SetColumnWidth(column, recipWidth);
    const int paramWidth = ColumnWidth(m_ParamList, kParamFrame, 2);
    for (int column = 0; column < 2; ++column)
        m_ParamList.SetColumnWidth(column, paramWidth);
}

bool CPgRecips::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The base class goes first, so that a handler it calls has dealt with the edit before the
    // buttons are updated. Its result is returned unchanged.
    const bool handled = CWizPage::OnNotify(wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == LVN_ENDLABELEDIT &&
        (header->hwndFrom == m_ParamList.GetSafeHwnd() || header->hwndFrom == m_RecipList.GetSafeHwnd()))
        PostWizardButtons();
    return handled;
}

// Copies the contact's fields into the parameters of the recipient's role. For the role "Signer",
// the tag "Signer.FirstName" takes the field "FirstName", while "Approver.FirstName" is passed
// over. Nothing happens until the loaded template's listing is in.
LRESULT CPgRecips::OnRoleChosen(WPARAM, LPARAM lParam)
{
    const auto* recip = reinterpret_cast<const CRecip*>(lParam);
    CTemplate* loaded = m_pLoadedTemplate;
    if (!recip || !loaded || !m_bListed)
        return 0;
    const int count = std::min(loaded->ParamCount, CTemplate::kMaxParams);
    for (int i = 0; i < count; ++i) {
        CTemplateParam& param = loaded->Params[static_cast<std::size_t>(i)];
        std::string role, field, value;
        if (!SplitRoleTag(param.Tag, role, field) || role != recip->Role)
            continue;
        // A field the contact cannot give leaves what the parameter holds.
        if (FAILED(GetRecipField(recip->Identity, field, m_pSheet ? m_pSheet->m_pApplication : nullptr, value)) ||
            value.empty())
            continue;
        param.Value = value;
        // ListRow is the row LoadParameters gave the parameter; a negative one means there is no
        // cell to update, though the value is still kept.
        if (param.ListRow >= 0)
            m_ParamList.SetItemText(param.ListRow, 1, param.Value.c_str());
    }
    PostWizardButtons();
    return 0;
}

// The text is read from the recipient at each request, so a role changed in the CRecip shows at
// the next repaint.
void CPgRecips::OnRecipCellText(NMHDR* header, LRESULT*)
{
    auto& info = *reinterpret_cast<NMLVDISPINFO*>(header);
    const auto* recip = reinterpret_cast<const CRecip*>(info.item.lParam);
    if (!recip || !(info.item.mask & LVIF_TEXT))
        return;
    if (info.item.iSubItem == 0)
        ShowText(header, recip->Identity.EmailAddress);
    else if (info.item.iSubItem == 1)
        ShowText(header, recip->Role.empty() ? m_RecipList.Placeholder() : recip->Role);
}

// The prompt is shown for an empty value but not stored in it, so a required parameter still
// counts as unfilled. Value and Prompt are both members of the parameter, so the pointer handed to
// the list stays good after the return.
void CPgRecips::OnParamCellText(NMHDR* header, LRESULT*)
{
    auto& info = *reinterpret_cast<NMLVDISPINFO*>(header);
    // An editor left over a row that scrolled away would write into the wrong cell.
    m_ParamList.EndEditIfScrolled();
    const auto* param = reinterpret_cast<const CTemplateParam*>(info.item.lParam);
    if (!param || !(info.item.mask & LVIF_TEXT))
        return;
    if (info.item.iSubItem == 0)
        ShowText(header, param->Name);
    else if (info.item.iSubItem == 1)
        ShowText(header, param->Value.empty() ? param->Prompt : param->Value);
}
