// The table-driven automation object and the connection points.
#include <gtest/gtest.h>

#include "qbwin/com_ptr.h"
#include "qbwin/connection_points.h"
#include "qbwin/dispatch_object.h"

using namespace qbwin;

namespace {

constexpr IID kEventsIid{0x3C4D5E6F, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
constexpr DISPID kFiredId = 5;

// Counts the live doubles so a test sees every reference given back.
int g_alive = 0;

class Item final : public DispatchObject {
public:
    Item()
    {
        ++g_alive;
        SetCallLog(true);
        AddMember({"Name", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0,
                   [this](DispatchCall& call) { return Store(call, name_); }, DISPID_UNKNOWN, VT_BSTR});
        AddMember({"Concat", DISPATCH_METHOD, {VT_BSTR, VT_BSTR, VT_I4}, 1, [](DispatchCall& call) {
                       std::string out = call.args[0].Get().vt == VT_BSTR ? BstrToUtf8(call.args[0].Get().bstrVal) : "";
                       out += BstrToUtf8(call.args[1].Get().bstrVal);
                       out += call.args[2].Type() == VT_I4 ? std::to_string(call.args[2].Get().lVal) : "-";
                       call.result = Variant::String(out);
                       return S_OK;
                   }});
        AddMember({"Echo", DISPATCH_METHOD, {VT_VARIANT}, 0, [](DispatchCall& call) {
                       call.result = Variant::Copy(call.args[0].Get());
                       return S_OK;
                   }});
        AddMember({"Count", DISPATCH_PROPERTYGET, {}, 0, [](DispatchCall& call) {
                       call.result = Variant::I4(3);
                       return S_OK;
                   }});
        AddMember({"Boom", DISPATCH_METHOD, {}, 0,
                   [](DispatchCall& call) { return Raise(call, "Item", "went off", E_ABORT); }});
    }
    ~Item() override { --g_alive; }

private:
    Variant name_;
};

// Invokes with the arguments in natural order, reversed into rgvarg as automation does.
HRESULT Call(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args, Variant* result = nullptr,
             bool namedPut = false, UINT* argError = nullptr, EXCEPINFO* exception = nullptr)
{
    std::vector<VARIANT> raw;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        raw.push_back(it->Get());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{raw.data(), namedPut ? &named : nullptr, static_cast<UINT>(raw.size()), namedPut ? 1u : 0u};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result->Put() : nullptr,
                          exception, argError);
}

DISPID IdOf(IDispatch* object, const char16_t* name)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 12345;
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return hr == S_OK ? id : (hr == DISP_E_UNKNOWNNAME && id == DISPID_UNKNOWN ? DISPID_UNKNOWN : -999);
}

class ComDispatch : public ::testing::Test {
protected:
    void TearDown() override
    {
        item_.Reset();
        EXPECT_EQ(g_alive, 0);
    }
    ComPtr<Item> item_{new Item};
};

TEST_F(ComDispatch, NamesResolveWithoutRegardToCase)
{
    EXPECT_EQ(IdOf(item_.Get(), u"concat"), item_->IdOf("Concat"));
    EXPECT_EQ(IdOf(item_.Get(), u"NAME"), item_->IdOf("Name"));
    EXPECT_EQ(IdOf(item_.Get(), u"Missing"), DISPID_UNKNOWN);

    LPOLESTR two[] = {const_cast<LPOLESTR>(u"Concat"), const_cast<LPOLESTR>(u"first")};
    DISPID ids[2] = {7, 7};
    EXPECT_EQ(item_->GetIDsOfNames(IID_NULL, two, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], item_->IdOf("Concat"));
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(item_->GetIDsOfNames(kEventsIid, two, 1, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ComDispatch, InvokeAnswersTable)
{
    const DISPID concat = item_->IdOf("Concat"), count = item_->IdOf("Count"), name = item_->IdOf("Name");
    ComPtr<IDispatch> other(new Item);
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<Variant> args;
        bool namedPut;
        HRESULT hr;
        UINT argError;
    };
    const std::vector<Case> cases = {
        {"unknown member", 999, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, 0},
        {"put on a get-only member", count, DISPATCH_PROPERTYPUT, {Variant::I4(1)}, true, DISP_E_MEMBERNOTFOUND, 0},
        {"method on a property", count, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, 0},
        {"get through method|get", count, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, false, S_OK, 0},
        {"too few", concat, DISPATCH_METHOD, {Variant::String("a")}, false, DISP_E_BADPARAMCOUNT, 0},
        {"too many", concat, DISPATCH_METHOD,
         {Variant::String("a"), Variant::String("b"), Variant::I4(1), Variant::I4(2)}, false, DISP_E_BADPARAMCOUNT, 0},
        {"required left out", concat, DISPATCH_METHOD, {Variant::Missing(), Variant::String("b")}, false,
         DISP_E_PARAMNOTOPTIONAL, 1},
        {"wrong type", concat, DISPATCH_METHOD, {Variant::String("a"), Variant::Dispatch(other.Get())}, false,
         DISP_E_TYPEMISMATCH, 0},
        {"put without its named argument", name, DISPATCH_PROPERTYPUT, {Variant::String("x")}, false,
         DISP_E_PARAMNOTFOUND, 0},
        {"named argument on a method", concat, DISPATCH_METHOD, {Variant::String("a"), Variant::String("b")}, true,
         DISP_E_NONAMEDARGS, 0},
        {"put by reference on a by-value property", name, DISPATCH_PROPERTYPUTREF | DISPATCH_METHOD,
         {Variant::String("x")}, true, DISP_E_MEMBERNOTFOUND, 0},
        {"put with method|put", name, DISPATCH_PROPERTYPUT | DISPATCH_METHOD, {Variant::I4(5)}, true, S_OK, 0},
    };
    for (const Case& c : cases) {
        UINT argError = 77;
        Variant result;
        EXPECT_EQ(Call(item_.Get(), c.id, c.flags, c.args, &result, c.namedPut, &argError), c.hr) << c.what;
        if (c.hr == DISP_E_TYPEMISMATCH || c.hr == DISP_E_PARAMNOTOPTIONAL) {
            EXPECT_EQ(argError, c.argError) << c.what;
        }
    }
    DISPPARAMS none;
    EXPECT_EQ(item_->Invoke(count, kEventsIid, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(item_->Invoke(count, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(ComDispatch, HandlersSeeArgumentsInNaturalOrder)
{
    const DISPID concat = item_->IdOf("Concat");
    Variant result;
    ASSERT_EQ(Call(item_.Get(), concat, DISPATCH_METHOD, {Variant::String("a"), Variant::String("b"), Variant::String("7")},
                   &result),
              S_OK);
    EXPECT_EQ(DescribeArgument(result.Get()), "\"ab7\"");
    // The optional last argument left out arrives as missing.
    ASSERT_EQ(Call(item_.Get(), concat, DISPATCH_METHOD, {Variant::String("x"), Variant::String("y")}, &result), S_OK);
    EXPECT_EQ(DescribeArgument(result.Get()), "\"xy-\"");

    // The put's value converts to the declared type and reads back.
    const DISPID name = item_->IdOf("Name");
    ASSERT_EQ(Call(item_.Get(), name, DISPATCH_PROPERTYPUT, {Variant::Bool(true)}, nullptr, true), S_OK);
    ASSERT_EQ(Call(item_.Get(), name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(DescribeArgument(result.Get()), "\"-1\"");

    // An argument of any type passed by reference (an event's Cancel) arrives as its value.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    VARIANT byRef{};
    byRef.vt = VT_BOOL | VT_BYREF;
    byRef.pboolVal = &cancel;
    ASSERT_EQ(Call(item_.Get(), item_->IdOf("Echo"), DISPATCH_METHOD, {Variant::Copy(byRef)}, &result), S_OK);
    EXPECT_EQ(result.Type(), VT_BOOL);
    EXPECT_EQ(DescribeArgument(result.Get()), "True");

    std::vector<std::string> log;
    for (const DispatchCallRecord& record : item_->Calls())
        log.push_back(record.Text());
    EXPECT_EQ(log, (std::vector<std::string>{"method Concat(\"a\", \"b\", \"7\")", "method Concat(\"x\", \"y\")",
                                             "put Name(True)", "get Name()", "method Echo(True)"}));
}

TEST_F(ComDispatch, InjectedFailuresAndExceptions)
{
    const DISPID count = item_->IdOf("Count");
    ASSERT_TRUE(item_->FailMember("count", E_ACCESSDENIED));
    EXPECT_FALSE(item_->FailMember("nothing", E_FAIL));
    Variant result;
    EXPECT_EQ(Call(item_.Get(), count, DISPATCH_PROPERTYGET, {}, &result), E_ACCESSDENIED);
    EXPECT_EQ(result.Type(), VT_EMPTY);
    ASSERT_EQ(item_->Calls().size(), 1u);  // logged all the same
    item_->FailMember("Count", S_OK);
    EXPECT_EQ(Call(item_.Get(), count, DISPATCH_PROPERTYGET, {}, &result), S_OK);

    EXCEPINFO exception;
    EXPECT_EQ(Call(item_.Get(), item_->IdOf("Boom"), DISPATCH_METHOD, {}, nullptr, false, nullptr, &exception),
              DISP_E_EXCEPTION);
    EXPECT_EQ(BstrToUtf8(exception.bstrDescription), "went off");
    EXPECT_EQ(exception.scode, E_ABORT);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
}

TEST_F(ComDispatch, OneIdentityAndDeletedAtTheLastRelease)
{
    void* unknown = nullptr;
    void* dispatch = nullptr;
    ASSERT_EQ(item_->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(item_->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    EXPECT_EQ(unknown, dispatch);
    void* none = this;
    EXPECT_EQ(item_->QueryInterface(kEventsIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_EQ(static_cast<IDispatch*>(dispatch)->Release(), 1u);
    EXPECT_EQ(g_alive, 1);
}

class Source final : public DispatchObject {
public:
    Source() { ++g_alive; }
    ~Source() override { --g_alive; }
    ConnectionPoints events{*this, {kEventsIid}};

protected:
    IUnknown* FindInterface(REFIID iid) override
    {
        return iid == IID_IConnectionPointContainer ? events.Container() : nullptr;
    }
};

class Sink final : public DispatchObject {
public:
    Sink()
    {
        ++g_alive;
        AnswerAs(kEventsIid);
        SetCallLog(true);
        AddMember({"Fired", DISPATCH_METHOD, {VT_BSTR, VT_I4}, 0, [](DispatchCall&) { return E_FAIL; }, kFiredId});
    }
    ~Sink() override { --g_alive; }
};

TEST_F(ComDispatch, ConnectionPointsAdviseFireAndUnadvise)
{
    ComPtr<Source> source(new Source);
    ComPtr<Sink> first(new Sink), second(new Sink);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(source.QueryInterface(IID_IConnectionPointContainer, container), S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(kEventsIid, point.Put()), S_OK);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), container.Get());

    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 9;
    ASSERT_EQ(point->Advise(first.Get(), &cookie1), S_OK);
    ASSERT_EQ(point->Advise(second.Get(), &cookie2), S_OK);
    EXPECT_EQ(cookie1, 1u);
    EXPECT_EQ(cookie2, 2u);
    EXPECT_EQ(point->Advise(item_.Get(), &cookie3), CONNECT_E_CANNOTCONNECT);  // no event interface
    EXPECT_EQ(cookie3, 0u);

    // Every sink hears the event even though the first one fails; its failure is reported.
    EXPECT_EQ(source->events.Fire(kEventsIid, kFiredId, {Variant::String("sent"), Variant::I4(3)}), E_FAIL);
    ASSERT_EQ(first->Calls().size(), 1u);
    EXPECT_EQ(first->Calls()[0].Text(), "method Fired(\"sent\", 3)");
    EXPECT_EQ(second->Calls().size(), 1u);

    EXPECT_EQ(point->Unadvise(cookie1), S_OK);
    EXPECT_EQ(point->Unadvise(cookie1), CONNECT_E_NOCONNECTION);
    source->events.Fire(kEventsIid, kFiredId, {Variant::String("again"), Variant::I4(4)});
    EXPECT_EQ(first->Calls().size(), 1u);
    EXPECT_EQ(second->Calls().size(), 2u);
    EXPECT_EQ(source->events.SinkCount(kEventsIid), 1u);
    EXPECT_EQ(point->Unadvise(cookie2), S_OK);

    point.Reset();
    back.Reset();
    container.Reset();
    source.Reset();
    first.Reset();
    second.Reset();
    EXPECT_EQ(g_alive, 1);  // only the fixture's item
}

}  // namespace
