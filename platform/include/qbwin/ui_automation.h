// The automation interface of the headless UI: what a test or a front end of the simulated
// mail client sees of the dialogs and what it may do with them.
//
// A DialogHook learns of each top-level dialog as it opens (shown, after WM_INITDIALOG,
// before a modal one's loop starts). Controls are read with the messages a display would
// send, and acted on only through a person's paths: each action posts the input messages
// (clicks, keys, characters) that the platform would deliver, and returns at once; the
// dialog's loop delivers them. An action on a dialog that is not open, a control that is
// not there, hidden or disabled, or a dialog disabled under a modal one fails with a text
// that says what was wanted and what is on screen. Waits spin the message loop with
// bounds (SpinLimits), so a step that finds nothing fails instead of hanging.
// UI thread only.
#pragma once

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qbwin/time.h"
#include "qbwin/window.h"

namespace qbwin {

struct DialogInfo {
    HWND window{};
    HWND owner{};
    int templateId = 0;  // 0 for a dialog made in code without one
    std::string caption;
};

using DialogHandler = std::function<void(const DialogInfo&)>;

// Installs the handler for its lifetime; the previous one runs too (hooks stack).
class DialogHook {
public:
    explicit DialogHook(DialogHandler handler);
    ~DialogHook();
    DialogHook(const DialogHook&) = delete;
    DialogHook& operator=(const DialogHook&) = delete;

private:
    std::size_t slot_;
};

// The open, visible top-level dialogs, in the order they opened (the innermost last).
std::vector<DialogInfo> OpenDialogs();

// Which dialog a step means: by template id, or by caption when the id is 0.
struct DialogMatch {
    int templateId = 0;
    std::string caption;
};

// An id for the steps below that names whichever control of the dialog holds the focus: an
// editor opened over a list's cell, which carries the list's id, is reached this way.
inline constexpr int kFocusedControl = std::numeric_limits<int>::min();

// What a person sees of a control.
struct ControlState {
    HWND window{};
    int id = 0;
    std::string className;
    std::string text;
    bool enabled = false;
    bool visible = false;
    bool focused = false;
    UINT check = 0;                  // buttons
    int selection = -1;              // list and combo boxes, list views (the first selected row)
    std::vector<std::string> items;  // list and combo boxes, list views (column 0): the rows; status bars: the parts
    std::vector<std::vector<std::string>> cells;  // list views: each row's texts, column by column
    std::vector<int> images;                      // list views: each row's image
    std::vector<int> stateImages;                 // list views: each row's state image (0: none)
    int topIndex = 0;                             // list views
    SYSTEMTIME date;                              // date pickers
    bool dropped = false;            // combo boxes
    int position = 0, low = 0, high = 0;  // progress bars
};

// The outcome of a step: ok, or why not with what is on screen.
struct StepResult {
    bool ok = true;
    std::string failure;
    explicit operator bool() const { return ok; }
};

// Every open dialog with its controls, one line each, for failure texts.
std::string DescribeScreen();

// The dialog, if open now (no waiting).
HWND FindDialog(const DialogMatch& match);
// Spins the loop until the dialog is open; fails when the limits are reached first.
StepResult WaitForDialog(const DialogMatch& match, HWND* found, SpinLimits limits = {});
// Spins until the dialog is no longer open.
StepResult WaitForDialogClosed(HWND dialog, SpinLimits limits = {});

// Reads a control of an open dialog (in its child dialogs too).
StepResult ReadControl(HWND dialog, int id, ControlState& state);
// Reads one control as ReadControl does, for a display that walks a dialog's windows itself
// (labels, which share one id, among them).
ControlState ReadControlWindow(HWND control);

// A click on the control's centre (button down, button up).
StepResult Click(HWND dialog, int id);
// A click into the control, then one WM_CHAR per character.
StepResult TypeText(HWND dialog, int id, const std::string& text);
// A key pressed where the dialog's focus is: WM_KEYDOWN, the WM_CHAR the key makes (Return,
// Escape, Tab, Backspace, Space), WM_KEYUP.
StepResult PressKey(HWND dialog, WPARAM key);
// A list box row clicked.
StepResult SelectListRow(HWND dialog, int id, int row);
// A combo box's list dropped with a click and the item with this text (case-sensitive,
// whole) clicked in it.
StepResult SelectComboItem(HWND dialog, int id, const std::string& item);
// A list view's row clicked on its label, after the list is scrolled to show it.
StepResult SelectListViewRow(HWND dialog, int id, int row);
// A click on a list view's cell (column as the list shows them), after the list is scrolled
// to show it (down to the row, across to the cell's left edge when it is out of view).
StepResult ClickListCell(HWND dialog, int id, int row, int column);
// A list view's scroll bar used once: WM_VSCROLL, or WM_HSCROLL when `horizontal`, with the
// request (SB_LINEDOWN, SB_PAGEUP, ...).
StepResult ScrollListView(HWND dialog, int id, UINT request, bool horizontal = false);
// A date picker's date typed in: a click, then the year, the month and the day (the time of
// day stays).
StepResult SetDate(HWND dialog, int id, const SYSTEMTIME& date);
// The close box.
StepResult CloseDialog(HWND dialog);

// What a person sees of a wizard sheet (qbwin/property_sheet.h): the page shown and the
// buttons, each shown and enabled.
struct WizardState {
    HWND page{};
    int pageIndex = -1;
    int pageTemplateId = 0;
    std::string pageCaption;
    bool back = false;
    bool next = false;
    bool finish = false;
    bool cancel = false;
};
// Fails for a dialog that is not open or is no wizard sheet. Its buttons are clicked with
// Click(sheet, ID_WIZNEXT) and the like.
StepResult ReadWizard(HWND sheet, WizardState& state);

// What a click on a row of a dropped combo box list posts to the combo box (the list itself
// is not a window of its own here): wParam is the row.
inline constexpr UINT kComboListClick = WM_USER + 0x7F01;

}  // namespace qbwin
