// The base of the send wizard's pages. A page knows its place in the wizard and its sheet,
// sets the wizard buttons from that place and from whether it is complete, and hears about
// the service operations it asked the sheet to run (OnBeforeOp, OnAfterOp).
//
// Buttons by position: the only page shows Finish, the first Next, a middle one Back and
// Next, the last Back and Finish; an incomplete page keeps Next (or Finish) off. A page
// posts them when it becomes active and again whenever its completeness may have changed,
// but only while it is the page shown: a late answer must not set another page's buttons.
#pragma once

#include "qbwin/framework_sheet.h"

class CWebSvrOp;
class CWizSheet;

inline constexpr int kOnlyPage = 0;
inline constexpr int kFirstPage = 1;
inline constexpr int kMiddlePage = 2;
inline constexpr int kLastPage = 3;

class CWizPage : public qbwin::CPropertyPage {
public:
    explicit CWizPage(qbwin::UINT templateId, int position = kMiddlePage);

    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CWizPage, qbwin::CPropertyPage>("CWizPage");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    // Posts the buttons, then the framework's activation.
    bool OnSetActive() override;
    // An incomplete page never moves on, whatever pressed the button.
    qbwin::LRESULT OnWizardNext() override;
    // The page's own OnKillActive decides; false keeps the wizard on the page.
    bool OnWizardFinish() override;

    // Before the sheet runs an operation this page asked for; 0 keeps it from running.
    virtual qbwin::BOOL OnBeforeOp(CWebSvrOp* op);
    // With the finished operation; the answer is the sheet's answer to the pump (nonzero: the
    // run is over and its request released).
    virtual qbwin::BOOL OnAfterOp(CWebSvrOp* op);
    // Whether Next or Finish may be on.
    virtual qbwin::BOOL IsPageComplete();

    // The flags for the page's position and completeness; -1 when nothing is to be posted.
    qbwin::LPARAM WizardButtons();
    // Posts them while the page is the one shown.
    void PostWizardButtons();
    bool IsActivePage() const;

    int m_nPosition;
    CWizSheet* m_pSheet = nullptr;  // not owned

private:
    void PostButtonsNow();
};
