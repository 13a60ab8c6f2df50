// An item's attachments: each a copy of its file in the store, written back by SaveAsFile.
#include <filesystem>

#include "host/core/collection.h"
#include "host/outlook/item_parts.h"
#include "host/store/file_io.h"

namespace qbhost {

using namespace qbwin;

namespace {

constexpr SCODE kNotFound = static_cast<SCODE>(0x8004010Fu);
constexpr LONG kByValue = 1;

class Attachment final : public HostObject {
public:
    // An attachment is known by its stored copy, which no other attachment shares.
    Attachment(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> item, std::string file)
        : HostObject(std::move(session), "Attachment"), item_(std::move(item)), file_(std::move(file))
    {
        Read("Type", [](const AttachmentRecord& a, std::size_t) { return Variant::I4(a.type); });
        Read("Index", [](const AttachmentRecord&, std::size_t i) { return Variant::I4(static_cast<LONG>(i + 1)); });
        Read("FileName", [](const AttachmentRecord& a, std::size_t) { return Variant::String(a.fileName); });
        Read("DisplayName", [](const AttachmentRecord& a, std::size_t) { return Variant::String(a.displayName); });
        Read("Position", [](const AttachmentRecord& a, std::size_t) { return Variant::I4(a.position); });
        Method("SaveAsFile", {VT_BSTR}, 0, [this](DispatchCall& call) {
            AttachmentRecord* a = Find();
            if (!a)
                return Gone(call);
            std::string bytes;
            HRESULT hr = ReadWholeFile(session_->Store().PathOf(*a), bytes);
            if (SUCCEEDED(hr))
                hr = WriteFileAtomically(BstrToUtf8(call.args[0].Get().bstrVal), bytes);
            return FAILED(hr) ? Fail(call, "Cannot save the attachment.", hr) : S_OK;
        });
        Method("Delete", {}, 0, [this](DispatchCall& call) {
            if (!Find())
                return Gone(call);
            std::erase_if(item_->attachments, [this](const AttachmentRecord& a) { return a.file == file_; });
            return S_OK;
        });
    }

private:
    using Reader = std::function<Variant(const AttachmentRecord&, std::size_t index)>;

    void Read(std::string name, Reader read)
    {
        Member({std::move(name), DISPATCH_PROPERTYGET, {}, 0, [this, read = std::move(read)](DispatchCall& call) {
                    AttachmentRecord* a = Find();
                    if (!a)
                        return Gone(call);
                    call.result = read(*a, static_cast<std::size_t>(a - item_->attachments.data()));
                    return S_OK;
                }});
    }
    AttachmentRecord* Find() const
    {
        for (AttachmentRecord& a : item_->attachments) {
            if (a.file == file_)
                return &a;
        }
        return nullptr;
    }
    static HRESULT Gone(DispatchCall& call) { return Fail(call, "The attachment has been deleted.", kNotFound); }

    std::shared_ptr<ItemRecord> item_;
    std::string file_;
};

class Attachments final : public Collection {
public:
    Attachments(std::shared_ptr<Session> session, std::shared_ptr<ItemRecord> item)
        : Collection(std::move(session), "Attachments"), item_(std::move(item))
    {
        // Add(Source, Type, Position, DisplayName): the file is copied into the store now.
        Method("Add", {VT_BSTR, VT_VARIANT, VT_VARIANT, VT_VARIANT}, 3, [this](DispatchCall& call) {
            const std::string source = BstrToUtf8(call.args[0].Get().bstrVal);
            AttachmentRecord a;
            a.fileName = std::filesystem::path(source).filename().string();
            a.type = NumberOf(call.args[1], kByValue);
            a.position = NumberOf(call.args[2], 0);
            a.displayName = IsMissing(call.args[3]) ? a.fileName : TextOf(call.args[3]);
            if (const HRESULT hr = session_->Store().ImportAttachment(source, a); FAILED(hr))
                return Fail(call, "Cannot add the attachment: the file cannot be read.", hr);
            item_->attachments.push_back(a);
            call.result = ObjectValue(ComPtr<IDispatch>(new Attachment(session_, item_, a.file)));
            return S_OK;
        });
        Method("Remove", {VT_I4}, 0, [this](DispatchCall& call) {
            HRESULT failure = S_OK;
            const auto position = Position(call, call.args[0], failure);
            if (!position)
                return failure;
            item_->attachments.erase(item_->attachments.begin() + static_cast<std::ptrdiff_t>(*position));
            return S_OK;
        });
    }

private:
    std::size_t Size() const override { return item_->attachments.size(); }
    Variant At(std::size_t i) override
    {
        return ObjectValue(ComPtr<IDispatch>(new Attachment(session_, item_, item_->attachments[i].file)));
    }
    std::string NameAt(std::size_t i) const override { return item_->attachments[i].displayName; }

    std::shared_ptr<ItemRecord> item_;
};

}  // namespace

ComPtr<IDispatch> MakeAttachments(const std::shared_ptr<Session>& session, const std::shared_ptr<ItemRecord>& item)
{
    return ComPtr<IDispatch>(new Attachments(session, item));
}

}  // namespace qbhost
