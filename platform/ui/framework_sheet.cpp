// The framework's property sheet and pages over the platform's wizard sheet.
#include <utility>

#include "qbwin/framework_sheet.h"

namespace qbwin {

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId) {}

CPropertyPage::CPropertyPage(DialogTemplate dialog, int templateId) : CDialog(std::move(dialog), nullptr, templateId)
{
}

bool CPropertyPage::OnSetActive()
{
    if (std::exchange(firstSetActive_, false))
        return true;
    return UpdateData(false);
}

bool CPropertyPage::OnKillActive()
{
    return UpdateData(true);
}

LRESULT CPropertyPage::OnWizardNext() { return 0; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
bool CPropertyPage::OnWizardFinish() { return true; }
bool CPropertyPage::OnQueryCancel() { return true; }
void CPropertyPage::OnReset() {}

bool CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only the sheet's notifications; those of the page's own controls go the usual way.
    if (!header || header->hwndFrom != qbwin::GetParent(m_hWnd))
        return CDialog::OnNotify(wParam, lParam, result);
    switch (header->code) {
    case PSN_SETACTIVE:
        *result = OnSetActive() ? 0 : -1;
        return true;
    case PSN_KILLACTIVE:
        *result = OnKillActive() ? 0 : 1;
        return true;
    case PSN_WIZNEXT:
        *result = OnWizardNext();
        return true;
    case PSN_WIZBACK:
        *result = OnWizardBack();
        return true;
    case PSN_WIZFINISH:
        *result = OnWizardFinish() ? 0 : 1;
        return true;
    case PSN_QUERYCANCEL:
        *result = OnQueryCancel() ? 0 : 1;
        return true;
    case PSN_RESET:
        OnReset();
        return true;
    default:
        return CDialog::OnNotify(wParam, lParam, result);
    }
}

CPropertySheet::CPropertySheet(std::string caption, CWnd* parent, int selectPage)
    : caption_(std::move(caption)), parent_(parent), startPage_(selectPage)
{
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page)
        pages_.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetActiveIndex() const
{
    if (!m_hWnd)
        return startPage_;
    const HWND page = HandleFromParam(static_cast<std::uintptr_t>(SendMessage(PSM_GETCURRENTPAGEHWND)));
    return static_cast<int>(SendMessage(PSM_HWNDTOINDEX, HandleToLParam(page)));
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return GetPage(GetActiveIndex());
}

bool CPropertySheet::SetActivePage(int index)
{
    if (!m_hWnd) {
        startPage_ = index;
        return index >= 0 && index < GetPageCount();
    }
    return SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index)) != 0;
}

void CPropertySheet::SetWizardButtons(LPARAM flags)
{
    SendMessage(PSM_SETWIZBUTTONS, 0, flags);
}

void CPropertySheet::PressButton(WPARAM button)
{
    SendMessage(PSM_PRESSBUTTON, button);
}

bool CPropertySheet::OnInitDialog()
{
    return true;
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd)
        return -1;
    PropertySheetSpec header;
    header.caption = caption_;
    header.flags = wizard_ ? PSH_WIZARD : 0;
    header.owner = parent_ ? parent_->m_hWnd : HWND{};
    header.startPage = startPage_;
    for (CPropertyPage* page : pages_) {
        PropertyPageSpec made;
        if (!page->LoadTemplate(made.dialog))
            return -1;
        made.templateId = static_cast<int>(page->GetTemplateId());
        made.proc = page->MakeDialogProc();
        page->firstSetActive_ = true;
        header.pages.push_back(std::move(made));
    }
    // Attached before the first page is made: a page may use its sheet from its own
    // initialisation on.
    bool attached = false;
    header.created = [this, &attached](HWND sheet) { attached = SubclassWindow(sheet); };
    header.initialized = [this, &attached](HWND) {
        if (attached)
            OnInitDialog();
    };
    header.preTranslate = [this](MSG& msg) { return WalkPreTranslateTree(m_hWnd, msg); };
    switch (PropertySheet(header)) {
    case 1:
        return ID_WIZFINISH;
    case 0:
        return IDCANCEL;
    default:
        return -1;
    }
}

}  // namespace qbwin
