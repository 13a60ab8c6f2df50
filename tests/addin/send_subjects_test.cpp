// Saved copies of mails whose subjects no file name can hold as they are, each through a whole
// send: every copy lands inside the saved-copies folder, a second mail of one subject does not
// overwrite the first, and the receipt names its copy by the subject as it is. The gateway's
// notice of each stays well-formed.
#include <set>

#include "SavedCopies.h"
#include "send_fixture.h"
#include "settings/Config.h"

namespace sendtest {
namespace {

using SendSubjects = SendFixture;

TEST_F(SendSubjects, EveryCopyInsideTheFolderNoneOverwritten)
{
    const std::string subjects[] = {
        "../../x", "a/b", "tab\there\x01\x1F end", std::string(300, 's'), "Same subject", "Same subject", "..",
    };
    std::string folder;
    ASSERT_EQ(GetSentItemsFolder(folder), S_OK);
    CConfig().SetString("Gateways", KeepingGateway() + "\t");
    wizard_.templateName = "Receipt";
    wizard_.signer.clear();
    std::set<std::string> copies;
    for (const std::string& subject : subjects) {
        SCOPED_TRACE(subject);
        const LONG tasks = CountIn(kTasks);
        const ComPtr<IDispatch> mail =
            OpenMail(subject, {{"Dana Whitfield", kTo}}, {{WritePdf("Contract.pdf", 3000), "Contract.pdf"}});
        ClickSend();
        ASSERT_EQ(CountIn(kTasks), tasks + 1);
        const ComPtr<IDispatch> attachments = Object(LastIn(kTasks).Get(), "Attachments");
        ASSERT_EQ(Number(Get(attachments.Get(), "Count")), 1);
        EXPECT_EQ(Text(Get(Object(attachments.Get(), "Item", {I4(1)}).Get(), "DisplayName")), subject);
        std::set<std::string> now;
        for (const auto& entry : fs::directory_iterator(folder))
            now.insert(entry.path().filename().string());
        // One more copy, and every earlier one still there.
        EXPECT_EQ(now.size(), copies.size() + 1);
        for (const std::string& earlier : copies)
            EXPECT_TRUE(now.count(earlier)) << earlier;
        copies = now;
        ASSERT_FALSE(KeptByProcessGateway().notices.empty());
        EXPECT_TRUE(ParseNotice(KeptByProcessGateway().notices.back()));
    }
    EXPECT_EQ(KeptByProcessGateway().notices.size(), std::size(subjects));
    // No message file anywhere else in the profile but the client's own copies of attachments.
    const fs::path mailbox = fs::path(profile_.dir()) / "Mailbox" / "Attachments";
    for (const auto& entry : fs::recursive_directory_iterator(profile_.dir())) {
        const fs::path where = entry.path().parent_path();
        if (entry.is_regular_file() && entry.path().extension() == ".msg" && where != mailbox) {
            EXPECT_EQ(where, fs::path(folder)) << entry.path();
        }
    }
    EXPECT_EQ(LeftInTemp(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sendtest
