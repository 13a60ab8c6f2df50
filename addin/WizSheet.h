// The send wizard's window: a property sheet in wizard mode that is also an operation pump.
// It carries what the pages share (the submission record, the selected template, the mail's
// subject, recipients and parts, the client's application object) and runs each page's
// service operation step by step in its own status bar while the wizard stays usable.
//
// How the send command uses it: construct the pages, the sheet with the logon credentials,
// AddPage in order, SetWizardMode, fill m_Recips and m_BodyParts (not owned), set
// m_pApplication, LinkPages, copy the submission record and the subject in, DoModal.
// ID_WIZFINISH is Finish; the submission record is then read back and the selected template
// taken from the template page (CPgTemp::ReleaseTemplate). Anything else is a cancel.
#pragma once

#include <list>
#include <string>

#include "PumpOp.h"
#include "qbwin/com.h"
#include "qbwin/framework_sheet.h"
#include "service/BodyPart.h"
#include "service/Credentials.h"
#include "service/Recip.h"
#include "service/SubmitInfo.h"
#include "service/Template.h"

class CWizPage;

inline constexpr unsigned IDS_WIZARD_CAPTION = 20042;
// The sheet is this much taller than its pages need, for the status bar.
inline constexpr int kStatusBarRoom = 20;

class CWizSheet : public qbwin::CPropertySheet, public CPumpOp {
public:
    explicit CWizSheet(CCredentials& credentials);

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CWizSheet, qbwin::CPropertySheet>("CWizSheet");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // Whatever operation is still current when the wizard closes goes with it, request and all.
    qbwin::INT_PTR DoModal() override;
    bool OnInitDialog() override;

    // Points every page of the sheet at it.
    void LinkPages();

    // Starts the operation the page needs (see the pages) for that URL, or for the session's
    // operation URL when it is empty: S_OK when it runs; S_FALSE when the page has none or its
    // OnBeforeOp declined; the failure of the start otherwise.
    qbwin::HRESULT StartPageOp(const std::string& url, CWizPage* page);

    CCredentials& m_Credentials;  // not owned; each operation gets a copy
    CSubmitInfo m_SubmitInfo;
    CTemplate* m_pSelectedTemplate = nullptr;  // the template page's
    std::string m_strSubject;
    qbwin::IDispatch* m_pApplication = nullptr;  // not owned
    std::list<CRecip*> m_Recips;                 // not owned
    std::list<CBodyPart*> m_BodyParts;           // not owned
    CWizPage* m_pOpPage = nullptr;               // the page waiting for the current operation

protected:
    qbwin::BOOL OnOpComplete() override;
    void ShowStepError(qbwin::CWnd& owner, const std::string& details) override;
    void OnTimer(qbwin::UINT_PTR id) override;

private:
    qbwin::LRESULT OnPumpStep(qbwin::WPARAM step, qbwin::LPARAM serial);
};
