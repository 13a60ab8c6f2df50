// The mail client drawn from its live objects and worked through the page's input.
#include <gtest/gtest.h>

#include "web/web_fixture.h"

using webtest::json;

namespace {

class WebClient : public webtest::WebTest {};

json FolderNames(const json& state)
{
    json names = json::array();
    for (const json& folder : state["client"]["folders"])
        names.push_back(folder["name"]);
    return names;
}

TEST_F(WebClient, FoldersItemsAndItemWindowsFollowAPersonsInput)
{
    StartDisplay();
    WhileSpinning([&] {
        const json start = State();
        const json folders = FolderNames(start);
        for (const char* name : {"Inbox", "Drafts", "Tasks", "Contacts"})
            EXPECT_NE(std::find(folders.begin(), folders.end(), name), folders.end()) << name;
        const std::string first = start["client"]["explorer"]["folder"];

        EXPECT_EQ(Input({{"action", "folder"}, {"folder", "Tasks"}}).first, 200);
        const json tasks = State([](const json& s) { return s["client"]["explorer"]["folder"] == "Tasks"; });
        const json& items = tasks["client"]["explorer"]["items"];
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0]["kind"], "TaskItem");
        EXPECT_EQ(items[0]["subject"], "Renew the office lease");
        EXPECT_EQ(items[0]["status"], "Not Started");
        EXPECT_EQ(items[0]["percent"], "0");
        const std::string task = items[0]["id"];

        EXPECT_EQ(Input({{"action", "selectItem"}, {"item", task}}).first, 200);
        State([](const json& s) { return s["client"]["explorer"]["items"][0]["selected"] == true; });

        EXPECT_EQ(Input({{"action", "openItem"}, {"item", task}}).first, 200);
        const json opened = State([](const json& s) { return s["client"]["inspectors"].size() == 1; });
        const json& window = opened["client"]["inspectors"][0];
        EXPECT_EQ(window["item"]["subject"], "Renew the office lease");
        EXPECT_EQ(window["body"], "Before the end of March.");

        EXPECT_EQ(Input({{"action", "closeItem"}, {"window", 0}}).first, 200);
        State([](const json& s) { return s["client"]["inspectors"].empty(); });

        const struct Case {
            json input;
            const char* failure;
        } refused[] = {
            {{{"action", "folder"}, {"folder", "Nowhere"}}, "no folder \"Nowhere\" to switch to"},
            {{{"action", "openItem"}, {"item", "0000"}}, "no item \"0000\""},
            {{{"action", "closeItem"}, {"window", 3}}, "no such window"},
            {{{"action", "barButton"}, {"window", "explorer"}, {"bar", "None"}, {"button", 0}}, "no such button"},
            {{{"action", "ribbon"}, {"window", "explorer"}, {"control", "SendIt"}},
             "no ribbon button \"SendIt\" in that window"},
        };
        for (const Case& c : refused) {
            SCOPED_TRACE(c.input.dump());
            const auto [status, answer] = Input(c.input);
            EXPECT_EQ(status, 409);
            EXPECT_EQ(answer["failure"], c.failure);
        }
        EXPECT_NE(first, "");
    });
}

TEST_F(WebClient, AUiThreadBusyForLongerThanTheBoundIsAnsweredBusy)
{
    qbweb::WebOptions options;
    options.answerBound = qbwin::Millis(100);
    StartDisplay(options);
    // Nothing spins the loop here: the request cannot be served and must not wait for ever.
    const auto answer = Browser()->Get(Path("/state"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    // Given up on, it does not run late; the next request is served once the loop runs.
    WhileSpinning([&] { EXPECT_TRUE(State()["client"].is_object()); });
}

TEST_F(WebClient, StoppedItAnswersNoMore)
{
    StartDisplay();
    const int port = web_->Port();
    web_->Stop();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    EXPECT_FALSE(client.Get("/"));
}

}  // namespace
