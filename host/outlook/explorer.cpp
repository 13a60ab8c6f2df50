#include "host/outlook/explorer.h"

#include "host/core/events.h"
#include "host/office/command_bars.h"
#include "host/outlook/folders.h"

namespace qbhost {

using namespace qbwin;

Explorer::Explorer(std::shared_ptr<Session> session, std::string folder)
    : HostObject(std::move(session), "Explorer"), folder_(std::move(folder)), bars_(new CommandBars(session_))
{
    OfferEvents({IID_ExplorerEvents});
    Property(
        "CurrentFolder", VT_DISPATCH,
        [this] { return ObjectValue(ComPtr<IDispatch>(new Folder(session_, folder_))); },
        [this](DispatchCall& call, const Variant& value) {
            const Folder* folder = From<Folder>(value.Get());
            if (!folder)
                return Fail(call, "The value is not a folder.", E_INVALIDARG);
            SwitchTo(folder->Name());
            return S_OK;
        });
    Get("Selection", [this] { return ObjectValue(ComPtr<IDispatch>(new ItemList(session_, "Selection", selection_))); });
    Get("Panes", [this] { return ObjectValue(MakePanes(session_, *this)); });
    Get("CommandBars", [this] { return ObjectValue(bars_); });
    Get("Caption", [this] { return Variant::String(folder_ + " - Microsoft Outlook"); });
}

bool Explorer::SwitchTo(std::string_view folder)
{
    const FolderRecord* record = session_->Store().FolderNamed(folder);
    if (!record)
        return false;
    const ComPtr<Explorer> keep(this);
    CancelFlag cancel;
    Fire(IID_ExplorerEvents, kBeforeFolderSwitch,
         {ObjectValue(ComPtr<IDispatch>(new Folder(session_, record->name))), cancel.Ref()});
    if (cancel.Set())
        return false;
    folder_ = record->name;
    selection_.clear();
    Fire(IID_ExplorerEvents, kFolderSwitch);
    Fire(IID_ExplorerEvents, kSelectionChange);
    return true;
}

void Explorer::Select(std::vector<std::shared_ptr<ItemRecord>> items)
{
    const ComPtr<Explorer> keep(this);
    selection_ = std::move(items);
    Fire(IID_ExplorerEvents, kSelectionChange);
}

}  // namespace qbhost
