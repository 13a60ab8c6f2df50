// The ground of the receipt synchronisation tests: the mail client started on the example
// mailbox and the sandbox, documents put straight into the sandbox's store, receipt tasks made
// as the send command makes them, and what a task holds and the sandbox served, for checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Receipt.h"
#include "automation/Dispatcher.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/store/dates.h"
#include "peer/signed_copy.h"
#include "support/host/host_fixture.h"
#include "support/service_peer.h"

namespace hosttest {

using qbwin::LONG;
using qbwin::S_OK;

inline constexpr LONG kTasks = 13;

inline std::string UserProperty(IDispatch* item, const char16_t* name)
{
    std::string value = "<none>";
    EXPECT_EQ(CDispatcher::GetUserProperty(item, name, value), S_OK);
    return value;
}

// What a sync may and may not change in a task.
struct TaskState {
    LONG status;
    bool complete;
    LONG percent;
    std::string subject, categories, body, dueDate, pdf, token;
    std::vector<std::string> attachments;  // display names
};

inline TaskState StateOf(IDispatch* task)
{
    TaskState s{Number(Get(task, "Status")), Get(task, "Complete").Get().boolVal != 0,
                Number(Get(task, "PercentComplete")),
                Text(Get(task, "Subject")), Text(Get(task, "Categories")), Text(Get(task, "Body")),
                qbhost::DateToText(Get(task, "DueDate").Get().date), UserProperty(task, u"Quillbrook PDF"),
                UserProperty(task, u"Quillbrook Token"), {}};
    const ComPtr<IDispatch> attachments = Object(task, "Attachments");
    for (LONG i = 1; i <= Number(Get(attachments.Get(), "Count")); ++i)
        s.attachments.push_back(Text(Get(Object(attachments.Get(), "Item", {I4(i)}).Get(), "DisplayName")));
    return s;
}

// What a sync may change of a task, as a row of what a run should leave.
struct SyncedTask {
    LONG status;
    bool complete;
    LONG percent;
    std::string subject;
    std::vector<std::string> attachments;
};

// The first run over the five receipts both sync tests make, in their order: a copy refused at
// first, a completed lease, an expired, a pending and a forged one.
inline std::vector<SyncedTask> FirstRunTasks()
{
    const std::string prefix = "Quillbrook Receipt: ";
    return {
        {2, true, 100, prefix + "Refused first", {"Refused first"}},
        {2, true, 100, prefix + "Lease", {"Lease", "Signed Copy"}},
        {4, false, 0, "Quillbrook(Expired): Expired one", {"Expired one"}},
        {1, false, 0, prefix + "Pending", {"Pending"}},
        {1, false, 0, prefix + "Forged", {"Forged"}},
    };
}

// The task as wanted, and nothing else of the receipt changed since before the run; only a
// task whose copy came records one.
inline void ExpectSynced(const TaskState& s, const SyncedTask& want, const TaskState& before, bool copyCame)
{
    SCOPED_TRACE(want.subject);
    EXPECT_EQ(s.status, want.status);
    EXPECT_EQ(s.complete, want.complete);
    EXPECT_EQ(s.percent, want.percent);
    EXPECT_EQ(s.subject, want.subject);
    EXPECT_EQ(s.attachments, want.attachments);
    EXPECT_EQ(s.categories, before.categories);
    EXPECT_EQ(s.body, before.body);
    EXPECT_EQ(s.dueDate, before.dueDate);
    EXPECT_EQ(s.token, before.token);
    if (!copyCame) {
        EXPECT_EQ(s.pdf, "<none>") << "only a copy that came is recorded";
    }
}

// The bytes of the item's attachment of that name, as the store keeps them.
inline std::string AttachmentBytes(IDispatch* item, const std::string& name, const std::string& scratch)
{
    const ComPtr<IDispatch> attachment = Object(Object(item, "Attachments").Get(), "Item", {Str(name)});
    EXPECT_EQ(Invoke(attachment.Get(), "SaveAsFile", kMethod, {Str(scratch)}), qbwin::S_OK);
    std::string bytes = qbtest::ReadFile(scratch);
    std::filesystem::remove(scratch);
    return bytes;
}

inline std::vector<qbpeer::RecordedRequest> Downloads(const std::vector<qbpeer::RecordedRequest>& requests)
{
    std::vector<qbpeer::RecordedRequest> out;
    for (const auto& r : requests)
        if (r.method == "GET" && r.target.find("RetrievePdf.aspx") != std::string::npos)
            out.push_back(r);
    return out;
}

class SyncFixture : public svctest::ServiceTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        ServiceTest::SetUp();
        host_ = std::make_unique<qbhost::Host>();
        ASSERT_EQ(host_->Start(), S_OK);
        Open(kCheckStatusPath);
    }

    void TearDown() override
    {
        host_->Quit();
        EXPECT_EQ(host_->LiveObjects(), 0) << "a reference was not given back";
        host_.reset();
        ServiceTest::TearDown();
    }

    IDispatch* App() const { return host_->AppDispatch(); }
    ComPtr<IDispatch> TaskItems() const
    {
        const ComPtr<IDispatch> ns = Object(App(), "GetNamespace", {Str("MAPI")});
        return Object(Object(ns.Get(), "GetDefaultFolder", {I4(kTasks)}).Get(), "Items");
    }

    // A document the service accepted, in the given state.
    qbpeer::DocumentRecord Submit(const std::string& name, std::string_view status = qbpeer::kInProgress,
                                  const std::string& expirationDate = {})
    {
        qbpeer::DocumentRecord record;
        record.expirationDate = expirationDate;
        record.method = "Submit";
        record.userName = svctest::kUser;
        record.contextIdentifier = svctest::kContext;
        record.documentName = name;
        std::string error;
        EXPECT_TRUE(server_->Documents().Add(record, "", error)) << error;
        EXPECT_TRUE(server_->Documents().SetStatus(record.id, status, error)) << error;
        return record;
    }

    // The receipt task the send command makes for a mail with that subject.
    ComPtr<IDispatch> Receipt(const std::string& subject, const std::string& id, const std::string& token)
    {
        const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        EXPECT_EQ(Put(mail.Get(), "Subject", Str(subject)), S_OK);
        CReceipt receipt(App());
        receipt.AddItem(mail.Get(), id, token);
        EXPECT_TRUE(receipt.SetDueDays(30, std::time(nullptr)));
        receipt.CreateOutlookItem(0);
        const ComPtr<IDispatch> items = TaskItems();
        return Object(items.Get(), "Item", {I4(Number(Get(items.Get(), "Count")))});
    }

    ComPtr<IDispatch> Receipt(const std::string& subject, const qbpeer::DocumentRecord& document)
    {
        return Receipt(subject, document.id, document.authToken);
    }

    // What the sandbox serves as the signed copy: its page, the submitted file, its tail.
    std::string SignedCopy(const std::string& id)
    {
        const qbpeer::DocumentRecord record = *server_->Documents().Find(id);
        const std::string file = record.hasFile ? qbtest::ReadFile(server_->Documents().DocumentFile(id)) : "";
        const qbpeer::SignedCopyParts parts =
            qbpeer::SignedCopyPdf(record, record.hasFile ? std::optional<std::uint64_t>(file.size()) : std::nullopt);
        return parts.head + file + parts.tail;
    }

    qbhost::Explorer& Explorer() const { return *host_->App().ActiveExplorer(); }
    std::shared_ptr<qbhost::ItemRecord> RecordOf(IDispatch* item) const
    {
        return host_->session().Store().FindItem(Text(Get(item, "EntryID")));
    }

    std::unique_ptr<qbhost::Host> host_;
};


}  // namespace hosttest
