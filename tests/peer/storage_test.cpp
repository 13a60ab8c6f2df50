// A storage folder across sandbox runs: what a killed sandbox left is removed at start-up, the
// documents stay, one sandbox at a time serves it, and each run has its own admin token.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "document_requests.h"
#include "support/fresh_profile.h"

using namespace peertest;

namespace {

namespace fs = std::filesystem;

class StorageTest : public SandboxTest {
protected:
    void SetUp() override
    {
        options_.storage = profile_.path("storage");
        StartServer(options_);
    }

    DocumentAnswer SubmitFile(const std::string& bytes)
    {
        Submission s;
        s.data = Base64Lines(bytes);
        return ParseSubmitAnswer(Post(kSubmitPath, SubmitWithFileRequest(s), SubmitAction(kSubmitWithFile)),
                                 kSubmitWithFile);
    }

    std::string TokenFile() const { return options_.storage + "/admin-token"; }

    qbtest::FreshProfile profile_;
    qbpeer::ServerOptions options_;
};

}  // namespace

TEST_F(StorageTest, WhatAKilledSandboxLeftIsRemovedAtStartAndTheDocumentsStay)
{
    const DocumentAnswer d = SubmitFile("%PDF-1.4 kept");
    ASSERT_EQ(d.status, 200) << d.body;
    server_.reset();
    // As a sandbox killed mid-request leaves them: a body with a password in clear, the
    // decoded data, a recorded body.
    const std::vector<std::string> stale = {options_.storage + "/incoming/request-Ab12Cd",
                                            options_.storage + "/incoming/data-Ef34Gh",
                                            options_.storage + "/requests/7"};
    for (const std::string& file : stale)
        qbtest::WriteFile(file, "Password=\"secret\"");
    StartServer(options_);
    for (const std::string& file : stale)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(qbtest::ReadFile(server_->Documents().DocumentFile(d.id)), "%PDF-1.4 kept");
    EXPECT_EQ(server_->Documents().Find(d.id)->status, "In Progress");
}

TEST_F(StorageTest, OneSandboxAtATimeServesAFolder)
{
    qbpeer::SandboxServer second(TestData(), options_);
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find("another sandbox serves"), std::string::npos) << error;
    EXPECT_TRUE(second.AdminToken().empty());
    // The refused one took nothing of the first: its token file is still there.
    EXPECT_EQ(qbtest::ReadFile(TokenFile()), server_->AdminToken() + "\n");

    server_->Stop();
    EXPECT_TRUE(second.Start(error)) << error;
}

TEST_F(StorageTest, EachRunHasItsOwnPrivateAdminToken)
{
    const std::string first = server_->AdminToken();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(qbtest::ReadFile(TokenFile()), first + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(TokenFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    server_->Stop();
    EXPECT_FALSE(fs::exists(TokenFile()));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    EXPECT_NE(server_->AdminToken(), first);
    EXPECT_EQ(qbtest::ReadFile(TokenFile()), server_->AdminToken() + "\n");
}
