// Gateway binding against the sample plug-in, registered and loaded as a real in-process server.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "gateway/GwInfo.h"
#include "qbwin/com.h"
#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"
#include "qbwin/xml.h"
#include "sample_gateway/SampleGateway.h"
#include "support/fresh_profile.h"
#include "support/sample_gateway.h"
#include "xml/ExtractXmlElement.h"

using namespace qbwin;

namespace {

const std::string kClassKey = "CLSID\\" + FormatGuid(samplegw::kClsid);

bool PluginLoaded()
{
    void* handle = dlopen(QB_SAMPLE_GATEWAY_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

bool KeyExists(const std::string& path)
{
    RegKey key;
    return key.Open(HKEY_CLASSES_ROOT, path, KEY_READ) == ERROR_SUCCESS;
}

std::string DefaultValue(const std::string& path)
{
    RegKey key;
    char data[PATH_MAX + 1] = {};
    DWORD size = PATH_MAX;
    if (key.Open(HKEY_CLASSES_ROOT, path, KEY_READ) != ERROR_SUCCESS ||
        RegQueryValueEx(key.get(), "", nullptr, reinterpret_cast<std::uint8_t*>(data), &size) != ERROR_SUCCESS)
        return "<none>";
    return data;
}

class Gateway : public qbtest::ProfileTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(qbtest::RunSampleGatewayExport("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        CoUninitialize();
        EXPECT_FALSE(PluginLoaded()) << "a gateway object was left alive";
    }

    static CGwInfo Loaded(const std::string& clsid, HRESULT expected = S_OK)
    {
        CGwInfo info;
        info.m_strCLSID = clsid;
        EXPECT_EQ(info.Load(), expected) << clsid;
        return info;
    }
};

TEST_F(Gateway, RegistersAsAnInProcessMemberOfTheCategory)
{
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(QB_SAMPLE_GATEWAY_PATH, resolved), nullptr);
    EXPECT_EQ(DefaultValue(kClassKey + "\\InprocServer32"), resolved);
    EXPECT_EQ(DefaultValue(kClassKey + "\\ProgID"), samplegw::kProgId);

    ComPtr<ICatInformation> categories;
    ASSERT_EQ(CreateInstance(CLSID_StdComponentCategoriesMgr, CLSCTX_INPROC_SERVER, IID_ICatInformation, categories),
              S_OK);
    ComPtr<IEnumGUID> members;
    ASSERT_EQ(categories->EnumClassesOfCategories(1, &CATID_Gateway, static_cast<ULONG>(-1), nullptr, members.Put()),
              S_OK);
    CLSID found{};
    ASSERT_EQ(members->Next(1, &found, nullptr), S_OK);
    EXPECT_EQ(found, samplegw::kClsid);

    const std::u16string progId = u"Quillbrook.SampleGateway";
    CLSID byProgId{};
    EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &byProgId), S_OK);
    EXPECT_EQ(byProgId, samplegw::kClsid);
}

TEST_F(Gateway, LoadCreatesTheObjectAndReadsItsName)
{
    {
        CGwInfo info = Loaded(FormatGuid(samplegw::kClsid));
        EXPECT_TRUE(info.m_pGateway);
        EXPECT_EQ(info.m_strName, "Sample Gateway");
        EXPECT_EQ(info.m_bEnabled, 0);
    }
    qbtest::SetSampleGatewaySetting("Name", "Gr\xC3\xBCne Ablage");
    EXPECT_EQ(Loaded(FormatGuid(samplegw::kClsid)).m_strName, "Gr\xC3\xBCne Ablage");
    qbtest::SetSampleGatewaySetting("Name", "");
    EXPECT_EQ(Loaded(FormatGuid(samplegw::kClsid)).m_strName, "");
}

TEST_F(Gateway, AFailingNameStillGivesTheObject)
{
    qbtest::SetSampleGatewaySetting("Mode", "failname");
    const CGwInfo info = Loaded(FormatGuid(samplegw::kClsid), E_FAIL);
    EXPECT_TRUE(info.m_pGateway) << "the send command tells it all the same";
    EXPECT_EQ(info.m_strName, "Unspecified");
}

TEST_F(Gateway, LoadRefusesWhatIsNoRegisteredGateway)
{
    struct Case {
        const char* what;
        std::string clsid;
        HRESULT hr;
    };
    const std::vector<Case> cases = {
        {"empty", "", E_FAIL},
        {"malformed", "{not-a-clsid}", CO_E_CLASSSTRING},
        {"no braces", "7D3B9E41-2C5A-4F18-9B6E-0A1C2D3E4F51", CO_E_CLASSSTRING},
        {"not registered", "{7D3B9E41-2C5A-4F18-9B6E-0A1C2D3E4F52}", REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        const CGwInfo info = Loaded(c.clsid, c.hr);
        EXPECT_FALSE(info.m_pGateway) << c.what;
        EXPECT_EQ(info.m_strName, "") << c.what;
    }

    // Registered as a server, but outside the category: never loaded.
    ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, kClassKey + "\\Implemented Categories"), ERROR_SUCCESS);
    EXPECT_FALSE(Loaded(FormatGuid(samplegw::kClsid), REGDB_E_CLASSNOTREG).m_pGateway);
    EXPECT_FALSE(PluginLoaded());
}

TEST_F(Gateway, SendDocsKeepsEachNoticeAndAnswersByMode)
{
    qbtest::SetSampleGatewaySetting("Answer", "Filed as #12");
    struct Case {
        const char* mode;
        HRESULT hr;
        bool kept;
        const char* result;  // null: no result element
    };
    const std::vector<Case> cases = {
        {"ok", S_OK, true, "Filed as #12"},
        {"noresult", S_OK, true, nullptr},
        {"sfalse", S_FALSE, true, "Filed as #12"},
        {"fail", E_FAIL, false, nullptr},
        {"failname", S_OK, true, "Filed as #12"},
    };
    const CGwInfo info = Loaded(FormatGuid(samplegw::kClsid));
    ASSERT_TRUE(info.m_pGateway);
    int kept = 0;
    for (const Case& c : cases) {
        qbtest::SetSampleGatewaySetting("Mode", c.mode);
        const std::string notice = std::string("<senddocs><subject>") + c.mode + " \xE2\x9C\x93</subject></senddocs>";
        const Bstr sent(notice);
        Bstr reply;
        EXPECT_EQ(info.m_pGateway->SendDocs(sent.Get(), reply.Put()), c.hr) << c.mode;
        if (c.kept) {
            EXPECT_EQ(qbtest::ReadFile(qbtest::SampleGatewayNoticePath(++kept)), notice) << c.mode;
        }
        EXPECT_FALSE(FileExists(qbtest::SampleGatewayNoticePath(kept + 1))) << c.mode;

        std::string result;
        EXPECT_EQ(ExtractXmlElement(reply.Utf8(), "result", result), c.result != nullptr) << c.mode;
        if (c.result) {
            EXPECT_EQ(result, c.result) << c.mode;
        }
        EXPECT_EQ(reply.Empty(), FAILED(c.hr)) << c.mode;
    }
    EXPECT_EQ(info.m_pGateway->SendDocs(nullptr, nullptr), E_POINTER);

    // What was kept reads back as the notice that was sent, text and all.
    const std::vector<xml::Document> notices = qbtest::SampleGatewayNotices();
    ASSERT_EQ(static_cast<int>(notices.size()), kept);
    std::vector<std::string> subjects;
    for (const xml::Document& notice : notices)
        subjects.push_back(qbtest::NoticeTextAt(notice, "/senddocs/subject"));
    EXPECT_EQ(subjects, (std::vector<std::string>{"ok \xE2\x9C\x93", "noresult \xE2\x9C\x93", "sfalse \xE2\x9C\x93",
                                                  "failname \xE2\x9C\x93"}));
}

TEST_F(Gateway, ANoticeAsTheSendCommandWritesItIsKeptWhole)
{
    // One text without declaration or line breaks; the status URL as the receipt holds it.
    const std::string url = "https://sandbox.example/Documents/DocumentDetails.aspx?0=0123abcd&1=feed4567";
    const std::string notice =
        "<senddocs><statusURL>" + url + "</statusURL><subject>Lease f\xC3\xBCr Harbour Row</subject>"
        "<activitySubject>Quillbrook Document Sent</activitySubject><recipients>"
        "<recip><name>Bob Jones</name><email>bob@example.com</email><mode>Cc:</mode></recip>"
        "<recip><name>Ann Smith</name><email>ann@example.com</email><mode>To:</mode></recip>"
        "</recipients><documents><doc><name>Lease.pdf</name></doc><doc><name>Terms.PDF</name></doc></documents>"
        "</senddocs>";
    const CGwInfo info = Loaded(FormatGuid(samplegw::kClsid));
    ASSERT_TRUE(info.m_pGateway);
    for (int i = 0; i < 2; ++i) {
        const Bstr sent(notice);
        Bstr reply;
        ASSERT_EQ(info.m_pGateway->SendDocs(sent.Get(), reply.Put()), S_OK);
        std::string result;
        EXPECT_TRUE(ExtractXmlElement(reply.Utf8(), "result", result));
        EXPECT_EQ(result, "Noted by the sample gateway");
    }
    const std::vector<xml::Document> notices = qbtest::SampleGatewayNotices();
    ASSERT_EQ(notices.size(), 2u) << "each notice is kept, none overwritten";
    for (const xml::Document& kept : notices) {
        EXPECT_EQ(qbtest::NoticeTextAt(kept, "/senddocs/statusURL"), url);
        EXPECT_EQ(qbtest::NoticeTextAt(kept, "/senddocs/subject"), "Lease f\xC3\xBCr Harbour Row");
        EXPECT_EQ(qbtest::NoticeTextAt(kept, "/senddocs/recipients/recip/mode"), "Cc:");
        EXPECT_EQ(kept.DocumentElement().ElementsByTagName("recip").Length(), 2u);
        EXPECT_EQ(kept.DocumentElement().ElementsByTagName("doc").Length(), 2u);
    }
}

ssize_t FailingWrite(int, const void*, std::size_t)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(Gateway, ANoticeThatCannotBeWrittenIsNotKept)
{
    const CGwInfo info = Loaded(FormatGuid(samplegw::kClsid));
    ASSERT_TRUE(info.m_pGateway);
    static constexpr FileIo kFailingIo{&::read, &FailingWrite};
    SetFileIoForTesting(&kFailingIo);
    const Bstr notice("<senddocs/>");
    Bstr reply;
    const HRESULT hr = info.m_pGateway->SendDocs(notice.Get(), reply.Put());
    SetFileIoForTesting(nullptr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(reply.Empty());
    EXPECT_FALSE(FileExists(qbtest::SampleGatewayNoticePath(1)));
}

TEST_F(Gateway, TheSlotsAreThoseThePlugInsAreBuiltAgainst)
{
    const CGwInfo info = Loaded(FormatGuid(samplegw::kClsid));
    ASSERT_TRUE(info.m_pGateway);
    // Called through the table itself, as a plug-in compiled elsewhere sees it.
    void** slots = *reinterpret_cast<void***>(info.m_pGateway.Get());
    Bstr name;
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IGateway*, BSTR*)>(slots[7])(info.m_pGateway.Get(), name.Put()), S_OK);
    EXPECT_EQ(name.Utf8(), "Sample Gateway");
    const Bstr notice("<senddocs/>");
    Bstr reply;
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(IGateway*, BSTR, BSTR*)>(slots[9])(info.m_pGateway.Get(), notice.Get(),
                                                                             reply.Put()),
              S_OK);
    EXPECT_FALSE(reply.Empty());
}

TEST_F(Gateway, TheOptionsRecordHoldsTheObjectItIsGiven)
{
    ComPtr<IGateway> created;
    ASSERT_EQ(CreateInstance(samplegw::kClsid, CLSCTX_INPROC_SERVER, IID_IGateway, created), S_OK);
    {
        const CGwInfo info(std::move(created));
        EXPECT_TRUE(info.m_pGateway);
        EXPECT_EQ(info.m_strName, "");
        CoFreeUnusedLibraries();
        EXPECT_TRUE(PluginLoaded());
    }
    CoFreeUnusedLibraries();
    EXPECT_FALSE(PluginLoaded()) << "the record gave its reference back";
}

TEST_F(Gateway, UnregisteringRemovesItsKeys)
{
    ASSERT_TRUE(KeyExists(kClassKey));
    EXPECT_EQ(qbtest::RunSampleGatewayExport("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(samplegw::kProgId));
    EXPECT_FALSE(Loaded(FormatGuid(samplegw::kClsid), REGDB_E_CLASSNOTREG).m_pGateway);
    EXPECT_EQ(qbtest::RunSampleGatewayExport("DllUnregisterServer"), S_OK) << "nothing left to remove is no failure";
}

}  // namespace
