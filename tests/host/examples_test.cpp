// The example mailbox and address book as a caller meets them: recipients resolve, lists
// expand to their members (a list in a list, a list holding itself), an entry made from a
// contact leads back to it, attachments give their real bytes, and a saved copy is MIME.
#include "support/host/host_fixture.h"

#include "host/store/mail_store.h"

namespace hosttest {
namespace {

using namespace qbwin;

class Examples : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
    }

    // Each member of a list as "name|type|address|display type".
    std::vector<std::string> Members(IDispatch* entry)
    {
        const ComPtr<IDispatch> members = Object(entry, "Members");
        std::vector<std::string> out;
        for (LONG i = 1; i <= Number(Get(members.Get(), "Count")); ++i) {
            const ComPtr<IDispatch> m = Object(members.Get(), "Item", {I4(i)});
            out.push_back(Text(Get(m.Get(), "Name")) + "|" + Text(Get(m.Get(), "Type")) + "|" +
                          Text(Get(m.Get(), "Address")) + "|" + Text(Get(m.Get(), "DisplayType")));
        }
        return out;
    }
    ComPtr<IDispatch> Recipient(LONG draft, LONG index)
    {
        const ComPtr<IDispatch> recipients = Object(ItemAt(qbhost::kFolderDrafts, draft).Get(), "Recipients");
        EXPECT_EQ(Text(Get(recipients.Get(), "ResolveAll")), "True");
        return Object(recipients.Get(), "Item", {I4(index)});
    }
};

TEST_F(Examples, ListsExpandToTheirMembersToAnyDepth)
{
    const ComPtr<IDispatch> team = Object(Recipient(1, 1).Get(), "AddressEntry");
    EXPECT_EQ(Number(Get(team.Get(), "DisplayType")), 1);
    EXPECT_EQ(Members(team.Get()),
              (std::vector<std::string>{"Bob Marsh|EX|/o=Quillbrook/ou=Exchange/cn=Recipients/cn=bob.marsh|0",
                                        "Carol Ng|SMTP|carol.ng@ngpartners.test|0",
                                        "Partners|EX|/o=Quillbrook/ou=Exchange/cn=Recipients/cn=partners|1"}));
    const ComPtr<IDispatch> partners = Object(Object(team.Get(), "Members").Get(), "Item", {Str("partners")});
    // A member named by its address is the contact that has the address.
    EXPECT_EQ(Members(partners.Get()), (std::vector<std::string>{"Dana Whitfield|SMTP|dana@harbourrow.test|0",
                                                                 "Eli Navarro|SMTP|eli@navarro.test|0"}));
    // A user has no members: Nothing.
    const ComPtr<IDispatch> bob = Object(Object(team.Get(), "Members").Get(), "Item", {I4(1)});
    const Variant none = Get(bob.Get(), "Members");
    EXPECT_EQ(none.Type(), VT_DISPATCH);
    EXPECT_EQ(none.Get().pdispVal, nullptr);
}

TEST_F(Examples, AListMayHoldItself)
{
    const ComPtr<IDispatch> everyone = Object(Recipient(2, 1).Get(), "AddressEntry");
    const std::vector<std::string> members = Members(everyone.Get());
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[1], "Everyone|EX|/o=Quillbrook/ou=Exchange/cn=Recipients/cn=everyone|1");
    const ComPtr<IDispatch> again = Object(Object(everyone.Get(), "Members").Get(), "Item", {I4(2)});
    EXPECT_EQ(Members(again.Get()), members);
}

TEST_F(Examples, AnEntryFromAContactLeadsBackToTheContact)
{
    const ComPtr<IDispatch> dana = Recipient(1, 2);
    const std::string entryId = Text(Get(dana.Get(), "EntryID"));
    ASSERT_EQ(entryId.size(), 120u);
    EXPECT_EQ(Text(Get(Object(dana.Get(), "AddressEntry").Get(), "EntryID")), entryId);
    const ComPtr<IDispatch> contact = Object(NameSpace().Get(), "GetItemFromID", {Str(entryId.substr(72, 48))});
    EXPECT_EQ(Number(Get(contact.Get(), "Class")), 40);
    EXPECT_EQ(Text(Get(contact.Get(), "FullName")), "Dana Whitfield");
    EXPECT_EQ(Text(Get(contact.Get(), "CompanyName")), "Harbour Row Estates");
    // Entries of the book carry no contact there.
    const ComPtr<IDispatch> carol = Recipient(1, 3);
    EXPECT_EQ(Number(Get(carol.Get(), "Type")), 2);
    const std::string carolId = Text(Get(carol.Get(), "EntryID"));
    Variant found;
    EXPECT_EQ(Invoke(NameSpace().Get(), "GetItemFromID", kMethod, {Str(carolId.substr(std::min<std::size_t>(72, carolId.size())))}, &found),
              DISP_E_EXCEPTION);
}

TEST_F(Examples, TheUserAndNamesThatDoNotResolve)
{
    const ComPtr<IDispatch> user = Object(NameSpace().Get(), "CurrentUser");
    EXPECT_EQ(Text(Get(user.Get(), "Name")), "Ann Lee");
    EXPECT_EQ(Text(Get(Object(user.Get(), "AddressEntry").Get(), "Type")), "EX");

    const ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    const ComPtr<IDispatch> recipients = Object(mail.Get(), "Recipients");
    const ComPtr<IDispatch> nobody = Object(recipients.Get(), "Add", {Str("Nobody Known")});
    EXPECT_EQ(Text(Get(recipients.Get(), "ResolveAll")), "False");
    EXPECT_EQ(Text(Get(Object(nobody.Get(), "AddressEntry").Get(), "Type")), "");
}

TEST_F(Examples, AttachmentsGiveTheirBytesAndASavedCopyIsMime)
{
    const ComPtr<IDispatch> lease = ItemAt(qbhost::kFolderInbox, 1);
    EXPECT_EQ(Text(Get(lease.Get(), "Sent")), "True");
    const ComPtr<IDispatch> attachments = Object(lease.Get(), "Attachments");
    ASSERT_EQ(Number(Get(attachments.Get(), "Count")), 2);
    const ComPtr<IDispatch> pdf = Object(attachments.Get(), "Item", {I4(1)});
    EXPECT_EQ(Text(Get(pdf.Get(), "FileName")), "Lease 12 Harbour Row.pdf");
    ASSERT_EQ(Invoke(pdf.Get(), "SaveAsFile", kMethod, {Str(profile_.path("lease.pdf"))}), S_OK);
    EXPECT_EQ(qbtest::ReadFile(profile_.path("lease.pdf")),
              qbtest::ReadFile(ExamplePath("mailbox/Attachments/0a11ce01-Lease 12 Harbour Row.pdf")));
    EXPECT_EQ(Invoke(pdf.Get(), "SaveAsFile", kMethod, {Str(profile_.path("no/such/dir/x.pdf"))}), DISP_E_EXCEPTION);

    const std::string copy = profile_.path("Lease (Qlb1).msg");
    ASSERT_EQ(Invoke(lease.Get(), "SaveAs", kMethod, {Str(copy), I4(3)}), S_OK);
    const std::string mime = qbtest::ReadFile(copy);
    EXPECT_NE(mime.find("Subject: Lease for 12 Harbour Row\r\n"), std::string::npos);
    EXPECT_NE(mime.find("From: \"Dana Whitfield\" <dana@harbourrow.test>\r\n"), std::string::npos);
    EXPECT_NE(mime.find("Content-Type: application/pdf; name=\"Lease 12 Harbour Row.pdf\""), std::string::npos);
    EXPECT_NE(mime.find("JVBERi0xLjQK"), std::string::npos);  // "%PDF-1.4\n" in base64
    // The platform's file names hold no colon.
    EXPECT_EQ(Invoke(lease.Get(), "SaveAs", kMethod, {Str(profile_.path("Re: lease.msg")), I4(3)}),
              DISP_E_EXCEPTION);
}

}  // namespace
}  // namespace hosttest
