// The send wizard's recipients-and-parameters page. Once a template is chosen it asks the
// service for the template's parameters and shows two lists, edited in their cells: the
// mail's recipients with a role column when the template has role parameters, and the
// parameters with their values. It fills what it can: the mail's text, the only recipient's
// address, a list's default, and a role holder's fields whenever a recipient gets a role.
//
// The page is complete only once the chosen template's parameters were listed, every required
// one has a value and the mail's text fits the template; Next stays off until then. A listing
// that failed is asked again when the page is next shown.
#pragma once

#include <string>

#include "KVList.h"
#include "RecipList.h"
#include "WizPage.h"
#include "service/Template.h"

inline constexpr unsigned IDD_WIZ_RECIPS = 20022;
inline constexpr unsigned IDS_VALUE_PROMPT = 20044;
// The tag of the parameter that carries the mail's text.
inline constexpr const char* kMailTextTag = "Email_Text";
// The pattern of a parameter that takes a month-first date.
inline constexpr const char* kDatePattern =
    R"(^(0[1-9]|1[012])[- /.](0[1-9]|[12][0-9]|3[01])[- /.](19|20)\d\d$)";
// Columns 75 pixels wide until they are sized to the list.
inline constexpr int kInitialColumnWidth = 75;

class CPgRecips : public CWizPage {
public:
    CPgRecips();

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CPgRecips, CWizPage>("CPgRecips");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool OnInitDialog() override;
    // Lists the parameters when the chosen template's are not listed yet.
    bool OnSetActive() override;
    qbwin::BOOL OnBeforeOp(CWebSvrOp* op) override;
    qbwin::BOOL OnAfterOp(CWebSvrOp* op) override;
    qbwin::BOOL IsPageComplete() override;

    // Lays out the loaded template's parameters and the recipients after a listing.
    void LoadParameters();

    int m_nRecipColumns = 1;
    CTemplate* m_pLoadedTemplate = nullptr;  // whose parameters were asked for last
    int m_bMessageTooLong = 0;
    bool m_bListed = false;  // the loaded template's listing came back
    CRecipList m_RecipList;
    CKVList m_ParamList;
    std::string m_strPrompt;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;
    void OnMeasureItem(int id, qbwin::MEASUREITEMSTRUCT* measure) override;
    // Every edit that ends in either list may change whether the page is complete.
    bool OnNotify(qbwin::WPARAM wParam, qbwin::LPARAM lParam, qbwin::LRESULT* result) override;

private:
    qbwin::LRESULT OnRoleChosen(qbwin::WPARAM row, qbwin::LPARAM recip);
    void OnRecipCellText(qbwin::NMHDR* header, qbwin::LRESULT* result);
    void OnParamCellText(qbwin::NMHDR* header, qbwin::LRESULT* result);
    void StartListing();
    // Empties both lists: no row of an earlier template stays to be edited.
    void ClearLists();
    void ResetParameters();
    void PrepareParam(CTemplateParam& param, bool& noticeShown);
    void FillMailText(CTemplateParam& param, bool& noticeShown);
    void RebuildRecipients();
    void SizeColumns();
    bool IsFilled(const CTemplateParam& param) const;
};

// The role a role parameter's tag names ("Signer" of "Signer.FirstName") and the field it
// reads; false for a tag that names none (no ".", or one at the start).
bool SplitRoleTag(const std::string& tag, std::string& role, std::string& field);
