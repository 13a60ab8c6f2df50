// Late-bound calls against automation doubles: member kinds, by-reference puts, argument
// order, null objects and values, the method retry, and the user properties of an item.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "automation/Dispatcher.h"
#include "qbwin/com_ptr.h"
#include "qbwin/dispatch_object.h"

using namespace qbwin;

namespace {

int g_alive = 0;

// Counts itself so each test can see every reference given back.
class Double : public DispatchObject {
protected:
    Double()
    {
        ++g_alive;
        SetCallLog(true);
    }
    ~Double() override { --g_alive; }

public:
    std::vector<std::string> Log() const
    {
        std::vector<std::string> out;
        for (const DispatchCallRecord& call : Calls())
            out.push_back(call.Text());
        return out;
    }
};

// Members of each kind the dispatcher meets.
class Target final : public Double {
public:
    Target()
    {
        AddMember({"Run", DISPATCH_METHOD, {}, 0, [this](DispatchCall& call) {
                       call.result = Variant::I4(++runs);
                       return S_OK;
                   }});
        AddMember({"Size", DISPATCH_PROPERTYGET, {VT_I4}, 1, [](DispatchCall& call) {
                       call.result = Variant::I4(call.args[0].Type() == VT_I4 ? call.args[0].Get().lVal * 10 : 7);
                       return S_OK;
                   }});
        AddMember({"Join", DISPATCH_METHOD, {VT_BSTR, VT_BSTR, VT_BSTR}, 0, [](DispatchCall& call) {
                       std::string out;
                       for (const Variant& arg : call.args)
                           out += BstrToUtf8(arg.Get().bstrVal);
                       call.result = Variant::String(out);
                       return S_OK;
                   }});
        // Takes a value only: a put by reference is not found.
        AddMember({"Caption", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0,
                   [this](DispatchCall& call) { return Store(call, caption); }});
        // Takes both, but refuses an object by reference.
        AddMember({"Owner", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, {}, 0,
                   [this](DispatchCall& call) {
                       return call.kind == DISPATCH_PROPERTYPUTREF ? E_NOTIMPL : Store(call, owner);
                   }});
        AddMember({"Limit", DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, {}, 0,
                   [this](DispatchCall& call) {
                       return call.kind == DISPATCH_PROPERTYPUTREF ? E_NOTIMPL : Store(call, limit);
                   },
                   DISPID_UNKNOWN, VT_I4});
    }

    int runs = 0;
    Variant caption;
    Variant owner;
    Variant limit;
};

class Dispatcher : public ::testing::Test {
protected:
    void TearDown() override
    {
        target_.Reset();
        EXPECT_EQ(g_alive, 0);
    }
    ComPtr<Target> target_{new Target};
};

TEST_F(Dispatcher, GetPropertyReadsGettersAndAnswersTheLookupsFailure)
{
    Variant size;
    EXPECT_EQ(CDispatcher::GetProperty(target_.Get(), u"size", size.Put()), S_OK);
    EXPECT_EQ(size.Get().lVal, 7);
    EXPECT_EQ(CDispatcher::GetProperty(target_.Get(), u"Missing", size.Put()), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CDispatcher::GetProperty(nullptr, u"Size", size.Put()), E_POINTER);
    EXPECT_EQ(CDispatcher::GetProperty(target_.Get(), nullptr, size.Put()), E_POINTER);
}

TEST_F(Dispatcher, CallMethodFallsBackToAGetOnlyForAMemberThatIsNoMethod)
{
    Variant result;
    EXPECT_EQ(CDispatcher::CallMethod(target_.Get(), u"Run", 0, nullptr, result.Put()), S_OK);
    EXPECT_EQ(result.Get().lVal, 1);

    VARIANT three = Variant::I4(3).Detach();
    EXPECT_EQ(CDispatcher::CallMethod(target_.Get(), u"Size", 1, &three, result.Put()), S_OK);
    EXPECT_EQ(result.Get().lVal, 30);

    // A method that ran and failed is not run again as a get.
    target_->FailMember("Run", DISP_E_EXCEPTION);
    target_->ClearCalls();
    EXPECT_EQ(CDispatcher::CallMethod(target_.Get(), u"Run", 0, nullptr, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(target_->Log(), (std::vector<std::string>{"method Run()"}));

    EXPECT_EQ(CDispatcher::CallMethod(target_.Get(), u"Caption", 1, nullptr), E_POINTER);
    EXPECT_EQ(CDispatcher::CallMethod(nullptr, u"Run", 0, nullptr), E_POINTER);
}

TEST_F(Dispatcher, CallMethodPassesArgumentsLastFirst)
{
    Variant natural[] = {Variant::String("a"), Variant::String("b"), Variant::String("c")};
    VARIANT args[] = {natural[2].Get(), natural[1].Get(), natural[0].Get()};
    Variant result;
    ASSERT_EQ(CDispatcher::CallMethod(target_.Get(), u"Join", 3, args, result.Put()), S_OK);
    EXPECT_EQ(BstrToUtf8(result.Get().bstrVal), "abc");
    EXPECT_EQ(target_->Log(), (std::vector<std::string>{"method Join(\"a\", \"b\", \"c\")"}));
    EXPECT_EQ(BstrToUtf8(natural[0].Get().bstrVal), "a") << "the caller's arguments stay the caller's";
}

TEST_F(Dispatcher, PutPropertyTriesObjectsAndReferencesByReferenceFirst)
{
    ComPtr<Target> other(new Target);
    LONG number = 5;
    VARIANT byRef{};
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &number;
    struct Case {
        const char* what;
        const char16_t* member;
        Variant value;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"text by value only", u"Caption", Variant::String("x"), {"put Caption(\"x\")"}},
        {"object, putref not found", u"Caption", Variant::Dispatch(other.Get()), {"put Caption(<object>)"}},
        {"object, putref fails", u"Owner", Variant::Dispatch(other.Get()),
         {"putref Owner(<object>)", "put Owner(<object>)"}},
        {"reference, putref fails", u"Limit", Variant::Copy(byRef), {"putref Limit(5)", "put Limit(5)"}},
        {"text on a putref member", u"Owner", Variant::I4(4), {"put Owner(4)"}},
    };
    for (const Case& c : cases) {
        target_->ClearCalls();
        EXPECT_EQ(CDispatcher::PutProperty(target_.Get(), c.member, &c.value.Get()), S_OK) << c.what;
        EXPECT_EQ(target_->Log(), c.calls) << c.what;
    }
    EXPECT_EQ(target_->owner.Get().lVal, 4);
    EXPECT_EQ(target_->limit.Get().lVal, 5);
}

TEST_F(Dispatcher, PutPropertyAnswersTheByValueFailureAndRefusesNulls)
{
    const Variant value = Variant::I4(1);
    target_->FailMember("Owner", E_ACCESSDENIED);
    EXPECT_EQ(CDispatcher::PutProperty(target_.Get(), u"Owner", &value.Get()), E_ACCESSDENIED);
    EXPECT_EQ(CDispatcher::PutProperty(target_.Get(), u"Size", &value.Get()), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(CDispatcher::PutProperty(target_.Get(), u"Nope", &value.Get()), DISP_E_UNKNOWNNAME);

    target_->ClearCalls();
    EXPECT_EQ(CDispatcher::PutProperty(target_.Get(), u"Caption", nullptr), E_POINTER);
    EXPECT_EQ(CDispatcher::PutProperty(nullptr, u"Caption", &value.Get()), E_POINTER);
    EXPECT_TRUE(target_->Calls().empty());
}

// An item with user properties, as the mail client offers them.
class UserProperty final : public Double {
public:
    explicit UserProperty(Variant initial) : value(std::move(initial))
    {
        AddMember({"Value", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0,
                   [this](DispatchCall& call) { return Store(call, value); }});
    }
    Variant value;
};

class UserProperties final : public Double {
public:
    UserProperties()
    {
        AddMember({"Find", DISPATCH_METHOD, {VT_BSTR, VT_BOOL}, 1, [this](DispatchCall& call) {
                       const auto found = byName.find(BstrToUtf8(call.args[0].Get().bstrVal));
                       call.result = Variant::Dispatch(found == byName.end() ? nullptr : found->second.Get());
                       return S_OK;
                   }});
        AddMember({"Add", DISPATCH_METHOD, {VT_BSTR, VT_I4, VT_BOOL}, 1, [this](DispatchCall& call) {
                       if (refuseFolderFields && call.args[2].Get().boolVal)
                           return Raise(call, "UserProperties", "folder fields not allowed here");
                       ComPtr<UserProperty> added(new UserProperty(Variant{}));
                       byName[BstrToUtf8(call.args[0].Get().bstrVal)] = added;
                       call.result = Variant::Dispatch(added.Get());
                       return S_OK;
                   }});
    }
    std::map<std::string, ComPtr<UserProperty>> byName;
    bool refuseFolderFields = false;
};

class MailItem final : public Double {
public:
    MailItem()
    {
        AddMember({"UserProperties", DISPATCH_PROPERTYGET, {}, 0, [this](DispatchCall& call) {
                       call.result = Variant::Dispatch(properties.Get());
                       return S_OK;
                   }});
        AddMember({"Save", DISPATCH_METHOD, {}, 0, [](DispatchCall&) { return S_OK; }});
    }
    void Give(const std::string& name, Variant value)
    {
        properties->byName[name] = ComPtr<UserProperty>(new UserProperty(std::move(value)));
    }
    UserProperty* Property(const std::string& name)
    {
        const auto found = properties->byName.find(name);
        return found == properties->byName.end() ? nullptr : found->second.Get();
    }
    ComPtr<UserProperties> properties{new UserProperties};
};

class DispatcherUserProperties : public ::testing::Test {
protected:
    void TearDown() override
    {
        item_.Reset();
        EXPECT_EQ(g_alive, 0);
    }
    ComPtr<MailItem> item_{new MailItem};
};

TEST_F(DispatcherUserProperties, GetReadsTheValueAsText)
{
    ComPtr<Target> object(new Target);
    struct Case {
        const char* what;
        Variant value;
        HRESULT hr;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"text", Variant::String("abc"), S_OK, "abc"},
        {"number", Variant::I4(42), S_OK, "42"},
        {"null", Variant::Null(), DISP_E_TYPEMISMATCH, "preset"},
        {"object without a value", Variant::Dispatch(object.Get()), DISP_E_TYPEMISMATCH, "preset"},
    };
    for (const Case& c : cases) {
        item_->Give("Ref", c.value);
        std::string text = "preset";
        EXPECT_EQ(CDispatcher::GetUserProperty(item_.Get(), u"Ref", text), c.hr) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    EXPECT_EQ(item_->properties->Log().front(), "method Find(\"Ref\", True)");
}

TEST_F(DispatcherUserProperties, GetOfAMissingPropertySucceedsAndAddsNothing)
{
    std::string text = "default";
    EXPECT_EQ(CDispatcher::GetUserProperty(item_.Get(), u"Ref", text), S_OK);
    EXPECT_EQ(text, "default");
    EXPECT_EQ(item_->properties->Log(), (std::vector<std::string>{"method Find(\"Ref\", True)"}));
    EXPECT_EQ(CDispatcher::GetUserProperty(nullptr, u"Ref", text), E_POINTER);

    item_->FailMember("UserProperties", E_ACCESSDENIED);
    EXPECT_EQ(CDispatcher::GetUserProperty(item_.Get(), u"Ref", text), E_ACCESSDENIED);
}

TEST_F(DispatcherUserProperties, SetCreatesAMissingTextPropertyAndSaves)
{
    for (const bool refuse : {false, true}) {
        item_ = ComPtr<MailItem>(new MailItem);
        item_->properties->refuseFolderFields = refuse;
        ASSERT_EQ(CDispatcher::SetUserProperty(item_.Get(), u"Ref", "r\xC3\xA9" "f"), S_OK) << refuse;
        ASSERT_NE(item_->Property("Ref"), nullptr);
        EXPECT_EQ(BstrToUtf8(item_->Property("Ref")->value.Get().bstrVal), "r\xC3\xA9" "f");
        std::vector<std::string> calls = {"method Find(\"Ref\", True)", "method Add(\"Ref\", 1, True)"};
        if (refuse)
            calls.push_back("method Add(\"Ref\", 1, False)");
        EXPECT_EQ(item_->properties->Log(), calls);
        EXPECT_EQ(item_->Log().back(), "method Save()");
    }
}

TEST_F(DispatcherUserProperties, SetOverwritesAnExistingPropertyAndAnswersEachFailure)
{
    item_->Give("Ref", Variant::String("old"));
    ASSERT_EQ(CDispatcher::SetUserProperty(item_.Get(), u"Ref", "new"), S_OK);
    EXPECT_EQ(BstrToUtf8(item_->Property("Ref")->value.Get().bstrVal), "new");
    EXPECT_EQ(item_->properties->Log().size(), 1u) << "nothing added";

    item_->FailMember("Save", E_ACCESSDENIED);
    EXPECT_EQ(CDispatcher::SetUserProperty(item_.Get(), u"Ref", "x"), E_ACCESSDENIED);

    item_->ClearCalls();
    item_->Property("Ref")->FailMember("Value", DISP_E_EXCEPTION);
    EXPECT_EQ(CDispatcher::SetUserProperty(item_.Get(), u"Ref", "y"), DISP_E_EXCEPTION);
    EXPECT_EQ(item_->Log(), (std::vector<std::string>{"get UserProperties()"})) << "not saved";

    item_->properties->FailMember("Add", E_OUTOFMEMORY);
    EXPECT_EQ(CDispatcher::SetUserProperty(item_.Get(), u"Other", "z"), E_OUTOFMEMORY);
}

TEST_F(DispatcherUserProperties, FindAddsOnlyWhenAskedAndAsAskedTo)
{
    Variant found;
    EXPECT_EQ(CDispatcher::FindUserProperty(found.Put(), item_.Get(), u"Ref", true, false), S_OK);
    EXPECT_EQ(found.Type(), VT_DISPATCH);
    EXPECT_EQ(found.Get().pdispVal, nullptr);

    EXPECT_EQ(CDispatcher::FindUserProperty(found.Put(), item_.Get(), u"Ref", false, true), S_OK);
    EXPECT_EQ(found.Get().pdispVal, item_->Property("Ref"));
    EXPECT_EQ(item_->properties->Log().back(), "method Add(\"Ref\", 1, False)");

    // Both attempts refused: the last one's answer.
    item_->properties->FailMember("Add", E_ACCESSDENIED);
    item_->properties->ClearCalls();
    EXPECT_EQ(CDispatcher::FindUserProperty(found.Put(), item_.Get(), u"Other", true, true), E_ACCESSDENIED);
    EXPECT_EQ(found.Type(), VT_EMPTY);
    EXPECT_EQ(item_->properties->Log().size(), 3u);

    EXPECT_EQ(CDispatcher::FindUserProperty(nullptr, item_.Get(), u"Ref", false, false), E_POINTER);
}

}  // namespace
