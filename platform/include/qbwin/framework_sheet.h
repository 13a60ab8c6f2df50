// The framework's property sheet and property page, over the platform's wizard sheet
// (qbwin/property_sheet.h). A page is a dialog whose sheet notifications arrive as virtual
// calls: OnSetActive (false skips the page), OnKillActive (false keeps it), OnWizardNext and
// OnWizardBack (0 the next page in that direction, -1 stay, a template id that page),
// OnWizardFinish (false keeps the wizard open), OnQueryCancel (false keeps it open) and
// OnReset. A page's window is made the first time the page is shown. DoModal answers
// ID_WIZFINISH or IDCANCEL (-1 when the sheet cannot be made).
#pragma once

#include <string>
#include <vector>

#include "qbwin/framework.h"
#include "qbwin/property_sheet.h"

namespace qbwin {

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId);
    explicit CPropertyPage(DialogTemplate dialog, int templateId = 0);

    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CPropertyPage, CDialog>("CPropertyPage"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // The first activation leaves the controls as OnInitDialog filled them; later ones
    // exchange the data into them again.
    virtual bool OnSetActive();
    // Exchanges the data back; false when that fails.
    virtual bool OnKillActive();
    virtual LRESULT OnWizardNext();
    virtual LRESULT OnWizardBack();
    virtual bool OnWizardFinish();
    virtual bool OnQueryCancel();
    virtual void OnReset();

protected:
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // A page does not end the sheet's loop by itself.
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    bool firstSetActive_ = true;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(std::string caption, CWnd* parent = nullptr, int selectPage = 0);

    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CPropertySheet, CWnd>("CPropertySheet"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // The pages stay the caller's; they must outlive the sheet's run.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    bool SetActivePage(int index);
    void SetWizardMode() { wizard_ = true; }
    void SetWizardButtons(LPARAM flags);
    void PressButton(WPARAM button);

    // The object holds the sheet's window from before the first page is made, so a page can
    // reach its sheet from its own OnInitDialog.
    virtual INT_PTR DoModal();
    // After the sheet has made and activated its first page, before it is shown.
    virtual bool OnInitDialog();

private:
    std::string caption_;
    CWnd* parent_;
    int startPage_;
    bool wizard_ = false;
    std::vector<CPropertyPage*> pages_;
};

}  // namespace qbwin
