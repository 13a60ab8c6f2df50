/*
 * Fills a drop-down list with the service's templates and shows the details of the selected one.
 * OnInitDialog starts the listing, and ApplyListing moves the templates into m_Templates while
 * each list item keeps a plain pointer as its data. A new selection is stored in the sheet before
 * the details request starts, because OnBeforeOp reads the template from there. Item data of 0
 * means no template, as with the placeholder, so the items and m_Templates have to change
 * together.
 */
#include "PgTemp.h"

#include <algorithm>
#include <ctime>

#include "AddinModule.h"
#include "WizSheet.h"
#include "service/DateText.h"
#include "service/TemplateOps.h"
#include "settings/Config.h"

using namespace qbwin;

std::string CreationDateText(const std::string& received)
{
    // A text ending in "10:20:30.123" is cut to end in "10:20:30"; without a dot, find returns
    // npos and substr keeps the whole text.
    const std::string whole = received.substr(0, received.find('.'));
    std::time_t when = 0;
    try {
        if (!IsoTextToTime(whole, when))
            return received;
    } catch (HRESULT) {
        // Fields out of range: shown as they came.
        return received;
    }
    std::tm local{};
    localtime_r(&when, &local);
    // strftime returns 0 when the result does not fit the buffer, and the received text is then
    // shown instead.
    char text[128] = {};
    // The long date as the date picker writes it, then the time of day.
    if (!std::strftime(text, sizeof text, "%A, %B %d, %Y %H:%M:%S", &local))
        return received;
    return text;
}

CPgTemp::CPgTemp(int position) : CWizPage(IDD_WIZ_TEMPLATE, position), m_strPlaceholder(LoadAddinString(IDS_TEMPLATE_PLACEHOLDER))
{
    MapCommand(IDC_TEMPLATE_LIST, CBN_SELCHANGE, &CPgTemp::OnSelChange);
    MapCommand(IDC_TEMPLATE_LIST, CBN_DROPDOWN, &CPgTemp::OnDropDown);
}

void CPgTemp::DoDataExchange(CDataExchange* dx)
{
    CWizPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_TEMPLATE_LIST, m_TemplateList);
    DDX_Control(dx, IDC_TEMPLATE_NAME, m_Name);
    DDX_Control(dx, IDC_TEMPLATE_TAG, m_Tag);
    DDX_Control(dx, IDC_TEMPLATE_OWNER, m_Owner);
    DDX_Control(dx, IDC_TEMPLATE_CREATED, m_Created);
    DDX_Control(dx, IDC_TEMPLATE_ACCESS, m_Access);
    DDX_Control(dx, IDC_TEMPLATE_DESCRIPTION, m_Description);
}

bool CPgTemp::OnInitDialog()
{
    CWizPage::OnInitDialog();
    std::string url;
    if (m_pSheet && CConfig().GetServiceUrl(url, kListTemplatesPath) == S_OK)
        m_pSheet->StartPageOp(url, this);
    return true;
}

CTemplate* CPgTemp::SelectedTemplate() const
{
    const int selected = m_TemplateList.GetCurSel();
    if (selected < 0)
        return nullptr;
    // A failed lookup gives CB_ERR, which is -1 and must not be turned into a pointer. Data of 0
    // comes out as null, the same as no selection.
    const LPARAM data = m_TemplateList.GetItemData(selected);
    return data == CB_ERR ? nullptr : reinterpret_cast<CTemplate*>(data);
}

BOOL CPgTemp::IsPageComplete()
{
    return SelectedTemplate() != nullptr;
}

void CPgTemp::OnSelChange()
{
    CTemplate* chosen = SelectedTemplate();
    if (m_pSheet)
        m_pSheet->m_pSelectedTemplate = chosen;
    // Also when the placeholder came back under the arrow keys: Next goes off with it.
    PostWizardButtons();
    std::string url;
    if (chosen && m_pSheet && CConfig().GetServiceUrl(url, kRetrieveTemplateInfoPath) == S_OK)
        m_pSheet->StartPageOp(url, this);
}

void CPgTemp::OnDropDown()
{
    const int placeholder = m_TemplateList.FindStringExact(-1, m_strPlaceholder);
    // The data test protects a template whose name equals the placeholder's text: its data is a
    // pointer, not 0, so it is not deleted.
    if (placeholder >= 0 && m_TemplateList.GetItemData(placeholder) == 0)
        m_TemplateList.DeleteString(placeholder);
}

BOOL CPgTemp::OnBeforeOp(CWebSvrOp* op)
{
    if (auto* details = dynamic_cast<OpRetrieveTemplateInfo*>(op))
        details->m_pTemplate = m_pSheet ? m_pSheet->m_pSelectedTemplate : nullptr;
    return 1;
}

BOOL CPgTemp::OnAfterOp(CWebSvrOp* op)
{
    if (auto* details = dynamic_cast<OpRetrieveTemplateInfo*>(op)) {
        // An answer for a template the user has since moved away from shows nothing.
        if (details->m_pTemplate && m_pSheet && details->m_pTemplate == m_pSheet->m_pSelectedTemplate)
            ShowDetails(*details->m_pTemplate);
    } else if (auto* listing = dynamic_cast<OpListTemplates*>(op)) {
        ApplyListing(*listing);
    }
    return 1;
}

void CPgTemp::ApplyListing(OpListTemplates& listing)
{
    // The placeholder is added and selected first. The templates then go in at positions 0, 1, 2
    // and so on, in the order the service gave them, each moving it one place down.
    m_TemplateList.SetCurSel(m_TemplateList.AddString(m_strPlaceholder));
    int index = 0;
    for (auto& listed : listing.m_Templates) {
        // The plain pointer is taken before the move leaves listed empty. Only ownership moves,
        // not the object, so the pointer stays valid when m_Templates grows.
        CTemplate* added = listed.get();
        m_Templates.push_back(std::move(listed));
        const int at = m_TemplateList.InsertString(index++, added->Name);
        m_TemplateList.SetItemData(at, reinterpret_cast<LPARAM>(added));
    }
    listing.m_Templates.clear();
    m_bListed = true;
    // The listing is all taken; the operation is done with.
    if (m_pSheet)
        m_pSheet->SetCurrentOp(nullptr);
    PostWizardButtons();
}

void CPgTemp::ShowDetails(const CTemplate& shown)
{
    // Every field, the empty ones too: nothing of the template shown before may stay.
    m_Name.SetWindowText(shown.Name);
    m_Tag.SetWindowText(shown.Tag);
    m_Owner.SetWindowText(shown.Owner);
    m_Created.SetWindowText(shown.CreationDate.empty() ? std::string() : CreationDateText(shown.CreationDate));
    m_Access.SetWindowText(shown.Accessibility);
    m_Description.SetWindowText(shown.Description);
}

CTemplate* CPgTemp::ReleaseTemplate(const CTemplate* chosen)
{
    const auto found = std::find_if(m_Templates.begin(), m_Templates.end(),
                                    [chosen](const auto& listed) { return listed.get() == chosen; });
    if (!chosen || found == m_Templates.end())
        return nullptr;
    // release gives up ownership before the entry is erased, so the erase deletes no template and
    // the caller holds the only claim to it.
    CTemplate* released = found->release();
    m_Templates.erase(found);
    // Its item no longer names a template the page owns.
    for (int i = 0; i < m_TemplateList.GetCount(); ++i) {
        // With its data at 0 the item reads like the placeholder: SelectedTemplate returns null
        // for it, and IsPageComplete is false while it is selected.
        if (m_TemplateList.GetItemData(i) == reinterpret_cast<LPARAM>(released))
            m_TemplateList.SetItemData(i, 0);
    }
    return released;
}
