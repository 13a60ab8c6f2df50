#include "host/web/client_view.h"

#include <algorithm>

#include "host/addins/addin_manager.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/folders.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"

namespace qbweb {

using nlohmann::json;
using namespace qbhost;

namespace {

const char* TaskStatusText(const std::string& status)
{
    static const char* const names[] = {"Not Started", "In Progress", "Completed", "Waiting on someone else",
                                        "Deferred"};
    const int n = status.empty() ? 0 : std::atoi(status.c_str());
    return n >= 0 && n < 5 ? names[n] : "";
}

json ItemView(const ItemRecord& item, bool selected)
{
    json out = {
        {"id", item.entryId},
        {"kind", ItemKind(item.itemClass)},
        {"subject", ItemName(item)},
        {"messageClass", PropertyText(item, "MessageClass")},
        {"attachments", item.attachments.size()},
        {"selected", selected},
    };
    if (item.itemClass == kClassTask) {
        out["status"] = TaskStatusText(PropertyText(item, "Status"));
        out["percent"] = PropertyText(item, "PercentComplete");
        out["due"] = PropertyText(item, "DueDate");
    } else if (item.itemClass == kClassMail) {
        out["from"] = PropertyText(item, "SenderName");
        out["received"] = PropertyText(item, "ReceivedTime");
    }
    return out;
}

json BarsView(const CommandBars& bars)
{
    json out = json::array();
    for (const auto& bar : bars.All()) {
        json buttons = json::array();
        const auto& all = bar->Buttons();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i]->Visible())
                buttons.push_back({{"index", i}, {"caption", all[i]->Caption()}, {"enabled", all[i]->Enabled()}});
        }
        out.push_back({{"name", bar->Name()}, {"enabled", bar->Enabled()}, {"buttons", std::move(buttons)}});
    }
    return out;
}

std::string Recipients(const ItemRecord& item, qbwin::LONG type)
{
    std::string names;
    for (const RecipientRecord& r : item.recipients) {
        if (r.type == type)
            names += (names.empty() ? "" : "; ") + r.name;
    }
    return names;
}

json InspectorView(Host& host, const Inspector& window, std::size_t index)
{
    const ItemRecord& item = window.Item().Record();
    json attachments = json::array();
    for (const AttachmentRecord& a : item.attachments)
        attachments.push_back(a.displayName.empty() ? a.fileName : a.displayName);
    return {
        {"index", index},
        {"item", ItemView(item, false)},
        {"to", Recipients(item, kTo)},
        {"cc", Recipients(item, kCc)},
        {"body", PropertyText(item, "Body")},
        {"attachmentNames", std::move(attachments)},
        {"bars", BarsView(window.Bars())},
        {"ribbon", RibbonButtons(host, RibbonIdOf(item))},
    };
}

}  // namespace

std::string PropertyText(const ItemRecord& item, const std::string& name)
{
    std::string text;
    const auto found = item.properties.find(name);
    if (found == item.properties.end() || !found->second.ToText(text))
        return {};
    return text;
}

json RibbonButtons(Host& host, std::string_view ribbonId)
{
    json out = json::array();
    if (ribbonId.empty())
        return out;
    for (const std::string& progId : host.Addins().Connected()) {
        if (const CustomUI* ui = host.Addins().ribbon().Shown(progId, ribbonId)) {
            for (const RibbonControl& control : ui->controls) {
                if (control.kind == "button" && !control.onAction.empty())
                    out.push_back({{"id", control.id}, {"label", control.label}});
            }
        }
    }
    return out;
}

json ClientView(Host& host)
{
    MailStore& store = host.session().Store();
    json folders = json::array();
    for (const FolderRecord& folder : store.Folders())
        folders.push_back({{"name", folder.name}, {"count", folder.items.size()}});
    json view = {{"folders", std::move(folders)}, {"explorer", nullptr}};

    if (const Explorer* explorer = host.App().ActiveExplorer()) {
        json items = json::array();
        if (const FolderRecord* folder = store.FolderNamed(explorer->CurrentFolder())) {
            const auto& selection = explorer->Selection();
            for (const auto& item : folder->items)
                items.push_back(ItemView(*item, std::find(selection.begin(), selection.end(), item) != selection.end()));
        }
        view["explorer"] = {
            {"folder", explorer->CurrentFolder()},
            {"items", std::move(items)},
            {"bars", BarsView(explorer->Bars())},
            {"ribbon", RibbonButtons(host, kExplorerRibbon)},
            // The main window's Tools menu: each entry is an input of that action.
            {"tools", json::array({{{"action", "options"}, {"caption", "Options\u2026"}}})},
        };
    }
    json inspectors = json::array();
    const auto& windows = host.App().AllInspectors().Windows();
    for (std::size_t i = 0; i < windows.size(); ++i)
        inspectors.push_back(InspectorView(host, *windows[i], i));
    view["inspectors"] = std::move(inspectors);
    return view;
}

}  // namespace qbweb
