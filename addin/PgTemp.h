// The send wizard's template page: the templates the account may use, in a drop-down list
// behind a placeholder, and the details of the one chosen, which becomes the sheet's selected
// template. Both the listing and the details come from the service through the sheet's pump.
//
// The page owns every template it listed; the one the send command takes after Finish
// (ReleaseTemplate) leaves with it, the others go with the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "WizPage.h"
#include "qbwin/framework_controls.h"
#include "service/Template.h"

class OpListTemplates;

inline constexpr unsigned IDD_WIZ_TEMPLATE = 20023;
inline constexpr int IDC_TEMPLATE_LIST = 20018;
inline constexpr int IDC_TEMPLATE_NAME = 20034;
inline constexpr int IDC_TEMPLATE_TAG = 20035;
inline constexpr int IDC_TEMPLATE_OWNER = 20036;
inline constexpr int IDC_TEMPLATE_CREATED = 20031;
inline constexpr int IDC_TEMPLATE_ACCESS = 20037;
inline constexpr int IDC_TEMPLATE_DESCRIPTION = 20038;
inline constexpr unsigned IDS_TEMPLATE_PLACEHOLDER = 20040;

class CPgTemp : public CWizPage {
public:
    explicit CPgTemp(int position);

    static const qbwin::CRuntimeClass* GetThisClass() { return qbwin::RuntimeClassOf<CPgTemp, CWizPage>("CPgTemp"); }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // Starts the listing.
    bool OnInitDialog() override;
    qbwin::BOOL OnBeforeOp(CWebSvrOp* op) override;
    qbwin::BOOL OnAfterOp(CWebSvrOp* op) override;
    // A template, not the placeholder, is selected.
    qbwin::BOOL IsPageComplete() override;

    bool HasListedTemplates() const { return m_bListed; }
    // Hands a listed template over to the caller, who deletes it; null for one the page
    // did not list.
    CTemplate* ReleaseTemplate(const CTemplate* chosen);

    std::string m_strPlaceholder;
    std::vector<std::unique_ptr<CTemplate>> m_Templates;
    qbwin::CComboBox m_TemplateList;
    qbwin::CEdit m_Name, m_Tag, m_Owner, m_Created, m_Access, m_Description;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;

private:
    void OnSelChange();
    void OnDropDown();
    void ApplyListing(OpListTemplates& listing);
    void ShowDetails(const CTemplate& shown);
    CTemplate* SelectedTemplate() const;

    bool m_bListed = false;
};

// A creation date as the page shows it: the local long date and time of an ISO date and time
// (fractions of a second dropped), or the text as received when it is none.
std::string CreationDateText(const std::string& received);
