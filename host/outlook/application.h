// The client's Application: the root of its object model and the source of its application
// events. It owns the main window (when one is open) and the inspectors collection.
#pragma once

#include "host/core/host_object.h"

namespace qbhost {

class Explorer;
class Inspectors;

class Application final : public HostObject {
public:
    explicit Application(std::shared_ptr<Session> session);

    // Null when no main window is open.
    Explorer* ActiveExplorer() const { return explorer_.Get(); }
    Inspectors& AllInspectors() const { return *inspectors_; }
    // Lets go of the windows (the client is quitting).
    void CloseWindows();

    // OptionsPagesAdd(Pages): the ProgID and caption of each page the sinks added, in order.
    std::vector<std::pair<std::string, std::string>> OptionsPagesAdd();

private:
    qbwin::ComPtr<Explorer> explorer_;
    qbwin::ComPtr<Inspectors> inspectors_;
};

}  // namespace qbhost
