// A person's whole send of a mail's document, in the mail client against the sandbox: the
// recipients (a contact, an Exchange user, a Cc list that holds a list and itself), the wizard
// taken through, what the service stored, the two gateways told in order, the receipt task
// with its saved copy, the Outlook bar, and the mail marked, closed and deleted, with nothing
// left in the temporary folder. And a click while a send runs, which does nothing.
#include <ctime>

#include "MarkItem.h"
#include "PgWorkflow.h"
#include "SavedCopies.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/application.h"
#include "host/store/dates.h"
#include "send_fixture.h"
#include "settings/Config.h"

namespace sendtest {
namespace {

const char* const kSubject = "Lease <Harbour Row> & \"deposit\"";
const char* const kBody = "Please sign the lease by Friday.";

class Send : public SendFixture {
protected:
    ComPtr<IDispatch> LeaseMail(const std::string& subject = kSubject)
    {
        pdf_ = WritePdf("Contract.pdf", 40000);
        ComPtr<IDispatch> mail = OpenMail(subject, {{"Dana Whitfield", kTo}, {"Bob Marsh", kTo}, {"Everyone", kCc}},
                                          {{pdf_, "Contract & Terms.pdf"}});
        EXPECT_EQ(Put(mail.Get(), "Body", Str(kBody)), S_OK);
        EXPECT_EQ(Invoke(mail.Get(), "Save", kMethod), S_OK);
        return mail;
    }

    std::string pdf_;
};

// The local date a number of calendar days from now, as the store writes dates.
std::string LocalDayFromNow(int days)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday += days;
    local.tm_isdst = -1;
    const std::time_t then = std::mktime(&local);
    return qbhost::DateToText(qbhost::LocalDate(then)).substr(0, 10);
}

TEST_F(Send, AWholeSendEndToEnd)
{
    CConfig().SetString("Gateways", SampleGateway() + "\t" + KeepingGateway() + "\t");
    const ComPtr<IDispatch> mail = LeaseMail();
    const LONG deletedBefore = CountIn(kDeletedItems);
    const LONG tasksBefore = CountIn(kTasks);

    ClickSend();

    // What the user saw: the wizard and the progress dialog, no notice.
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].caption, "Quillbrook-It Wizard");
    EXPECT_EQ(seen_[1].templateId, static_cast<int>(IDD_PROGRESS));

    // The receipt task, and through its id what the service stored.
    ASSERT_EQ(CountIn(kTasks), tasksBefore + 1);
    const ComPtr<IDispatch> task = LastIn(kTasks);
    const std::string id = UserProperty(task.Get(), u"Quillbrook ID");
    const auto stored = server_->Documents().Find(id);
    ASSERT_TRUE(stored) << id;
    EXPECT_EQ(stored->method, "SubmitWithFile");
    EXPECT_EQ(stored->userName, svctest::kUser);
    EXPECT_EQ(stored->contextIdentifier, svctest::kContext);
    EXPECT_EQ(stored->documentName, kSubject);
    EXPECT_EQ(stored->orderNumber, "PO-17");
    EXPECT_EQ(stored->expirationDate, ExpiryText(std::time(nullptr) + kDefaultExpirySeconds));
    EXPECT_EQ(stored->templateId, "T-1");
    const std::vector<std::pair<std::string, std::string>> parameters = {
        {"Tenant", "Dana"}, {"Term", "1 year"}, {"Note", kBody}};
    EXPECT_EQ(stored->parameters, parameters);
    ASSERT_EQ(stored->signers.size(), 1u);
    EXPECT_EQ(stored->signers[0].role, "Tenant");
    EXPECT_EQ(stored->signers[0].name, "Dana");
    EXPECT_TRUE(stored->hasFile);
    EXPECT_EQ(qbtest::ReadFile(server_->Documents().DocumentFile(id)), qbtest::ReadFile(pdf_));

    // Both gateways told, the sample first: the results are joined in that order.
    const std::vector<xml::Document> sample = qbtest::SampleGatewayNotices();
    ASSERT_EQ(sample.size(), 1u);
    ASSERT_EQ(KeptByProcessGateway().notices.size(), 1u);
    const std::optional<xml::Document> kept = ParseNotice(KeptByProcessGateway().notices[0]);
    ASSERT_TRUE(kept);
    const std::string url = "https://" + std::string(svctest::kHost) + "/Documents/DocumentDetails.aspx?0=" + id +
                            "&1=" + stored->authToken;
    for (const xml::Document* notice : {&sample[0], &*kept}) {
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/statusURL"), url);
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/subject"), kSubject);
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/activitySubject"), "Quillbrook Document Sent");
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/recipients/recip/name"), "Eli Navarro");
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/recipients/recip/email"), "eli@navarro.test");
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/recipients/recip/mode"), "Cc:");
        EXPECT_EQ(qbtest::NoticeTextAt(*notice, "senddocs/documents/doc/name"), "Contract & Terms.pdf");
    }

    // The receipt.
    EXPECT_EQ(Text(Get(task.Get(), "Subject")), std::string("Quillbrook Receipt: ") + kSubject);
    EXPECT_EQ(Number(Get(task.Get(), "Status")), 1);
    EXPECT_EQ(qbhost::DateToText(Get(task.Get(), "DueDate").Get().date).substr(0, 10), LocalDayFromNow(30));
    const std::string body = Text(Get(task.Get(), "Body"));
    EXPECT_NE(body.find(url), std::string::npos) << body;
    EXPECT_EQ(body.substr(body.size() - 5), "\nR1R2");
    EXPECT_EQ(Text(Get(task.Get(), "MessageClass")), "IPM.Task.Quillbrook");
    EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook Token"), stored->authToken);
    EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook URL"), url);
    EXPECT_EQ(UserProperty(task.Get(), u"eSigners"), "Dana Whitfield; Bob Marsh; Everyone");
    const ComPtr<IDispatch> attachments = Object(task.Get(), "Attachments");
    ASSERT_EQ(Number(Get(attachments.Get(), "Count")), 1);
    EXPECT_EQ(Text(Get(Object(attachments.Get(), "Item", {I4(1)}).Get(), "DisplayName")), kSubject);
    std::string folder;
    ASSERT_EQ(GetSentItemsFolder(folder), S_OK);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // The Outlook bar, and the mail marked, closed and deleted.
    EXPECT_TRUE(host_->App().ActiveExplorer()->OutlookBarVisible());
    EXPECT_FALSE(MailWindowOpen(kSubject));
    ASSERT_EQ(CountIn(kDeletedItems), deletedBefore + 1);
    const ComPtr<IDispatch> deleted = LastIn(kDeletedItems);
    EXPECT_EQ(Text(Get(deleted.Get(), "Subject")), kSubject);
    EXPECT_EQ(UserProperty(deleted.Get(), u"Quillbrook"), "-1");  // VARIANT_TRUE as text

    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

TEST_F(Send, AClickWhileASendRunsDoesNothing)
{
    const ComPtr<IDispatch> mail = LeaseMail();
    CSendBtn button;
    // The second click comes while the first run's progress dialog is up.
    std::size_t seenAtSecondClick = 0;
    onProgress_ = [&](HWND) {
        seenAtSecondClick = seen_.size();
        ClickSend(button);
        ClickSend();
    };
    const LONG tasksBefore = CountIn(kTasks);
    ClickSend(button);

    EXPECT_EQ(seen_.size(), seenAtSecondClick + 1) << "the second clicks showed something";
    ASSERT_EQ(CountIn(kTasks), tasksBefore + 1);
    const std::string id = UserProperty(LastIn(kTasks).Get(), u"Quillbrook ID");
    EXPECT_TRUE(server_->Documents().Find(id));
    EXPECT_FALSE(MailWindowOpen(kSubject));
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sendtest
