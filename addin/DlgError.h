// The error notice: a fixed sentence, and the details of what failed below it.
#pragma once

#include <string>

#include "qbwin/framework.h"
#include "qbwin/framework_controls.h"

inline constexpr unsigned IDD_ERROR = 20004;
inline constexpr int IDC_ERROR_DETAILS = 20002;
inline constexpr int IDC_ERROR_SENTENCE = 20006;
inline constexpr unsigned IDS_UNKNOWN_FAILURE = 20016;

class CDlgError : public qbwin::CDialog {
public:
    explicit CDlgError(qbwin::CWnd* parent = nullptr);

    std::string m_strDetails;

protected:
    void DoDataExchange(qbwin::CDataExchange* dx) override;

private:
    qbwin::CStatic m_Sentence;
};

// A modal notice, owned by the window given (none by default); an empty text stands for a
// failure nobody explained. Answers what DoModal answered.
qbwin::INT_PTR ShowError(const char* text, qbwin::CWnd* owner = nullptr);
