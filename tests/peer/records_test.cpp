// The record of the requests a sandbox answered: bodies kept on disk, not in memory, the
// newest records only, and nothing of them left once the server goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document_requests.h"
#include "support/fresh_profile.h"

using namespace peertest;

namespace {

namespace fs = std::filesystem;

class RecordsTest : public SandboxTest {
protected:
    // The files of the requests folder and their total size.
    std::pair<std::size_t, std::uintmax_t> RecordFiles() const
    {
        std::pair<std::size_t, std::uintmax_t> files;
        for (const auto& entry : fs::directory_iterator(server_->Documents().RequestsFolder())) {
            ++files.first;
            files.second += entry.file_size();
        }
        return files;
    }
};

// A Submit streamed to disk and a large template request held in memory while it is read.
std::string LargeRequest(int i, std::string& path, std::string& action)
{
    if (i % 2 == 0) {
        Submission s;
        s.data = Base64Lines(std::string(1u << 20, static_cast<char>('a' + i)));
        path = kSubmitPath;
        action = SubmitAction(kSubmitWithFile);
        return SubmitWithFileRequest(s);
    }
    path = PathOf(kListTemplates);
    action = ActionOf(kListTemplates);
    return Request(kListTemplates) + std::string(1u << 20, ' ') + std::to_string(i);
}

}  // namespace

TEST_F(RecordsTest, BodiesAreKeptOnDiskAndReadBackWhole)
{
    std::vector<std::string> bodies;
    std::uintmax_t total = 0;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        std::string action;
        bodies.push_back(LargeRequest(i, path, action));
        total += bodies.back().size();
        const httplib::Result result = Post(path, bodies.back(), action);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << i;
    }
    // The memory holds the heads only: every body is a file of its own.
    EXPECT_EQ(RecordFiles(), std::make_pair(std::size_t{20}, total));
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 20u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].body == bodies[i]) << i;
        EXPECT_EQ(requests[i].bodySize, bodies[i].size());
        EXPECT_FALSE(requests[i].bodyOmitted);
    }
    server_->ClearRequests();
    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_EQ(RecordFiles().first, 0u);
}

TEST_F(RecordsTest, OnlyTheNewestRecordsAreKept)
{
    qbpeer::ServerOptions options;
    options.maxRecords = 3;
    StartServer(options);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Post(PathOf(kListTemplates) + "?n=" + std::to_string(i), Request(kListTemplates),
                         ActionOf(kListTemplates)));
    const std::vector<qbpeer::RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].target, PathOf(kListTemplates) + "?n=" + std::to_string(i + 2));
        EXPECT_EQ(requests[i].body, Request(kListTemplates));
    }
    EXPECT_EQ(RecordFiles().first, 3u);
}

TEST_F(RecordsTest, NothingOfTheRecordsOutlivesTheServer)
{
    qbtest::FreshProfile profile;
    qbpeer::ServerOptions options;
    options.storage = profile.path("storage");
    StartServer(options);
    ASSERT_EQ(Post(kListTemplates, Request(kListTemplates))->status, 200);
    ASSERT_EQ(RecordFiles().first, 1u);
    server_.reset();
    EXPECT_TRUE(fs::is_empty(options.storage + "/requests"));
}
