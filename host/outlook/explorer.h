// The main window: its current folder, the selection in it, its panes (the Outlook bar) and
// its command bars. A person's folder switch and selection go through SwitchTo and Select,
// which tell the explorer's sinks as the client does.
#pragma once

#include "host/core/host_object.h"

namespace qbhost {

class CommandBars;

class Explorer final : public HostObject {
public:
    Explorer(std::shared_ptr<Session> session, std::string folder);

    // BeforeFolderSwitch(NewFolder, Cancel) may refuse; else FolderSwitch() and, the
    // selection now empty, SelectionChange(). False when refused or there is no such folder.
    bool SwitchTo(std::string_view folder);
    // SelectionChange().
    void Select(std::vector<std::shared_ptr<ItemRecord>> items);

    const std::string& CurrentFolder() const { return folder_; }
    const std::vector<std::shared_ptr<ItemRecord>>& Selection() const { return selection_; }
    CommandBars& Bars() const { return *bars_; }
    bool OutlookBarVisible() const { return outlookBarVisible_; }
    void SetOutlookBarVisible(bool visible) { outlookBarVisible_ = visible; }

private:
    std::string folder_;
    std::vector<std::shared_ptr<ItemRecord>> selection_;
    qbwin::ComPtr<CommandBars> bars_;
    bool outlookBarVisible_ = false;
};

qbwin::ComPtr<qbwin::IDispatch> MakePanes(const std::shared_ptr<Session>& session, Explorer& explorer);

}  // namespace qbhost
