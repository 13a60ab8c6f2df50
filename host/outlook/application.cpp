#include "host/outlook/application.h"

#include "host/core/collection.h"
#include "host/core/events.h"
#include "host/outlook/explorer.h"
#include "host/outlook/folders.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"
#include "host/store/item_schema.h"

namespace qbhost {

using namespace qbwin;

namespace {

// The Options dialog's page collection as OptionsPagesAdd hands it over: it keeps what was
// added; making the pages is the dialog's business.
class PropertyPages final : public Collection {
public:
    explicit PropertyPages(std::shared_ptr<Session> session) : Collection(std::move(session), "PropertyPages")
    {
        AnswerAs(IID_PropertyPages);
        Method("Add", {VT_VARIANT, VT_VARIANT}, 1, [this](DispatchCall& call) {
            added.emplace_back(TextOf(call.args[0]), TextOf(call.args[1]));
            return S_OK;
        });
    }

    std::vector<std::pair<std::string, std::string>> added;

private:
    std::size_t Size() const override { return added.size(); }
    Variant At(std::size_t i) override { return Variant::String(added[i].first); }
    std::string NameAt(std::size_t i) const override { return added[i].second; }
};

}  // namespace

Application::Application(std::shared_ptr<Session> session)
    : HostObject(std::move(session), "Application"), inspectors_(new Inspectors(session_))
{
    OfferEvents({IID_ApplicationEvents});
    if (session_->Options().explorer)
        explorer_ = ComPtr<Explorer>(new Explorer(session_, "Inbox"));
    Get("Name", [] { return Variant::String("Outlook"); });
    Get("Version", [this] { return Variant::String(session_->Options().version); });
    Get("Inspectors", [this] { return ObjectValue(inspectors_); });
    Method("GetNamespace", {VT_BSTR}, 0, [this](DispatchCall& call) {
        if (BstrToUtf8(call.args[0].Get().bstrVal) != "MAPI")
            return Fail(call, "The namespace type is not valid.", E_INVALIDARG);
        call.result = ObjectValue(MakeNameSpace(session_));
        return S_OK;
    });
    Get("Session", [this] { return ObjectValue(MakeNameSpace(session_)); });
    Method("ActiveExplorer", {}, 0, [this](DispatchCall& call) {
        call.result = ObjectValue(explorer_);
        return S_OK;
    });
    Method("ActiveInspector", {}, 0, [this](DispatchCall& call) {
        call.result = ObjectValue(inspectors_ ? inspectors_->Active() : nullptr);
        return S_OK;
    });
    Method("CreateItem", {VT_I4}, 0, [this](DispatchCall& call) {
        const LONG itemClass = ClassOfItemType(call.args[0].Get().lVal);
        if (!itemClass)
            return Fail(call, "This kind of item cannot be created here.", E_INVALIDARG);
        call.result = ObjectValue(OutlookItem::Of(session_, NewItemRecord(itemClass)));
        return S_OK;
    });
}

void Application::CloseWindows()
{
    explorer_.Reset();
    inspectors_.Reset();
}

std::vector<std::pair<std::string, std::string>> Application::OptionsPagesAdd()
{
    const ComPtr<PropertyPages> pages(new PropertyPages(session_));
    Fire(IID_ApplicationEvents, kOptionsPagesAdd, {ObjectValue(pages)});
    return pages->added;
}

}  // namespace qbhost
