// The mailbox outlives the process: what was saved comes back in a fresh object graph and in
// another process, exactly; what was not saved does not; a process killed while saving never
// leaves a mailbox that does not load.
#include "support/host/host_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/store/dates.h"
#include "host/store/mail_store.h"

namespace hosttest {
namespace {

using namespace qbwin;
using qbhost::kFolderContacts;
using qbhost::kFolderDrafts;
using qbhost::kFolderTasks;

// Every byte value, so nothing is lost to a text conversion.
std::string BinaryBytes()
{
    std::string bytes;
    for (int i = 0; i < 3 * 256; ++i)
        bytes += static_cast<char>(i % 256);
    return bytes;
}

class Store : public HostTest {
protected:
    void SetUp() override { StartHost(); }

    // A mail, a task and a contact with a bit of everything, each saved.
    void MakeItems()
    {
        const std::string pdf = profile_.path("Deed.pdf");
        qbtest::WriteFile(pdf, BinaryBytes());

        const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        ASSERT_EQ(Put(mail.Get(), "Subject", Str("Deed — 2 signers")), S_OK);
        ASSERT_EQ(Put(mail.Get(), "Body", Str("Line one\nLine two")), S_OK);
        ASSERT_EQ(Put(mail.Get(), "To", Str("ann@example.test; Bob Doe")), S_OK);
        ASSERT_EQ(Put(mail.Get(), "CC", Str("carol@example.test")), S_OK);
        Object(Object(mail.Get(), "Attachments").Get(), "Add", {Str(pdf), I4(1), I4(3), Str("The deed.pdf")});
        const ComPtr<IDispatch> mailProperties = Object(mail.Get(), "UserProperties");
        ASSERT_EQ(Put(Object(mailProperties.Get(), "Add", {Str("Quillbrook"), I4(6)}).Get(), "Value",
                      Variant::Bool(true)),
                  S_OK);
        ASSERT_EQ(Invoke(mail.Get(), "Save", kMethod), S_OK);
        mailId_ = Text(Get(mail.Get(), "EntryID"));

        const ComPtr<IDispatch> task = Object(App(), "CreateItem", {I4(3)});
        ASSERT_EQ(Put(task.Get(), "Subject", Str("Receipt: Deed")), S_OK);
        ASSERT_EQ(Put(task.Get(), "Status", I4(1)), S_OK);
        ASSERT_EQ(Put(task.Get(), "PercentComplete", I4(40)), S_OK);
        ASSERT_EQ(Put(task.Get(), "Complete", Variant::Bool(false)), S_OK);
        ASSERT_EQ(Put(task.Get(), "Categories", Str("Quillbrook")), S_OK);
        ASSERT_EQ(Put(task.Get(), "DueDate", Variant::Date(*qbhost::DateFromText("2011-04-01 13:14:15"))), S_OK);
        ASSERT_EQ(Put(task.Get(), "StartDate", Variant::Date(*qbhost::DateFromText("2011-03-02 08:00:00"))), S_OK);
        ASSERT_EQ(Put(task.Get(), "MessageClass", Str("IPM.Task.Quillbrook")), S_OK);
        const ComPtr<IDispatch> taskProperties = Object(task.Get(), "UserProperties");
        ASSERT_EQ(Put(Object(taskProperties.Get(), "Add", {Str("Quillbrook ID"), I4(1), Variant::Bool(false)}).Get(),
                      "Value", Str("DOC-17")),
                  S_OK);
        ASSERT_EQ(Put(Object(taskProperties.Get(), "Add", {Str("Signers"), I4(20)}).Get(), "Value", Str("3")), S_OK);
        Object(Object(task.Get(), "Attachments").Get(), "Add", {Str(pdf), I4(1), I4(65536), Str("Signed Copy")});
        ASSERT_EQ(Invoke(task.Get(), "Save", kMethod), S_OK);
        taskId_ = Text(Get(task.Get(), "EntryID"));

        const ComPtr<IDispatch> contact = Object(App(), "CreateItem", {I4(2)});
        ASSERT_EQ(Put(contact.Get(), "FirstName", Str("Dana")), S_OK);
        ASSERT_EQ(Put(contact.Get(), "LastName", Str("Whitfield")), S_OK);
        ASSERT_EQ(Put(contact.Get(), "Email1Address", Str("dana@example.test")), S_OK);
        ASSERT_EQ(Put(contact.Get(), "JobTitle", Str("Letting Manager")), S_OK);
        ASSERT_EQ(Invoke(contact.Get(), "Save", kMethod), S_OK);
    }

    // What a second client must find, field by field.
    void ExpectItems()
    {
        const ComPtr<IDispatch> ns = NameSpace();
        const ComPtr<IDispatch> mail = Object(ns.Get(), "GetItemFromID", {Str(mailId_)});
        EXPECT_EQ(Text(Get(mail.Get(), "Subject")), "Deed — 2 signers");
        EXPECT_EQ(Text(Get(mail.Get(), "Body")), "Line one\nLine two");
        EXPECT_EQ(Text(Get(mail.Get(), "To")), "ann@example.test; Bob Doe");
        EXPECT_EQ(Text(Get(mail.Get(), "CC")), "carol@example.test");
        EXPECT_EQ(Text(Get(mail.Get(), "Sent")), "False");
        EXPECT_EQ(Text(Get(mail.Get(), "MessageClass")), "IPM.Note");
        const ComPtr<IDispatch> flag =
            Object(Object(mail.Get(), "UserProperties").Get(), "Find", {Str("Quillbrook"), Variant::Bool(true)});
        EXPECT_EQ(Get(flag.Get(), "Value").Type(), VT_BOOL);
        EXPECT_EQ(Text(Get(flag.Get(), "Value")), "True");
        ExpectAttachment(mail.Get(), "The deed.pdf", 3);
        EXPECT_EQ(Number(Get(Object(Object(mail.Get(), "Recipients").Get(), "Item", {I4(3)}).Get(), "Type")), 2);

        const ComPtr<IDispatch> task = Object(ns.Get(), "GetItemFromID", {Str(taskId_)});
        EXPECT_EQ(Number(Get(task.Get(), "Class")), 48);
        EXPECT_EQ(Text(Get(task.Get(), "Subject")), "Receipt: Deed");
        EXPECT_EQ(Number(Get(task.Get(), "Status")), 1);
        EXPECT_EQ(Number(Get(task.Get(), "PercentComplete")), 40);
        EXPECT_EQ(Text(Get(task.Get(), "Complete")), "False");
        EXPECT_EQ(Text(Get(task.Get(), "Categories")), "Quillbrook");
        EXPECT_EQ(Text(Get(task.Get(), "MessageClass")), "IPM.Task.Quillbrook");
        EXPECT_EQ(Get(task.Get(), "DueDate").Type(), VT_DATE);
        EXPECT_EQ(qbhost::DateToText(Get(task.Get(), "DueDate").Get().date), "2011-04-01 13:14:15");
        EXPECT_EQ(qbhost::DateToText(Get(task.Get(), "StartDate").Get().date), "2011-03-02 08:00:00");
        const ComPtr<IDispatch> properties = Object(task.Get(), "UserProperties");
        EXPECT_EQ(Text(Get(Object(properties.Get(), "Item", {Str("quillbrook id")}).Get(), "Value")), "DOC-17");
        const Variant signers = Get(Object(properties.Get(), "Item", {I4(2)}).Get(), "Value");
        EXPECT_EQ(signers.Type(), VT_I4);
        EXPECT_EQ(Number(signers), 3);
        ExpectAttachment(task.Get(), "Signed Copy", 65536);

        const ComPtr<IDispatch> contact = ItemAt(kFolderContacts, 1);
        EXPECT_EQ(Text(Get(contact.Get(), "FullName")), "Dana Whitfield");
        EXPECT_EQ(Text(Get(contact.Get(), "Email1Address")), "dana@example.test");
        EXPECT_EQ(Text(Get(contact.Get(), "JobTitle")), "Letting Manager");
    }

    void ExpectAttachment(IDispatch* item, const std::string& displayName, LONG position)
    {
        const ComPtr<IDispatch> attachment = Object(Object(item, "Attachments").Get(), "Item", {I4(1)});
        EXPECT_EQ(Text(Get(attachment.Get(), "DisplayName")), displayName);
        EXPECT_EQ(Text(Get(attachment.Get(), "FileName")), "Deed.pdf");
        EXPECT_EQ(Number(Get(attachment.Get(), "Position")), position);
        const std::string out = profile_.path("out-" + displayName);
        ASSERT_EQ(Invoke(attachment.Get(), "SaveAsFile", kMethod, {Str(out)}), S_OK);
        EXPECT_EQ(qbtest::ReadFile(out), BinaryBytes());
    }

    std::string mailId_, taskId_;
};

TEST_F(Store, SavedItemsComeBackInAFreshObjectGraph)
{
    MakeItems();
    Restart();
    ExpectItems();
}

TEST_F(Store, SavedItemsComeBackInAnotherProcess)
{
    MakeItems();
    host_->Quit();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new process on the same profile; its verdict is its exit status.
        StartHost();
        ExpectItems();
        host_->Quit();
        _exit(::testing::Test::HasFailure() || host_->LiveObjects() != 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    StartHost();
}

// Every save writes the document in the JSON library's own indented form, the same after a
// reload: the file stays as readable, and as comparable line by line, as it always was.
TEST_F(Store, TheMailboxIsWrittenInItsIndentedForm)
{
    MakeItems();
    const std::string path = profile_.path("Mailbox/mailbox.json");
    const std::string written = qbtest::ReadFile(path);
    EXPECT_EQ(written, nlohmann::json::parse(written).dump(2) + "\n");
    Restart();
    ASSERT_EQ(Invoke(ItemAt(kFolderContacts, 1).Get(), "Save", kMethod), S_OK);
    EXPECT_EQ(qbtest::ReadFile(path), written);
}

// A save that cannot be written changes nothing the next save writes: the item keeps the
// state it last saved, and an item new to the folder stays out of it.
TEST_F(Store, AFailedSaveLeavesTheLastSavedStateToTheNextSave)
{
    host_->Quit();
    const std::string path = profile_.path("Mailbox/mailbox.json");
    {
        qbhost::MailStore store(profile_.path("Mailbox"));
        ASSERT_EQ(store.Load(), S_OK);
        auto& tasks = *store.DefaultFolder(kFolderTasks);
        const auto NewTask = [](const char* subject) {
            auto item = std::make_shared<qbhost::ItemRecord>();
            item->itemClass = qbhost::kClassTask;
            item->properties["Subject"] = Variant::String(subject);
            return item;
        };
        const auto saved = NewTask("as saved");
        ASSERT_EQ(store.SaveItem(saved, tasks), S_OK);
        taskId_ = saved->entryId;

        // A folder where the document goes: the new one cannot take its place.
        std::filesystem::remove(path);
        std::filesystem::create_directories(path + "/in the way");
        saved->properties["Subject"] = Variant::String("changed");
        EXPECT_TRUE(FAILED(store.SaveItem(saved, tasks)));
        EXPECT_TRUE(FAILED(store.SaveItem(NewTask("never saved"), tasks)));
        std::filesystem::remove_all(path);
        ASSERT_EQ(store.Save(), S_OK);
    }
    qbhost::MailStore reloaded(profile_.path("Mailbox"));
    ASSERT_EQ(reloaded.Load(), S_OK);
    const auto& items = reloaded.DefaultFolder(kFolderTasks)->items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->entryId, taskId_);
    EXPECT_EQ(items[0]->properties.at("Subject").Get().vt, VT_BSTR);
    EXPECT_EQ(BstrToUtf8(items[0]->properties.at("Subject").Get().bstrVal), "as saved");
    StartHost();
}

TEST_F(Store, ChangesNotSavedAreNotKept)
{
    MakeItems();
    {
        const ComPtr<IDispatch> task = ItemAt(kFolderTasks, 1);
        ASSERT_EQ(Put(task.Get(), "Subject", Str("changed")), S_OK);
        Object(Object(task.Get(), "UserProperties").Get(), "Add", {Str("Quillbrook PDF"), I4(1)});
        // Another item's save writes the task as it was last saved.
        ASSERT_EQ(Invoke(ItemAt(kFolderContacts, 1).Get(), "Save", kMethod), S_OK);
    }
    Restart();
    const ComPtr<IDispatch> reloaded = ItemAt(kFolderTasks, 1);
    EXPECT_EQ(Text(Get(reloaded.Get(), "Subject")), "Receipt: Deed");
    EXPECT_EQ(Number(Get(Object(reloaded.Get(), "UserProperties").Get(), "Count")), 2);
}

TEST_F(Store, DeletedItemsGoToDeletedItemsThenForGood)
{
    MakeItems();
    {
        const ComPtr<IDispatch> mail = ItemAt(kFolderDrafts, 1);
        ASSERT_EQ(Invoke(mail.Get(), "Delete", kMethod), S_OK);
        EXPECT_EQ(Number(Get(Object(DefaultFolder(kFolderDrafts).Get(), "Items").Get(), "Count")), 0);
        EXPECT_EQ(Text(Get(ItemAt(qbhost::kFolderDeletedItems, 1).Get(), "EntryID")), mailId_);
        ASSERT_EQ(Invoke(mail.Get(), "Delete", kMethod), S_OK);
    }
    Restart();
    Variant found;
    EXPECT_EQ(Invoke(NameSpace().Get(), "GetItemFromID", kMethod, {Str(mailId_)}, &found), DISP_E_EXCEPTION);
    // Its attachment copy went with it at the next start.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(profile_.path("Mailbox/Attachments")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Store, AMailboxThatIsNoMailboxStopsTheStartAndIsLeftAlone)
{
    host_->Quit();
    std::filesystem::create_directories(profile_.path("Mailbox"));
    qbtest::WriteFile(profile_.path("Mailbox/mailbox.json"), "{\"Format\": 1, \"Folders\": [");
    qbhost::Host second;
    EXPECT_EQ(second.Start(), E_FAIL);
    EXPECT_EQ(qbtest::ReadFile(profile_.path("Mailbox/mailbox.json")), "{\"Format\": 1, \"Folders\": [");
}

TEST_F(Store, AProcessKilledWhileSavingLeavesAMailboxThatLoads)
{
    MakeItems();
    host_->Quit();
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves without pause, each save a little larger, until killed.
            qbhost::MailStore store(profile_.path("Mailbox"));
            if (FAILED(store.Load()))
                _exit(2);
            auto& tasks = *store.DefaultFolder(kFolderTasks);
            for (int i = 0;; ++i) {
                auto item = std::make_shared<qbhost::ItemRecord>();
                item->itemClass = qbhost::kClassTask;
                item->properties["Body"] = Variant::String(std::string(4096, static_cast<char>('a' + i % 26)));
                store.SaveItem(item, tasks);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 2));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";

        qbhost::MailStore reloaded(profile_.path("Mailbox"));
        ASSERT_EQ(reloaded.Load(), S_OK) << "round " << round;
        EXPECT_TRUE(reloaded.FindItem(taskId_));
    }
    StartHost();
    ExpectItems();
}

}  // namespace
}  // namespace hosttest
