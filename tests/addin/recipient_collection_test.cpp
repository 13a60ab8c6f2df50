// The recipients of a mail turned into records: SMTP and Exchange entries, contacts found
// behind entries, distribution lists that hold lists and themselves, and the notices that stop
// a send (no recipient, no To, an invalid recipient, a Bcc), on the example address book.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SendCollector.h"
#include "qbwin/mapi.h"
#include "service/SubmitOps.h"
#include "support/host/host_fixture.h"

namespace hosttest {
namespace {

using namespace qbwin;

struct Expected {
    std::string name;
    std::string email;
    int kind;
    std::string first = "";
    std::string last = "";
    bool contact = false;  // the identity's EntryID is the contact's
};

struct Outcome {
    HRESULT hr = S_OK;
    unsigned notice = 0;
    int toCount = 0;
    std::vector<const CRecip*> records;
};

class RecipientCollection : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
    }
    void TearDown() override
    {
        op_.FreeRecips();
        EXPECT_EQ(mapi::LiveObjectCount(), 0u);
        EXPECT_EQ(mapi::LiveBufferCount(), 0u);
        HostTest::TearDown();
    }

    // A new mail with these recipients (name, type), resolved as the send command finds them.
    ComPtr<IDispatch> Mail(const std::vector<std::pair<std::string, LONG>>& recipients)
    {
        ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
        const ComPtr<IDispatch> list = Object(mail.Get(), "Recipients");
        for (const auto& [name, type] : recipients)
            EXPECT_EQ(Put(Object(list.Get(), "Add", {Str(name)}).Get(), "Type", I4(type)), S_OK);
        Get(list.Get(), "ResolveAll");
        return mail;
    }

    Outcome Collect(IDispatch* mail)
    {
        op_.FreeRecips();
        CSendCollector collector(App());
        Outcome out;
        out.hr = collector.CollectRecipients(Object(mail, "Recipients").Get(), op_, out.notice);
        out.toCount = collector.ToCount();
        for (const auto& r : op_.m_Recips)
            out.records.push_back(r.get());
        return out;
    }

    static std::string ContactId(IDispatch* contacts, const std::string& fullName)
    {
        return Text(Get(Object(Object(contacts, "Items").Get(), "Item", {Str(fullName)}).Get(), "EntryID"));
    }

    OpSendDoc op_{"https://sandbox.test/submit"};
};

TEST_F(RecipientCollection, RecordsAndNotices)
{
    const ComPtr<IDispatch> contacts = DefaultFolder(10);
    const std::string dana = ContactId(contacts.Get(), "Dana Whitfield");
    const std::string eli = ContactId(contacts.Get(), "Eli Navarro");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, LONG>> recipients;
        unsigned notice;
        int toCount;
        std::vector<Expected> records;  // in list order: the last found first
    };
    const Case cases[] = {
        {"no recipients", {}, IDS_NO_SMTP_RECIPIENTS, 0, {}},
        {"only Cc", {{"Carol Ng", 2}}, IDS_NO_SMTP_RECIPIENTS, 0, {{"Carol Ng", "carol.ng@ngpartners.test", 2}}},
        {"a Bcc after all are expanded",
         {{"Bob Marsh", 1}, {"Carol Ng", 3}},
         IDS_BCC_RECIPIENT,
         1,
         {{"Carol Ng", "carol.ng@ngpartners.test", 3}, {"Bob Marsh", "bob.marsh@quillbrook.test", 1}}},
        {"SMTP and Exchange kinds",
         {{"Bob Marsh", 1}, {"Carol Ng", 2}},
         0,
         1,
         {{"Carol Ng", "carol.ng@ngpartners.test", 2}, {"Bob Marsh", "bob.marsh@quillbrook.test", 1}}},
        {"an Exchange entry without an SMTP proxy", {{"Priya Raman", 1}}, IDS_NO_SMTP_RECIPIENTS, 0, {}},
        {"a name that resolves to nothing", {{"Nobody Known", 1}}, IDS_NO_SMTP_RECIPIENTS, 0, {}},
        {"a contact behind the entry",
         {{"Dana Whitfield", 1}},
         0,
         1,
         {{"Dana Whitfield", "dana@harbourrow.test", 1, "Dana", "Whitfield", true}}},
        {"a typed address behind which a contact is found",
         {{"eli@navarro.test", 1}},
         0,
         1,
         {{"Eli Navarro", "eli@navarro.test", 1, "Eli", "Navarro", true}}},
        // Everyone holds Ann Lee, itself and Legal Team, which holds Bob Marsh, Carol Ng and
        // Partners (Dana Whitfield and Eli Navarro, both contacts).
        {"a Cc list that holds a list and itself",
         {{"Bob Marsh", 1}, {"Everyone", 2}},
         0,
         1,
         {{"Eli Navarro", "eli@navarro.test", 2, "Eli", "Navarro", true},
          {"Dana Whitfield", "dana@harbourrow.test", 2, "Dana", "Whitfield", true},
          {"Carol Ng", "carol.ng@ngpartners.test", 2},
          {"Bob Marsh", "bob.marsh@quillbrook.test", 2},
          {"Ann Lee", "ann.lee@quillbrook.test", 2},
          {"Bob Marsh", "bob.marsh@quillbrook.test", 1}}},
        {"a To list", {{"Legal Team", 1}}, 0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ComPtr<IDispatch> mail = Mail(c.recipients);
        const Outcome out = Collect(mail.Get());
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(out.notice, c.notice);
        EXPECT_EQ(out.toCount, c.toCount);
        if (c.records.empty())
            continue;
        ASSERT_EQ(out.records.size(), c.records.size());
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const CRecip& got = *out.records[i];
            const Expected& want = c.records[i];
            EXPECT_EQ(got.Identity.FullName, want.name) << i;
            EXPECT_EQ(got.Identity.EmailAddress, want.email) << i;
            EXPECT_EQ(got.RecipKind, want.kind) << i;
            EXPECT_EQ(got.Identity.FirstName, want.first) << i;
            EXPECT_EQ(got.Identity.LastName, want.last) << i;
            if (want.contact)
                EXPECT_EQ(got.Identity.EntryID, want.name == "Eli Navarro" ? eli : dana) << i;
            else
                EXPECT_EQ(got.Identity.EntryID, "") << i;
        }
    }
}

TEST_F(RecipientCollection, UnreadableRecipientsStopTheSend)
{
    const struct {
        const char* kind;
        const char* member;
        unsigned notice;
    } cases[] = {
        {"Recipient", "AddressEntry", IDS_INVALID_RECIPIENT},
        {"AddressEntry", "Type", IDS_INVALID_RECIPIENT},
        {"AddressEntry", "Members", IDS_INVALID_RECIPIENT},
        {"AddressEntries", "Item", IDS_INVALID_RECIPIENT},
        // Not needed to make the record: the recipient is still taken.
        {"Recipient", "DisplayType", 0},
        {"Recipient", "Type", 0},  // taken as To
        {"NameSpace", "GetItemFromID", 0},
        // A recipient that cannot be got is passed over; without another, no To is left.
        {"Recipients", "Item", IDS_NO_SMTP_RECIPIENTS},
    };
    const ComPtr<IDispatch> single = Mail({{"Bob Marsh", 1}});
    const ComPtr<IDispatch> list = Mail({{"Legal Team", 1}});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "." + c.member);
        host_->session().FailMember(c.kind, c.member, E_ACCESSDENIED);
        const bool ofList = std::string(c.member) == "Members" || std::string(c.kind) == "AddressEntries";
        const Outcome out = Collect(ofList ? list.Get() : single.Get());
        host_->session().FailMember(c.kind, c.member, S_OK);
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(out.notice, c.notice);
    }

    // Count of the recipients cannot be read: a silent stop with that error.
    host_->session().FailMember("Recipients", "Count", E_ACCESSDENIED);
    EXPECT_EQ(Collect(single.Get()).hr, E_ACCESSDENIED);
    host_->session().FailMember("Recipients", "Count", S_OK);
}

TEST(TrimAddressSuffix, CutsTheAddressOffADisplayName)
{
    const struct {
        const char* name;
        const char* trimmed;
    } cases[] = {
        {"Dana Whitfield (dana@harbourrow.test)", "Dana Whitfield"},
        {"Dana Whitfield  <dana@harbourrow.test>", "Dana Whitfield"},
        {"Dana [dana@harbourrow.test] (x)", "Dana"},
        {"Dana <x> (dana@harbourrow.test)", "Dana <x>"},  // "(" before "<"
        {"dana@harbourrow.test", "dana@harbourrow.test"},
        {"Dana (Harbour Row)", "Dana (Harbour Row)"},  // no "@": unchanged
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        TrimAddressSuffix(name);
        EXPECT_EQ(name, c.trimmed) << c.name;
    }
}

}  // namespace
}  // namespace hosttest
