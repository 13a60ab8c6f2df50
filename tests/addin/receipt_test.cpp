// The receipt task made from a sent mail: its members, user properties and the saved copy
// attached; the due date in calendar days across a daylight-saving change; saved copies of
// hostile subjects kept inside the saved-copies folder, none overwritten; the folder's
// fallback on the machine's path, read without creating anything.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "Receipt.h"
#include "SavedCopies.h"
#include "automation/Dispatcher.h"
#include "host/store/dates.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"
#include "qbwin/time.h"
#include "settings/Config.h"
#include "support/host/host_fixture.h"
#include "support/scoped_env.h"

namespace hosttest {
namespace {

using namespace qbwin;
namespace fs = std::filesystem;

constexpr LONG kTasks = 13;
constexpr LONG kDrafts = 16;

// Local time of a zone with daylight saving from the second Sunday of March, set for one
// test and put back after it.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
    {
        env_.emplace("TZ", zone);
        tzset();
    }
    ~ScopedZone()
    {
        env_.reset();
        tzset();
    }

private:
    std::optional<qbtest::ScopedEnv> env_;
};

std::string UserProperty(IDispatch* item, const char16_t* name)
{
    std::string value = "<none>";
    EXPECT_EQ(CDispatcher::GetUserProperty(item, name, value), S_OK);
    return value;
}

std::time_t Local(int y, int mo, int d, int h, int mi) { return *LocalFieldsToTime({y, mo, d, h, mi, 0}); }

class Receipt : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
    }

    std::string SentItems() const { return profile::AppDataDir() + "/Quillbrook/Sent Items"; }

    std::set<std::string> SavedCopies() const
    {
        std::set<std::string> names;
        if (fs::exists(SentItems()))
            for (const auto& e : fs::directory_iterator(SentItems()))
                names.insert(e.path().filename().string());
        return names;
    }

    ComPtr<IDispatch> MailWithSubject(const std::string& subject, const std::string& body)
    {
        ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        EXPECT_EQ(Put(mail.Get(), "Subject", Str(subject)), S_OK);
        EXPECT_EQ(Put(mail.Get(), "Body", Str(body)), S_OK);
        return mail;
    }
};

TEST_F(Receipt, TaskFromASentMail)
{
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    const ComPtr<IDispatch> mail = ItemAt(kDrafts, 1);  // "Supply contract for signature"
    const std::string subject = "Supply contract for signature";
    {
        CReceipt receipt(App());
        EXPECT_EQ(receipt.AddItem(mail.Get(), "A1", "T1"), S_OK);
        receipt.m_strExtraText = "Gateway said yes";
        // Thirty days from a winter morning end on a summer morning, at the same hour.
        const std::time_t sent = Local(2011, 3, 1, 10, 0);
        ASSERT_TRUE(receipt.SetDueDays(30, sent));
        EXPECT_EQ(receipt.m_tDue - sent, 30 * 86400 - 3600);
        receipt.CreateOutlookItem(0);
    }

    const ComPtr<IDispatch> tasks = Object(DefaultFolder(kTasks).Get(), "Items");
    ASSERT_EQ(Number(Get(tasks.Get(), "Count")), 2);
    const ComPtr<IDispatch> task = Object(tasks.Get(), "Item", {I4(2)});
    EXPECT_EQ(Text(Get(task.Get(), "Subject")), "Quillbrook Receipt: " + subject);
    EXPECT_EQ(Number(Get(task.Get(), "Status")), 1);
    EXPECT_EQ(Text(Get(task.Get(), "Categories")), "Quillbrook");
    EXPECT_EQ(qbhost::DateToText(Get(task.Get(), "DueDate").Get().date), "2011-03-31 10:00:00");
    EXPECT_EQ(Text(Get(task.Get(), "MessageClass")), "IPM.Task.Quillbrook");

    std::string host;
    CConfig().LoadHost(host);
    const std::string url = "https://" + host + "/Documents/DocumentDetails.aspx?0=A1&1=T1";
    EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook ID"), "A1");
    EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook Token"), "T1");
    EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook URL"), url);
    EXPECT_EQ(UserProperty(task.Get(), u"eSigners"), "Legal Team; Dana Whitfield; Carol Ng");

    const std::string body = Text(Get(task.Get(), "Body"));
    EXPECT_EQ(body.rfind("The attached email item was sent via Quillbrook at ", 0), 0u) << body;
    EXPECT_NE(body.find("You may login to Quillbrook here (" + url + ") to check the status"), std::string::npos);
    EXPECT_NE(body.find("a \"Signed Copy\" attachment will appear below"), std::string::npos);
    const std::string ending = "documents.\n\n \nGateway said yes";
    EXPECT_EQ(body.substr(body.size() - ending.size()), ending);

    const ComPtr<IDispatch> attachments = Object(task.Get(), "Attachments");
    ASSERT_EQ(Number(Get(attachments.Get(), "Count")), 1);
    const ComPtr<IDispatch> copy = Object(attachments.Get(), "Item", {I4(1)});
    EXPECT_EQ(Number(Get(copy.Get(), "Type")), 5);
    EXPECT_EQ(Text(Get(copy.Get(), "DisplayName")), subject);
    EXPECT_EQ(Number(Get(copy.Get(), "Position")), static_cast<LONG>(body.size() + 1));

    const auto saved = SavedCopies();
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = *saved.begin();
    EXPECT_EQ(name.rfind(subject + " (Qlb", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ").msg");
    EXPECT_NE(qbtest::ReadFile(SentItems() + "/" + name).find("Subject: " + subject), std::string::npos);
}

TEST_F(Receipt, DueDaysAndEmptyValues)
{
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    const struct {
        std::time_t sent;
        int days;
        std::time_t due;
    } cases[] = {
        {Local(2011, 3, 1, 10, 0), 30, Local(2011, 3, 31, 10, 0)},   // into summer time
        {Local(2011, 10, 20, 23, 30), 30, Local(2011, 11, 19, 23, 30)},  // out of it
        {Local(2011, 1, 31, 8, 0), 30, Local(2011, 3, 2, 8, 0)},     // over a short month
        {Local(2011, 6, 1, 12, 0), 1, Local(2011, 6, 2, 12, 0)},
    };
    for (const auto& c : cases) {
        CReceipt receipt(App());
        ASSERT_TRUE(receipt.SetDueDays(c.days, c.sent));
        EXPECT_EQ(receipt.m_tDue, c.due);
        EXPECT_EQ(receipt.m_bDue, 1);
    }

    // No token, no recipients, an unreadable subject, and no due date.
    const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    host_->session().FailMember("MailItem", "Subject", E_ACCESSDENIED);
    {
        CReceipt receipt(App());
        EXPECT_EQ(receipt.AddItem(mail.Get(), "A1", ""), E_ACCESSDENIED);
        host_->session().FailMember("MailItem", "Subject", S_OK);
        receipt.CreateOutlookItem(0);
    }
    const ComPtr<IDispatch> task = ItemAt(kTasks, 2);
    EXPECT_EQ(Text(Get(task.Get(), "Subject")), "Quillbrook Receipt: <no subject>");
    EXPECT_EQ(UserProperty(task.Get(), u"Quillbrook Token"), "<none>");
    EXPECT_EQ(UserProperty(task.Get(), u"eSigners"), "<none>");
    const std::string url = UserProperty(task.Get(), u"Quillbrook URL");
    EXPECT_EQ(url.substr(0, 8), "https://");
    EXPECT_EQ(url.substr(url.size() - 8), "?0=A1&1=");
    EXPECT_EQ(qbhost::DateToText(Get(task.Get(), "DueDate").Get().date), qbhost::DateToText(qbhost::NoDate()));
}

TEST_F(Receipt, HostileSubjectsStayInTheFolder)
{
    const std::string longSubject(300, 'L');
    const struct {
        std::string subject;
        std::string body;
    } mails[] = {
        {"../../x", "1"},
        {"a/b", "2"},
        {"tab\there\nnew line\x01\x7f", "3"},
        {longSubject, "4"},
        {"Re: a\\b", "5"},
        {"Same subject", "first"},
        {"Same subject", "second"},
        {"..", "7"},
        {"", "8"},
        {"trailing dots...  ", "9"},
        {"caf\xc3\xa9 <\"?*|>", "10"},
    };
    std::set<std::string> displayNames;
    for (const auto& m : mails) {
        SCOPED_TRACE(m.subject);
        const ComPtr<IDispatch> mail = MailWithSubject(m.subject, "Body " + m.body);
        const ComPtr<IDispatch> task = Object(App(), "CreateItem", {I4(3)});
        CReceipt receipt(App());
        receipt.AddItem(mail.Get(), "A", "T");
        EXPECT_EQ(receipt.AttachMailCopy(m.subject, task.Get(), 0), S_OK);
        const ComPtr<IDispatch> copy = Object(Object(task.Get(), "Attachments").Get(), "Item", {I4(1)});
        EXPECT_EQ(Text(Get(copy.Get(), "DisplayName")), m.subject);  // the subject as it is
    }

    const auto saved = SavedCopies();
    ASSERT_EQ(saved.size(), std::size(mails));
    std::set<std::string> bodies;
    for (const std::string& name : saved) {
        EXPECT_TRUE(fs::is_regular_file(SentItems() + "/" + name)) << name;
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find_first_of("/\\:<>\"|?*\t\n\x01\x7f"), std::string::npos) << name;
        const std::string content = qbtest::ReadFile(SentItems() + "/" + name);
        const auto at = content.find("Body ");
        ASSERT_NE(at, std::string::npos);
        bodies.insert(content.substr(at, content.find_first_of("\r\n", at) - at));
    }
    EXPECT_EQ(bodies.size(), std::size(mails)) << "a copy was overwritten";
    EXPECT_TRUE(bodies.count("Body first") && bodies.count("Body second"));
    bool reSeen = false;
    for (const std::string& name : saved)
        reSeen = reSeen || name.rfind("Re  a b (Qlb", 0) == 0;
    EXPECT_TRUE(reSeen);

    // Nothing landed outside the folder (the client keeps its own copies of attachments).
    const fs::path store = profile_.path("Mailbox/Attachments");
    for (const auto& e : fs::recursive_directory_iterator(profile_.dir())) {
        if (e.path().extension() == ".msg" && e.path().parent_path() != store) {
            EXPECT_EQ(e.path().parent_path(), fs::path(SentItems())) << e.path();
        }
    }
}

TEST_F(Receipt, FailedSaveLeavesNoPlaceholder)
{
    const ComPtr<IDispatch> mail = MailWithSubject("Will fail", "x");
    const ComPtr<IDispatch> task = Object(App(), "CreateItem", {I4(3)});
    host_->session().FailMember("MailItem", "SaveAs", E_ACCESSDENIED);
    CReceipt receipt(App());
    receipt.AddItem(mail.Get(), "A", "T");
    EXPECT_EQ(receipt.AttachMailCopy("Will fail", task.Get(), 0), E_ACCESSDENIED);
    host_->session().FailMember("MailItem", "SaveAs", S_OK);
    EXPECT_TRUE(SavedCopies().empty());
    EXPECT_EQ(Number(Get(Object(task.Get(), "Attachments").Get(), "Count")), 0);
}

TEST_F(Receipt, SentItemsFolderFallsBackOnTheMachinePath)
{
    // No application-data folder: a file stands in its place.
    qbtest::WriteFile(profile_.path("AppData"), "not a folder");
    const std::string keyPath = CConfig().GetKeyPath();
    std::string folder;
    EXPECT_EQ(GetSentItemsFolder(folder), E_FAIL);
    RegKey probe;
    EXPECT_NE(probe.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ), ERROR_SUCCESS) << "the machine key was created";

    const std::string base = profile_.path("install");
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, keyPath, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key.get(), "Path", REG_SZ, reinterpret_cast<const std::uint8_t*>(base.c_str()),
                            static_cast<DWORD>(base.size() + 1)),
              ERROR_SUCCESS);
    key.reset();
    {
        qbtest::ScopedEnv readOnly("QB_HKLM_READONLY", "1");
        ASSERT_EQ(GetSentItemsFolder(folder), S_OK);
    }
    EXPECT_EQ(folder.rfind(base + "/", 0), 0u) << folder;
    EXPECT_EQ(folder.substr(folder.size() - 11), "/Sent Items");
    EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace hosttest
