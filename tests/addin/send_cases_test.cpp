// The send command's cases as one table of mails: each says what the user saw, whether the
// service got the document, which gateways were told, what became of the receipt, the Outlook
// bar and the mail, and what the attachment warning setting is afterwards.
#include <functional>

#include "DlgBadAttach.h"
#include "DlgLogin.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "send_fixture.h"
#include "settings/Config.h"

namespace sendtest {
namespace {

// Runs a table of mails through the send command, all in one test on one running mail client. For
// each row the shared state and settings are put back, a mail is built and opened, the row's
// arrangement is applied and the button is clicked. The dialogs the fixture recorded are then
// turned into short lines and compared with the row, followed by the service's requests, both
// gateways, the tasks folder, the Outlook bar, the mail and the settings. A row spells out only
// what differs from a plain successful send, which the struct's defaults describe.
const char* const kNoSmtpText =
    "The current mail item does not have any SMTP recipients.  At least one recipient is required to send via "
    "Quillbrook.";
const char* const kBccText =
    "The current mail item contains at least one Bcc recipient.  Blind carbon copy recipients are not supported; you "
    "must change these recipients to Cc.";
const char* const kInvalidText =
    "The current mail item has at least one invalid recipient.  Please verify your recipients and try again.";
const char* const kOfflineText = "This Quillbrook capability is not available when Outlook is in offline mode.";

// One line per dialog, as a person would tell it.
std::string Describe(const Seen& s)
{
    switch (s.templateId) {
    case static_cast<int>(IDD_ERROR):
        return "notice: " + s.text;
    case static_cast<int>(IDD_BAD_ATTACH): {
        std::string names;
        // Names keep the order of the dialog's list, which need not be the order of attaching:
        // notes.txt and sheet.xls attached in that order are expected back as
        // "sheet.xls,notes.txt".
        for (const std::string& item : s.items)
            names += (names.empty() ? "" : ",") + item;
        return "ignored attachments: " + names;
    }
    case static_cast<int>(IDD_PROGRESS):
        return "progress";
    case static_cast<int>(IDD_LOGIN):
        return "login";
    default:
        // The wizard is told by its caption, as in the fixture's Answer; a dialog nobody expected
        // shows up under its own caption and fails the comparison.
        return s.caption == "Quillbrook-It Wizard" ? "wizard" : "dialog " + s.caption;
    }
}

// Also what a send cancelled at the progress dialog shows, so that row has to set submitted to
// false to be told from a success.
const std::vector<std::string> kSent = {"wizard", "progress"};

struct Case {
    const char* what;
    std::vector<std::pair<std::string, LONG>> recipients = {{"Dana Whitfield", kTo}};
    std::vector<std::string> extra = {};  // attachments besides the PDF
    // Runs after Reset and after the mail is open, just before the click.
    std::function<void()> arrange = nullptr;
    std::vector<std::string> saw = kSent;
    bool submitted = true;
    // Each class id is followed by a TAB, the last one included; an id without its TAB is not
    // told.
    std::string gateways = "";  // the Gateways setting
    int sampleTold = 0, processTold = 0;
    // The gateways' answers joined in the order they were told, so sample then keeping gives
    // "R1R2".
    std::string results = "";  // the receipt's extra text
    bool receipt = true;
    bool outlookBar = true;
    DWORD attachWarning = 1;  // ShowAttachWarning afterwards (1 when absent)
};

class SendCases : public SendFixture {
protected:
    // SetUp runs once for the whole table, so whatever a row can change must be put back here, or
    // it leaks into the rows after it.
    void Reset()
    {
        seen_.clear();
        badAttach_ = {};
        wizard_ = {};
        cancelProgress_ = false;
        // Only the notices go; the answer "R2" has to survive for the receipts of later rows.
        KeptByProcessGateway().notices.clear();
        fs::remove_all(profile::AppDataDir() + "/" + samplegw::kNoticeFolder);
        host_->session().Options().offline = false;
        // S_OK as the forced result lifts the failure an earlier row may have set on this member.
        host_->session().FailMember("Recipients", "Item", S_OK);
        host_->session().FailMember("Recipient", "AddressEntry", S_OK);
        // Hidden first, so that a visible bar after the click can only come from the send.
        host_->App().ActiveExplorer()->SetOutlookBarVisible(false);
        server_->ClearRequests();
        CConfig config;
        for (const char* name : {"ShowAttachWarning", "MakeReceipt", "ShowReceipt", "GotoShortcuts"})
            config.SetDword(name, 1);
        config.SetString("Gateways", "");
        // The login dialog is always cancelled by the fixture, so a row gets past the logon only
        // with credentials the service accepts.
        config.SetCredentials({svctest::kUser, svctest::kContext});
    }

    // Counts requests that reached the service, whatever it answered: a refused document still
    // counts as one. Logon and other calls are left out by their SOAPAction.
    int Submissions() const
    {
        int n = 0;
        for (const auto& request : server_->Requests())
            n += request.Header("SOAPAction").find("Submit") != std::string::npos;
        return n;
    }

    // Whether the mail is still where it was, unmarked.
    bool MailStays(IDispatch* mail) { return Text(Get(mail, "Subject")).size() && UserProperty(mail, u"Quillbrook") == "<none>"; }
};

TEST_F(SendCases, OneTableOfMails)
{
    const std::string a = SampleGateway() + "\t", b = KeepingGateway() + "\t";
    // Each entry is at least 36 characters and a TAB, so seven take 259 or more. The sample
    // gateway stands at four places and the keeping one at three, hence the counts 4 and 3.
    const std::string seven = a + b + a + b + a + b + a;
    const Case cases[] = {
        {.what = "a plain send", .gateways = a + b, .sampleTold = 1, .processTold = 1, .results = "R1R2"},
        {.what = "offline", .arrange = [this] { host_->session().Options().offline = true; },
         .saw = {std::string("notice: ") + kOfflineText}, .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "no recipients", .recipients = {}, .saw = {std::string("notice: ") + kNoSmtpText}, .submitted = false,
         .receipt = false, .outlookBar = false},
        {.what = "only Cc", .recipients = {{"Dana Whitfield", kCc}}, .saw = {std::string("notice: ") + kNoSmtpText},
         .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "a To and a Bcc", .recipients = {{"Dana Whitfield", kTo}, {"Carol Ng", kBcc}},
         .saw = {std::string("notice: ") + kBccText}, .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "an unreadable recipient, the only To one",
         .arrange = [this] { host_->session().FailMember("Recipients", "Item", E_ACCESSDENIED); },
         .saw = {std::string("notice: ") + kNoSmtpText}, .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "a recipient whose address entry cannot be read",
         .arrange = [this] { host_->session().FailMember("Recipient", "AddressEntry", E_ACCESSDENIED); },
         .saw = {std::string("notice: ") + kInvalidText}, .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "refused attachments, sent anyway", .extra = {"notes.txt", "sheet.xls"},
         .saw = {"ignored attachments: sheet.xls,notes.txt", "wizard", "progress"}},
        {.what = "refused attachments without the warning", .extra = {"notes.txt"},
         .arrange = [] { CConfig().SetDword("ShowAttachWarning", 0); }, .attachWarning = 0},
        {.what = "refused attachments, the box ticked and No", .extra = {"notes.txt"},
         .arrange = [this] { badAttach_ = {true, false}; },
         .saw = {"ignored attachments: notes.txt"}, .submitted = false, .receipt = false, .outlookBar = false,
         .attachWarning = 0},
        {.what = "the box ticked and Yes", .extra = {"notes.txt"}, .arrange = [this] { badAttach_ = {true, true}; },
         .saw = {"ignored attachments: notes.txt", "wizard", "progress"}, .attachWarning = 0},
        {.what = "logon cancelled",
         .arrange = [] { CConfig().SetCredentials({"nobody", "nowhere"}); },
         .saw = {"login"}, .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "wizard cancelled", .arrange = [this] { wizard_.finish = false; }, .saw = {"wizard"},
         .submitted = false, .receipt = false, .outlookBar = false},
        {.what = "progress cancelled", .arrange = [this] { cancelProgress_ = true; }, .submitted = false,
         .receipt = false, .outlookBar = false},
        {.what = "the service refuses the document",
         .arrange = [this] {
             // The fault answers the submit request itself, so submitted keeps its default of true
             // while the receipt and the bar do not follow.
             server_->Script(svctest::Answer(500, qbpeer::ScriptedBody::Fault, 1, "Service unavailable",
                                               "SubmitWithFile"));
         },
         .saw = {"wizard", "progress", "notice: Service unavailable"}, .receipt = false, .outlookBar = false},
        {.what = "gateways A, B without the final TAB", .gateways = a + SampleGateway(), .sampleTold = 1, .results = "R1"},
        {.what = "gateways after a leading TAB", .gateways = "\t" + a + b},
        {.what = "seven gateways, past 256 bytes", .gateways = seven, .sampleTold = 4, .processTold = 3,
         .results = "R1R2R1R2R1R2R1"},
        {.what = "MakeReceipt 0 with ShowReceipt 1",
         .arrange = [] { CConfig().SetDword("MakeReceipt", 0); }, .receipt = false},
        {.what = "GotoShortcuts 0", .arrange = [] { CConfig().SetDword("GotoShortcuts", 0); },
         .outlookBar = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CConfig().SetString("Gateways", c.gateways);
        // The extra files get the same PDF bytes as the contract, so a refusal of notes.txt rests
        // on its name and not on its contents.
        std::vector<Attachment> files = {{WritePdf("Contract.pdf", 5000), "Contract.pdf"}};
        for (const std::string& name : c.extra)
            files.push_back({WritePdf(name, 5000), name});
        // The row's description doubles as the subject, by which MailWindowOpen finds the mail
        // later; two rows should not share one. The arrangement comes afterwards, so a failing
        // member or offline mode meets the send and not the building of the mail.
        const ComPtr<IDispatch> mail = OpenMail(c.what, c.recipients, files);
        if (c.arrange)
            c.arrange();
        // Receipts of earlier rows stay in the folder, so only the difference tells.
        const LONG tasks = CountIn(kTasks);

        ClickSend();

        std::vector<std::string> saw;
        for (const Seen& s : seen_)
            saw.push_back(Describe(s));
        EXPECT_EQ(saw, c.saw);
        EXPECT_EQ(Submissions(), c.submitted ? 1 : 0);
        EXPECT_EQ(qbtest::SampleGatewayNotices().size(), static_cast<std::size_t>(c.sampleTold));
        EXPECT_EQ(KeptByProcessGateway().notices.size(), static_cast<std::size_t>(c.processTold));
        for (const std::string& notice : KeptByProcessGateway().notices)
            EXPECT_TRUE(ParseNotice(notice));
        // Stops the test on a mismatch, because LastIn below would otherwise read another row's
        // receipt.
        ASSERT_EQ(CountIn(kTasks), tasks + (c.receipt ? 1 : 0));
        if (c.receipt) {
            const std::string body = Text(Get(LastIn(kTasks).Get(), "Body"));
            // For "R1R2" the last five characters of the body must be a line break and the
            // answers; without results the tail is empty and matches any body.
            const std::string tail = c.results.empty() ? "" : "\n" + c.results;
            EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
        }
        EXPECT_EQ(host_->App().ActiveExplorer()->OutlookBarVisible(), c.outlookBar);
        // A send that went through ends with the mail marked and gone; any other leaves it.
        const bool gone = c.submitted && c.saw.back() == "progress";
        // The refused document was submitted but its last dialog is a notice, so its mail counts
        // as staying; a cancelled progress ends in "progress" but was not submitted, so it stays
        // too.
        EXPECT_EQ(MailWindowOpen(c.what), !gone);
        if (!gone) {
            EXPECT_TRUE(MailStays(mail.Get()));
        }
        // Starts at 1 so that an absent value reads as the warning being on.
        DWORD warning = 1;
        CConfig().GetDword("ShowAttachWarning", warning);
        EXPECT_EQ(warning, c.attachWarning);
        // Holds for every outcome, cancelled and refused sends included.
        EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
        if (!gone)
            Invoke(mail.Get(), "Close", kMethod, {I4(1)});
    }
}

}  // namespace
}  // namespace sendtest
