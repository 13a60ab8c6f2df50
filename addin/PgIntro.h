// The send wizard's introduction: the three steps explained, with a box to leave the page out
// of later sends.
#pragma once

#include "WizPage.h"
#include "qbwin/framework_controls.h"

inline constexpr unsigned IDD_WIZ_INTRO = 20021;
inline constexpr int IDC_INTRO_DONT_SHOW = 20004;
inline constexpr int IDC_INTRO_LOGO = 20009;

class CPgIntro : public CWizPage {
public:
    CPgIntro();

    static const qbwin::CRuntimeClass* GetThisClass() { return qbwin::RuntimeClassOf<CPgIntro, CWizPage>("CPgIntro"); }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool OnInitDialog() override;

    qbwin::CButton m_DontShow;
    qbwin::CStatic m_Logo;
    int m_bDontShowAgain = 0;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;
    void OnPaint() override;

private:
    void OnDontShowAgain();
};
