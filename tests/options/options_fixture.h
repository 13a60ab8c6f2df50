// The options page as the mail client shows it: a started client whose application event
// hands the page's ProgID to the Options dialog, the page's class served from this binary
// (registered by its own script and as a class object of the process), and steps that act
// on the dialog through a person's input on virtual time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PropPage.h"
#include "QuillprefsApp.h"
#include "QuillprefsModule.h"
#include "Resource.h"
#include "host/core/events.h"
#include "host/outlook/application.h"
#include "host/outlook/options_dialog.h"
#include "qbwin/clock.h"
#include "qbwin/controls.h"
#include "qbwin/dispatch_object.h"
#include "qbwin/list_view.h"
#include "qbwin/msgbox.h"
#include "qbwin/registry.h"
#include "qbwin/ui_automation.h"
#include "service/Credentials.h"
#include "service/Protocol.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"
#include "support/host/host_fixture.h"
#include "support/ui_fixture.h"

namespace optionstest {

using namespace qbwin;

// An add-in's application sink as the add-in builds it: OptionsPagesAdd adds one page.
class PagesAdder final : public DispatchObject {
public:
    PagesAdder(std::string progId, std::string caption) : progId_(std::move(progId)), caption_(std::move(caption))
    {
        AnswerAs(qbhost::IID_ApplicationEvents);
        AddMember({"OptionsPagesAdd", DISPATCH_METHOD, {VT_DISPATCH}, 0,
                   [this](DispatchCall& call) {
                       ++heard;
                       IDispatch* pages = call.args[0].Get().pdispVal;
                       return hosttest::Invoke(pages, "Add", hosttest::kMethod,
                                               {hosttest::Str(progId_), hosttest::Str(caption_)});
                   },
                   qbhost::kOptionsPagesAdd});
    }
    int heard = 0;

private:
    std::string progId_;
    std::string caption_;
};

// Advises a sink on the source's connection point for its lifetime.
class Advised {
public:
    Advised(IDispatch* source, const IID& iid, IUnknown* sink)
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(iid, point_.Put()), S_OK);
        EXPECT_EQ(point_->Advise(sink, &cookie_), S_OK);
    }
    ~Advised() { point_->Unadvise(cookie_); }
    Advised(const Advised&) = delete;
    Advised& operator=(const Advised&) = delete;

private:
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

// Delivers everything the steps posted (on virtual time, at once).
inline void Settle()
{
    SpinUntil([] { return false; }, {100000, std::chrono::milliseconds(1)});
}

inline void StoreAccount(const std::string& user, const std::string& context, std::optional<std::string_view> label = {})
{
    CCredentials credentials;
    credentials.UserName = user;
    credentials.ContextIdentifier = context;
    CConfig().SetCredentials(credentials, label);
}

inline CCredentials StoredAccount(std::optional<std::string_view> label = {})
{
    CCredentials credentials;
    EXPECT_EQ(CConfig().GetCredentials(credentials, label), S_OK);
    return credentials;
}

class OptionsTest : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        g_strHost = kSandboxHost;  // the process-wide host another test may have switched
        ASSERT_EQ(UpdatePropPageRegistry(true), S_OK);
        ComPtr<IUnknown> factory;
        ASSERT_EQ(_Module.DllGetClassObject(CLSID_PropPage, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(CoRegisterClassObject(CLSID_PropPage, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &classCookie_),
                  S_OK);
        StartHost();
        adder_ = ComPtr<PagesAdder>(new PagesAdder(kPropPageProgId, "Quillbrook"));
        advised_ = std::make_unique<Advised>(App(), qbhost::IID_ApplicationEvents, adder_.Get());
    }

    void TearDown() override
    {
        dialog_.reset();
        advised_.reset();
        adder_.Reset();
        CoRevokeClassObject(classCookie_);
        g_pProtocol.reset();
        CloseWebService();
        g_strServerInUse.reset();
        HostTest::TearDown();
        EXPECT_EQ(_Module.GetLockCount(), 0) << "a page or a lock outlived the test";
        CoUninitialize();
    }

    // The Options dialog, open with the page shown.
    void OpenOptions(qbhost::OptionsDialogOptions options = {})
    {
        dialog_ = std::make_unique<qbhost::OptionsDialog>(host_->App(), options);
        ASSERT_TRUE(dialog_->Open());
        ASSERT_EQ(dialog_->Failures(), std::vector<std::string>{});
        ASSERT_EQ(dialog_->PageCount(), 1u);
        Settle();
    }
    HWND Dialog() const { return dialog_->Window(); }
    CPropPage& Page() const
    {
        auto* page = dynamic_cast<CPropPage*>(static_cast<PropertyPage*>(Pages()));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    PropertyPage* Pages() const
    {
        ComPtr<PropertyPage> page;
        EXPECT_EQ(ComPtr<IUnknown>(dialog_->Page(0)).QueryInterface(IID_PropertyPage, page), S_OK);
        return page.Get();  // the dialog holds it
    }
    bool Dirty() const
    {
        VARIANT_BOOL dirty = VARIANT_FALSE;
        EXPECT_EQ(Pages()->get_Dirty(&dirty), S_OK);
        return dirty != VARIANT_FALSE;
    }

    ControlState Read(int id) const
    {
        ControlState state;
        EXPECT_TRUE(qbtest::Step(ReadControl(Dialog(), id, state)));
        return state;
    }
    std::string TextOf(int id) const { return Read(id).text; }
    void Type(int id, const std::string& text)
    {
        EXPECT_TRUE(qbtest::Step(TypeText(Dialog(), id, text)));
        Settle();
    }
    void ClickOn(int id)
    {
        EXPECT_TRUE(qbtest::Step(Click(Dialog(), id)));
        Settle();
    }
    void ChooseServer(const std::string& label)
    {
        EXPECT_TRUE(qbtest::Step(SelectComboItem(Dialog(), IDC_SERVER, label)));
        Settle();
    }
    // Replaces an edit's text as a paste would.
    void Paste(int id, const std::string& text)
    {
        const HWND edit = GetDlgItem(Page().m_hWnd, id);
        SendMessage(edit, EM_SETSEL, 0, -1);
        SendMessage(edit, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(text.c_str()));
        Settle();
    }
    void PressApply() { ClickOn(qbhost::kOptionsApplyId); }

    static std::string Stored(const char* name)
    {
        std::string value = "<absent>";
        CConfig().GetString(name, value);
        return value;
    }
    static DWORD StoredNumber(const char* name)
    {
        DWORD value = 0xFFFFFFFF;
        CConfig().GetDword(name, value);
        return value;
    }

    VirtualClock clock_;
    ScopedClock useClock_{clock_};
    std::unique_ptr<qbhost::OptionsDialog> dialog_;
    ComPtr<PagesAdder> adder_;
    std::unique_ptr<Advised> advised_;
    DWORD classCookie_ = 0;
};

}  // namespace optionstest
