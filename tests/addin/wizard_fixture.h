// The send wizard as the send command builds it, run modally on virtual time against the
// in-process sandbox (with this file's templates) and the simulated client (its example
// mailbox, for the contacts behind recipients). A test scripts the wizard as a person would:
// the script runs once the sheet is open, clicking and typing through the automation
// interface, and Settle() lets everything that input started run to its end (the pump's
// requests included). Notices the wizard opens meanwhile go to a handler of the test's.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PgIntro.h"
#include "PgRecips.h"
#include "PgTemp.h"
#include "PgWorkflow.h"
#include "WizSheet.h"
#include "host/core/host.h"
#include "qbwin/property_sheet.h"
#include "qbwin/ui_automation.h"
#include "service/SubmitOps.h"
#include "support/host/host_fixture.h"
#include "support/service_peer.h"
#include "support/ui_fixture.h"

namespace wiztest {

using namespace qbwin;
using qbtest::Step;

inline const char* const kDanaEntryId = "000000005142484F53545F45584100000000000100000006";
inline const char* const kTemplateCaption = "Choose a Template";
inline const char* const kRecipsCaption = "Recipient Roles and Parameters";
inline const char* const kWorkflowCaption = "Workflow Settings";
inline const char* const kIntroCaption = "Quillbrook: 3 Easy Steps";

// Templates in the service's order, which is not the order of their names.
inline std::string WizardData()
{
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::string(i ? "," : "") + R"({"Name":"P)" + std::to_string(i) + R"(","Required":"true"})";
    return R"({
  "Accounts": [ { "UserName": "ann \"the\" <a&b>", "ContextIdentifier": "ctx-1" } ],
  "Templates": [
    { "Id": "T-Z", "Name": "Zeta Lease", "Description": "Two signers", "Tag": "Legal",
      "CreationDate": "2009-06-01T10:20:30.1234567", "Accessibility": "Public", "Owner": "Legal Team",
      "Parameters": [
        { "Name": "Tenant", "Tag": "Tenant.FirstName", "Required": "true" },
        { "Name": "Tenant surname", "Tag": "Tenant.LastName" },
        { "Name": "Tenant mail", "Tag": "Tenant.Email1Address", "Regex": "@" },
        { "Name": "Landlord", "Tag": "Landlord.FullName", "Required": "true" },
        { "Name": "Landlord firm", "Tag": "Landlord.CompanyName" },
        { "Name": "Trap", "Tag": "Landlord.Delete" },
        { "Name": "Term", "Regex": "1 year|2 years", "DefaultValue": "2 years", "Required": "true" },
        { "Name": "Start", "Regex": "^(0[1-9]|1[012])[- /.](0[1-9]|[12][0-9]|3[01])[- /.](19|20)\\d\\d$" },
        { "Name": "Deposit", "Regex": "^\\z$", "ValidationMessage": "Digits only" },
        { "Name": "Note", "Tag": "Email_Text" }
      ] },
    { "Id": "T-A", "Name": "Alpha Receipt" },
    { "Id": "T-150", "Name": "Many", "Parameters": [)" +
           many + R"(] },
    { "Id": "T-M", "Name": "Mail Only", "Owner": "Mail Desk",
      "Parameters": [ { "Name": "Note", "Tag": "Email_Text", "Required": "true" } ] }
  ]
})";
}

// The pages and the sheet, in the send command's order: the sheet goes first, then the pages.
struct Wizard {
    Wizard(bool withIntro, CCredentials& credentials)
        : intro(withIntro ? std::make_unique<CPgIntro>() : nullptr), templates(withIntro ? kMiddlePage : kFirstPage),
          sheet(credentials)
    {
        if (intro)
            sheet.AddPage(intro.get());
        sheet.AddPage(&templates);
        sheet.AddPage(&recips);
        sheet.AddPage(&workflow);
        sheet.SetWizardMode();
        sheet.LinkPages();
    }

    std::unique_ptr<CPgIntro> intro;
    CPgTemp templates;
    CPgRecips recips;
    CPgWorkflow workflow;
    CWizSheet sheet;
};

class WizardTest : public svctest::ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // The same service host, answered from this file's templates.
        std::string error;
        qbpeer::SandboxData data = qbpeer::SandboxData::FromJson(WizardData(), error);
        ASSERT_EQ(error, "");
        server_->Stop();
        server_ = std::make_unique<qbpeer::SandboxServer>(std::move(data));
        ASSERT_TRUE(server_->Start(error)) << error;
        connectTo_.reset();
        connectTo_ = std::make_unique<qbtest::ScopedEnv>(
            "QB_CONNECT_TO", std::string(svctest::kHost) + ":80:127.0.0.1:" + std::to_string(server_->Port()));
        hosttest::InstallExamples(profile_.dir());
        host_ = std::make_unique<qbhost::Host>();
        ASSERT_EQ(host_->Start(), S_OK);
        credentials_.UserName = svctest::kUser;
        credentials_.ContextIdentifier = svctest::kContext;
        ClearRecordedBeeps();
    }

    void TearDown() override
    {
        wizard_.reset();
        bodyParts_.clear();
        mail_.Reset();
        if (host_) {
            host_->Quit();
            EXPECT_EQ(host_->LiveObjects(), 0) << "a reference was not given back";
        }
        ServiceTest::TearDown();
    }

    // The wizard as the send command makes it, on a service session opened for it.
    Wizard& Make(bool withIntro = false)
    {
        std::string url;
        EXPECT_EQ(CConfig().GetServiceUrl(url), S_OK);
        CloseWebService();
        EXPECT_EQ(OpenWebService(url), S_OK);
        wizard_ = std::make_unique<Wizard>(withIntro, credentials_);
        CWizSheet& sheet = wizard_->sheet;
        sheet.m_pApplication = host_->AppDispatch();
        for (auto& recip : recips_)
            sheet.m_Recips.push_front(recip.get());
        for (auto& part : bodyParts_)
            sheet.m_BodyParts.push_front(part.get());
        sheet.m_strSubject = subject_;
        return *wizard_;
    }

    // Runs the wizard made last (or a new one) modally with the script.
    INT_PTR Run(const std::function<void(HWND)>& script)
    {
        if (!wizard_)
            Make();
        bool ran = false;
        const DialogHook hook([&](const DialogInfo& info) {
            if (info.caption == "Quillbrook-It Wizard" && !ran) {
                ran = true;
                sheet_ = info.window;
                Settle();
                script(info.window);
                return;
            }
            notices_.push_back(info);
            if (onNotice_)
                onNotice_(info);
            else
                EXPECT_TRUE(Step(Click(info.window, IDOK)));
        });
        const INT_PTR result = wizard_->sheet.DoModal();
        EXPECT_TRUE(ran) << "the wizard never opened";
        return result;
    }

    // A recipient of the mail; with an entry id it stands for that contact.
    CRecip& AddRecipient(const std::string& email, const std::string& fullName, const std::string& entryId = "")
    {
        auto recip = std::make_unique<CRecip>();
        recip->Identity.EmailAddress = email;
        recip->Identity.FullName = fullName;
        recip->Identity.EntryID = entryId;
        recips_.push_back(std::move(recip));
        return *recips_.back();
    }

    // The mail's text, as its message-body part holds it.
    void SetMailBody(const std::string& body)
    {
        mail_ = Variant::Dispatch(hosttest::Object(host_->AppDispatch(), "CreateItem", {Variant::I4(0)}).Get());
        EXPECT_EQ(hosttest::Put(CDispatcher::ObjectIn(mail_.Get()), "Body", Variant::String(body)), S_OK);
        bodyParts_.push_back(std::make_unique<CBodyPart>(&mail_.Get(), 0, "", kMessageBodyLabel));
    }

    // Lets the input and whatever it started run until nothing more can happen.
    static void Settle() { SpinUntil([] { return false; }, {1000000, std::chrono::hours(1)}); }

    // Characters typed into whatever holds the focus (an editor over a list's cell).
    static void TypeIntoFocus(HWND sheet, const std::string& text)
    {
        EXPECT_TRUE(Step(TypeText(sheet, kFocusedControl, text)));
        Settle();
    }

    static WizardState State(HWND sheet)
    {
        WizardState state;
        EXPECT_TRUE(Step(ReadWizard(sheet, state)));
        return state;
    }

    static ControlState Read(HWND sheet, int id)
    {
        ControlState state;
        EXPECT_TRUE(Step(ReadControl(sheet, id, state)));
        return state;
    }

    // A wizard button clicked and its effects run.
    static void Press(HWND sheet, int button)
    {
        EXPECT_TRUE(Step(Click(sheet, button)));
        Settle();
    }

    static void ChooseTemplate(HWND sheet, const std::string& name)
    {
        EXPECT_TRUE(Step(SelectComboItem(sheet, IDC_TEMPLATE_LIST, name)));
        Settle();
    }

    // The buttons a person sees: back, next, finish (each shown and enabled).
    static std::tuple<bool, bool, bool> Buttons(HWND sheet)
    {
        const WizardState state = State(sheet);
        return {state.back, state.next, state.finish};
    }

    // The requests the sandbox had at that operation's path ("ListParameters").
    std::vector<qbpeer::RecordedRequest> RequestsOf(const std::string& operation) const
    {
        std::vector<qbpeer::RecordedRequest> found;
        for (const auto& request : Requests()) {
            if (request.target.find(operation) != std::string::npos)
                found.push_back(request);
        }
        return found;
    }

    VirtualClock clock_;
    ScopedClock useClock_{clock_};
    std::unique_ptr<qbhost::Host> host_;
    CCredentials credentials_;
    std::list<std::unique_ptr<CRecip>> recips_;
    std::vector<std::unique_ptr<CBodyPart>> bodyParts_;
    Variant mail_;
    std::string subject_;
    std::unique_ptr<Wizard> wizard_;
    HWND sheet_{};
    std::vector<DialogInfo> notices_;
    std::function<void(const DialogInfo&)> onNotice_;
};

}  // namespace wiztest
