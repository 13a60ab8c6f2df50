// The event-sink base: its table-driven IDispatch, its connection to one source of the
// client, and the mark put on a mail that was sent for signature.
#include <functional>
#include <vector>

#include "EventHandler.h"
#include "MarkItem.h"
#include "host/core/events.h"
#include "host/outlook/application.h"
#include "qbwin/text.h"
#include "support/host/host_fixture.h"

namespace hosttest {
namespace {

using namespace qbwin;
using namespace qbhost;

const CEventEntry kTestEvents[] = {
    {kItemSend, 2, "ItemSend"},
    {kOptionsPagesAdd, 1, "OptionsPagesAdd"},
    {0, 0, nullptr},
};

// A sink of the client's application events that records what reaches its handler.
class TestSink final : public CEventHandler {
public:
    TestSink(const IID& events = IID_ApplicationEvents) : CEventHandler(kTestEvents), events_(events) { ++alive; }
    ~TestSink() override { --alive; }

    HRESULT Attach(IUnknown* source) override { return Advise(source); }
    REFIID GetEventIID() const override { return events_; }
    HRESULT OnEvent(DISPID id, DISPPARAMS* params) override
    {
        heard.push_back(id);
        if (react)
            react(*params);
        return answer;
    }

    static inline int alive = 0;
    std::vector<DISPID> heard;
    HRESULT answer = S_OK;
    std::function<void(DISPPARAMS&)> react;

private:
    IID events_;
};

class EventSink : public HostTest {
protected:
    void SetUp() override { StartHost(); }
};

TEST_F(EventSink, NamesAreLookedUpInTheTableExactly)
{
    TestSink sink;
    struct Case {
        const char* what;
        const IID* iid;
        std::vector<const char16_t*> names;
        bool withIds;
        HRESULT result;
        DISPID id;
    };
    const IID other = IID_IDispatch;
    const Case cases[] = {
        {"a name of the table", &IID_NULL, {u"OptionsPagesAdd"}, true, S_OK, kOptionsPagesAdd},
        {"another letter case", &IID_NULL, {u"optionspagesadd"}, true, DISP_E_UNKNOWNNAME, -1},
        {"a name not in the table", &IID_NULL, {u"Quit"}, true, DISP_E_UNKNOWNNAME, -1},
        {"two names", &IID_NULL, {u"ItemSend", u"Item"}, true, E_INVALIDARG, -1},
        {"an interface id", &other, {u"ItemSend"}, true, DISP_E_UNKNOWNINTERFACE, -1},
        {"no ids", &IID_NULL, {u"ItemSend"}, false, E_POINTER, -1},
        {"a null name", &IID_NULL, {nullptr}, true, E_POINTER, -1},
    };
    for (const Case& c : cases) {
        std::vector<LPOLESTR> names;
        for (const char16_t* name : c.names)
            names.push_back(const_cast<LPOLESTR>(name));
        DISPID ids[2] = {-1, -1};
        EXPECT_EQ(sink.GetIDsOfNames(*c.iid, names.data(), static_cast<UINT>(names.size()), LOCALE_USER_DEFAULT,
                                     c.withIds ? ids : nullptr),
                  c.result)
            << c.what;
        EXPECT_EQ(ids[0], c.id) << c.what;
    }
    EXPECT_EQ(sink.GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
}

TEST_F(EventSink, OnlyEventsOfTheTableWithTheirArgumentCountReachTheHandler)
{
    TestSink sink;
    sink.answer = E_FAIL;  // the source is told S_OK all the same
    Variant args[2] = {Variant::Bool(false), Variant::I4(1)};
    struct Case {
        const char* what;
        DISPID id;
        const IID* iid;
        bool withParams;
        VARIANT* rgvarg;
        UINT count;
        HRESULT result;
    };
    const IID other = IID_IDispatch;
    const Case cases[] = {
        {"an event of the table", kItemSend, &IID_NULL, true, &args[0].Get(), 2, S_OK},
        {"one argument too few", kItemSend, &IID_NULL, true, &args[0].Get(), 1, DISP_E_BADPARAMCOUNT},
        {"one argument too many", kOptionsPagesAdd, &IID_NULL, true, &args[0].Get(), 2, DISP_E_BADPARAMCOUNT},
        {"an event outside the table", kQuit, &IID_NULL, true, nullptr, 0, DISP_E_MEMBERNOTFOUND},
        {"an interface id", kItemSend, &other, true, &args[0].Get(), 2, DISP_E_UNKNOWNINTERFACE},
        {"no parameters", kItemSend, &IID_NULL, false, nullptr, 0, E_POINTER},
        {"a count without arguments", kOptionsPagesAdd, &IID_NULL, true, nullptr, 1, E_POINTER},
    };
    for (const Case& c : cases) {
        sink.heard.clear();
        DISPPARAMS params{c.rgvarg, nullptr, c.count, 0};
        EXPECT_EQ(sink.Invoke(c.id, *c.iid, LOCALE_USER_DEFAULT, DISPATCH_METHOD, c.withParams ? &params : nullptr,
                              nullptr, nullptr, nullptr),
                  c.result)
            << c.what;
        EXPECT_EQ(sink.heard.size(), c.result == S_OK ? 1u : 0u) << c.what;
    }
}

TEST_F(EventSink, AnswersAsItsEventInterfaceAndAsIDispatch)
{
    TestSink sink;
    sink.AddRef();
    void* asEvents = nullptr;
    void* asDispatch = nullptr;
    void* asUnknown = nullptr;
    ASSERT_EQ(sink.QueryInterface(IID_ApplicationEvents, &asEvents), S_OK);
    ASSERT_EQ(sink.QueryInterface(IID_IDispatch, &asDispatch), S_OK);
    ASSERT_EQ(sink.QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    EXPECT_EQ(asEvents, asDispatch);
    EXPECT_EQ(asUnknown, asDispatch);
    void* other = &sink;
    EXPECT_EQ(sink.QueryInterface(IID_ExplorerEvents, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(sink.QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    EXPECT_EQ(sink.Release(), 3u) << "three references handed out, one of ours";

    UINT count = 7;
    EXPECT_EQ(sink.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
    EXPECT_EQ(sink.GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), E_FAIL);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(sink.GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
    EXPECT_EQ(sink.GetTypeInfoCount(nullptr), E_POINTER);
    sink.Release();
    sink.Release();  // back to our own, which a sink on the stack never gives up
}

TEST_F(EventSink, HearsItsSourceFromAttachToDetachAndGoesWithItsOwnersRelease)
{
    auto* sink = new TestSink;
    sink->AddRef();  // the owner's reference
    sink->SetApplication(App());
    EXPECT_EQ(sink->Attach(App()), S_OK);
    EXPECT_TRUE(sink->IsConnected());
    EXPECT_EQ(host_->App().SinkCount(IID_ApplicationEvents), 1u);

    host_->App().OptionsPagesAdd();
    CancelFlag cancel;
    host_->App().Fire(IID_ApplicationEvents, kItemSend, {Variant::Dispatch(App()), cancel.Ref()});
    host_->App().Fire(IID_ApplicationEvents, kQuit);
    EXPECT_EQ(sink->heard, (std::vector<DISPID>{kOptionsPagesAdd, kItemSend})) << "Quit is not in the table";

    sink->Detach();
    EXPECT_FALSE(sink->IsConnected());
    EXPECT_EQ(host_->App().SinkCount(IID_ApplicationEvents), 0u);
    sink->Detach();  // a second time: nothing
    host_->App().OptionsPagesAdd();
    EXPECT_EQ(sink->heard.size(), 2u);
    EXPECT_EQ(TestSink::alive, 1);
    sink->Release();
    EXPECT_EQ(TestSink::alive, 0);
}

TEST_F(EventSink, AttachReportsWhyItCouldNotConnect)
{
    struct Case {
        const char* what;
        IID events;
        IUnknown* source;
        HRESULT result;
    };
    const ComPtr<IDispatch> nameSpace = NameSpace();
    const Case cases[] = {
        {"a source without connection points", IID_ApplicationEvents, nameSpace.Get(), E_NOINTERFACE},
        {"a source without that interface", IID_ExplorerEvents, App(), CONNECT_E_NOCONNECTION},
        {"no source", IID_ApplicationEvents, nullptr, E_POINTER},
    };
    for (const Case& c : cases) {
        TestSink sink(c.events);
        EXPECT_EQ(sink.Attach(c.source), c.result) << c.what;
        EXPECT_FALSE(sink.IsConnected()) << c.what;
        sink.Detach();  // never connected: nothing to do
    }
    EXPECT_EQ(host_->App().SinkCount(IID_ApplicationEvents), 0u);
}

TEST_F(EventSink, AHandlerMayDetachItsOwnSinkAndLetItGo)
{
    auto* sink = new TestSink;
    sink->AddRef();
    ASSERT_EQ(sink->Attach(App()), S_OK);
    sink->react = [sink](DISPPARAMS&) {
        sink->Detach();
        sink->Release();  // the owner lets go while the event is being handled
    };
    host_->App().OptionsPagesAdd();
    EXPECT_EQ(TestSink::alive, 0) << "gone once the source let go of its call";
    EXPECT_EQ(host_->App().SinkCount(IID_ApplicationEvents), 0u);
}

class Mark : public EventSink {
protected:
    void SetUp() override
    {
        EventSink::SetUp();
        mail_ = Object(App(), "CreateItem", {I4(0)});
    }
    void TearDown() override
    {
        mail_.Reset();
        EventSink::TearDown();
    }
    ComPtr<IDispatch> Properties() const { return Object(mail_.Get(), "UserProperties"); }

    ComPtr<IDispatch> mail_;
};

TEST_F(Mark, MarksAMailByItsYesNoPropertyAddedOnce)
{
    ASSERT_EQ(MarkItem(mail_.Get()), S_OK);
    ASSERT_EQ(MarkItem(mail_.Get()), S_OK);
    EXPECT_EQ(Number(Get(Properties().Get(), "Count")), 1) << "found again, not added again";
    const ComPtr<IDispatch> mark = Object(Properties().Get(), "Item", {Str("Quillbrook")});
    EXPECT_EQ(Number(Get(mark.Get(), "Type")), 6);
    EXPECT_EQ(Text(Get(mark.Get(), "Value")), "True");
}

TEST_F(Mark, SetsAPropertyTheMailAlreadyHas)
{
    const ComPtr<IDispatch> earlier = Object(Properties().Get(), "Add", {Str("Quillbrook"), I4(6)});
    ASSERT_EQ(Text(Get(earlier.Get(), "Value")), "False");
    ASSERT_EQ(MarkItem(mail_.Get()), S_OK);
    EXPECT_EQ(Number(Get(Properties().Get(), "Count")), 1);
    EXPECT_EQ(Text(Get(earlier.Get(), "Value")), "True");
}

TEST_F(Mark, LeavesTheMailUnmarkedAndSaysWhy)
{
    const HRESULT refused = static_cast<HRESULT>(0x80040109u);
    struct Case {
        const char* kind;
        const char* member;
    };
    for (const Case& c : {Case{"MailItem", "UserProperties"}, Case{"UserProperties", "Add"},
                          Case{"UserProperty", "Value"}}) {
        host_->session().FailMember(c.kind, c.member, refused);
        EXPECT_EQ(MarkItem(mail_.Get()), refused) << c.member;
        host_->session().FailMember(c.kind, c.member, S_OK);
        const ComPtr<IDispatch> mark = Object(Properties().Get(), "Find", {Str("Quillbrook")});
        if (mark) {
            EXPECT_EQ(Text(Get(mark.Get(), "Value")), "False") << c.member;
        }
    }
    EXPECT_EQ(MarkItem(nullptr), E_POINTER);
}

}  // namespace
}  // namespace hosttest
