// An item's user properties: named, typed values that the item keeps when it is saved.
#include "host/core/collection.h"
#include "host/outlook/item_parts.h"
#include "host/store/item_schema.h"
#include "host/store/mail_store.h"
#include "qbwin/text.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr SCODE kNotFound = static_cast<SCODE>(0x8004010Fu);

UserPropertyRecord* FindNamed(ItemRecord& item, std::string_view name)
{
    for (UserPropertyRecord& p : item.userProperties) {
        if (text::EqualsNoCase(p.name, name))
            return &p;
    }
    return nullptr;
}

class UserProperty final : public HostObject {
public:
    UserProperty(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> item, std::string name)
        : HostObject(std::move(session), "UserProperty"), item_(std::move(item)), name_(std::move(name))
    {
        Member({"Name", DISPATCH_PROPERTYGET, {}, 0, [this](DispatchCall& call) {
                    return WithProperty(call, [&](UserPropertyRecord& p) { call.result = Variant::String(p.name); });
                }});
        Member({"Type", DISPATCH_PROPERTYGET, {}, 0, [this](DispatchCall& call) {
                    return WithProperty(call, [&](UserPropertyRecord& p) { call.result = Variant::I4(p.type); });
                }});
        // The value of the property's own type: a value that does not convert is refused.
        Member({"Value", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0, [this](DispatchCall& call) {
                    UserPropertyRecord* p = FindNamed(*item_, name_);
                    if (!p)
                        return Gone(call);
                    if (call.kind != DISPATCH_PROPERTYPUT) {
                        call.result = p->value;
                        return S_OK;
                    }
                    Variant value;
                    if (FAILED(VariantChangeType(value.Put(), &call.args.back().Get(), 0,
                                                 ValueTypeOfUserProperty(p->type))))
                        return DISP_E_TYPEMISMATCH;
                    p->value = std::move(value);
                    return S_OK;
                }});
        Method("Delete", {}, 0, [this](DispatchCall& call) {
            if (!FindNamed(*item_, name_))
                return Gone(call);
            std::erase_if(item_->userProperties,
                          [this](const UserPropertyRecord& p) { return text::EqualsNoCase(p.name, name_); });
            return S_OK;
        });
    }

private:
    template <typename Action>
    HRESULT WithProperty(DispatchCall& call, Action action)
    {
        UserPropertyRecord* p = FindNamed(*item_, name_);
        if (!p)
            return Gone(call);
        action(*p);
        return S_OK;
    }
    static HRESULT Gone(DispatchCall& call) { return Fail(call, "The property has been deleted.", kNotFound); }

    std::shared_ptr<ItemRecord> item_;
    std::string name_;
};

class UserProperties final : public Collection {
public:
    UserProperties(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> item)
        : Collection(std::move(session), "UserProperties"), item_(std::move(item))
    {
        // Find(Name, Custom): Nothing, with success, for a property the item does not have.
        Method("Find", {VT_BSTR, VT_VARIANT}, 1, [this](DispatchCall& call) {
            const UserPropertyRecord* p = FindNamed(*item_, BstrToUtf8(call.args[0].Get().bstrVal));
            call.result = p ? PropertyValue(p->name) : ObjectValue(nullptr);
            return S_OK;
        });
        Method("Add", {VT_BSTR, VT_I4, VT_VARIANT, VT_VARIANT}, 2, [this](DispatchCall& call) { return Add(call); });
        Method("Remove", {VT_I4}, 0, [this](DispatchCall& call) {
            HRESULT failure = S_OK;
            const auto position = Position(call, call.args[0], failure);
            if (!position)
                return failure;
            item_->userProperties.erase(item_->userProperties.begin() + static_cast<std::ptrdiff_t>(*position));
            return S_OK;
        });
    }

private:
    // Add(Name, Type, AddToFolderFields, DisplayFormat). The folder's fields take a property
    // only for an item that is in a folder, one saved at least once.
    HRESULT Add(DispatchCall& call)
    {
        const std::string name = BstrToUtf8(call.args[0].Get().bstrVal);
        const LONG type = call.args[1].Get().lVal;
        const VARTYPE valueType = ValueTypeOfUserProperty(type);
        if (name.empty() || valueType == VT_EMPTY)
            return Fail(call, "The property name or type is not valid.", E_INVALIDARG);
        const bool toFolder = !IsMissing(call.args[2]) && NumberOf(call.args[2]) != 0;
        if (UserPropertyRecord* existing = FindNamed(*item_, name)) {
            if (existing->type != type)
                return Fail(call, "A property of this name and another type exists.", E_INVALIDARG);
            call.result = PropertyValue(existing->name);
            return S_OK;
        }
        if (toFolder) {
            FolderRecord* folder = session_->Store().FolderOf(*item_);
            if (!folder)
                return Fail(call, "The property cannot be added to the folder's fields.", E_FAIL);
            if (std::none_of(folder->userFields.begin(), folder->userFields.end(),
                             [&](const std::string& f) { return text::EqualsNoCase(f, name); }))
                folder->userFields.push_back(name);
        }
        Variant initial;
        VariantChangeType(initial.Put(), &Variant::I4(0).Get(), 0, valueType);
        if (valueType == VT_BSTR)
            initial = Variant::String("");
        item_->userProperties.push_back({name, type, initial});
        call.result = PropertyValue(name);
        return S_OK;
    }

    Variant PropertyValue(const std::string& name)
    {
        return ObjectValue(ComPtr<IDispatch>(new UserProperty(session_, item_, name)));
    }
    std::size_t Size() const override { return item_->userProperties.size(); }
    Variant At(std::size_t i) override { return PropertyValue(item_->userProperties[i].name); }
    std::string NameAt(std::size_t i) const override { return item_->userProperties[i].name; }

    std::shared_ptr<ItemRecord> item_;
};

}  // namespace

ComPtr<IDispatch> MakeUserProperties(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemRecord>& item)
{
    return ComPtr<IDispatch>(new UserProperties(session, item));
}

}  // namespace qbhost
