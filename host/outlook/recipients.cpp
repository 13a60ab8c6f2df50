// Recipients of a mail, their address entries, and the members of a distribution list.
#include "host/core/collection.h"
#include "host/outlook/item_parts.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr SCODE kNotFound = static_cast<SCODE>(0x8004010Fu);

class AddressEntries final : public Collection {
public:
    AddressEntries(std::shared_ptr<Session> session, std::vector<EntryRecord> entries)
        : Collection(std::move(session), "AddressEntries"), entries_(std::move(entries))
    {
    }

private:
    std::size_t Size() const override { return entries_.size(); }
    Variant At(std::size_t i) override { return ObjectValue(MakeAddressEntry(session_, entries_[i])); }
    std::string NameAt(std::size_t i) const override { return entries_[i].name; }

    std::vector<EntryRecord> entries_;
};

class AddressEntry final : public HostObject {
public:
    AddressEntry(std::shared_ptr<Session> session, EntryRecord entry)
        : HostObject(std::move(session), "AddressEntry"), entry_(std::move(entry))
    {
        Get("Name", [this] { return Variant::String(entry_.name); });
        Get("Address", [this] { return Variant::String(entry_.address); });
        Get("Type", [this] { return Variant::String(entry_.type); });
        Get("DisplayType", [this] { return Variant::I4(entry_.displayType); });
        Get("ID", [this] { return Variant::String(entry_.entryId); });
        Get("EntryID", [this] { return Variant::String(entry_.entryId); });
        // Only a list has members; anything else answers Nothing.
        Get("Members", [this] {
            if (entry_.displayType != kDistList && entry_.displayType != kPrivateDistList)
                return ObjectValue(nullptr);
            const ComPtr<IDispatch> members(
                new AddressEntries(session_, session_->Book().MembersOf(entry_, session_->Store())));
            return ObjectValue(members);
        });
    }

private:
    EntryRecord entry_;
};

bool Resolve(Session& session, RecipientRecord& r)
{
    if (!r.resolved) {
        if (auto entry = session.Book().Resolve(r.name, session.Store())) {
            r.entry = std::move(*entry);
            r.name = r.entry.name;
            r.resolved = true;
        }
    }
    return r.resolved;
}

class Recipient final : public HostObject {
public:
    Recipient(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> item, unsigned key)
        : HostObject(std::move(session), "Recipient"), item_(std::move(item)), key_(key)
    {
        Read("Name", [](const RecipientRecord& r) { return Variant::String(r.name); });
        Read("Address", [](const RecipientRecord& r) { return Variant::String(r.entry.address); });
        Read("DisplayType", [](const RecipientRecord& r) { return Variant::I4(r.entry.displayType); });
        Read("EntryID", [](const RecipientRecord& r) { return Variant::String(r.entry.entryId); });
        Read("Resolved", [](const RecipientRecord& r) { return Variant::Bool(r.resolved); });
        Read("AddressEntry", [this](const RecipientRecord& r) { return ObjectValue(MakeAddressEntry(session_, r.entry)); });
        Member({"Type", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0, [this](DispatchCall& call) {
                 RecipientRecord* r = Find();
                 if (!r)
                     return Gone(call);
                 if (call.kind == DISPATCH_PROPERTYPUT)
                     r->type = call.args.back().Get().lVal;
                 else
                     call.result = Variant::I4(r->type);
                 return S_OK;
             },
             DISPID_UNKNOWN, VT_I4});
        Method("Resolve", {}, 0, [this](DispatchCall& call) {
            RecipientRecord* r = Find();
            if (!r)
                return Gone(call);
            call.result = Variant::Bool(qbhost::Resolve(*session_, *r));
            return S_OK;
        });
        Method("Delete", {}, 0, [this](DispatchCall& call) {
            if (!Find())
                return Gone(call);
            std::erase_if(item_->recipients, [this](const RecipientRecord& r) { return r.key == key_; });
            return S_OK;
        });
    }

private:
    using Reader = std::function<Variant(const RecipientRecord&)>;

    void Read(std::string name, Reader read)
    {
        Member({std::move(name), DISPATCH_PROPERTYGET, {}, 0, [this, read = std::move(read)](DispatchCall& call) {
                 const RecipientRecord* r = Find();
                 if (!r)
                     return Gone(call);
                 call.result = read(*r);
                 return S_OK;
             }});
    }

    RecipientRecord* Find() const
    {
        for (RecipientRecord& r : item_->recipients) {
            if (r.key == key_)
                return &r;
        }
        return nullptr;
    }
    static HRESULT Gone(DispatchCall& call) { return Fail(call, "The recipient has been removed.", kNotFound); }

    std::shared_ptr<ItemRecord> item_;
    unsigned key_;
};

class Recipients final : public Collection {
public:
    Recipients(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> item)
        : Collection(std::move(session), "Recipients"), item_(std::move(item))
    {
        Method("Add", {VT_BSTR}, 0, [this](DispatchCall& call) {
            const std::string name = BstrToUtf8(call.args[0].Get().bstrVal);
            if (name.empty())
                return Fail(call, "The recipient needs a name.", E_INVALIDARG);
            const unsigned key = item_->nextRecipientKey++;
            item_->recipients.push_back({key, name, kTo, false, {name, "", "", "", kUser}});
            call.result = ObjectValue(ComPtr<IDispatch>(new Recipient(session_, item_, key)));
            return S_OK;
        });
        Method("Remove", {VT_I4}, 0, [this](DispatchCall& call) {
            HRESULT failure = S_OK;
            const auto position = Position(call, call.args[0], failure);
            if (!position)
                return failure;
            item_->recipients.erase(item_->recipients.begin() + static_cast<std::ptrdiff_t>(*position));
            return S_OK;
        });
        Method("ResolveAll", {}, 0, [this](DispatchCall& call) {
            bool all = true;
            for (RecipientRecord& r : item_->recipients)
                all = Resolve(*session_, r) && all;
            call.result = Variant::Bool(all);
            return S_OK;
        });
    }

private:
    std::size_t Size() const override { return item_->recipients.size(); }
    Variant At(std::size_t i) override
    {
        return ObjectValue(ComPtr<IDispatch>(new Recipient(session_, item_, item_->recipients[i].key)));
    }
    std::string NameAt(std::size_t i) const override { return item_->recipients[i].name; }

    std::shared_ptr<ItemRecord> item_;
};

}  // namespace

ComPtr<IDispatch> MakeRecipients(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemRecord>& item)
{
    return ComPtr<IDispatch>(new Recipients(session, item));
}

ComPtr<IDispatch> MakeLoneRecipient(const std::shared_ptr<Session>& session, RecipientRecord recipient)
{
    auto holder = std::make_shared<ItemRecord>();
    recipient.key = holder->nextRecipientKey++;
    holder->recipients.push_back(std::move(recipient));
    return ComPtr<IDispatch>(new Recipient(session, holder, holder->recipients.back().key));
}

ComPtr<IDispatch> MakeAddressEntry(const std::shared_ptr<Session>& session, EntryRecord entry)
{
    return ComPtr<IDispatch>(new AddressEntry(session, std::move(entry)));
}

}  // namespace qbhost
