#include "host/outlook/inspectors.h"

#include <algorithm>

#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/folders.h"
#include "host/outlook/item.h"

namespace qbhost {

using namespace qbwin;

Inspector::Inspector(std::shared_ptr<Session> session, ComPtr<OutlookItem> item, ComPtr<CommandBars> bars)
    : HostObject(std::move(session), "Inspector"), item_(std::move(item)), bars_(std::move(bars))
{
    if (!bars_)
        bars_ = ComPtr<CommandBars>(new CommandBars(session_));
    Get("CurrentItem", [this] { return ObjectValue(item_); });
    Get("CommandBars", [this] { return ObjectValue(bars_); });
    Get("Caption", [this] { return Variant::String(ItemName(item_->Record())); });
    Method("IsWordMail", {}, 0, [this](DispatchCall& call) {
        call.result = Variant::Bool(session_->Options().wordMail);
        return S_OK;
    });
    Method("Close", {VT_I4}, 0, [this](DispatchCall& call) {
        // The item's own Close does the work: it saves or discards and drops its windows.
        Variant result;
        DISPPARAMS params{&call.args[0].Get(), nullptr, 1, 0};
        const DISPID close = item_->IdOf("Close");
        return item_->Invoke(close, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Put(),
                             call.exception, nullptr);
    });
    Method("Display", {VT_VARIANT}, 1, [](DispatchCall&) { return S_OK; });
}

Inspectors::Inspectors(std::shared_ptr<Session> session) : Collection(std::move(session), "Inspectors")
{
    OfferEvents({IID_InspectorsEvents});
    session_->inspectors = this;
}

Inspectors::~Inspectors()
{
    if (session_->inspectors == this)
        session_->inspectors = nullptr;
}

ComPtr<Inspector> Inspectors::Open(ComPtr<OutlookItem> item)
{
    CancelFlag cancel;
    item->Fire(IID_ItemEvents, kItemOpen, {cancel.Ref()});
    if (cancel.Set())
        return nullptr;
    if (session_->Options().wordMail && !wordMailBars_)
        wordMailBars_ = ComPtr<CommandBars>(new CommandBars(session_));
    ComPtr<Inspector> window(new Inspector(session_, std::move(item), wordMailBars_));
    windows_.push_back(window);
    Fire(IID_InspectorsEvents, kNewInspector, {ObjectValue(window)});
    return window;
}

bool Inspectors::Close(Inspector& inspector)
{
    const ComPtr<OutlookItem> item(&inspector.Item());
    CancelFlag cancel;
    item->Fire(IID_ItemEvents, kItemClose, {cancel.Ref()});
    if (cancel.Set())
        return false;
    const ComPtr<Inspector> keep(&inspector);
    std::erase_if(windows_, [&](const ComPtr<Inspector>& w) { return w.Get() == &inspector; });
    return true;
}

void Inspectors::CloseWindowsOf(const ItemRecord& item)
{
    std::vector<ComPtr<Inspector>> closing;
    std::erase_if(windows_, [&](const ComPtr<Inspector>& w) {
        if (&w->Item().Record() != &item)
            return false;
        closing.push_back(w);
        return true;
    });
}

Inspector* Inspectors::Active() const { return windows_.empty() ? nullptr : windows_.back().Get(); }

void Inspectors::Activate(Inspector& inspector)
{
    const auto it = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const ComPtr<Inspector>& w) { return w.Get() == &inspector; });
    if (it != windows_.end())
        std::rotate(it, it + 1, windows_.end());
}

}  // namespace qbhost
