// The signed copy as a viewer reads it, and the signers a template's roles give a document.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf_check.h"
#include "peer/signed_copy.h"
#include "peer/signers.h"

using qbpeer::DocumentRecord;
using qbpeer::Signer;

namespace {

DocumentRecord Record()
{
    DocumentRecord record;
    record.id = "0123456789abcdef0123456789abcdef";
    record.documentName = "Lease (12 Harbour Row)";
    record.fileType = "PDF";
    record.status = "Completed";
    record.submitted = "2024-01-31T12:00:00Z";
    record.signedAt = "2024-02-01T09:30:00Z";
    record.signers = {{"Tenant", "Ann Smith", "ann@example.com"}, {"Landlord", "Zo\xC3\xAB O'Neil \\ (owner)", ""}};
    return record;
}

// The page's text objects: the content stream of the one page.
std::string PageText(const qbpeer::SignedCopyParts& parts, const std::string& file)
{
    const peertest::PdfLayout layout = peertest::ReadPdf(parts.head + file + parts.tail);
    EXPECT_EQ(layout.problem, "");
    return layout.streams.count(5) ? layout.streams.at(5) : std::string();
}

}  // namespace

TEST(SignedCopyTest, APdfThatNamesTheDocumentAndItsSigners)
{
    // Bytes that look like PDF structure inside the file: its /Length alone says where it ends.
    const std::string file = "%PDF-1.4\nendstream\nendobj\nxref\n%%EOF\n" + std::string(3, '\0') + "\xFF\xFE";
    struct Case {
        const char* what;
        std::optional<std::string> file;
    };
    for (const Case& c : {Case{"with the submitted file", file}, Case{"without a file", std::nullopt}}) {
        SCOPED_TRACE(c.what);
        DocumentRecord record = Record();
        record.hasFile = c.file.has_value();
        const qbpeer::SignedCopyParts parts =
            qbpeer::SignedCopyPdf(record, c.file ? std::optional<std::uint64_t>(c.file->size()) : std::nullopt);
        const std::string pdf = parts.head + c.file.value_or("") + parts.tail;
        const peertest::PdfLayout layout = peertest::ReadPdf(pdf);
        ASSERT_EQ(layout.problem, "") << pdf;
        EXPECT_NE(layout.objects.at(3).find("/Type /Page "), std::string::npos);
        const std::string text = layout.streams.at(5);
        EXPECT_NE(text.find("(Document: Lease \\(12 Harbour Row\\)) Tj"), std::string::npos) << text;
        EXPECT_NE(text.find("(    Tenant: Ann Smith <ann@example.com>) Tj"), std::string::npos) << text;
        // Latin-1 in the font's encoding; PDF string delimiters escaped.
        EXPECT_NE(text.find("(    Landlord: Zo\\353 O'Neil \\\\ \\(owner\\)) Tj"), std::string::npos) << text;
        EXPECT_NE(text.find("(Signed: 2024-02-01T09:30:00Z) Tj"), std::string::npos);
        if (c.file) {
            EXPECT_EQ(layout.streams.at(7), *c.file) << "the file is attached unchanged";
            EXPECT_NE(layout.objects.at(6).find("/F (Lease \\(12 Harbour Row\\).pdf)"), std::string::npos);
            EXPECT_NE(layout.objects.at(1).find("/EmbeddedFiles"), std::string::npos);
        } else {
            EXPECT_EQ(layout.objects.count(6), 0u);
            EXPECT_EQ(layout.objects.at(1).find("/EmbeddedFiles"), std::string::npos);
        }
    }
}

TEST(SignedCopyTest, TextOutsideLatin1IsReplacedNotCut)
{
    DocumentRecord record = Record();
    record.documentName = "\xE2\x80\x9CLease\xE2\x80\x9D \xF0\x9F\x93\x84 \xC3";   // quotes, an emoji, a cut sequence
    record.signers.clear();
    const std::string text = PageText(qbpeer::SignedCopyPdf(record, std::nullopt), "");
    EXPECT_NE(text.find("(Document: ?Lease? ? ?) Tj"), std::string::npos) << text;
    EXPECT_NE(text.find("(Signers: none named) Tj"), std::string::npos);
}

TEST(SignersTest, EachRoleOfTheTemplateWithWhatWasSubmittedForIt)
{
    qbpeer::TemplateRecord templ;
    const auto parameter = [](const char* name, const char* tag) {
        return qbpeer::Attributes{{"Name", name}, {"Tag", tag}};
    };
    templ.parameters = {
        parameter("Note", "Email_Text"),        parameter("TFirst", "Tenant.FirstName"),
        parameter("Landlord", "Landlord.FullName"), parameter("TLast", "Tenant.LastName"),
        parameter("TMail", "Tenant.Email1Address"), parameter("LMail", "Landlord.Email1Address"),
        parameter("Witness", "Witness.FullName"), parameter("Odd", ".FullName"),
        parameter("Agent", "Agent.Company"),    parameter("OnlyMail", "Guarantor.Email1Address"),
        parameter("LFirst", "Landlord.FirstName"),
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<Signer> signers;
    };
    const std::vector<Case> cases = {
        {"every role filled",
         {{"TFirst", "Ann"}, {"TLast", "Smith"}, {"TMail", "ann@example.com"}, {"Landlord", "Bob Jones"},
          {"LFirst", "Robert"}, {"LMail", "bob@example.com"}, {"Witness", "Cy"}, {"OnlyMail", "g@example.com"},
          {"Odd", "not a role"}, {"Note", "hello"}},
         {{"Tenant", "Ann Smith", "ann@example.com"},
          {"Landlord", "Bob Jones", "bob@example.com"},
          {"Witness", "Cy", ""},
          // No Agent: its only field is none the service reads. A FullName wins over a FirstName.
          {"Guarantor", "", "g@example.com"}}},
        {"first name alone, optional roles left empty", {{"TFirst", "Ann"}, {"Witness", ""}}, {{"Tenant", "Ann", ""}}},
        {"nothing submitted", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Signer> signers = qbpeer::SignersOf(templ, c.values);
        ASSERT_EQ(signers.size(), c.signers.size());
        for (std::size_t i = 0; i < signers.size(); ++i) {
            EXPECT_EQ(signers[i].role, c.signers[i].role);
            EXPECT_EQ(signers[i].name, c.signers[i].name);
            EXPECT_EQ(signers[i].email, c.signers[i].email);
        }
    }
}
