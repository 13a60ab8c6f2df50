// The send command end to end: the mail client with the example mailbox, the sandbox peer,
// two gateway plug-ins (the sample plug-in, loaded as a real in-process server, and one of
// this process that keeps what it is told), and every dialog of a run answered through the
// automation interface on virtual time.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DlgBadAttach.h"
#include "DlgError.h"
#include "DlgProgress.h"
#include "SendBtn.h"
#include "gateway/IGateway.h"
#include "qbwin/com_object.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"
#include "qbwin/ui_automation.h"
#include "qbwin/xml.h"
#include "sample_gateway/SampleGateway.h"
#include "support/host/host_fixture.h"
#include "support/sample_gateway.h"
#include "support/service_peer.h"
#include "support/ui_fixture.h"

namespace sendtest {

using namespace qbwin;
using namespace hosttest;
namespace fs = std::filesystem;

constexpr LONG kTo = 1, kCc = 2, kBcc = 3;
constexpr LONG kTasks = 13;
constexpr LONG kDeletedItems = 3;

// The gateway of this process: not the sample plug-in's class, so the two are told apart.
constexpr CLSID kKeepingGatewayClsid{0x5B0C2E77, 0x1A3D, 0x4C6E, {0x8F, 0x21, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82}};

inline std::string SampleGateway() { return FormatGuid(samplegw::kClsid); }
inline std::string KeepingGateway() { return FormatGuid(kKeepingGatewayClsid); }

// What the process's gateway was told, in order, and what it answers.
struct KeepingGatewayLog {
    std::vector<std::string> notices;
    std::string answer = "R2";
    std::vector<std::string>* order = nullptr;  // "B" appended per notice, when set
};
KeepingGatewayLog& KeptByProcessGateway();

// One line of what the user saw.
struct Seen {
    int templateId = 0;
    std::string caption;
    HWND owner{};
    std::string text;                // an error notice's details
    std::vector<std::string> items;  // the refused-attachments list
};

// How a test answers the refused-attachments question.
struct BadAttachAnswer {
    bool tick = false;
    bool yes = true;
};

// How the wizard is taken through: the template to choose, Finish or Cancel, and the intro
// page's box.
struct WizardScript {
    std::string templateName = "Lease & Deposit";
    bool finish = true;
    bool dontShowIntro = false;
    std::string documentName;  // empty: keep the subject
    std::string orderNumber = "PO-17";
    std::string signer = "dana@harbourrow.test";  // given the template's role; empty: none has one
};

struct Attachment {
    std::string path;
    std::string displayName;
};

class SendFixture : public svctest::ServiceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    IDispatch* App() const { return host_->AppDispatch(); }
    ComPtr<IDispatch> Folder(LONG number) const;
    LONG CountIn(LONG folder) const;
    // The last item of the folder.
    ComPtr<IDispatch> LastIn(LONG folder) const;

    // A saved mail with these recipients and attachments, open in its window.
    ComPtr<IDispatch> OpenMail(const std::string& subject, const std::vector<std::pair<std::string, LONG>>& recipients,
                               const std::vector<Attachment>& attachments);
    // A document of that size with a PDF's head, written below the profile.
    std::string WritePdf(const std::string& name, std::size_t size);

    // Whether a window shows an item of that subject.
    bool MailWindowOpen(const std::string& subject) const;

    // Clicks the button of the open mail: CanExecute, then PrepareItem, Execute, ClearItem.
    void ClickSend(CSendBtn& button);
    void ClickSend()
    {
        CSendBtn button;
        ClickSend(button);
    }

    // What was shown, each dialog answered as the test says.
    std::vector<Seen> seen_;
    BadAttachAnswer badAttach_;
    WizardScript wizard_;
    bool cancelProgress_ = false;
    // Runs once, when the progress dialog opens (before the step that would be run).
    std::function<void(HWND)> onProgress_;

    VirtualClock clock_;
    std::unique_ptr<ScopedClock> useClock_;
    std::unique_ptr<qbhost::Host> host_;

private:
    void Answer(const DialogInfo& info);
    void RunWizard(HWND sheet);
    void RegisterGateways();

    std::unique_ptr<DialogHook> hook_;
    DWORD gatewayCookie_ = 0;
};

std::optional<xml::Document> ParseNotice(const std::string& text);

std::string UserProperty(IDispatch* item, const char16_t* name);

// Files of the temporary folder whose names show they were left by a send.
std::vector<std::string> LeftInTemp();

}  // namespace sendtest
