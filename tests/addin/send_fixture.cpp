/*
 * Sets up and drives a complete send inside one process: mail client, service peer, two gateways
 * and an automatic user. SetUp registers the gateways, starts the host and then installs a dialog
 * hook; from there each dialog that opens goes to Answer, which reads it, answers it and records
 * it for the test. Simple dialogs are answered on the spot, while the wizard gets a script of
 * steps that a timer carries out inside the wizard's own message loop. TearDown undoes this in an
 * order that lets the host be checked for references still held.
 */
#include "send_fixture.h"

#include <chrono>

#include "DlgLogin.h"
#include "PgIntro.h"
#include "PgRecips.h"
#include "PgTemp.h"
#include "PgWorkflow.h"
#include "host/outlook/application.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"
#include "qbwin/property_sheet.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

namespace sendtest {
namespace {

// Global because COM creates the gateway objects through the class factory, so a test has no
// object of its own to ask.
KeepingGatewayLog g_kept;

class KeepingGatewayObject final : public ComObject<IGateway, IID_IGateway> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // No late binding is offered: the add-in has to call GetName and SendDocs through the
    // interface itself.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT GetName(BSTR* name) override
    {
        *name = BstrFromUtf8("Keeping Gateway");
        return S_OK;
    }
    HRESULT Reserved() override { return E_NOTIMPL; }
    // Keeps the notice before answering, so it is on record whatever the add-in makes of the
    // reply. With the default answer the reply is <reply><result>R2</result></reply>; the answer
    // goes in unescaped, so it must be valid XML text.
    HRESULT SendDocs(BSTR notice, BSTR* reply) override
    {
        g_kept.notices.push_back(BstrToUtf8(notice));
        if (g_kept.order)
            g_kept.order->push_back("B");
        *reply = BstrFromUtf8("<reply><result>" + g_kept.answer + "</result></reply>");
        return S_OK;
    }
};

std::string ControlText(HWND dialog, int id)
{
    ControlState state;
    return ReadControl(dialog, id, state) ? state.text : "<none>";
}

// Steps taken in order inside a dialog's own modal loop: each waits, polled on a timer, until
// it is ready. A script that stalls fails the test and closes the dialog, so nothing hangs.
class DialogScript {
public:
    // The ready test may run many times and should change nothing; the act runs once, and its
    // failure is reported under the step's name.
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<StepResult()> act;
    };

    // The timer belongs to a window of the script's own, so its messages arrive through whatever
    // loop the dialog is running and the dialog's procedure is left alone.
    DialogScript(HWND dialog, std::vector<Step> steps)
        : dialog_(dialog), steps_(std::move(steps)),
          window_([this](HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
              if (message == WM_TIMER && wParam == kTimer) {
                  Tick();
                  return LRESULT{0};
              }
              return DefWindowProc(self, message, wParam, lParam);
          })
    {
        SetTimer(window_.hwnd(), kTimer, 10);
    }

private:
    static constexpr UINT_PTR kTimer = 7;
    // Counts waiting ticks over the whole script, not per step: 20000 ticks of 10 ms are 200
    // seconds of the clock in use.
    static constexpr int kMaxTicks = 20000;

    void Tick()
    {
        // The dialog may close before the steps run out, for instance when the add-in ends it; the
        // rest is then dropped quietly.
        if (next_ >= steps_.size() || !IsWindow(dialog_)) {
            KillTimer(window_.hwnd(), kTimer);
            return;
        }
        Step& step = steps_[next_];
        // At most one step per tick, so the dialog can handle the messages a step caused before
        // the next one is tested.
        if (step.ready()) {
            EXPECT_TRUE(qbtest::Step(step.act())) << step.what;
            ++next_;
            return;
        }
        // The timer is stopped before Cancel, so the stall is reported once and no step runs while
        // the dialog closes.
        if (++ticks_ > kMaxTicks) {
            ADD_FAILURE() << "the wizard never got to: " << step.what << "\n" << DescribeScreen();
            KillTimer(window_.hwnd(), kTimer);
            Click(dialog_, IDCANCEL);
        }
    }

    HWND dialog_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    // Declared last, so it is created after the members its handler uses and destroyed before
    // them.
    qbtest::ScopedWindow window_;
};

// Lives outside RunWizard because the steps run after that method has returned; a new wizard
// replaces the script of the one before.
std::unique_ptr<DialogScript> g_script;

bool OnPage(HWND sheet, int templateId)
{
    WizardState state;
    return ReadWizard(sheet, state) && state.pageTemplateId == templateId;
}

bool NextEnabled(HWND sheet)
{
    WizardState state;
    return ReadWizard(sheet, state) && state.next;
}

// An unreadable control counts as not holding the item, so a step can poll this before the page
// exists.
bool ComboHolds(HWND sheet, int id, const std::string& item)
{
    ControlState state;
    if (!ReadControl(sheet, id, state))
        return false;
    for (const std::string& text : state.items)
        if (text == item)
            return true;
    return false;
}

// The recipients-and-parameters page: the template's one role given to the recipient with
// that address (the drop-down opens on the role, Return takes it), then Next once every
// required parameter has its value.
int RowOf(HWND sheet, const std::string& email)
{
    ControlState list;
    if (!ReadControl(sheet, IDC_RECIP_LIST, list))
        return -1;
    // Until the template's parameters are listed the rows have no role column.
    for (std::size_t row = 0; row < list.cells.size(); ++row)
        if (list.cells[row].size() >= 2 && list.cells[row][0] == email)
            return static_cast<int>(row);
    // Covers an unreadable list, an unknown address and a list still without roles alike; the
    // waiting step simply polls again.
    return -1;
}

// The row is looked up again at the click instead of being remembered from the ready test, so a
// list refilled in between does no harm.
void AddRecipientSteps(HWND sheet, const std::string& signer, std::vector<DialogScript::Step>& steps)
{
    steps.push_back({"the recipients listed", [sheet, signer] { return RowOf(sheet, signer) >= 0; },
                     [sheet, signer] { return ClickListCell(sheet, IDC_RECIP_LIST, RowOf(sheet, signer), 1); }});
    steps.push_back({"the role taken", [] { return true; }, [sheet] { return PressKey(sheet, VK_RETURN); }});
    steps.push_back({"Next on the recipients page", [sheet] { return NextEnabled(sheet); },
                     [sheet] { return Click(sheet, ID_WIZNEXT); }});
}

}  // namespace

KeepingGatewayLog& KeptByProcessGateway() { return g_kept; }

void SendFixture::SetUp()
{
    InstallExamples(profile_.dir());
    ServiceTest::SetUp();
    // Asks for S_OK exactly: S_FALSE would mean that COM was already initialized on this thread
    // and something earlier had not closed it.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    RegisterGateways();
    CConfig().SetCredentials({svctest::kUser, svctest::kContext});
    host_ = std::make_unique<qbhost::Host>();
    ASSERT_EQ(host_->Start(), S_OK);
    useClock_ = std::make_unique<ScopedClock>(clock_);
    // Installed last, so only dialogs opened after the host has started are answered and recorded.
    hook_ = std::make_unique<DialogHook>([this](const DialogInfo& info) { Answer(info); });
}

void SendFixture::TearDown()
{
    // The hook and the script go first: both act on dialogs, and the script's timer should end
    // while the test's clock is still in place.
    hook_.reset();
    g_script.reset();
    useClock_.reset();
    // The logon object lives until the add-in shuts down, holding the application.
    g_pProtocol.reset();
    // The count of live objects means something only after the logon object is gone and the host
    // has quit, and it must be read before the host is destroyed.
    host_->Quit();
    EXPECT_EQ(host_->LiveObjects(), 0) << "a reference was not given back";
    host_.reset();
    // Must come before CoUninitialize, as the registration belongs to the COM session being
    // closed.
    CoRevokeClassObject(gatewayCookie_);
    // Also restores the answer and drops the pointer to a test's own order list, which would
    // dangle in the next test.
    g_kept = {};
    CoUninitialize();
    ServiceTest::TearDown();
}

void SendFixture::RegisterGateways()
{
    ASSERT_EQ(qbtest::RunSampleGatewayExport("DllRegisterServer"), S_OK);
    // Differs from the other gateway's "R2", so a receipt shows which gateway answered and in what
    // order.
    qbtest::SetSampleGatewaySetting("Answer", "R1");
    const ComPtr<IClassFactory> factory(new ClassFactory<KeepingGatewayObject>);
    // Makes the class available to this process only and writes nothing to the registry, which is
    // why the category key is created by hand below.
    ASSERT_EQ(CoRegisterClassObject(kKeepingGatewayClsid, factory.Get(), CLSCTX_INPROC_SERVER, 0, &gatewayCookie_),
              S_OK);
    // The category is what makes a class a gateway; the add-in creates no other class.
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT,
                         "CLSID\\" + KeepingGateway() + "\\Implemented Categories\\" + FormatGuid(CATID_Gateway), "",
                         KEY_WRITE),
              ERROR_SUCCESS);
}

ComPtr<IDispatch> SendFixture::Folder(LONG number) const
{
    return Object(Object(App(), "GetNamespace", {Str("MAPI")}).Get(), "GetDefaultFolder", {I4(number)});
}

LONG SendFixture::CountIn(LONG folder) const { return Number(Get(Object(Folder(folder).Get(), "Items").Get(), "Count")); }

// Items count from 1, so the count is itself the index of the last one; the folder must not be
// empty.
ComPtr<IDispatch> SendFixture::LastIn(LONG folder) const
{
    const ComPtr<IDispatch> items = Object(Folder(folder).Get(), "Items");
    return Object(items.Get(), "Item", {I4(Number(Get(items.Get(), "Count")))});
}

// The contents depend on the size alone, so runs are repeatable. The i / 251 term breaks the
// 256-byte cycle of i * 131: byte 0 of the filler is 0 and byte 256 is 1.
std::string SendFixture::WritePdf(const std::string& name, std::size_t size)
{
    const std::string dir = profile_.path("sources");
    fs::create_directories(dir);
    std::string bytes = "%PDF-1.4\n";
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes.push_back(static_cast<char>((i * 131 + i / 251) & 0xFF));
    // Matters only below the nine bytes of the head, which is then cut short.
    bytes.resize(size);
    const std::string path = dir + "/" + name;
    qbtest::WriteFile(path, bytes);
    return path;
}

// Recipients are added by name and given their type afterwards; attachments go in as listed. The
// mail is saved before it is displayed.
ComPtr<IDispatch> SendFixture::OpenMail(const std::string& subject,
                                        const std::vector<std::pair<std::string, LONG>>& recipients,
                                        const std::vector<Attachment>& attachments)
{
    ComPtr<IDispatch> mail = Object(App(), "CreateItem", {I4(0)});
    EXPECT_EQ(Put(mail.Get(), "Subject", Str(subject)), S_OK);
    const ComPtr<IDispatch> list = Object(mail.Get(), "Recipients");
    for (const auto& [name, type] : recipients)
        EXPECT_EQ(Put(Object(list.Get(), "Add", {Str(name)}).Get(), "Type", I4(type)), S_OK);
    const ComPtr<IDispatch> files = Object(mail.Get(), "Attachments");
    for (const Attachment& a : attachments)
        Get(files.Get(), "Add", {Str(a.path), I4(1), I4(0), Str(a.displayName)});
    EXPECT_EQ(Invoke(mail.Get(), "Save", kMethod), S_OK);
    EXPECT_EQ(Invoke(mail.Get(), "Display", kMethod), S_OK);
    return mail;
}

// Compares subjects only, so two open mails with the same subject cannot be told apart.
bool SendFixture::MailWindowOpen(const std::string& subject) const
{
    for (const auto& window : host_->App().AllInspectors().Windows())
        if (Text(Get(&window->Item(), "Subject")) == subject)
            return true;
    return false;
}

void SendFixture::ClickSend(CSendBtn& button)
{
    button.SetApplication(App());
    button.SetInspectorMode(1);
    // A disabled button is no failure here; the test notices it by the missing dialogs.
    if (!button.CanExecute())
        return;
    // Execute and ClearItem follow only a successful PrepareItem, so a refusal there ends the
    // click with nothing to clear.
    if (button.PrepareItem(nullptr, false) == S_OK) {
        EXPECT_EQ(button.Execute(), S_OK);
        button.ClearItem();
    }
}

// Called by the hook for each dialog. Whatever the test wants to know is read before the click
// that closes the dialog, and the record is added at the end; a dialog without a case is recorded
// but not answered.
void SendFixture::Answer(const DialogInfo& info)
{
    Seen s{info.templateId, info.caption, info.owner, {}, {}};
    const HWND dialog = info.window;
    switch (info.templateId) {
    case IDD_ERROR:
        s.text = ControlText(dialog, IDC_ERROR_DETAILS);
        EXPECT_TRUE(qbtest::Step(Click(dialog, IDOK)));
        break;
    case IDD_BAD_ATTACH: {
        ControlState list;
        EXPECT_TRUE(qbtest::Step(ReadControl(dialog, IDC_BAD_ATTACH_LIST, list)));
        s.items = list.items;
        // The box comes first, since either button closes the dialog. IDOK is the Yes and IDCANCEL
        // the No.
        if (badAttach_.tick) {
            EXPECT_TRUE(qbtest::Step(Click(dialog, IDC_BAD_ATTACH_DONT_SHOW)));
        }
        EXPECT_TRUE(qbtest::Step(Click(dialog, badAttach_.yes ? IDOK : IDCANCEL)));
        break;
    }
    case IDD_LOGIN:
        EXPECT_TRUE(qbtest::Step(Click(dialog, IDCANCEL)));
        break;
    case IDD_PROGRESS:
        // The member is emptied before the call, so a second progress dialog does not run the
        // callback again and the callback may set a new one.
        if (onProgress_)
            std::exchange(onProgress_, nullptr)(dialog);
        if (cancelProgress_) {
            EXPECT_TRUE(qbtest::Step(Click(dialog, IDCANCEL)));
        }
        break;
    default:
        if (info.caption == "Quillbrook-It Wizard")
            RunWizard(dialog);
        break;
    }
    seen_.push_back(std::move(s));
}

// Only builds the list of steps and starts the script, then returns so that the sheet can run. The
// steps capture their values by copy, because the locals are gone by the time they act.
void SendFixture::RunWizard(HWND sheet)
{
    const WizardScript w = wizard_;
    std::vector<DialogScript::Step> steps;
    const auto click = [sheet](int id) { return [sheet, id] { return Click(sheet, id); }; };
    const auto always = [] { return true; };
    // The introduction has steps only when the setting shows it; otherwise the script would wait
    // for a page that never comes.
    if (CConfig config; SendSetting(config, "ShowWizIntro", 1)) {
        steps.push_back({"the introduction", [sheet] { return OnPage(sheet, IDD_WIZ_INTRO); },
                         [sheet, w] { return w.dontShowIntro ? Click(sheet, IDC_INTRO_DONT_SHOW) : StepResult{}; }});
        steps.push_back({"Next on the introduction", always, click(ID_WIZNEXT)});
    }
    steps.push_back({"the templates listed", [sheet, w] { return ComboHolds(sheet, IDC_TEMPLATE_LIST, w.templateName); },
                     [sheet, w] { return SelectComboItem(sheet, IDC_TEMPLATE_LIST, w.templateName); }});
    // Cancel follows the choice of a template, so the wizard is left with work already done in it.
    if (!w.finish) {
        steps.push_back({"Cancel", always, click(IDCANCEL)});
        g_script = std::make_unique<DialogScript>(sheet, std::move(steps));
        return;
    }
    // The page enables Next once it has what it needs, so the button serves as the sign that the
    // template's details have arrived.
    steps.push_back({"the template's details", [sheet] { return NextEnabled(sheet); }, click(ID_WIZNEXT)});
    if (!w.signer.empty())
        AddRecipientSteps(sheet, w.signer, steps);
    else
        steps.push_back({"Next on the recipients page", [sheet] { return NextEnabled(sheet); }, click(ID_WIZNEXT)});
    // Waits for the page itself, because typing must find the order field on it.
    steps.push_back({"the workflow page", [sheet] { return OnPage(sheet, IDD_WIZ_WORKFLOW); },
                     [sheet, w] { return TypeText(sheet, IDC_WORKFLOW_ORDER, w.orderNumber); }});
    steps.push_back({"Finish", always, click(ID_WIZFINISH)});
    g_script = std::make_unique<DialogScript>(sheet, std::move(steps));
}

// A parse failure is reported here with the text, the reason and the offset, so callers need only
// test the result.
std::optional<xml::Document> ParseNotice(const std::string& text)
{
    xml::LoadResult loaded = xml::Document::Parse(text);
    EXPECT_TRUE(loaded) << text << ": " << loaded.error.reason << " at " << loaded.error.offset;
    return std::move(loaded.document);
}

std::string UserProperty(IDispatch* item, const char16_t* name)
{
    std::string value = "<none>";
    EXPECT_EQ(CDispatcher::GetUserProperty(item, name, value), S_OK);
    return value;
}

// Lists every entry of the temporary folder, whatever its name. With the error code passed in, a
// folder that does not exist yields an empty list instead of an exception.
std::vector<std::string> LeftInTemp()
{
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(profile::TempDir(), error))
        left.push_back(entry.path().filename().string());
    return left;
}

}  // namespace sendtest
