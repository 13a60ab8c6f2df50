// Submit and SubmitWithFile as the client sends them: documents stored byte for byte, their
// metadata as UTF-8, exceptions for documents the service refuses, faults for requests it
// cannot read, and the limit on a streamed body.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "document_requests.h"
#include "support/fresh_profile.h"

using namespace peertest;

namespace {

class SubmitTest : public SandboxTest {
protected:
    httplib::Result Send(const Endpoint& e, const std::string& body) { return Post(kSubmitPath, body, SubmitAction(e)); }

    DocumentAnswer SubmitFile(const std::string& bytes, Submission s = {})
    {
        s.data = Base64Lines(bytes);
        return ParseSubmitAnswer(Send(kSubmitWithFile, SubmitWithFileRequest(s)), kSubmitWithFile);
    }

    std::size_t Count(const std::string& sub) const
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(server_->Documents().Folder() + "/" + sub))
            ++n;
        return n;
    }
};

std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(size);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

bool IsHex32(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST_F(SubmitTest, TheStoredDocumentIsTheOriginalByteForByte)
{
    std::vector<std::string> ids;
    for (const std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 1u << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size);
        const DocumentAnswer answer = SubmitFile(bytes);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_TRUE(answer.exceptions.empty());
        EXPECT_TRUE(IsHex32(answer.id)) << answer.id;
        EXPECT_TRUE(IsHex32(answer.token)) << answer.token;
        EXPECT_NE(answer.id, answer.token);
        EXPECT_EQ(qbtest::ReadFile(server_->Documents().DocumentFile(answer.id)), bytes);
        const auto record = server_->Documents().Find(answer.id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->size, size);
        EXPECT_EQ(record->status, "In Progress");
        ids.push_back(answer.id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // Nothing of the requests is left behind.
    EXPECT_EQ(Count("incoming"), 0u);
}

TEST_F(SubmitTest, MetadataAndParametersAreStoredAsUtf8)
{
    Submission s;
    s.documentName = "Mietvertrag f&#252;r &quot;Haus&quot; &amp; Hof \xE2\x82\xAC";
    s.parameters = {{"Tenant", "Ann&#45;Marie&#10;Smith"}, {"Term", "2 years"}, {"Note", "a&#9;b\rc"}};
    s.fileType = "DOCX";
    const DocumentAnswer answer = SubmitFile("PK\x03\x04", s);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto record = server_->Documents().Find(answer.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->documentName, "Mietvertrag f\xC3\xBCr \"Haus\" & Hof \xE2\x82\xAC");
    EXPECT_EQ(record->userName, kUser);
    EXPECT_EQ(record->contextIdentifier, kContext);
    EXPECT_EQ(record->templateId, "T-1");
    EXPECT_EQ(record->fileType, "DOCX");
    EXPECT_EQ(record->method, "SubmitWithFile");
    ASSERT_EQ(record->parameters.size(), 3u);
    EXPECT_EQ(record->parameters[0].second, "Ann-Marie\nSmith");
    // A raw CR in an attribute reads as a space, as XML's attribute normalization has it.
    EXPECT_EQ(record->parameters[2].second, "a\tb c");
    EXPECT_EQ(record->authToken, answer.token);
}

TEST_F(SubmitTest, SubmitWithoutAFileAnswersUnderDocumentResults)
{
    const httplib::Result result = Send(kSubmit, SubmitRequest({}));
    const DocumentAnswer answer = ParseSubmitAnswer(result, kSubmit);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(IsHex32(answer.id));
    EXPECT_TRUE(IsHex32(answer.token));
    const auto record = server_->Documents().Find(answer.id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->hasFile);
    EXPECT_EQ(record->method, "Submit");
    EXPECT_FALSE(std::filesystem::exists(server_->Documents().DocumentFile(answer.id)));
}

TEST_F(SubmitTest, RefusedDocumentsComeBackAsDocumentExceptions)
{
    struct Case {
        const char* what;
        Submission submission;
        std::vector<std::string> parts;   // one per expected exception
    };
    const auto with = [](auto change) {
        Submission s;
        s.data = Base64Lines("hello, world");
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"unknown template", with([](Submission& s) { s.templateId = "T-9"; }), {"\"T-9\""}},
        {"template of another account", with([](Submission& s) { s.user = "bob"; s.context = "ctx-2"; }),
         {"\"T-1\""}},
        {"required parameter empty", with([](Submission& s) { s.parameters[0].second = ""; }), {"\"Tenant\" is required"}},
        {"required parameter missing", with([](Submission& s) { s.parameters.erase(s.parameters.begin()); }),
         {"\"Tenant\" is required"}},
        {"value against the pattern", with([](Submission& s) { s.parameters[1].second = "3 years"; }),
         {"\"3 years\" of the parameter \"Term\""}},
        {"both", with([](Submission& s) { s.parameters[0].second = ""; s.parameters[1].second = "x"; }),
         {"\"Tenant\"", "\"Term\""}},
        {"a character outside Base64", with([](Submission& s) { s.data = "aGVs*G8=\n"; }), {"0x2A is not Base64"}},
        {"a group cut short", with([](Submission& s) { s.data = "aGVsbG8\n"; }), {"inside a group"}},
        {"text after the padding", with([](Submission& s) { s.data = "aGk=\naGk=\n"; }), {"after the padding"}},
        {"padding too early", with([](Submission& s) { s.data = "a===\n"; }), {"padding too early"}},
        {"an entity in the data", with([](Submission& s) { s.data = "aGVs&#98;G8=\n"; }), {"not Base64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DocumentAnswer answer =
            ParseSubmitAnswer(Send(kSubmitWithFile, SubmitWithFileRequest(c.submission)), kSubmitWithFile);
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.id, "");
        ASSERT_EQ(answer.exceptions.size(), c.parts.size()) << answer.body;
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_NE(answer.exceptions[i].find(c.parts[i]), std::string::npos) << answer.exceptions[i];
    }
    EXPECT_EQ(Count("documents"), 0u);
    EXPECT_EQ(Count("incoming"), 0u);
}

TEST_F(SubmitTest, RequestsTheServiceCannotReadGetAFault)
{
    Submission good;
    good.data = Base64Lines("abc");
    const std::string body = SubmitWithFileRequest(good);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = body;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        Endpoint endpoint;
        std::string body;
        std::string faultPart;
    };
    const std::vector<Case> cases = {
        {"unknown account", kSubmitWithFile, replaced("ctx-1", "ctx-9"), "not valid"},
        {"markup inside Data", kSubmitWithFile, replaced("<Data>", "<Data><x/>"), "only Base64"},
        {"Data never closed", kSubmitWithFile, body.substr(0, body.find("</Data>")), "inside a Data element"},
        {"no Data", kSubmitWithFile, replaced("<Data>", "<Other>").replace(body.find("</Data>"), 7, "</Other>"),
         "UnderlyingFile"},
        {"the action of Submit", kSubmit, body, "cannot process the method \"SubmitWithFile\""},
        {"a Document in SubmitWithFile", kSubmitWithFile,
         replaced("<FileDocument ", "<Document ").replace(body.find("</FileDocument>") - 4, 15, "</Document>"),
         "must be FileDocument elements"},
        {"no ContextIdentifier", kSubmitWithFile, replaced(" ContextIdentifier=\"ctx-1\"", ""), "ContextIdentifier"},
        {"no document", kSubmitWithFile,
         replaced(body.substr(body.find("<FileDocument"), body.find("</Documents>") - body.find("<FileDocument")), ""),
         "no document"},
        {"not XML", kSubmitWithFile, "Submit me", "not well-formed"},
        {"a DTD", kSubmitWithFile, "<!DOCTYPE x [<!ENTITY e \"<Data>\">]>" + body.substr(39), "DTD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DocumentAnswer answer = ParseSubmitAnswer(Send(c.endpoint, c.body), c.endpoint);
        EXPECT_EQ(answer.status, 500) << answer.body;
        EXPECT_NE(answer.fault.find(c.faultPart), std::string::npos) << answer.fault;
    }
    EXPECT_EQ(Count("documents"), 0u);
    EXPECT_EQ(Count("incoming"), 0u);
}

TEST_F(SubmitTest, DataInCommentsCdataAndAttributesIsNotADocument)
{
    Submission s;
    s.data = Base64Lines("real");
    s.documentName = "&lt;Data&gt;x";
    std::string body = SubmitWithFileRequest(s);
    body.insert(body.find("<Documents>"), "<!-- <Data>bm90</Data> --><![CDATA[<Data>]]>");
    const DocumentAnswer answer = ParseSubmitAnswer(Send(kSubmitWithFile, body), kSubmitWithFile);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(qbtest::ReadFile(server_->Documents().DocumentFile(answer.id)), "real");
    EXPECT_EQ(server_->Documents().Find(answer.id)->documentName, "<Data>x");
}

TEST_F(SubmitTest, AStreamedBodyOverTheLimitGets413AndLeavesNothing)
{
    qbpeer::ServerOptions options;
    options.maxBodyBytes = 64 * 1024;
    StartServer(options);
    Submission s;
    s.data = Base64Lines(RandomBytes(60 * 1024));
    const std::string large = SubmitWithFileRequest(s);
    const httplib::Result declared = Send(kSubmitWithFile, large);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->status, 413);

    const httplib::Result chunked = PostChunked(kSubmitPath, large, SubmitAction(kSubmitWithFile), 4096);
    // The server answers and closes as soon as the limit is passed.
    if (chunked) {
        EXPECT_EQ(chunked->status, 413);
    }
    EXPECT_EQ(Count("incoming"), 0u);
    EXPECT_EQ(Count("documents"), 0u);
    for (const qbpeer::RecordedRequest& request : server_->Requests())
        EXPECT_EQ(request.body, "");
}

TEST_F(SubmitTest, ABodyThatNeverArrivesWholeLeavesNothing)
{
    qbpeer::ServerOptions options;
    options.readTimeout = std::chrono::seconds(1);
    StartServer(options);
    Submission s;
    s.data = Base64Lines(RandomBytes(4096));
    const std::string body = SubmitWithFileRequest(s);
    const std::string head = "POST " + kSubmitPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: " +
                             SubmitAction(kSubmitWithFile) + "\r\n";
    const std::string half = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                             body.substr(0, body.size() / 2);
    const std::string badChunk =
        head + "Transfer-Encoding: chunked\r\n\r\n64\r\n" + body.substr(0, 100) + "\r\nzz\r\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"the client gone mid-body", half}, {"broken chunk framing", badChunk}};
    for (const auto& [what, request] : cases) {
        SCOPED_TRACE(what);
        RawExchange(server_->Port(), request, true);
        EXPECT_EQ(Count("incoming"), 0u);
    }

    // Stopped while a body is still coming in.
    auto pending = std::async(std::launch::async, [&] { return RawExchange(server_->Port(), half); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Count("incoming") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Count("incoming"), 1u);
    server_->Stop();
    pending.get();
    EXPECT_EQ(Count("incoming"), 0u);
    EXPECT_EQ(Count("documents"), 0u);
}

TEST_F(SubmitTest, ADocumentThatCannotBeStoredLeavesNothing)
{
    qbpeer::DocumentRecord record;
    std::string error;
    EXPECT_FALSE(server_->Documents().Add(record, server_->Documents().IncomingFolder() + "/gone", error));
    EXPECT_NE(error.find("cannot store the document"), std::string::npos) << error;
    EXPECT_EQ(Count("documents"), 0u);
}

TEST_F(SubmitTest, TheRecordKeepsTheBodyUpToTheRecordLimit)
{
    qbpeer::ServerOptions options;
    options.recordLimit = 4096;
    StartServer(options);
    Submission s;
    s.data = Base64Lines("small");
    const std::string small = SubmitWithFileRequest(s);
    s.data = Base64Lines(RandomBytes(8192));
    const std::string large = SubmitWithFileRequest(s);
    ASSERT_EQ(Send(kSubmitWithFile, small)->status, 200);
    ASSERT_EQ(Send(kSubmitWithFile, large)->status, 200);
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, small);
    EXPECT_FALSE(requests[0].bodyOmitted);
    EXPECT_EQ(requests[0].Header("SOAPAction"), SubmitAction(kSubmitWithFile));
    EXPECT_EQ(requests[1].body, "");
    EXPECT_TRUE(requests[1].bodyOmitted);
    EXPECT_EQ(requests[1].bodySize, large.size());
}

TEST_F(SubmitTest, ScriptsApplyToEachSubmitMethodByName)
{
    qbpeer::ScriptedResponse script;
    script.operation = "SubmitWithFile";
    script.status = 500;
    script.body = qbpeer::ScriptedBody::Fault;
    script.text = "Busy";
    server_->Script(script);
    // The other method is not matched by it.
    EXPECT_EQ(ParseSubmitAnswer(Send(kSubmit, SubmitRequest({})), kSubmit).status, 200);
    const DocumentAnswer answer = SubmitFile("abc");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.fault, "Busy");
    // The service accepted the document all the same: only the answer was lost.
    EXPECT_EQ(Count("documents"), 2u);
    EXPECT_EQ(SubmitFile("abc").status, 200);
}
