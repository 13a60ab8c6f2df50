// The user's identity and the SMTP lookups of Exchange recipients over the profile's address
// book, with and without MailboxName; every lookup leaves no MAPI object or buffer behind and
// the messaging library uninitialised.
#include <gtest/gtest.h>

#include "MapiSession.h"
#include "qbwin/mapi.h"
#include "settings/Config.h"
#include "support/fresh_profile.h"
#include "support/host/host_fixture.h"

namespace hosttest {
namespace {

using namespace qbwin;

class MapiSession : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
    }
    void TearDown() override
    {
        EXPECT_EQ(mapi::LiveObjectCount(), 0u) << "a MAPI object was not released";
        EXPECT_EQ(mapi::LiveBufferCount(), 0u) << "a MAPI buffer was not freed";
        // Uninitialised: a logon now is refused.
        IMAPISession* session = nullptr;
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session), MAPI_E_NOT_INITIALIZED);
        HostTest::TearDown();
    }

    static std::string Smtp(const std::string& address)
    {
        std::string out = "sentinel";
        ResolveSMTPAddress(address, out);
        return out;
    }
};

constexpr const char* kAnn = "/o=Quillbrook/ou=Exchange/cn=Recipients/cn=ann.lee";
constexpr const char* kBob = "/o=Quillbrook/ou=Exchange/cn=Recipients/cn=bob.marsh";
constexpr const char* kPriya = "/o=Quillbrook/ou=Exchange/cn=Recipients/cn=priya.raman";

TEST_F(MapiSession, IdentityAndRecipientLookups)
{
    const struct {
        const char* mailbox;
        const char* identityAddress;
    } runs[] = {
        {"", "ann.lee@quillbrook.test"},           // the user's own primary, not the earlier "smtp:"
        {"Bob Marsh", "bob.marsh@quillbrook.test"},  // another mailbox named for the identity
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.mailbox);
        CConfig().SetString("MailboxName", run.mailbox);
        std::string name, address;
        EXPECT_EQ(CMapiSession().GetIdentity(name, address), S_OK);
        EXPECT_EQ(name, "Ann Lee");
        EXPECT_EQ(address, run.identityAddress);

        // Recipients resolve to themselves whatever mailbox the identity names.
        EXPECT_EQ(Smtp(kBob), "bob.marsh@quillbrook.test");
        EXPECT_EQ(Smtp(kAnn), "ann.lee@quillbrook.test");
        EXPECT_EQ(Smtp(kPriya), "");  // an X.400 proxy only
        EXPECT_EQ(Smtp("/o=Quillbrook/cn=nobody"), "");
        EXPECT_EQ(mapi::LiveObjectCount(), 0u);
        EXPECT_EQ(mapi::LiveBufferCount(), 0u);
    }
}

TEST_F(MapiSession, IdentityFailuresKeepWhatWasRead)
{
    // A mailbox that has no SMTP proxy: the lookup's failure, with name and address as read.
    CConfig().SetString("MailboxName", "Priya Raman");
    std::string name, address;
    EXPECT_EQ(CMapiSession().GetIdentity(name, address), MAPI_E_NOT_FOUND);
    EXPECT_EQ(name, "Ann Lee");
    EXPECT_EQ(address, kAnn);

    CConfig().SetString("MailboxName", "Nobody Known");
    EXPECT_EQ(CMapiSession().GetIdentity(name, address), MAPI_E_NOT_FOUND);
}

TEST_F(MapiSession, IdentityOfTypeSmtpIsTakenAsItIs)
{
    qbtest::WriteFile(profile_.path("addressbook.json"), R"({"Identity": "Carol Ng", "Entries": [
        {"Name": "Carol Ng", "AddressType": "SMTP", "Address": "carol.ng@ngpartners.test"}]})");
    std::string name, address;
    EXPECT_EQ(CMapiSession().GetIdentity(name, address), S_OK);
    EXPECT_EQ(address, "carol.ng@ngpartners.test");
}

TEST_F(MapiSession, ProxyAddressesOfTheBook)
{
    // The platform's own fixture: proxies in every order and case.
    qbtest::WriteFile(profile_.path("addressbook.json"), qbtest::ReadFile(qbtest::DataPath("mapi/addressbook.json")));
    const struct {
        const char* name;
        HRESULT hr;
        const char* address;
    } cases[] = {
        {"Ann Lee", S_OK, "ann.lee@quillbrook.test"},  // "SMTP:" after "smtp:"
        {"Lower Case", S_OK, "lower@quillbrook.test"},  // no primary: the first in any case
        {"Bare Prefix", S_OK, ""},                      // "SMTP:" alone
        {"Priya Raman", MAPI_E_NOT_FOUND, ""},          // X.400, SIP and a short "smtp"
        {"Carol Ng", MAPI_E_NOT_FOUND, ""},             // none at all
        {"Nobody Known", MAPI_E_NOT_FOUND, ""},
        {"Sam Twin", MAPI_E_AMBIGUOUS_RECIP, ""},       // two entries answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "unchanged";
        EXPECT_EQ(CMapiSession().GetPrimarySmtpAddress(c.name, out), c.hr);
        EXPECT_EQ(out, SUCCEEDED(c.hr) ? c.address : "unchanged");
    }
}

TEST_F(MapiSession, AllocationFailuresFreeEverything)
{
    for (std::size_t successes = 0; successes < 12; ++successes) {
        SCOPED_TRACE(successes);
        mapi::FailAllocationsAfter(successes);
        std::string out;
        ResolveSMTPAddress(kBob, out);
        mapi::FailAllocationsAfter(std::nullopt);
        EXPECT_EQ(mapi::LiveObjectCount(), 0u);
        EXPECT_EQ(mapi::LiveBufferCount(), 0u);
    }
}

}  // namespace
}  // namespace hosttest
