// The item windows: the Inspectors collection, which tells its sinks of each new window
// (NewInspector), and each Inspector with its item and its command bars.
#pragma once

#include "host/core/collection.h"

namespace qbhost {

class CommandBars;
class OutlookItem;

class Inspector final : public HostObject {
public:
    // bars: the window's command bars, shared with other windows or its own when null.
    Inspector(std::shared_ptr<Session> session, qbwin::ComPtr<OutlookItem> item,
              qbwin::ComPtr<CommandBars> bars = {});

    OutlookItem& Item() const { return *item_; }
    CommandBars& Bars() const { return *bars_; }

private:
    qbwin::ComPtr<OutlookItem> item_;
    qbwin::ComPtr<CommandBars> bars_;
};

class Inspectors final : public Collection {
public:
    explicit Inspectors(std::shared_ptr<Session> session);
    ~Inspectors() override;

    // Opens a window on the item: the item hears Open first and may refuse, then the sinks
    // hear NewInspector. Null when refused.
    qbwin::ComPtr<Inspector> Open(qbwin::ComPtr<OutlookItem> item);
    // Closes a window as a person does: the item hears Close and may keep it open.
    bool Close(Inspector& inspector);
    // Drops the windows showing the item, without events (the item closed itself).
    void CloseWindowsOf(const ItemRecord& item);
    // The window in front: the one opened or activated last, or null.
    Inspector* Active() const;
    // A person brings the window to the front.
    void Activate(Inspector& inspector);
    const std::vector<qbwin::ComPtr<Inspector>>& Windows() const { return windows_; }

private:
    std::size_t Size() const override { return windows_.size(); }
    qbwin::Variant At(std::size_t i) override { return ObjectValue(windows_[i]); }
    std::string NameAt(std::size_t) const override { return {}; }

    std::vector<qbwin::ComPtr<Inspector>> windows_;  // the active one last
    // A mail edited in the word processor shows the word processor's bars: one set for
    // every such window.
    qbwin::ComPtr<CommandBars> wordMailBars_;
};

}  // namespace qbhost
