// The prompting logon against the sandbox on virtual time: a stored account checked without
// a window, and the login dialog driven as a person drives it (prefilled fields, retyping,
// the server box, the remember box, OK, Cancel), with what is stored afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DlgError.h"
#include "DlgLogin.h"
#include "ProtocolUI.h"
#include "qbwin/controls.h"
#include "qbwin/gdi.h"
#include "qbwin/registry.h"
#include "qbwin/ui_automation.h"
#include "service/WebSvrAPI.h"
#include "service/WebSvrOp.h"
#include "settings/Config.h"
#include "support/host/host_fixture.h"
#include "support/service_peer.h"
#include "support/ui_fixture.h"

// Found by argument lookup, so beside the class; internal to this file.
static bool operator==(const CCredentials& a, const CCredentials& b)
{
    return a.UserName == b.UserName && a.ContextIdentifier == b.ContextIdentifier;
}

static std::ostream& operator<<(std::ostream& out, const CCredentials& c)
{
    return out << "{\"" << c.UserName << "\", \"" << c.ContextIdentifier << "\"}";
}

namespace {

using namespace qbwin;
using qbtest::Step;

// What the sandbox answers an account it does not know.
const char* const kRefused = "The user name or the context identifier is not valid.";

std::optional<CCredentials> Stored(std::optional<std::string_view> server = std::nullopt)
{
    CCredentials stored;
    if (FAILED(CConfig().GetCredentials(stored, server)))
        return std::nullopt;
    return stored;
}

// The settings value gone, as in a profile that never had it.
void Forget(const char* name)
{
    HKEY key{};
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, CConfig().GetKeyPath(), KEY_ALL_ACCESS, &key), 0);
    RegDeleteValue(key, name);
    RegCloseKey(key);
}

std::optional<std::string> StoredServer()
{
    std::string server;
    if (FAILED(CConfig().GetString("Server", server)))
        return std::nullopt;
    return server;
}

// Delivers what a step posted.
void Settle()
{
    SpinUntil([] { return false; }, {200, Millis(1)});
}

// Replaces a field's text as a person does: a click into it, End, Backspace over what is
// there, then the new text.
void Retype(HWND dialog, int id, const std::string& text)
{
    ControlState field;
    ASSERT_TRUE(Step(ReadControl(dialog, id, field)));
    ASSERT_TRUE(Step(Click(dialog, id)));
    Settle();
    ASSERT_TRUE(Step(PressKey(dialog, VK_END)));
    for (std::size_t i = 0; i < field.text.size(); ++i)
        ASSERT_TRUE(Step(PressKey(dialog, VK_BACK)));
    ASSERT_TRUE(Step(TypeText(dialog, id, text)));
    Settle();
}

// What the dialog showed when it opened.
struct Opened {
    std::string user, context, server;
    std::vector<std::string> servers;
    UINT remember = 0;
};

struct Prefill {
    std::string user, context, server;
};

// A person at the login dialog: each turn acts on it once it is open, enabled and not busy
// with a check (the wait cursor is off); failure notices are read and closed. The turns run
// from a timer of virtual time, which stops after the last one, so a dialog left open with
// nothing to do ends its loop instead of hanging.
class Person {
public:
    using Turn = std::function<void(HWND login)>;

    explicit Person(std::vector<Turn> turns)
        : turns_(std::move(turns)), hook_([this](const DialogInfo& info) { OnDialog(info); }),
          clock_([this](HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
              if (message == WM_TIMER)
                  Tick(self);
              return DefWindowProc(self, message, wParam, lParam);
          })
    {
        if (!turns_.empty())
            SetTimer(clock_.hwnd(), 1, 100);
    }

    std::vector<Opened> opened;
    std::vector<std::string> notices;
    std::vector<int> dialogs;  // template ids, in the order they opened

private:
    void OnDialog(const DialogInfo& info)
    {
        dialogs.push_back(info.templateId);
        if (info.templateId == static_cast<int>(IDD_ERROR)) {
            ControlState details;
            EXPECT_TRUE(Step(ReadControl(info.window, IDC_ERROR_DETAILS, details)));
            notices.push_back(details.text);
            EXPECT_TRUE(Step(Click(info.window, IDOK)));
            return;
        }
        if (info.templateId != static_cast<int>(IDD_LOGIN))
            return;
        EXPECT_EQ(info.caption, "Quillbrook Login");
        EXPECT_EQ(info.owner, HWND{});
        ControlState user, context, server, remember;
        EXPECT_TRUE(Step(ReadControl(info.window, IDC_LOGIN_USER, user)));
        EXPECT_TRUE(Step(ReadControl(info.window, IDC_LOGIN_CONTEXT, context)));
        EXPECT_TRUE(Step(ReadControl(info.window, IDC_LOGIN_SERVER, server)));
        EXPECT_TRUE(Step(ReadControl(info.window, IDC_LOGIN_REMEMBER, remember)));
        EXPECT_TRUE(user.focused);
        opened.push_back({user.text, context.text, server.text, server.items, remember.check});
    }

    void Tick(HWND self)
    {
        const HWND login = FindDialog({static_cast<int>(IDD_LOGIN), {}});
        if (!login || !IsWindowEnabled(login) || GetCursor() == LoadCursor(HINSTANCE{}, IDC_WAIT))
            return;
        if (next_ < turns_.size())
            turns_[next_++](login);
        if (next_ == turns_.size())
            KillTimer(self, 1);
    }

    std::vector<Turn> turns_;
    std::size_t next_ = 0;
    DialogHook hook_;
    qbtest::ScopedWindow clock_;
};

Person::Turn Type(std::string user, std::string context)
{
    return [user, context](HWND login) {
        Retype(login, IDC_LOGIN_USER, user);
        Retype(login, IDC_LOGIN_CONTEXT, context);
    };
}

Person::Turn Press(int button)
{
    return [button](HWND login) { EXPECT_TRUE(Step(Click(login, button))); };
}

Person::Turn PickServer(std::string server)
{
    return [server](HWND login) {
        EXPECT_TRUE(Step(SelectComboItem(login, IDC_LOGIN_SERVER, server)));
        Settle();
    };
}

// Several turns as one, run in order at once.
Person::Turn All(std::vector<Person::Turn> turns)
{
    return [turns](HWND login) {
        for (const Person::Turn& turn : turns)
            turn(login);
    };
}

class Logon : public svctest::ServiceTest {
protected:
    HRESULT LogOn(CCredentials& out)
    {
        CProtocolUI protocol;
        return protocol.Logon(out);
    }

    static void Store(const CCredentials& credentials, std::optional<std::string_view> server = std::nullopt)
    {
        CConfig().SetCredentials(credentials, server);
    }

    VirtualClock clock_;
    ScopedClock useClock_{clock_};
};

const CCredentials kAnn{svctest::kUser, svctest::kContext};
const CCredentials kBob{"bob", "ctx-2"};

}  // namespace

TEST_F(Logon, StoredAccountIsCheckedWithoutAWindow)
{
    Store(kAnn, "production");
    Store({"bob", "wrong"}, "sandbox");  // another label's account is not the current one
    Store(kAnn);
    const Person person({});
    CCredentials out{"left", "over"};
    EXPECT_EQ(LogOn(out), S_OK);
    EXPECT_EQ(out, kAnn);
    EXPECT_TRUE(person.dialogs.empty());
    EXPECT_EQ(Requests().size(), 1u);
}

// Refused or missing stored accounts bring up the dialog; what it stores depends on the
// remember box and the server chosen, and the check always goes to the current host.
TEST_F(Logon, DialogChecksWhatWasTypedAndRemembersItWhenAsked)
{
    const struct Case {
        const char* name;
        std::optional<CCredentials> stored;
        std::vector<Person::Turn> turns;
        Prefill expectOpened;
        CCredentials expectOut;
        std::optional<CCredentials> expectCurrent;  // "Credentials" afterwards
        std::optional<std::string> expectServer;
        std::optional<std::string> label;  // whose "%sCredentials" holds expectOut
    } cases[] = {
        {"refused, corrected, not remembered",
         CCredentials{svctest::kUser, "wrong"},
         {Press(IDOK), All({Type(svctest::kUser, svctest::kContext), Press(IDOK)})},
         {svctest::kUser, "wrong", "sandbox"},
         kAnn,
         CCredentials{svctest::kUser, "wrong"},
         std::nullopt,
         std::nullopt},
        {"typed with blanks, remembered for production",
         std::nullopt,
         {All({Type("  bob\t", " ctx-2  "), PickServer("production"), Press(IDC_LOGIN_REMEMBER), Press(IDOK)})},
         {"", "", "sandbox"},
         kBob,
         kBob,
         "production",
         "production"},
        {"remembered for the server shown",
         std::nullopt,
         {All({Type(svctest::kUser, svctest::kContext), Press(IDC_LOGIN_REMEMBER), Press(IDOK)})},
         {"", "", "sandbox"},
         kAnn,
         kAnn,
         "sandbox",
         "sandbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* value : {"Server", "Credentials", "productionCredentials", "sandboxCredentials"})
            Forget(value);
        if (c.stored)
            Store(*c.stored);
        const std::size_t before = Requests().size();
        Person person(c.turns);

        CCredentials out;
        EXPECT_EQ(LogOn(out), S_OK);
        EXPECT_EQ(out, c.expectOut);
        ASSERT_EQ(person.opened.size(), 1u);
        EXPECT_EQ(person.opened[0].user, c.expectOpened.user);
        EXPECT_EQ(person.opened[0].context, c.expectOpened.context);
        EXPECT_EQ(person.opened[0].server, c.expectOpened.server);
        EXPECT_EQ(person.opened[0].servers, (std::vector<std::string>{"production", "sandbox"}));
        EXPECT_EQ(person.opened[0].remember, 0u);
        EXPECT_EQ(Stored(), c.expectCurrent);
        EXPECT_EQ(StoredServer(), c.expectServer);
        if (c.label) {
            EXPECT_EQ(Stored(*c.label), c.expectOut);
        }
        // A refused check shows the service's answer once; the dialog stays for another try.
        const bool refusedFirst = c.stored.has_value();
        EXPECT_EQ(person.notices, refusedFirst ? std::vector<std::string>{kRefused} : std::vector<std::string>{});
        // Every check went to the sandbox host in use, whatever server was chosen.
        const auto requests = Requests();
        ASSERT_EQ(requests.size() - before, refusedFirst ? 3u : 1u);  // silent check, refused, accepted
        EXPECT_NE(requests.back().body.find(c.expectOut.ContextIdentifier), std::string::npos);
    }
}

TEST_F(Logon, NoStoredAccountStartsWithTheMailboxAddress)
{
    hosttest::InstallExamples(profile_.dir());
    Person person({Press(IDCANCEL)});
    CCredentials out;
    EXPECT_EQ(LogOn(out), kLogonCancelled);
    ASSERT_EQ(person.opened.size(), 1u);
    EXPECT_EQ(person.opened[0].user, "ann.lee@quillbrook.test");
    EXPECT_EQ(person.opened[0].context, "");
    EXPECT_TRUE(Requests().empty());  // nothing to check silently
}

// Every way out of the dialog without a good check answers "cancelled" and stores nothing,
// also when a check is under way or remember is ticked.
TEST_F(Logon, LeavingTheDialogCancelsAndStoresNothing)
{
    const struct Case {
        const char* name;
        Person::Turn leave;
    } cases[] = {
        {"Cancel", Press(IDCANCEL)},
        {"close box", [](HWND login) { EXPECT_TRUE(Step(CloseDialog(login))); }},
        {"Escape", [](HWND login) { EXPECT_TRUE(Step(PressKey(login, VK_ESCAPE))); }},
        {"Cancel during a check", All({Press(IDOK), Press(IDCANCEL)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person person({All({Type(svctest::kUser, svctest::kContext), Press(IDC_LOGIN_REMEMBER)}), c.leave});
        CCredentials out;
        EXPECT_EQ(LogOn(out), kLogonCancelled);
        EXPECT_EQ(person.opened.size(), 1u);
        EXPECT_EQ(Stored(), std::nullopt);
        EXPECT_EQ(StoredServer(), std::nullopt);
        EXPECT_EQ(GetCursor(), LoadCursor(HINSTANCE{}, IDC_ARROW));
    }
}

// A second OK while the check runs is ignored: what was checked is what comes out, not what
// was typed meanwhile.
TEST_F(Logon, SecondOkDuringACheckIsIgnored)
{
    Person person({All({Type(svctest::kUser, svctest::kContext), Press(IDOK),
                        [](HWND login) { EXPECT_TRUE(Step(TypeText(login, IDC_LOGIN_CONTEXT, "-typed-later"))); },
                        Press(IDC_LOGIN_REMEMBER), Press(IDOK)})});
    CCredentials out;
    EXPECT_EQ(LogOn(out), S_OK);
    EXPECT_EQ(out, kAnn);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Stored(), std::nullopt);  // the remember box ticked during the check was not read
    EXPECT_TRUE(person.notices.empty());
}

TEST_F(Logon, UnreachablePeerIsShownAndTheDialogStaysUsable)
{
    Store(kAnn);
    server_->Stop();
    Person person({Press(IDOK), Press(IDCANCEL)});
    CCredentials out;
    EXPECT_EQ(LogOn(out), kLogonCancelled);
    ASSERT_EQ(person.opened.size(), 1u);
    EXPECT_EQ(person.opened[0].user, svctest::kUser);  // the silent check failed: prefilled
    EXPECT_EQ(person.opened[0].context, svctest::kContext);
    EXPECT_EQ(person.notices, std::vector<std::string>{kConnectionFailedText});
    EXPECT_EQ(Stored(), kAnn);
}

// The server box shows the server the account was last remembered for, read as the options
// page reads it; the context identifier is masked.
TEST_F(Logon, ServerBoxSelectsTheStoredServer)
{
    ASSERT_EQ(OpenWebService(Url(kListTemplatesPath)), S_OK);
    const struct Case {
        std::optional<std::string> stored;
        const char* selected;
    } cases[] = {
        {std::nullopt, "sandbox"}, {"", "sandbox"},           {"sandbox", "sandbox"}, {"production", "production"},
        {"PRODUCTION", "production"}, {"prod", "production"}, {"staging", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? "\"" + *c.stored + "\"" : "absent");
        Forget("Server");
        if (c.stored)
            CConfig().SetString("Server", *c.stored);
        CDlgLogin dialog;
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(SW_SHOW);
        ControlState server, context;
        ASSERT_TRUE(Step(ReadControl(dialog, IDC_LOGIN_SERVER, server)));
        EXPECT_EQ(server.text, c.selected);
        EXPECT_EQ(server.selection, std::string(c.selected).empty() ? -1 : (std::string(c.selected) == "sandbox" ? 1 : 0));
        ASSERT_TRUE(Step(ReadControl(dialog, IDC_LOGIN_CONTEXT, context)));
        EXPECT_EQ(dialog.GetDlgItem(IDC_LOGIN_CONTEXT)->SendMessage(EM_GETPASSWORDCHAR), '*');
        ControlState logo;
        ASSERT_TRUE(Step(ReadControl(dialog, IDC_LOGIN_LOGO, logo)));
        EXPECT_FALSE(logo.visible);
        dialog.DestroyWindow();
    }
}

// The dialog paints the logo where its hidden marker control is, magenta left out, as soon
// as it appears.
TEST_F(Logon, LogoIsPaintedWhereItsHiddenMarkerIs)
{
    ASSERT_EQ(OpenWebService(Url(kListTemplatesPath)), S_OK);
    CDlgLogin dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    Settle();
    RECT place;
    dialog.m_Logo.GetWindowRect(&place);
    dialog.ScreenToClient(&place);
    const HDC dc = GetDC(dialog);
    EXPECT_EQ(GetPixel(dc, place.left + 40, place.top + 20), RGB(20, 40, 120));
    EXPECT_NE(GetPixel(dc, place.left + 1, place.top + 1), RGB(255, 0, 255));
    ReleaseDC(dialog, dc);
    dialog.DestroyWindow();
}

// Nothing selected in the server box: a remembered account gets an empty label, which the
// next dialog reads as the sandbox.
TEST_F(Logon, EmptyServerLabelComesBackAsTheSandbox)
{
    CConfig().SetString("Server", "staging");
    Person first({All({Type("bob", "ctx-2"), Press(IDC_LOGIN_REMEMBER), Press(IDOK)})});
    CCredentials out;
    ASSERT_EQ(LogOn(out), S_OK);
    ASSERT_EQ(first.opened.size(), 1u);
    EXPECT_EQ(first.opened[0].server, "");
    EXPECT_EQ(StoredServer(), "");
    EXPECT_EQ(Stored(), kBob);

    Store({"bob", "now refused"});
    Person second({Press(IDCANCEL)});
    EXPECT_EQ(LogOn(out), kLogonCancelled);
    ASSERT_EQ(second.opened.size(), 1u);
    EXPECT_EQ(second.opened[0].server, "sandbox");
}

TEST_F(Logon, CommandLogonMakesTheLogonObjectOnce)
{
    Store(kAnn);
    CCredentials out;
    EXPECT_EQ(LogOnForCommand(nullptr, out), S_OK);
    EXPECT_EQ(out, kAnn);
    CProtocol* made = g_pProtocol.get();
    ASSERT_NE(dynamic_cast<CProtocolUI*>(made), nullptr);
    EXPECT_EQ(LogOnForCommand(nullptr, out), S_OK);
    EXPECT_EQ(g_pProtocol.get(), made);

    g_pProtocol = std::make_unique<CProtocol>();  // one that cannot prompt
    EXPECT_EQ(LogOnForCommand(nullptr, out), E_UNEXPECTED);
}
