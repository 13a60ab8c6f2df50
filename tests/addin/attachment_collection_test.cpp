// The attachments of a mail judged for signing: document types by whole extension in any
// letter case, small images and files without an extension dropped as signature images,
// refused ones named, embedded items passed over; no temporary copy is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SendCollector.h"
#include "qbwin/profile.h"
#include "service/SubmitOps.h"
#include "settings/Config.h"
#include "support/host/host_fixture.h"

namespace hosttest {
namespace {

using namespace qbwin;
namespace fs = std::filesystem;

constexpr LONG kByValue = 1;
constexpr LONG kEmbedded = 5;

struct File {
    const char* name;
    std::size_t size;
    LONG type = kByValue;
};

// Small documents, images above and below the signature-image size, files without an
// extension, and names that only a substring test would take for documents.
const std::vector<File> kFiles = {
    {"Contract.pdf", 40000}, {"report.PDF", 100},     {"Terms.Docx", 50000}, {"logo.png", 20000},
    {"photo.png", 40000},    {"notes.c", 40000},      {"x.oc", 40000},       {"y.df", 40000},
    {"stamp", 100},          {"README", 40000},       {"old.doc", 40000, kEmbedded},
};

class AttachmentCollection : public HostTest {
protected:
    void SetUp() override
    {
        StartHost();
        mail_ = Object(App(), "CreateItem", {I4(0)});
        const std::string dir = profile_.path("sources");
        fs::create_directories(dir);
        const ComPtr<IDispatch> attachments = Object(mail_.Get(), "Attachments");
        for (const File& f : kFiles) {
            const std::string path = dir + "/" + f.name;
            qbtest::WriteFile(path, std::string(f.size, 'x'));
            Get(attachments.Get(), "Add", {Str(path), I4(f.type), I4(0), Str(std::string("Shown ") + f.name)});
        }
    }
    void TearDown() override
    {
        mail_.Reset();
        HostTest::TearDown();
    }

    std::vector<std::string> Parts(const OpSendDoc& op)
    {
        std::vector<std::string> names;
        for (const auto& part : op.m_BodyParts)
            names.push_back(part->m_strFileName);
        return names;
    }

    ComPtr<IDispatch> mail_;
};

TEST_F(AttachmentCollection, AcceptedRefusedAndDropped)
{
    const struct {
        const char* fileTypes;  // null: the default
        std::vector<std::string> parts;
        std::string refused;
    } cases[] = {
        {nullptr,
         {"Message Body", "Shown Contract.pdf", "Shown report.PDF", "Shown Terms.Docx"},
         "Shown photo.png,Shown notes.c,Shown x.oc,Shown y.df,Shown README"},
        {" PDF ,  doc ,",
         {"Message Body", "Shown Contract.pdf", "Shown report.PDF"},
         "Shown Terms.Docx,Shown photo.png,Shown notes.c,Shown x.oc,Shown y.df,Shown README"},
        {"*",
         {"Message Body", "Shown Contract.pdf", "Shown report.PDF", "Shown Terms.Docx", "Shown photo.png",
          "Shown notes.c", "Shown x.oc", "Shown y.df"},
         "Shown README"},  // without an extension, never a document
        {"", {"Message Body"},
         "Shown Contract.pdf,Shown report.PDF,Shown Terms.Docx,Shown photo.png,Shown notes.c,Shown x.oc,Shown y.df,"
         "Shown README"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileTypes ? c.fileTypes : "default");
        if (c.fileTypes)
            CConfig().SetString("FileTypes", c.fileTypes);
        OpSendDoc op("https://sandbox.test/submit");
        CSendCollector collector(App());
        std::string refused;
        EXPECT_EQ(collector.CollectAttachments(mail_.Get(), op, refused), S_OK);
        EXPECT_EQ(Parts(op), c.parts);
        EXPECT_EQ(refused, c.refused);
        ASSERT_FALSE(op.m_BodyParts.empty());
        EXPECT_EQ(op.m_BodyParts.front()->m_nIndex, 0);
        if (op.m_BodyParts.size() > 1) {
            EXPECT_EQ((*std::next(op.m_BodyParts.begin()))->m_nIndex, 1);  // its place in the mail
        }
        op.FreeBodyParts();
    }
    EXPECT_TRUE(fs::is_empty(profile::TempDir())) << "a temporary copy was left behind";
}

TEST_F(AttachmentCollection, SignatureImageSettings)
{
    // Larger images count as signature images, and types are whole names in any case.
    CConfig().SetDword("SigAttachSize", 45000);
    CConfig().SetString("SigAttachTypes", "PNG, gif");
    CConfig().SetString("FileTypes", "*");
    OpSendDoc op("https://sandbox.test/submit");
    CSendCollector collector(App());
    std::string refused;
    EXPECT_EQ(collector.CollectAttachments(mail_.Get(), op, refused), S_OK);
    EXPECT_EQ(Parts(op), (std::vector<std::string>{"Message Body", "Shown Contract.pdf", "Shown report.PDF",
                                                   "Shown Terms.Docx", "Shown notes.c", "Shown x.oc", "Shown y.df"}));
    EXPECT_EQ(refused, "");  // README (40000 bytes, no extension) is below the limit now
    op.FreeBodyParts();
    EXPECT_TRUE(fs::is_empty(profile::TempDir()));
}

TEST_F(AttachmentCollection, FailuresKeepWhatWasCollected)
{
    const struct {
        const char* kind;
        const char* member;
        std::size_t parts;
        HRESULT hr;
    } cases[] = {
        {"MailItem", "Attachments", 1, E_ACCESSDENIED},
        {"Attachments", "Count", 1, E_ACCESSDENIED},
        {"Attachments", "Item", 1, E_ACCESSDENIED},
        {"Attachment", "Index", 1, E_ACCESSDENIED},
        {"Attachment", "FileName", 1, S_OK},  // each passed over
        {"Attachment", "DisplayName", 1, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "." + c.member);
        host_->session().FailMember(c.kind, c.member, E_ACCESSDENIED);
        OpSendDoc op("https://sandbox.test/submit");
        CSendCollector collector(App());
        std::string refused;
        EXPECT_EQ(collector.CollectAttachments(mail_.Get(), op, refused), c.hr);
        host_->session().FailMember(c.kind, c.member, S_OK);
        EXPECT_EQ(op.m_BodyParts.size(), c.parts);
        EXPECT_EQ(refused, "");
    }
}

TEST(ExtensionListed, WholeEntriesWithoutRegardToCase)
{
    const struct {
        const char* list;
        const char* extension;
        bool listed;
    } cases[] = {
        {"doc,docx,pdf", "pdf", true},   {"doc,docx,pdf", "PDF", true},  {"doc,docx,pdf", "c", false},
        {"doc,docx,pdf", "oc", false},   {"doc,docx,pdf", "df", false},  {"doc,docx,pdf", "", false},
        {" doc , pdf ", "pdf", true},    {"*", "anything", true},        {" * ", "x", true},
        {"*", "", false},                {"", "pdf", false},             {"doc,,pdf", "", false},
        {"doc,docx", "doc,docx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionListed(c.list, c.extension, true), c.listed) << c.list << " / " << c.extension;
    EXPECT_FALSE(ExtensionListed("*", "png", false));
}

}  // namespace
}  // namespace hosttest
