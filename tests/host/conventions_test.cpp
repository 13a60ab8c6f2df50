// The client's calling conventions, as callers meet them through late binding: one table of
// calls on a started client, each with the flags and arguments a caller passes and the
// answer the client gives; then the failure switch, which reaches the error paths.
#include "support/host/host_fixture.h"

#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "qbwin/registry.h"

namespace hosttest {
namespace {

using namespace qbwin;

class Conventions : public HostTest {
protected:
    void SetUp() override
    {
        InstallExamples(profile_.dir());
        StartHost();
    }
};

struct CallCase {
    const char* what;
    std::string path;  // the object: "app", "mail" (the first draft), "bar" (an explorer bar)
    std::string member;
    WORD flags;
    std::vector<Variant> args;
    HRESULT expected;
    std::string answer;  // the result as text, when the call succeeds and it matters
};

TEST_F(Conventions, CallsAnswerAsTheClientDoes)
{
    const ComPtr<IDispatch> explorer = Object(App(), "ActiveExplorer");
    const ComPtr<IDispatch> bars = Object(explorer.Get(), "CommandBars");
    const ComPtr<IDispatch> bar = Object(bars.Get(), "Add", {Str("Probe"), I4(1), Variant::Bool(false), Variant::Bool(true)});
    const ComPtr<IDispatch> mail = ItemAt(qbhost::kFolderDrafts, 1);
    const ComPtr<IDispatch> items = Object(DefaultFolder(qbhost::kFolderInbox).Get(), "Items");
    auto target = [&](const std::string& path) -> IDispatch* {
        if (path == "app")
            return App();
        if (path == "mail")
            return mail.Get();
        if (path == "bar")
            return bar.Get();
        return items.Get();
    };

    const std::vector<CallCase> cases = {
        {"a name in any letter case", "app", "nAmE", kGet, {}, S_OK, "Outlook"},
        {"both spellings of the namespace call", "app", "GetNameSpace", kMethod, {Str("MAPI")}, S_OK, ""},
        {"a property asked as METHOD|PROPERTYGET", "mail", "Subject", kMethod | kGet, {}, S_OK,
         "Supply contract for signature"},
        {"a method asked as METHOD|PROPERTYGET", "app", "ActiveExplorer", kMethod | kGet, {}, S_OK, ""},
        {"a property asked as a method only", "mail", "Subject", kMethod, {}, DISP_E_MEMBERNOTFOUND, ""},
        {"a put on a read-only property", "mail", "Class", kPut, {I4(1)}, DISP_E_MEMBERNOTFOUND, ""},
        {"Class of a mail", "mail", "Class", kGet, {}, S_OK, "43"},
        {"Visible as a 4-byte integer", "bar", "Visible", kPut, {I4(1)}, S_OK, ""},
        {"Visible as a Boolean", "bar", "Visible", kPut, {Variant::Bool(false)}, S_OK, ""},
        {"Visible that is no value", "bar", "Visible", kPut, {Str("maybe")}, DISP_E_TYPEMISMATCH, ""},
        {"an unknown member", "app", "NoSuchMember", kGet, {}, DISP_E_UNKNOWNNAME, ""},
        {"one argument too many", "app", "GetNamespace", kMethod, {Str("MAPI"), Str("x")}, DISP_E_BADPARAMCOUNT, ""},
        {"an argument missing", "app", "CreateItem", kMethod, {}, DISP_E_BADPARAMCOUNT, ""},
        {"an argument of no matching type", "app", "CreateItem", kMethod, {Str("three")}, DISP_E_TYPEMISMATCH, ""},
        {"the first of a collection is 1", "items", "Item", kMethod, {I4(1)}, S_OK, ""},
        {"index 0 is outside", "items", "Item", kMethod, {I4(0)}, DISP_E_EXCEPTION, ""},
        {"index Count+1 is outside", "items", "Item", kMethod, {I4(3)}, DISP_E_EXCEPTION, ""},
        {"an index given as text digits is a name", "items", "Item", kMethod, {Str("1")}, DISP_E_EXCEPTION, ""},
        {"an item by name, any case", "items", "Item", kMethod, {Str("q3 FIGURES")}, S_OK, ""},
        {"a name that names nothing", "items", "Item", kMethod, {Str("No such mail")}, DISP_E_EXCEPTION, ""},
        {"Count", "items", "Count", kMethod | kGet, {}, S_OK, "2"},
    };
    for (const CallCase& c : cases) {
        Variant result;
        EXPECT_EQ(Invoke(target(c.path), c.member, c.flags, c.args, &result), c.expected) << c.what;
        if (c.expected == S_OK && !c.answer.empty()) {
            EXPECT_EQ(Text(result), c.answer) << c.what;
        }
    }
    EXPECT_FALSE(host_->App().ActiveExplorer()->Bars().Find("Probe")->Visible());
}

TEST_F(Conventions, ArgumentsArriveLastFirstAndLeftOutOnesTakeTheirDefaults)
{
    const std::string source = profile_.path("Terms.txt");
    qbtest::WriteFile(source, "terms");
    const ComPtr<IDispatch> attachments = Object(ItemAt(qbhost::kFolderDrafts, 1).Get(), "Attachments");
    const ComPtr<IDispatch> full = Object(attachments.Get(), "Add", {Str(source), I4(4), I4(65536), Str("Signed Copy")});
    EXPECT_EQ(Number(Get(full.Get(), "Type")), 4);
    EXPECT_EQ(Number(Get(full.Get(), "Position")), 65536);
    EXPECT_EQ(Text(Get(full.Get(), "DisplayName")), "Signed Copy");
    EXPECT_EQ(Text(Get(full.Get(), "FileName")), "Terms.txt");

    const ComPtr<IDispatch> bare = Object(attachments.Get(), "Add", {Str(source)});
    EXPECT_EQ(Number(Get(bare.Get(), "Type")), 1);
    EXPECT_EQ(Text(Get(bare.Get(), "DisplayName")), "Terms.txt");
    EXPECT_EQ(Number(Get(bare.Get(), "Index")), 4);
}

TEST_F(Conventions, AnyMemberOfAKindOfObjectCanBeMadeToFail)
{
    qbhost::Session& session = host_->session();
    session.FailMember("recipients", "resolveall", E_ACCESSDENIED);
    session.FailMember("NameSpace", "Offline", DISP_E_EXCEPTION);
    const ComPtr<IDispatch> mail = ItemAt(qbhost::kFolderDrafts, 1);
    const ComPtr<IDispatch> recipients = Object(mail.Get(), "Recipients");
    EXPECT_EQ(Invoke(recipients.Get(), "ResolveAll", kMethod), E_ACCESSDENIED);
    // Every object of the kind, also one made after the switch was set.
    EXPECT_EQ(Invoke(Object(ItemAt(qbhost::kFolderDrafts, 2).Get(), "Recipients").Get(), "ResolveAll", kMethod),
              E_ACCESSDENIED);
    EXPECT_EQ(Invoke(NameSpace().Get(), "Offline", kGet), DISP_E_EXCEPTION);
    // The call's own checks come first, as the object's answer would.
    EXPECT_EQ(Invoke(recipients.Get(), "ResolveAll", kMethod, {I4(1)}), DISP_E_BADPARAMCOUNT);
    // Other members and kinds are untouched; clearing the switch restores the member.
    EXPECT_EQ(Number(Get(recipients.Get(), "Count")), 3);
    session.FailMember("Recipients", "ResolveAll", S_OK);
    EXPECT_EQ(Text(Get(recipients.Get(), "ResolveAll")), "True");
}

TEST_F(Conventions, TheClientsVersionIsRegisteredAtStartUp)
{
    auto curVer = [] {
        RegKey key;
        EXPECT_EQ(key.Open(HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer", KEY_READ), ERROR_SUCCESS);
        char buffer[64] = {};
        DWORD size = sizeof buffer;
        EXPECT_EQ(RegQueryValueEx(key.get(), "", nullptr, reinterpret_cast<std::uint8_t*>(buffer), &size),
                  ERROR_SUCCESS);
        return std::string(buffer);
    };
    EXPECT_EQ(curVer(), "Outlook.Application.12");
    qbhost::HostOptions options;
    options.curVer = "Outlook.Application.9";
    Restart(options);
    EXPECT_EQ(curVer(), "Outlook.Application.9");
}

}  // namespace
}  // namespace hosttest
