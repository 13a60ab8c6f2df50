#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DlgError.h"
#include "DlgProgress.h"
#include "qbwin/profile.h"
#include "qbwin/ui_automation.h"
#include "service/SubmitOps.h"
#include "service/Template.h"
#include "support/fake_attachment.h"
#include "support/service_peer.h"
#include "support/ui_fixture.h"

using namespace qbwin;

namespace {

int QlbkFilesIn(const std::string& dir)
{
    int count = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d))
            count += std::string(entry->d_name).rfind("Qlbk", 0) == 0;
        ::closedir(d);
    }
    return count;
}

// A small PDF, large enough to go up in several pieces.
std::string SmallPdf()
{
    std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    for (int i = 0; pdf.size() < 20000; ++i)
        pdf += "% filler line " + std::to_string(i) + " \x01\xfe\n";
    return pdf + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// What a person saw of the dialog while it ran: each change of the step text and the bar,
// read through the automation interface before each message the dialog's loop delivered.
// Optionally presses Cancel when the given step message arrives for the given time.
class WatchedProgress : public CDlgProgress {
public:
    struct Seen {
        std::string text;
        int position;
    };
    std::vector<Seen> seen;
    std::vector<int> stepMessages;
    int cancelAtStep = -1;
    int cancelAtOccurrence = 1;

    bool PreTranslateMessage(MSG* msg) override
    {
        ControlState text, bar;
        if (ReadControl(m_hWnd, IDC_PROGRESS_TEXT, text) && ReadControl(m_hWnd, IDC_PROGRESS_BAR, bar) &&
            (seen.empty() || seen.back().text != text.text || seen.back().position != bar.position))
            seen.push_back({text.text, bar.position});
        if (msg->hwnd == m_hWnd && msg->message == kOpStepMessage) {
            const int step = static_cast<int>(msg->wParam);
            stepMessages.push_back(step);
            if (stepMessages.size() == 1)
                ReadLogo();
            if (step == cancelAtStep && --cancelAtOccurrence == 0) {
                EXPECT_TRUE(qbtest::Step(Click(m_hWnd, IDCANCEL)));
            }
        }
        return CDlgProgress::PreTranslateMessage(msg);
    }

    // Two pixels of the painted logo: one of its ink, one of its magenta background.
    COLORREF logoInk = CLR_INVALID, logoBackground = CLR_INVALID;
    void ReadLogo()
    {
        RECT place;
        m_Logo.GetWindowRect(&place);
        ScreenToClient(&place);
        const HDC dc = GetDC(m_hWnd);
        logoInk = GetPixel(dc, place.left + 40, place.top + 20);
        logoBackground = GetPixel(dc, place.left + 1, place.top + 1);
        ReleaseDC(m_hWnd, dc);
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Seen& s : seen)
            if (!s.text.empty() && (texts.empty() || texts.back() != s.text))
                texts.push_back(s.text);
        return texts;
    }
};

class ProgressDialog : public svctest::ServiceTest {
protected:
    void SetUp() override
    {
        svctest::ServiceTest::SetUp();
    }

    std::unique_ptr<OpSendDoc> NewSubmission(const std::string& bytes)
    {
        auto op = std::make_unique<OpSendDoc>(Open(kSubmitPath));
        tmpl_.Id = "T-2";
        op->m_Submit.UserName = svctest::kUser;
        op->m_Submit.ContextIdentifier = svctest::kContext;
        op->m_Submit.Template = &tmpl_;
        attachment_ = qbtest::Attachment(bytes);
        op->m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment_.Get(), 1, "lease.pdf", kAttachmentLabel));
        return op;
    }

    static bool Exists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

    VirtualClock clock_;
    ScopedClock useClock_{clock_};
    CTemplate tmpl_;
    Variant attachment_;
};

const std::vector<std::string> kSubmitTexts = {"Preparing Data", "Connecting to quillbrook", "Submiting Item",
                                               "Receiving Response", "Confirming Result"};

}  // namespace

TEST_F(ProgressDialog, RunsASubmissionToItsEnd)
{
    const std::string pdf = SmallPdf();
    auto op = NewSubmission(pdf);
    std::vector<DialogInfo> opened;
    const DialogHook hook([&](const DialogInfo& info) { opened.push_back(info); });
    WatchedProgress dialog;
    dialog.m_pOp = op.get();

    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.m_bOk, 1);
    EXPECT_EQ(dialog.m_bCancelled, 0);
    EXPECT_EQ(op->m_hrStatus, S_OK) << op->m_strError;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].templateId, static_cast<int>(IDD_PROGRESS));
    EXPECT_EQ(opened[0].caption, "Quillbrook");

    EXPECT_EQ(dialog.Texts(), kSubmitTexts);
    EXPECT_EQ(dialog.m_strText, "Item Submitted");
    int last = 0;
    for (const auto& s : dialog.seen) {
        EXPECT_GE(s.position, last) << s.text;
        last = s.position;
    }
    EXPECT_EQ(last, 100);
    EXPECT_GT(std::count(dialog.stepMessages.begin(), dialog.stepMessages.end(), 2), 3);
    EXPECT_EQ(dialog.stepMessages.back(), 5);
    EXPECT_EQ(op->m_pRequest, nullptr);  // closed at the end
    EXPECT_EQ(dialog.logoInk, RGB(20, 40, 120));
    EXPECT_NE(dialog.logoBackground, RGB(255, 0, 255));
    EXPECT_NE(dialog.logoBackground, CLR_INVALID);

    const auto record = server_->Documents().Authorized(op->m_strDocumentId, op->m_strAuthToken);
    ASSERT_TRUE(record);
    EXPECT_EQ(qbtest::ReadFile(server_->Documents().DocumentFile(op->m_strDocumentId)), pdf);
    op.reset();
    EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
}

// A request held in memory has nothing to count: the bar stays at 0 through every step.
TEST_F(ProgressDialog, ARequestInMemoryLeavesTheBarAtZero)
{
    auto op = ListTemplates();
    WatchedProgress dialog;
    dialog.m_pOp = op.get();

    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.m_bOk, 1);
    EXPECT_EQ(op->m_hrStatus, S_OK) << op->m_strError;
    EXPECT_FALSE(op->m_Templates.empty());
    std::vector<std::string> captions(op->m_Captions.begin(), op->m_Captions.begin() + 5);
    EXPECT_EQ(dialog.Texts(), captions);
    EXPECT_EQ(dialog.m_strText, op->m_Captions[5]);
    for (const auto& s : dialog.seen)
        EXPECT_EQ(s.position, 0) << s.text;
}

TEST_F(ProgressDialog, CancelAtAStepStopsThereAndLeavesNoFile)
{
    const struct Case {
        int step, occurrence;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {2, 3}, {3, 1}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + ", time " + std::to_string(c.occurrence));
        auto op = NewSubmission(SmallPdf());
        WatchedProgress dialog;
        dialog.m_pOp = op.get();
        dialog.cancelAtStep = c.step;
        dialog.cancelAtOccurrence = c.occurrence;

        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.m_bCancelled, 1);
        EXPECT_EQ(dialog.m_bOk, 0);
        // The step shown when Cancel came never ran.
        EXPECT_EQ(dialog.m_nStep, c.step);
        EXPECT_EQ(dialog.m_strText, kSubmitTexts[static_cast<std::size_t>(c.step)]);
        EXPECT_TRUE(op->m_strDocumentId.empty());
        EXPECT_FALSE(Exists(op->m_strUploadPath));
        op.reset();
        EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
    }
}

// A failed step ends the dialog at once without a word of its own; the caller shows the
// operation's text, once.
TEST_F(ProgressDialog, AFailureEndsItAndIsShownOnceByTheCaller)
{
    const struct Case {
        const char* label;
        bool scripted;
        qbpeer::ScriptedResponse answer;
        bool buildFails;
        const char* shown;
    } cases[] = {
        {"a fault", true, svctest::Answer(500, qbpeer::ScriptedBody::Fault, 1, "Template T-2 was withdrawn"), false,
         "Template T-2 was withdrawn"},
        {"a refused request", true, svctest::Answer(404, qbpeer::ScriptedBody::Html), false,
         "The operation failed for unknown reasons"},
        {"a request that cannot be built", false, {}, true, "The operation failed for unknown reasons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        server_->ClearScript();
        server_->ClearRequests();
        if (c.scripted)
            server_->Script(c.answer);
        auto op = NewSubmission(SmallPdf());
        if (c.buildFails)
            op->m_BodyParts.front()->m_strTempPath = profile::TempDir() + "/Qlbk-missing.tmp";
        std::vector<DialogInfo> opened;
        const DialogHook hook([&](const DialogInfo& info) {
            opened.push_back(info);
            if (info.templateId == static_cast<int>(IDD_ERROR)) {
                EXPECT_TRUE(qbtest::Step(Click(info.window, IDOK)));
            }
        });
        CDlgProgress dialog;
        dialog.m_pOp = op.get();

        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(dialog.m_bOk, 0);
        EXPECT_EQ(dialog.m_bCancelled, 0);
        EXPECT_NE(op->m_hrStatus, S_OK);
        EXPECT_FALSE(Exists(op->m_strUploadPath));
        ASSERT_EQ(opened.size(), 1u);  // the dialog's own, nothing else
        if (c.buildFails) {
            EXPECT_EQ(dialog.m_nStep, 0);
            EXPECT_TRUE(server_->Requests().empty());
        }

        EXPECT_EQ(ShowError(op->m_strError.c_str()), IDOK);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1].templateId, static_cast<int>(IDD_ERROR));
        op->CloseRequest();
        op.reset();
        EXPECT_EQ(QlbkFilesIn(profile::TempDir()), 0);
    }
}

// A dialog that cannot open ran nothing: it must not read as a finished submission.
TEST_F(ProgressDialog, ADialogThatCannotOpenIsNotDone)
{
    auto op = NewSubmission(SmallPdf());
    const HINSTANCE module = GetResourceModule();
    SetResourceModule(HINSTANCE{0x0FFFFFFFu});  // a module that is not loaded
    CDlgProgress dialog;
    dialog.m_pOp = op.get();
    const INT_PTR result = dialog.DoModal();
    SetResourceModule(module);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(dialog.m_bOk, 0);
    EXPECT_EQ(dialog.m_bCancelled, 0);
    EXPECT_TRUE(server_->Requests().empty());
}

TEST(UploadPercent, IsExactAndBoundedForAnySize)
{
    constexpr std::uint64_t kBig = 100'000'000;  // bytes sent x 100 is past 32 bits
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct Case {
        std::uint64_t sent, total;
        int percent;
    } cases[] = {
        {0, 0, 0},          {5, 0, 0},           {0, 10, 0},     {1, 3, 33},          {2, 3, 66},
        {3, 3, 100},        {4, 3, 100},         {kBig / 2, kBig, 50}, {kBig - 1, kBig, 99}, {kBig, kBig, 100},
        {kMax / 2, kMax, 49}, {kMax - 1, kMax, 99}, {kMax, kMax, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadPercent(c.sent, c.total), c.percent) << c.sent << " of " << c.total;
}

TEST(FormatStepCaption, PutsInOnlyTheTwoNumbers)
{
    const struct Case {
        const char* caption;
        const char* text;
    } cases[] = {
        {"Submiting Item", "Submiting Item"},
        {"Sent %d of %d bytes", "Sent 4095 of 60000000000 bytes"},
        {"Sent %lu/%lu (%u%%)", "Sent 4095/60000000000 (%u%)"},
        {"%5d|%-5d|%05x", " 4095|60000000000|%05x"},
        {"%s and %n and %p", "%s and %n and %p"},
        {"%d %d %d", "4095 60000000000 %d"},
        {"%999999999d", "%999999999d"},
        {"%I64u of %llu", "4095 of 60000000000"},
        {"trailing %", "trailing %"},
        {"%l", "%l"},
        {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatStepCaption(c.caption, 4095, 60'000'000'000), c.text) << (c.caption ? c.caption : "null");
}
