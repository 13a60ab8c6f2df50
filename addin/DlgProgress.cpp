/*
 * Drives one CWebSvrOp through its steps and formats the captions and percentage shown meanwhile.
 * The first erase posts step 0; OnOpStep shows a step and arms the timer, and OnTimer has the
 * operation run it and post the next step back to this window. Step 5 closes the request and ends
 * the dialog, while a failed step or Cancel discards the upload. The caller must set m_pOp before
 * DoModal: without it the step handler returns before arming the timer and nothing advances.
 */
#include "DlgProgress.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string_view>

#include "AddinModule.h"
#include "GdiScope.h"
#include "TransparentBitmap.h"

using namespace qbwin;

namespace {

constexpr int kLastStep = 5;

// Longest width or precision a caption may ask for; past it the conversion stays as written.
constexpr int kMaxFieldWidth = 64;

// One printf conversion of a caption, as written from its "%" on; the parts view the caption.
struct Conversion {
    std::string_view flags, width, precision;
    char type = 0;
    std::size_t length = 0;  // characters from the "%", type included; 0: unfinished
};

// Gives the index of the first character from i on that is not in the set, or the text's size if
// there is none; i may already equal the size.
std::size_t SkipWhile(std::string_view text, std::size_t i, std::string_view set)
{
    const std::size_t end = text.find_first_not_of(set, i);
    return end == std::string_view::npos ? text.size() : end;
}

// The text must start at the "%". "%-5.2I64d" gives flags "-", width "5", precision ".2", type 'd'
// and length 9.
Conversion ReadConversion(std::string_view text)
{
    constexpr std::string_view kDigits = "0123456789";
    Conversion c;
    std::size_t i = SkipWhile(text, 1, "-+ #0");
    c.flags = text.substr(1, i - 1);
    std::size_t next = SkipWhile(text, i, kDigits);
    c.width = text.substr(i, next - i);
    i = next;
    if (i < text.size() && text[i] == '.') {
        next = SkipWhile(text, i + 1, kDigits);
        c.precision = text.substr(i, next - i);
        i = next;
    }
    // Length modifiers say nothing here: the numbers are always 64-bit.
    if (text.substr(i, 3) == "I64")
        i += 3;
    i = SkipWhile(text, i, "hlLqjzt");
    if (i < text.size()) {
        c.type = text[i];
        c.length = i + 1;
    }
    return c;
}

// A width or precision (".digits") of at most kMaxFieldWidth.
bool FieldFits(std::string_view field)
{
    if (!field.empty() && field.front() == '.')
        field.remove_prefix(1);
    int value = 0;
    // Testing after each digit keeps value from overflowing: it is at most 64 before the next
    // digit, so it never passes 649.
    for (const char digit : field) {
        value = value * 10 + (digit - '0');
        if (value > kMaxFieldWidth)
            return false;
    }
    return true;
}

std::string FormatNumber(const Conversion& c, std::uint64_t value)
{
    const bool isSigned = c.type == 'd' || c.type == 'i';
    std::string format(1, '%');
    // The caption's own length modifier is replaced by "ll", which matches the 64-bit arguments
    // passed below.
    format.append(c.flags).append(c.width).append(c.precision).append("ll").push_back(c.type);
    char buffer[2 * kMaxFieldWidth + 32];
    // A signed conversion is capped at LLONG_MAX, since a larger count would print as a negative
    // number.
    const int n = isSigned ? std::snprintf(buffer, sizeof buffer, format.c_str(),
                                           static_cast<long long>(std::min<std::uint64_t>(value, LLONG_MAX)))
                           : std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<unsigned long long>(value));
    // snprintf answers the length it wanted to write, which may exceed the buffer, so the copy is
    // limited to what fits before the terminating null.
    return n < 0 ? std::string() : std::string(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

}  // namespace

int UploadPercent(std::uint64_t sent, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (sent >= total)
        return 100;
    // sent < total, so the quotient is below 100; scale down first where sent * 100 would not fit.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 100;
    // 50 of 200 gives 5000 / 200 = 25. In the large case the added 1 makes the divisor more than a
    // hundredth of total, which keeps the result below 100.
    return static_cast<int>(total > kLimit ? sent / (total / 100 + 1) : sent * 100 / total);
}

// "%d of %d" with 5 and 10 gives "5 of 10"; "100%% %s" gives "100% %s" and uses up no number.
std::string FormatStepCaption(const char* caption, std::uint64_t first, std::uint64_t second)
{
    if (!caption)
        return {};
    const std::uint64_t numbers[] = {first, second};
    std::size_t used = 0;
    std::string out;
    std::string_view text(caption);
    while (!text.empty()) {
        const std::size_t percent = text.find('%');
        out += text.substr(0, percent);
        if (percent == std::string_view::npos)
            break;
        text.remove_prefix(percent);
        if (text.substr(0, 2) == "%%") {
            out += '%';
            text.remove_prefix(2);
            continue;
        }
        const Conversion c = ReadConversion(text);
        const bool integer = c.type && std::string_view("diuxXo").find(c.type) != std::string_view::npos;
        if (integer && used < std::size(numbers) && FieldFits(c.width) && FieldFits(c.precision)) {
            out += FormatNumber(c, numbers[used++]);
            text.remove_prefix(c.length);
        } else {
            // Just the "%" is copied here; the rest of the conversion follows as ordinary text on
            // the next turn.
            out += '%';
            text.remove_prefix(1);
        }
    }
    return out;
}

CDlgProgress::CDlgProgress() : CDialog(IDD_PROGRESS)
{
    MapMessage(kOpStepMessage, &CDlgProgress::OnOpStep);
    MapCommand(IDCANCEL, BN_CLICKED, &CDlgProgress::OnBnClickedCancel);
}

void CDlgProgress::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_PROGRESS_TEXT, m_strText);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_Progress);
    DDX_Control(dx, IDC_PROGRESS_LOGO, m_Logo);
}

bool CDlgProgress::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Logo.ShowWindow(SW_HIDE);
    m_Progress.SetRange(0, 100);
    // The dialog's first paint, once it shows, erases and so starts the exchange.
    return true;
}

bool CDlgProgress::OnEraseBkgnd(HDC dc)
{
    // Once OnOpStep has set a step, later erases no longer post step 0.
    if (m_nStep == -1)
        PostMessage(kOpStepMessage, 0, 0);
    return CDialog::OnEraseBkgnd(dc);
}

bool PaintLogo(CWnd& dialog, const CWnd& place)
{
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(dialog, &paint);
    if (!dc)
        return false;
    const CScopedBitmap logo(LoadBitmap(AddinModule(), ResourceName(static_cast<int>(IDB_LOGO))));
    // A bitmap that did not load skips just the drawing, because BeginPaint must still be paired
    // with EndPaint.
    if (logo) {
        RECT corner;
        place.GetWindowRect(&corner);
        dialog.ScreenToClient(&corner);
        DrawTransparentBitmap(dc, logo.Get(), corner.left, corner.top);
    }
    EndPaint(dialog, &paint);
    return true;
}

void CDlgProgress::OnPaint()
{
    if (!PaintLogo(*this, m_Logo))
        CDialog::OnPaint();
}

LRESULT CDlgProgress::OnOpStep(WPARAM wParam, LPARAM)
{
    if (!m_pOp)
        return 0;
    m_nStep = static_cast<int>(wParam);
    if (m_nStep >= 0 && m_nStep <= kLastStep) {
        const char* caption = m_pOp->m_Captions[static_cast<std::size_t>(m_nStep)];
        if (m_nStep == 2) {
            m_Progress.SetPos(UploadPercent(m_pOp->m_nBytesSent, m_pOp->m_nUploadSize));
            m_strText = FormatStepCaption(caption, m_pOp->m_nBytesSent, m_pOp->m_nUploadSize);
        } else {
            m_strText = FormatStepCaption(caption, 0, 0);
        }
        UpdateData(false);
    }
    // The last step has nothing to run: its message means that the exchange is through, so no
    // timer is armed.
    if (m_nStep >= kLastStep) {
        m_pOp->CloseRequest();
        m_bOk = 1;
        EndDialog(1);
    } else {
        m_nTimer = SetTimer(kStepTimer, kStepDelayMs);
    }
    return 0;
}

void CDlgProgress::OnTimer(UINT_PTR id)
{
    if (id == kStepTimer && m_pOp) {
        // A window timer repeats until it is killed, so it is stopped before the step runs;
        // otherwise the same step could be run again.
        KillTimer(kStepTimer);
        m_nTimer = 0;
        if (!m_pOp->RunStep(m_nStep, m_hWnd, kOpStepMessage)) {
            m_bOk = 0;
            m_pOp->DiscardUpload();
            EndDialog(1);
        }
    }
    CDialog::OnTimer(id);
}

void CDlgProgress::OnBnClickedCancel()
{
    m_bCancelled = 1;
    m_bOk = 0;
    if (m_pOp)
        m_pOp->DiscardUpload();
    CDialog::OnCancel();
}
