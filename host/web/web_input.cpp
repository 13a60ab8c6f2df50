/*
 * Turns one JSON input into a step on the UI. ApplyInput sends an input that has a "dialog" key to
 * DialogInput, which carries it out at once and returns the step's own result. Other inputs go to
 * ClientInput, which checks the target first and then queues the action with UiQueue::Later, so
 * its empty StepResult says that the action was queued, not that it has run. The argument readers
 * treat a missing argument and one of the wrong type alike.
 */
#include "host/web/web_input.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "host/addins/addin_manager.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"
#include "host/outlook/options_dialog.h"
#include "host/web/client_view.h"

namespace qbweb {

using nlohmann::json;
using namespace qbwin;
using qbhost::Host;

namespace {

StepResult Refused(const std::string& why) { return StepResult{false, why}; }

// The argument, or a null json when it is missing or of another type.
const json& Arg(const json& input, const char* name, json::value_t type)
{
    // Static, because the function returns a reference that must outlive the call.
    static const json none;
    const auto found = input.find(name);
    if (found == input.end())
        return none;
    // The parser stores 5 as number_unsigned and -5 as number_integer, so comparing type() would
    // turn away ordinary positive numbers; is_number_integer() accepts both.
    const bool number = type == json::value_t::number_integer;
    return (number ? found->is_number_integer() : found->type() == type) ? *found : none;
}

// A missing or non-string argument reads as "", so callers that must tell it from real text have
// to test for empty.
std::string StringArg(const json& input, const char* name)
{
    const json& value = Arg(input, name, json::value_t::string);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// On failure out keeps its old value. The range is tested before narrowing, so 2147483648 is
// refused rather than wrapped, and 3.0 is refused because it is not an integer.
bool IntArg(const json& input, const char* name, int& out)
{
    const json& value = Arg(input, name, json::value_t::number_integer);
    if (!value.is_number_integer() || value.get<long long>() < INT32_MIN || value.get<long long>() > INT32_MAX)
        return false;
    out = value.get<int>();
    return true;
}

// Names match exactly, case included. Letters and digits are not in the table; they go in through
// the "type" action.
bool KeyCode(const std::string& name, WPARAM& key)
{
    static const std::map<std::string, WPARAM> keys = {
        {"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},       {"Backspace", VK_BACK},
        {"Space", VK_SPACE},   {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Up", VK_UP},
        {"Down", VK_DOWN},     {"Home", VK_HOME},     {"End", VK_END},       {"Delete", VK_DELETE},
        {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT},
    };
    const auto found = keys.find(name);
    if (found == keys.end())
        return false;
    key = found->second;
    return true;
}

bool ParseDate(const std::string& text, SYSTEMTIME& date)
{
    unsigned year = 0, month = 0, day = 0;
    char rest = 0;
    // The final %c catches trailing text: "2024-05-01" fills three fields and passes,
    // "2024-05-01x" fills four and fails. The widths are upper limits, so "2024-5-1" passes too.
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &year, &month, &day, &rest) != 3)
        return false;
    // Clears the fields the text does not give, such as the time of day, before the whole is
    // validated.
    date = SYSTEMTIME{};
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
    return IsValidSystemTime(date);
}

// The order of the tests sets which arguments an action needs: close and key take only the dialog,
// click to setDate also a control, and the rest a row as well. A new action belongs in the group
// whose arguments it uses; placed lower, it would be refused for lacking one it has no use for.
StepResult DialogInput(const std::string& action, const json& input)
{
    int handle = 0, id = 0, row = 0, column = 0;
    if (!IntArg(input, "dialog", handle))
        return Refused("no dialog named");
    const HWND dialog{static_cast<std::uint32_t>(handle)};
    const bool hasControl = IntArg(input, "control", id);
    if (action == "close")
        return CloseDialog(dialog);
    if (action == "key") {
        WPARAM key = 0;
        if (!KeyCode(StringArg(input, "key"), key))
            return Refused("no such key: \"" + StringArg(input, "key") + "\"");
        return PressKey(dialog, key);
    }
    if (!hasControl)
        return Refused("no control named");
    if (action == "click")
        return Click(dialog, id);
    if (action == "type")
        return TypeText(dialog, id, StringArg(input, "text"));
    if (action == "selectItem")
        return SelectComboItem(dialog, id, StringArg(input, "text"));
    if (action == "setDate") {
        SYSTEMTIME date;
        if (!ParseDate(StringArg(input, "date"), date))
            return Refused("no such date: \"" + StringArg(input, "date") + "\"");
        return SetDate(dialog, id, date);
    }
    if (!IntArg(input, "row", row))
        return Refused("no row named");
    if (action == "selectRow")
        return SelectListRow(dialog, id, row);
    if (action == "selectListViewRow")
        return SelectListViewRow(dialog, id, row);
    // Without an integer column this falls through to the refusal below.
    if (action == "clickCell" && IntArg(input, "column", column))
        return ClickListCell(dialog, id, row, column);
    return Refused("no such input: \"" + action + "\"");
}

// The window an input names: the main window, or an item window by its index.
struct Window {
    qbhost::Explorer* explorer = nullptr;
    qbhost::Inspector* inspector = nullptr;
    // One of the two pointers must be set, which a true result from FindWindow ensures; with
    // neither, inspector would be dereferenced as null.
    qbhost::CommandBars* Bars() const { return explorer ? &explorer->Bars() : &inspector->Bars(); }
    IDispatch* Dispatch() const
    {
        // The casts give both branches one type, as the two pointer types differ.
        return explorer ? static_cast<IDispatch*>(explorer) : static_cast<IDispatch*>(inspector);
    }
};

// Takes "explorer" or an integer index: with two item windows, 0 and 1 are found, while 2 and -1
// are not. "explorer" also fails when there is no active explorer, as both pointers then stay
// null.
bool FindWindow(Host& host, const json& input, Window& window)
{
    int index = 0;
    if (StringArg(input, "window") == "explorer")
        window.explorer = host.App().ActiveExplorer();
    else if (IntArg(input, "window", index) && index >= 0 &&
             static_cast<std::size_t>(index) < host.App().AllInspectors().Windows().size())
        window.inspector = host.App().AllInspectors().Windows()[static_cast<std::size_t>(index)].Get();
    return window.explorer || window.inspector;
}

StepResult ClientInput(Host& host, UiQueue& queue, const std::string& action, const json& input)
{
    if (const auto open = OpenDialogs(); !open.empty())
        return Refused("the mail client is behind the dialog \"" + open.back().caption + "\"");
    qbhost::MailStore& store = host.session().Store();
    qbhost::Explorer* explorer = host.App().ActiveExplorer();
    // The queued actions run after this function has returned, so they capture this reference to
    // keep the explorer alive until then. It may be null, hence the tests of explorer before each
    // use.
    const ComPtr<qbhost::Explorer> keepExplorer(explorer);

    if (action == "folder") {
        const std::string folder = StringArg(input, "folder");
        // Later reports nothing back to the page, so whatever can be refused has to be tested
        // before the action is queued.
        if (!explorer || !store.FolderNamed(folder))
            return Refused("no folder \"" + folder + "\" to switch to");
        queue.Later([keepExplorer, folder] { keepExplorer->SwitchTo(folder); });
        return {};
    }
    if (action == "options") {
        if (!explorer)
            return Refused("no main window");
        // Tools > Options: modal, as the client shows it; the display then draws it as any dialog.
        queue.Later([&host] { qbhost::OptionsDialog(host.App()).DoModal(); });
        return {};
    }
    if (action == "selectItem" || action == "openItem") {
        const std::string id = StringArg(input, "item");
        // An empty id is not looked up. The queued action captures the shared pointer, so the
        // record lives until it runs.
        std::shared_ptr<qbhost::ItemRecord> item = id.empty() ? nullptr : store.FindItem(id);
        if (!item)
            return Refused("no item \"" + id + "\"");
        if (action == "selectItem") {
            if (!explorer)
                return Refused("no main window");
            queue.Later([keepExplorer, item] { keepExplorer->Select({item}); });
        } else {
            queue.Later([&host, item] {
                host.App().AllInspectors().Open(qbhost::OutlookItem::Of(host.SharedSession(), item));
            });
        }
        return {};
    }
    Window window;
    if (!FindWindow(host, input, window))
        return Refused("no such window");
    // Holds the window for the queued actions below. The one that closes an item captures a raw
    // inspector pointer, which stays valid only because keep is captured with it.
    const ComPtr<IDispatch> keep(window.Dispatch());
    if (action == "closeItem" && window.inspector) {
        queue.Later([&host, keep, inspector = window.inspector] { host.App().AllInspectors().Close(*inspector); });
        return {};
    }
    if (action == "barButton") {
        int index = 0;
        const qbhost::CommandBar* bar = window.Bars()->Find(StringArg(input, "bar"));
        if (!bar || !IntArg(input, "button", index) || index < 0 ||
            static_cast<std::size_t>(index) >= bar->Buttons().size())
            return Refused("no such button");
        // The index is resolved to a button now and the button is held, so a change to the bar
        // before the loop runs the action cannot move the click to another one.
        const ComPtr<qbhost::CommandBarButton> button = bar->Buttons()[static_cast<std::size_t>(index)];
        if (!button->Visible() || !button->Enabled() || !bar->Enabled())
            return Refused("the button \"" + button->Caption() + "\" is disabled");
        queue.Later([button] { button->Click(); });
        return {};
    }
    if (action == "ribbon") {
        const std::string control = StringArg(input, "control");
        // The explorer has one fixed ribbon, while an item window's ribbon depends on the record
        // it shows.
        const std::string_view ribbonId =
            window.explorer ? qbhost::kExplorerRibbon : qbhost::RibbonIdOf(window.inspector->Item().Record());
        const json shown = RibbonButtons(host, ribbonId);
        // The entries are const, so operator[] does not add a missing key and its behaviour is
        // undefined there; each entry from RibbonButtons must have an "id".
        if (std::none_of(shown.begin(), shown.end(), [&](const json& b) { return b["id"] == control; }))
            return Refused("no ribbon button \"" + control + "\" in that window");
        queue.Later([&host, keep, control] { host.Addins().ribbon().Click(control, keep.Get()); });
        return {};
    }
    return Refused("no such input: \"" + action + "\"");
}

// The key's presence decides, whatever its value: {"dialog": "x"} still goes to DialogInput, which
// refuses it. "selectItem" exists on both sides, for a combo box and for a mail item, and this key
// alone tells them apart.
bool IsDialogAction(const json& input) { return input.contains("dialog"); }

}  // namespace

StepResult ApplyInput(Host& host, UiQueue& queue, const json& input)
{
    if (!input.is_object())
        return Refused("an input is a JSON object");
    const std::string action = StringArg(input, "action");
    return IsDialogAction(input) ? DialogInput(action, input) : ClientInput(host, queue, action, input);
}

}  // namespace qbweb
