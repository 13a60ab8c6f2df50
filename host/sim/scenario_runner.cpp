/*
 * Plays a parsed scenario against the running client, one step per timer message, and writes a
 * transcript as it goes. Run pumps messages; each timer calls Next, which hands the current step
 * to Perform and gets back held, not yet or failed. A held step moves the script on, one that does
 * not hold yet is tried again until its deadline, and a failed one ends the run. Because steps
 * arrive as messages, a command that opens a modal dialog does not stop the script: the dialog's
 * own loop delivers the steps that follow. ApplyClientSteps stands apart and is called before the
 * client starts.
 */
#include "host/sim/scenario_runner.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "host/addins/addin_manager.h"
#include "host/core/host_object.h"
#include "host/core/late_bound.h"
#include "host/office/command_bars.h"
#include "host/outlook/application.h"
#include "host/outlook/explorer.h"
#include "host/outlook/inspectors.h"
#include "host/outlook/item.h"
#include "host/outlook/options_dialog.h"
#include "host/sim/library_exports.h"
#include "qbwin/text.h"
#include "qbwin/ui_automation.h"

namespace qbsim {

using namespace qbwin;
using qbhost::ItemRecord;

namespace {

constexpr UINT_PTR kNextTimer = 1;
// The pause between two tries of a step that does not hold yet. It sets how often the client is
// looked at, not how long a step may take.
constexpr UINT kLookAgainMs = 20;

// A late-bound call with the arguments in natural order, as the client's scripting does.
HRESULT Call(IDispatch* object, const std::string& name, WORD flags, std::vector<Variant> args = {},
             Variant* result = nullptr)
{
    return qbhost::CallByName(object, name, flags, args, result);
}

// Null when the value is not an object. Without the test, another type's data in the variant would
// be taken for a pointer.
ComPtr<IDispatch> ObjectOf(const Variant& value)
{
    return ComPtr<IDispatch>(value.Type() == VT_DISPATCH ? value.Get().pdispVal : nullptr);
}

// A built-in property is looked for first and hides a user property of the same name; user
// property names are compared without regard to case. A field found in neither gives an empty
// text, just as an empty field does.
std::string TextOfField(const ItemRecord& item, const std::string& field)
{
    if (const auto it = item.properties.find(field); it != item.properties.end())
        return qbhost::TextOf(it->second);
    for (const qbhost::UserPropertyRecord& property : item.userProperties) {
        if (text::EqualsNoCase(property.name, field))
            return qbhost::TextOf(property.value);
    }
    return {};
}

// Looks in the same two places as TextOfField, so a change to the lookup belongs in both.
bool HasField(const ItemRecord& item, const std::string& field)
{
    if (item.properties.count(field))
        return true;
    for (const qbhost::UserPropertyRecord& property : item.userProperties) {
        if (text::EqualsNoCase(property.name, field))
            return true;
    }
    return false;
}

// The first item whose subject holds the text, in the folder (any when empty).
std::shared_ptr<ItemRecord> FindItem(qbhost::MailStore& store, const std::string& folder, const std::string& subject)
{
    // The search ends at the first match in store order, so when several items hold the text, the
    // later ones are not seen by the step.
    for (qbhost::FolderRecord& record : store.Folders()) {
        if (!folder.empty() && !text::EqualsNoCase(record.name, folder))
            continue;
        for (const std::shared_ptr<ItemRecord>& item : record.items) {
            if (TextOfField(*item, "Subject").find(subject) != std::string::npos)
                return item;
        }
    }
    return nullptr;
}

std::optional<HWND> InnermostDialog()
{
    const std::vector<DialogInfo> open = OpenDialogs();
    if (open.empty())
        return std::nullopt;
    // The last entry is taken as the innermost dialog here and in Check, so both rely on
    // OpenDialogs listing the outer ones first.
    return open.back().window;
}

// A leading # makes the name a template id in decimal: "#120" fits a dialog whose templateId is
// 120. Otherwise the caption has to be equal in full, case included.
bool MatchesDialog(const DialogInfo& info, const std::string& name)
{
    if (name.starts_with('#'))
        return std::to_string(info.templateId) == name.substr(1);
    return info.caption == name;
}

std::string DialogName(const DialogInfo& info)
{
    // The id is written in the form MatchesDialog takes, so a name seen in the transcript can be
    // used in a step. An id of 0 is left out.
    return "\"" + info.caption + "\"" + (info.templateId ? " (#" + std::to_string(info.templateId) + ")" : "");
}

std::string OpenDialogNames()
{
    std::string names;
    for (const DialogInfo& info : OpenDialogs())
        names += (names.empty() ? "" : ", ") + DialogName(info);
    return names.empty() ? "no dialog is open" : "open: " + names;
}

// The whole word has to be the number: "3" gives 3, but "3x" gives nothing, as std::stoi used one
// of its two characters. The exceptions for a word without digits or a value beyond int end the
// same way, so callers have one case to test.
std::optional<int> Number(const std::string& word)
{
    try {
        std::size_t used = 0;
        const int n = std::stoi(word, &used);
        return used == word.size() ? std::optional(n) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

bool ApplyClientSteps(const Scenario& scenario, qbhost::HostOptions& options, std::string& error)
{
    for (const Step& step : scenario.steps) {
        if (step.kind != StepKind::Client)
            continue;
        // The first value exists because the grammar of client asks for at least one.
        const std::string& what = step.args[0];
        if (what == "version" && step.args.size() == 2 && Number(step.args[1])) {
            options.curVer = CurVerOf(*Number(step.args[1]));
            options.version = step.args[1] + ".0.0.0";
        } else if (what == "offline" && step.args.size() == 1) {
            options.offline = true;
        } else if (what == "word-mail" && step.args.size() == 1) {
            options.wordMail = true;
        } else {
            error = scenario.name + " line " + std::to_string(step.line) + ": not a client setting: " + step.text;
            return false;
        }
    }
    return true;
}

ScenarioRunner::ScenarioRunner(SimClient& client, std::ostream& transcript, RunLimits limits)
    : client_(client), out_(transcript), limits_(limits)
{
    // The window is there to receive the timer in whichever message loop is running. Its handler
    // captures this, so the runner has to stay at its address as long as the window exists.
    window_ = CreateWindow([this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_TIMER && wParam == kNextTimer) {
            Next();
            return 0;
        }
        return DefWindowProc(window, message, wParam, lParam);
    });
}

ScenarioRunner::~ScenarioRunner()
{
    // A timer still pending would otherwise call Next on a runner that is gone. The test covers a
    // window that was destroyed earlier.
    if (IsWindow(window_))
        DestroyWindow(window_);
}

// Blocks until the scenario has ended and returns true when no failure was recorded. The scenario
// is held by pointer, not copied, so it must stay unchanged until this returns.
bool ScenarioRunner::Run(const Scenario& scenario, std::string& failure)
{
    scenario_ = &scenario;
    index_ = 0;
    finished_ = false;
    failure_.clear();
    const DialogHook seen([this](const DialogInfo& info) { out_ << "       [dialog " << DialogName(info) << " opens]\n"; });
    ScheduleNext(0);
    // The outermost loop; every step runs from a timer in whichever loop is innermost.
    // Finish and Fail post WM_QUIT, which ends this loop once every inner one has ended.
    MSG message;
    while (GetMessage(&message) > 0)
        DispatchMessage(message);
    failure = failure_;
    // A timer that arrives later finds no scenario, and Next returns at once.
    scenario_ = nullptr;
    return failure_.empty();
}

// Even a delay of 0 goes through the message queue, so the handler now running gets to return, or
// to enter a dialog's loop, before the next step starts.
void ScenarioRunner::ScheduleNext(UINT delayMs) { SetTimerOnce(window_, kNextTimer, delayMs); }

void ScenarioRunner::Next()
{
    if (finished_ || !scenario_)
        return;
    if (index_ >= scenario_->steps.size()) {
        Finish();
        return;
    }
    const Step& step = scenario_->steps[index_];
    const bool command =
        step.kind == StepKind::ClickRibbon || step.kind == StepKind::ClickButton || step.kind == StepKind::OpenOptions;
    if (!waiting_) {
        // Relies on the order of StepKind: the kinds from ExpectDialog to ExpectItem are the
        // expect steps and no others. A new expect kind has to be placed between them to get the
        // check bound.
        const bool check = step.kind >= StepKind::ExpectDialog && step.kind <= StepKind::ExpectItem;
        // Set at the first try and kept while waiting_ is true. Setting it on every try would push
        // the end ahead each time, and a step that does not come true would wait for ever.
        deadline_ = std::chrono::steady_clock::now() + (check ? limits_.check : limits_.wait);
    }
    if (command) {
        // The command's dialogs run their own loops: the script goes on inside them.
        out_ << "  " << step.line << "  " << step.text << "\n";
        // The index moves on and the timer is set before Perform, since Perform may not return
        // until a dialog closes. If the index still pointed here, the dialog's loop would run the
        // same click again. When step 4 opens a dialog, steps 5 and 6 can work in it and close it
        // before the Perform of step 4 returns.
        ++index_;
        ScheduleNext(0);
        std::string why;
        // Steps run inside the command may have moved index_ by now, so the failure is reported
        // with step and not with the current entry. Command answers held or failed, which is why
        // there is no retry here.
        if (Perform(step, why) == Outcome::Failed)
            Fail(step, why);
        return;
    }
    std::string why;
    switch (Perform(step, why)) {
    case Outcome::Held:
        waiting_ = false;
        out_ << "  " << step.line << "  " << step.text << "\n";
        ++index_;
        ScheduleNext(0);
        return;
    case Outcome::NotYet:
        // The deadline is looked at after a try, so a step gets at least one. Once it has passed,
        // the reason from the latest try is the one reported.
        if (std::chrono::steady_clock::now() < deadline_) {
            waiting_ = true;
            ScheduleNext(kLookAgainMs);
            return;
        }
        [[fallthrough]];
    case Outcome::Failed:
        waiting_ = false;
        Fail(step, why);
        return;
    }
}

// Reached when the steps have run out. A dialog left open then fails the run as a whole, with no
// step to blame.
void ScenarioRunner::Finish()
{
    finished_ = true;
    if (!OpenDialogs().empty()) {
        failure_ = "the scenario ended with a dialog still open (" + OpenDialogNames() + ")";
        out_ << "  FAILED: " << failure_ << "\n";
    }
    // Ends every loop still running, innermost first.
    PostQuitMessage(failure_.empty() ? 0 : 1);
}

void ScenarioRunner::Fail(const Step& step, const std::string& why)
{
    // The first end counts. When a step fails inside a dialog, the command that opened it may fail
    // as well while the loops unwind; that must not replace the real reason or post a second quit.
    if (finished_)
        return;
    failure_ = "step at line " + std::to_string(step.line) + " (" + step.text + ") did not hold: " + why;
    out_ << "  " << step.line << "  " << step.text << "\n  FAILED: " << why << "\n";
    finished_ = true;
    PostQuitMessage(1);
}

// Sorts the kinds by how they work: Window and Command answer held or failed, while Dialog and
// Check may also answer not yet and be tried again. A kind not listed goes to Dialog, so a new
// kind that does not act on a dialog needs its own case.
ScenarioRunner::Outcome ScenarioRunner::Perform(const Step& step, std::string& why)
{
    switch (step.kind) {
    case StepKind::Client:
        return Outcome::Held;  // applied before the client started
    case StepKind::Note:
        return Outcome::Held;  // the transcript shows the step itself
    case StepKind::Open:
    case StepKind::NewMail:
    case StepKind::Set:
    case StepKind::Attach:
    case StepKind::CloseWindow:
    case StepKind::Folder:
    case StepKind::Select:
        return Window(step, why);
    case StepKind::ClickRibbon:
    case StepKind::ClickButton:
    case StepKind::OpenOptions:
        return Command(step, why);
    case StepKind::ExpectDialog:
    case StepKind::ExpectShows:
    case StepKind::ExpectControl:
    case StepKind::ExpectNoDialog:
    case StepKind::ExpectCount:
    case StepKind::ExpectItem:
    case StepKind::WaitDialog:
    case StepKind::WaitClosed:
    case StepKind::WaitPage:
        return Check(step, why);
    default:
        return Dialog(step, why);
    }
}

// With the folder examples/scenarios, the file a.txt becomes examples/scenarios/a.txt. An absolute
// path, or a scenario without a folder, leaves the name as written.
std::string ScenarioRunner::Path(const std::string& file) const
{
    namespace fs = std::filesystem;
    return fs::path(file).is_absolute() || scenario_->folder.empty() ? file
                                                                    : (fs::path(scenario_->folder) / file).string();
}

// Acts on the item windows and the main window, mostly through late-bound calls. In a chain each
// call needs the object the one before returned, so hr carries the first failure past the
// remaining calls to done, which turns it into the reason.
ScenarioRunner::Outcome ScenarioRunner::Window(const Step& step, std::string& why)
{
    qbhost::Host& host = client_.host();
    qbhost::Inspectors& windows = host.App().AllInspectors();
    qbhost::Explorer* explorer = host.App().ActiveExplorer();
    IDispatch* app = host.AppDispatch();
    const auto done = [&why](HRESULT hr, const std::string& what) {
        if (SUCCEEDED(hr))
            return Outcome::Held;
        why = what + ": " + DescribeResult(hr);
        return Outcome::Failed;
    };
    switch (step.kind) {
    case StepKind::Open: {
        const std::shared_ptr<ItemRecord> item = FindItem(host.session().Store(), "", step.args[0]);
        // The item is opened by its entry id through the object model, so one without an id cannot
        // be opened and counts as not found.
        if (!item || item->entryId.empty()) {
            why = "no item's subject holds \"" + step.args[0] + "\"";
            return Outcome::Failed;
        }
        Variant nameSpace, found;
        HRESULT hr = Call(app, "GetNamespace", DISPATCH_METHOD, {Variant::String("MAPI")}, &nameSpace);
        if (SUCCEEDED(hr))
            hr = Call(ObjectOf(nameSpace).Get(), "GetItemFromID", DISPATCH_METHOD, {Variant::String(item->entryId)},
                      &found);
        if (SUCCEEDED(hr))
            hr = Call(ObjectOf(found).Get(), "Display", DISPATCH_METHOD);
        return done(hr, "the item does not open");
    }
    case StepKind::NewMail: {
        Variant mail;
        HRESULT hr = Call(app, "CreateItem", DISPATCH_METHOD, {Variant::I4(0)}, &mail);
        if (SUCCEEDED(hr))
            hr = Call(ObjectOf(mail).Get(), "Display", DISPATCH_METHOD);
        return done(hr, "no new mail");
    }
    case StepKind::Set:
    case StepKind::Attach: {
        qbhost::Inspector* window = windows.Active();
        if (!window) {
            why = "no item window is open";
            return Outcome::Failed;
        }
        IDispatch* item = &window->Item();
        // The field name goes into the call as the property name, and the value is handed over as
        // a string whatever the field holds.
        if (step.kind == StepKind::Set)
            return done(Call(item, step.args[0], DISPATCH_PROPERTYPUT, {Variant::String(step.args[1])}),
                        "the field " + step.args[0] + " cannot be set");
        Variant attachments;
        HRESULT hr = Call(item, "Attachments", DISPATCH_PROPERTYGET, {}, &attachments);
        if (SUCCEEDED(hr))
            hr = Call(ObjectOf(attachments).Get(), "Add", DISPATCH_METHOD, {Variant::String(Path(step.args[0]))});
        return done(hr, "the file cannot be attached");
    }
    case StepKind::CloseWindow: {
        qbhost::Inspector* window = windows.Active();
        if (!window) {
            why = "no item window is open";
            return Outcome::Failed;
        }
        if (!windows.Close(*window)) {
            why = "the window stays open";
            return Outcome::Failed;
        }
        return Outcome::Held;
    }
    case StepKind::Folder:
        if (!explorer || !explorer->SwitchTo(step.args[0])) {
            why = explorer ? "no folder " + step.args[0] + ", or the switch was refused" : "no main window is open";
            return Outcome::Failed;
        }
        return Outcome::Held;
    default: {  // Select
        const qbhost::FolderRecord* folder =
            explorer ? host.session().Store().FolderNamed(explorer->CurrentFolder()) : nullptr;
        if (!folder) {
            why = "no main window is open";
            return Outcome::Failed;
        }
        // Collected in full before Select is called, so a bad row leaves the old selection in
        // place. The order of the script is kept: "select 3 1" gives items[2] and then items[0],
        // and a row named twice is put in twice.
        std::vector<std::shared_ptr<ItemRecord>> chosen;
        if (step.args[0] == "all") {
            chosen = folder->items;
        } else {
            for (const std::string& row : step.args) {
                const std::optional<int> n = Number(row);
                // Testing for values below 1 first matters: a negative number cast to size_t would
                // become a very large one.
                if (!n || *n < 1 || static_cast<std::size_t>(*n) > folder->items.size()) {
                    why = "the folder " + folder->name + " has no row " + row;
                    return Outcome::Failed;
                }
                chosen.push_back(folder->items[static_cast<std::size_t>(*n - 1)]);
            }
        }
        explorer->Select(std::move(chosen));
        return Outcome::Held;
    }
    }
}

// An open item window takes the click before the main window does. The call may run a modal dialog
// and return much later, after further steps have been played inside it.
ScenarioRunner::Outcome ScenarioRunner::Command(const Step& step, std::string& why)
{
    qbhost::Host& host = client_.host();
    qbhost::Inspector* window = host.App().AllInspectors().Active();
    qbhost::Explorer* explorer = host.App().ActiveExplorer();
    if (step.kind == StepKind::OpenOptions)
        return OpenOptions(why);
    if (step.kind == StepKind::ClickRibbon) {
        // The active window is handed to the ribbon as the context of the click; with no item
        // window it is the main window, which may be null.
        IDispatch* context = window ? static_cast<IDispatch*>(window) : explorer;
        const HRESULT hr = host.Addins().ribbon().Click(step.args[0], context);
        if (hr == E_INVALIDARG) {
            why = "the ribbon shows no control " + step.args[0];
            return Outcome::Failed;
        }
        if (FAILED(hr)) {
            why = "the ribbon's callback failed: " + DescribeResult(hr);
            return Outcome::Failed;
        }
        return Outcome::Held;
    }
    qbhost::CommandBars* bars = window ? &window->Bars() : explorer ? &explorer->Bars() : nullptr;
    if (bars) {
        // The first bar that has the button decides. If the bar or the button is hidden or
        // disabled there, the step fails and the bars after it are not searched.
        for (const ComPtr<qbhost::CommandBar>& bar : bars->All()) {
            qbhost::CommandBarButton* button = bar->Button(step.args[0]);
            if (!button)
                continue;
            if (!bar->Visible() || !bar->Enabled() || !button->Visible() || !button->Enabled()) {
                why = "the button \"" + step.args[0] + "\" is not shown";
                return Outcome::Failed;
            }
            // The click runs the button's handler, which may remove the button from its bar; the
            // reference keeps the object alive until Click has returned.
            const ComPtr<qbhost::CommandBarButton> keep(button);
            button->Click();
            return Outcome::Held;
        }
    }
    why = "no bar of the " + std::string(window ? "item window" : "main window") + " has a button \"" + step.args[0] +
          "\"";
    return Outcome::Failed;
}

ScenarioRunner::Outcome ScenarioRunner::OpenOptions(std::string& why)
{
    qbhost::OptionsDialog options(client_.host().App());
    // Returns once the steps inside it closed it, or the run ended inside it.
    const INT_PTR result = options.DoModal();
    // A page that could not be made is noted in the transcript but does not fail the step; the
    // script can still work with the others.
    for (const std::string& failure : options.Failures())
        out_ << "       [the Options dialog could not make the page " << failure << "]\n";
    // A result of -1 means that no dialog could be made, unless the run ended inside it. In that
    // case the outcome is already recorded and the step is let through.
    if (result == -1 && !finished_) {
        why = "the Options dialog cannot be made";
        return Outcome::Failed;
    }
    return Outcome::Held;
}

ScenarioRunner::Outcome ScenarioRunner::Dialog(const Step& step, std::string& why)
{
    // Asked afresh on each try, as dialogs may have opened or closed since the last one. Finding
    // none is not yet a failure: the command before may still be about to open it.
    const std::optional<HWND> dialog = InnermostDialog();
    if (!dialog) {
        why = "no dialog is open";
        return Outcome::NotYet;
    }
    const int control = step.args.empty() ? 0 : ControlId(step.args[0]);
    // Key is left out because its value names a key and not a control. A close dialog step has no
    // values; its control stays 0 and is not used. A wrong word cannot come right by waiting, so
    // it fails at once.
    if (!step.args.empty() && step.kind != StepKind::Key && control == kNoControl) {
        why = "not a control: " + step.args[0];
        return Outcome::Failed;
    }
    StepResult result;
    switch (step.kind) {
    case StepKind::ClickControl:
        result = Click(*dialog, control);
        break;
    case StepKind::Type: {
        // As a person replaces what a box holds: into it, to the end, everything rubbed out,
        // then the text typed; each part once the input before it has been taken.
        ControlState state;
        // Each try does one stage and answers not yet, so that the next one reads what the control
        // really took. With "abc" in the box and "xy" wanted, the first try rubs out three
        // characters, a later one finds the box empty and types "xy", and the one after reads "xy"
        // and holds. Text that is already right is left alone.
        result = ReadControl(*dialog, control, state);
        if (result && state.text == step.args[1])
            return Outcome::Held;
        if (result && state.text.empty()) {
            result = TypeText(*dialog, control, step.args[1]);
        } else if (result) {
            result = TypeText(*dialog, control, "");
            if (result)
                result = PressKey(*dialog, VK_END);
            // One backspace for each character read, working back from the end where VK_END put
            // the caret. The loop stops at the first key that is refused, and the next try starts
            // from what is left.
            for (std::size_t i = 0; result && i < state.text.size(); ++i)
                result = PressKey(*dialog, VK_BACK);
        }
        why = result ? "the control " + step.args[0] + " shows \"" + state.text + "\"" : result.failure;
        return Outcome::NotYet;
    }
    case StepKind::Key: {
        const std::map<std::string, WPARAM> keys = {
            {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB}, {"space", VK_SPACE},
            {"up", VK_UP},         {"down", VK_DOWN}};
        const auto key = keys.find(step.args[0]);
        if (key == keys.end()) {
            why = "not a key: " + step.args[0];
            return Outcome::Failed;
        }
        result = PressKey(*dialog, key->second);
        break;
    }
    case StepKind::Choose:
        result = SelectComboItem(*dialog, control, step.args[1]);
        break;
    case StepKind::Row: {
        const std::optional<int> row = Number(step.args[1]);
        ControlState state;
        // A row below 1 fails at once, since no waiting can mend it. One beyond the end is left to
        // the select call, whose failure leads to another try, as the list may still be filling.
        if (!row || *row < 1) {
            why = "not a row: " + step.args[1];
            return Outcome::Failed;
        }
        result = ReadControl(*dialog, control, state);
        // The two kinds of list are worked by different calls, so the class name just read picks
        // one. Both are given rows from 0 where the script counts from 1: row 3 goes in as 2.
        if (result)
            result = text::EqualsNoCase(state.className, "ListBox") ? SelectListRow(*dialog, control, *row - 1)
                                                                    : SelectListViewRow(*dialog, control, *row - 1);
        break;
    }
    case StepKind::Cell: {
        // Both numbers count from 1 in the script and from 0 in the call, so row 2 column 1 is
        // passed as 1 and 0.
        const std::optional<int> row = Number(step.args[1]), column = Number(step.args[2]);
        if (!row || !column || *row < 1 || *column < 1) {
            why = "not a cell: " + step.args[1] + " " + step.args[2];
            return Outcome::Failed;
        }
        result = ClickListCell(*dialog, control, *row - 1, *column - 1);
        break;
    }
    case StepKind::Date: {
        SYSTEMTIME date{};
        int year = 0, month = 0, day = 0;
        // All three numbers have to be read. With the day missing sscanf gives 2, and the step
        // fails without touching the control.
        if (std::sscanf(step.args[1].c_str(), "%d-%d-%d", &year, &month, &day) != 3) {
            why = "not a date (YYYY-MM-DD): " + step.args[1];
            return Outcome::Failed;
        }
        date.wYear = static_cast<WORD>(year);
        date.wMonth = static_cast<WORD>(month);
        date.wDay = static_cast<WORD>(day);
        result = SetDate(*dialog, control, date);
        break;
    }
    default:  // CloseDialog
        result = CloseDialog(*dialog);
        break;
    }
    if (!result) {
        why = result.failure;
        return Outcome::NotYet;  // the control may not be there or enabled yet
    }
    return Outcome::Held;
}

// Looks at the client without acting on it, so a step can be tried as often as needed. The reason
// is written anew on each try and, when time runs out, describes the latest state.
ScenarioRunner::Outcome ScenarioRunner::Check(const Step& step, std::string& why)
{
    const std::vector<DialogInfo> open = OpenDialogs();
    switch (step.kind) {
    case StepKind::WaitDialog:
        // Any open dialog will do here, also one behind others, whereas expect dialog looks at the
        // innermost alone.
        for (const DialogInfo& info : open) {
            if (MatchesDialog(info, step.args[0]))
                return Outcome::Held;
        }
        why = "the dialog " + step.args[0] + " did not open (" + OpenDialogNames() + ")" +
              (open.empty() ? "" : "; on screen:\n" + DescribeScreen());
        return Outcome::NotYet;
    case StepKind::WaitPage: {
        WizardState wizard;
        // The test for an open dialog has to come first, since back() on an empty list is
        // undefined. When no wizard could be read, the page caption stays empty and the message
        // lists the open dialogs instead.
        if (!open.empty() && ReadWizard(open.back().window, wizard) && wizard.pageCaption == step.args[0])
            return Outcome::Held;
        why = "the wizard does not show the page \"" + step.args[0] + "\"" +
              (wizard.pageCaption.empty() ? " (" + OpenDialogNames() + ")" : " but \"" + wizard.pageCaption + "\"");
        return Outcome::NotYet;
    }
    case StepKind::WaitClosed:
    case StepKind::ExpectNoDialog:
        if (open.empty())
            return Outcome::Held;
        why = "a dialog is still open (" + OpenDialogNames() + ")";
        return Outcome::NotYet;
    case StepKind::ExpectDialog:
        if (!open.empty() && MatchesDialog(open.back(), step.args[0]))
            return Outcome::Held;
        why = "the dialog in front is not " + step.args[0] + " (" + OpenDialogNames() + ")";
        return Outcome::NotYet;
    case StepKind::ExpectShows: {
        // Taken once and used for both the search and the message, so a failure shows the very
        // text that was searched. The text may stand anywhere in it, with case counting.
        const std::string screen = DescribeScreen();
        if (!open.empty() && screen.find(step.args[0]) != std::string::npos)
            return Outcome::Held;
        why = "nothing shows \"" + step.args[0] + "\"; on screen:\n" + screen;
        return Outcome::NotYet;
    }
    case StepKind::ExpectControl: {
        ControlState state;
        const int control = ControlId(step.args[0]);
        if (open.empty() || control == kNoControl || !ReadControl(open.back().window, control, state)) {
            why = "no control " + step.args[0] + " (" + OpenDialogNames() + ")";
            return Outcome::NotYet;
        }
        if (state.text == step.args[1])
            return Outcome::Held;
        why = "the control " + step.args[0] + " shows \"" + state.text + "\"";
        return Outcome::NotYet;
    }
    case StepKind::ExpectCount: {
        const qbhost::FolderRecord* folder = client_.host().session().Store().FolderNamed(step.args[0]);
        const std::optional<int> count = Number(step.args[2]);
        // The word count stands after the folder's name, where the grammar takes just values, so
        // it is checked here. "expect folder Inbox count 3" arrives as Inbox, count and 3. A wrong
        // form or an unknown folder fails at once, a wrong number of items is tried again.
        if (step.args[1] != "count" || !count) {
            why = "expected: expect folder NAME count N";
            return Outcome::Failed;
        }
        if (!folder) {
            why = "no folder " + step.args[0];
            return Outcome::Failed;
        }
        if (folder->items.size() == static_cast<std::size_t>(*count))
            return Outcome::Held;
        why = "the folder " + folder->name + " holds " + std::to_string(folder->items.size()) + " items";
        return Outcome::NotYet;
    }
    default: {  // ExpectItem
        // The first item whose subject holds the text is the one compared. If it has another
        // value, a later item with a fitting subject is not tried.
        const std::shared_ptr<ItemRecord> item = FindItem(client_.host().session().Store(), step.args[0], step.args[1]);
        if (!item) {
            why = "no item in " + step.args[0] + " has a subject holding \"" + step.args[1] + "\"";
            return Outcome::NotYet;
        }
        const std::string value = TextOfField(*item, step.args[2]);
        const bool any = step.args[3] == "*";
        // With "*" the field has to exist and hold some text. Otherwise the text has to be equal
        // in full, and an expected "" is also met by a field the item does not have.
        if (any ? HasField(*item, step.args[2]) && !value.empty() : value == step.args[3])
            return Outcome::Held;
        why = step.args[2] + " of \"" + TextOfField(*item, "Subject") + "\" is \"" + value + "\"";
        return Outcome::NotYet;
    }
    }
}

}  // namespace qbsim
