// The notice that the mail's text is too long to go into the template's invitation.
#pragma once

#include <cstddef>

#include "qbwin/framework.h"

inline constexpr unsigned IDD_TOOBIG = 20027;
// Longest mail text, in bytes, that a template's invitation takes.
inline constexpr std::size_t kMaxMailTextBytes = 255;

class CDlgTooBig : public qbwin::CDialog {
public:
    explicit CDlgTooBig(qbwin::CWnd* parent = nullptr);
};
