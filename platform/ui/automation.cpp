// The automation interface: dialog hooks, reading controls and a person's input.
#include "qbwin/ui_automation.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "qbwin/controls.h"
#include "qbwin/date_picker.h"
#include "qbwin/list_view.h"
#include "qbwin/dialog.h"
#include "qbwin/property_sheet.h"
#include "ui_internal.h"

namespace qbwin {

namespace {

struct Automation {
    std::vector<DialogHandler> hooks;  // empty slots are hooks gone
    std::vector<HWND> opened;          // in opening order
};

// UI thread only.
Automation& State()
{
    static Automation automation;
    return automation;
}

DialogInfo InfoOf(HWND dialog)
{
    return DialogInfo{dialog, GetOwner(dialog), GetDialogTemplateId(dialog), GetWindowText(dialog)};
}

bool Matches(const DialogInfo& info, const DialogMatch& match)
{
    return match.templateId ? info.templateId == match.templateId : info.caption == match.caption;
}

std::string Describe(const DialogMatch& match)
{
    return match.templateId ? "dialog " + std::to_string(match.templateId) : "dialog \"" + match.caption + "\"";
}

StepResult Fail(const std::string& what)
{
    return StepResult{false, what + "\non screen:\n" + DescribeScreen()};
}

bool IsOpen(HWND dialog)
{
    const auto& opened = State().opened;
    return std::find(opened.begin(), opened.end(), dialog) != opened.end() && IsWindowVisible(dialog);
}

void FindControls(HWND window, int id, std::vector<HWND>& found)
{
    for (HWND child : GetChildWindows(window)) {
        if (GetDlgCtrlID(child) == id && GetClassName(child) != WC_DIALOG)
            found.push_back(child);
        FindControls(child, id, found);
    }
}

// The control with the id among the dialog's windows, nested dialogs included; one a person
// can see before one on a hidden page.
HWND FindControl(HWND window, int id)
{
    if (id == kFocusedControl) {
        const HWND focus = GetFocus();
        return focus && IsChild(window, focus) ? focus : HWND{};
    }
    std::vector<HWND> found;
    FindControls(window, id, found);
    const auto shown = std::find_if(found.begin(), found.end(), [](HWND c) { return IsWindowVisible(c); });
    return shown != found.end() ? *shown : found.empty() ? HWND{} : found.front();
}

std::vector<std::string> Rows(HWND control, UINT countMessage, UINT lengthMessage, UINT textMessage)
{
    std::vector<std::string> rows;
    const auto count = SendMessage(control, countMessage, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string row(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessage(control, lengthMessage, i, 0))), '\0');
        std::vector<char> buffer(row.size() + 1);
        SendMessage(control, textMessage, i, reinterpret_cast<LPARAM>(buffer.data()));
        rows.emplace_back(buffer.data());
    }
    return rows;
}

int ColumnCount(HWND list)
{
    const HWND header = HandleFromParam(static_cast<std::uintptr_t>(SendMessage(list, LVM_GETHEADER, 0, 0)));
    return std::max(1, static_cast<int>(SendMessage(header, HDM_GETITEMCOUNT, 0, 0)));
}

// The sub-item a column shows.
int SubItemOf(HWND list, int column)
{
    LVCOLUMN info{.mask = LVCF_SUBITEM};
    return SendMessage(list, LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info))
               ? info.iSubItem
               : column;
}

std::string CellText(HWND list, int row, int subItem)
{
    std::vector<char> buffer(1024, '\0');
    LVITEM item{.iSubItem = subItem, .pszText = buffer.data(), .cchTextMax = static_cast<int>(buffer.size())};
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer.data();
}

void ReadListView(HWND list, ControlState& state)
{
    const auto rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    const int columns = ColumnCount(list);
    for (int row = 0; row < rows; ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < columns; ++column)
            cells.push_back(CellText(list, row, SubItemOf(list, column)));
        state.items.push_back(cells.front());
        state.cells.push_back(std::move(cells));
        LVITEM item{.mask = LVIF_IMAGE | LVIF_STATE, .iItem = row, .stateMask = LVIS_STATEIMAGEMASK};
        SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
        state.images.push_back(item.iImage);
        state.stateImages.push_back(static_cast<int>(STATEIMAGEINDEX(item.state)));
    }
    state.selection = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    state.topIndex = static_cast<int>(SendMessage(list, LVM_GETTOPINDEX, 0, 0));
}

ControlState Read(HWND control)
{
    ControlState state;
    state.window = control;
    state.id = GetDlgCtrlID(control);
    state.className = GetClassName(control);
    state.text = GetWindowText(control);
    state.enabled = IsWindowEnabled(control);
    state.visible = IsWindowVisible(control);
    state.focused = GetFocus() == control;
    const std::string& kind = state.className;
    if (kind == WC_BUTTON) {
        state.check = static_cast<UINT>(SendMessage(control, BM_GETCHECK, 0, 0));
    } else if (kind == WC_LISTBOX) {
        state.items = Rows(control, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
        state.selection = static_cast<int>(SendMessage(control, LB_GETCURSEL, 0, 0));
    } else if (kind == WC_COMBOBOX) {
        state.items = Rows(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
        state.selection = static_cast<int>(SendMessage(control, CB_GETCURSEL, 0, 0));
        state.dropped = SendMessage(control, CB_GETDROPPEDSTATE, 0, 0) != 0;
    } else if (kind == PROGRESS_CLASS) {
        PBRANGE range;
        SendMessage(control, PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
        state.position = static_cast<int>(SendMessage(control, PBM_GETPOS, 0, 0));
        state.low = range.iLow;
        state.high = range.iHigh;
    } else if (kind == WC_LISTVIEW) {
        ReadListView(control, state);
    } else if (kind == DATETIMEPICK_CLASS) {
        SendMessage(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&state.date));
    } else if (kind == STATUSCLASSNAME) {
        const auto parts = SendMessage(control, SB_GETPARTS, 0, 0);
        for (LRESULT i = 0; i < parts; ++i) {
            std::vector<char> buffer(static_cast<std::size_t>(SendMessage(control, SB_GETTEXTLENGTH, i, 0)) + 1);
            SendMessage(control, SB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer.data()));
            state.items.emplace_back(buffer.data());
        }
    }
    return state;
}

void DescribeControls(std::ostringstream& out, HWND window, int depth)
{
    for (HWND child : GetChildWindows(window)) {
        const ControlState c = Read(child);
        // A failing step's description lands in test logs and transcripts: never a password in clear.
        const bool secret = c.className == WC_EDIT && (GetWindowLongPtr(child, GWL_STYLE) & ES_PASSWORD) != 0;
        const std::string text = secret ? std::string(c.text.size(), '*') : c.text;
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << c.className << " " << c.id << " \"" << text
            << "\"" << (c.enabled ? "" : " disabled") << (c.visible ? "" : " hidden") << (c.focused ? " focused" : "");
        if (c.className == WC_BUTTON && c.check)
            out << " checked";
        if (c.className == WC_LISTVIEW) {
            for (const auto& row : c.cells) {
                out << " [";
                for (std::size_t i = 0; i < row.size(); ++i)
                    out << (i ? " | " : "") << row[i];
                out << "]";
            }
        } else {
            for (const std::string& item : c.items)
                out << " [" << item << "]";
        }
        if (c.selection >= 0)
            out << " selected " << c.selection;
        if (c.className == PROGRESS_CLASS)
            out << " at " << c.position << " of " << c.low << ".." << c.high;
        out << "\n";
        DescribeControls(out, child, depth + 1);
    }
}

std::string ControlName(int id)
{
    return id == kFocusedControl ? std::string("focused control") : "control " + std::to_string(id);
}

// Where a step may act: an open dialog, enabled, with the control there, shown and enabled.
StepResult Reach(HWND dialog, int id, HWND& control)
{
    if (!IsOpen(dialog))
        return Fail("no such open dialog");
    if (!IsWindowEnabled(dialog))
        return Fail("the dialog \"" + GetWindowText(dialog) + "\" is disabled (a modal window is above it)");
    control = FindControl(dialog, id);
    if (!control)
        return Fail("no " + ControlName(id) + " in \"" + GetWindowText(dialog) + "\"");
    if (!IsWindowVisible(control))
        return Fail(ControlName(id) + " is hidden");
    if (!IsWindowEnabled(control))
        return Fail(ControlName(id) + " is disabled");
    return {};
}

LPARAM Centre(HWND control)
{
    RECT rect;
    GetClientRect(control, &rect);
    return MAKELPARAM(static_cast<unsigned>(rect.right / 2), static_cast<unsigned>(rect.bottom / 2));
}

void PostClick(HWND control, LPARAM at)
{
    PostInputMessage(control, WM_LBUTTONDOWN, 1, at);
    PostInputMessage(control, WM_LBUTTONUP, 0, at);
}

// The character a key makes, as the platform's key translation gives it; 0 for none.
WPARAM CharacterOf(WPARAM key)
{
    switch (key) {
    case VK_RETURN:
        return '\r';
    case VK_ESCAPE:
        return 0x1B;
    case VK_TAB:
        return '\t';
    case VK_BACK:
        return 0x08;
    case VK_SPACE:
        return ' ';
    default:
        return 0;
    }
}

}  // namespace

namespace detail {

void AnnounceDialog(HWND dialog)
{
    auto& opened = State().opened;
    std::erase_if(opened, [](HWND h) { return !IsWindow(h); });
    opened.push_back(dialog);
    const DialogInfo info = InfoOf(dialog);
    const std::vector<DialogHandler> hooks = State().hooks;  // a handler may add or remove hooks
    for (const DialogHandler& hook : hooks) {
        if (hook && IsWindow(dialog))
            hook(info);
    }
}

bool AnyDialogHook()
{
    const auto& hooks = State().hooks;
    return std::any_of(hooks.begin(), hooks.end(), [](const DialogHandler& h) { return static_cast<bool>(h); });
}

}  // namespace detail

DialogHook::DialogHook(DialogHandler handler) : slot_(State().hooks.size())
{
    State().hooks.push_back(std::move(handler));
}

DialogHook::~DialogHook()
{
    auto& hooks = State().hooks;
    hooks[slot_] = nullptr;
    while (!hooks.empty() && !hooks.back())
        hooks.pop_back();
}

std::vector<DialogInfo> OpenDialogs()
{
    auto& opened = State().opened;
    std::erase_if(opened, [](HWND h) { return !IsWindow(h); });
    std::vector<DialogInfo> open;
    for (HWND dialog : opened) {
        if (IsWindowVisible(dialog))
            open.push_back(InfoOf(dialog));
    }
    return open;
}

std::string DescribeScreen()
{
    std::ostringstream out;
    const std::vector<DialogInfo> open = OpenDialogs();
    if (open.empty())
        out << "(no dialog is open)\n";
    for (const DialogInfo& dialog : open) {
        out << "dialog " << dialog.templateId << " \"" << dialog.caption << "\""
            << (IsWindowEnabled(dialog.window) ? "" : " disabled") << "\n";
        DescribeControls(out, dialog.window, 1);
    }
    return out.str();
}

HWND FindDialog(const DialogMatch& match)
{
    const std::vector<DialogInfo> open = OpenDialogs();
    const auto found = std::find_if(open.rbegin(), open.rend(), [&](const DialogInfo& d) { return Matches(d, match); });
    return found != open.rend() ? found->window : HWND{};
}

StepResult WaitForDialog(const DialogMatch& match, HWND* found, SpinLimits limits)
{
    HWND dialog;
    if (!SpinUntil([&] { return static_cast<bool>(dialog = FindDialog(match)); }, limits))
        return Fail(Describe(match) + " did not open");
    if (found)
        *found = dialog;
    return {};
}

StepResult WaitForDialogClosed(HWND dialog, SpinLimits limits)
{
    if (!SpinUntil([&] { return !IsOpen(dialog); }, limits))
        return Fail("dialog \"" + GetWindowText(dialog) + "\" did not close");
    return {};
}

StepResult ReadControl(HWND dialog, int id, ControlState& state)
{
    if (!IsOpen(dialog))
        return Fail("no such open dialog");
    const HWND control = FindControl(dialog, id);
    if (!control)
        return Fail("no " + ControlName(id) + " in \"" + GetWindowText(dialog) + "\"");
    state = Read(control);
    return {};
}

ControlState ReadControlWindow(HWND control) { return Read(control); }

StepResult Click(HWND dialog, int id)
{
    HWND control;
    StepResult reached = Reach(dialog, id, control);
    if (reached)
        PostClick(control, Centre(control));
    return reached;
}

StepResult TypeText(HWND dialog, int id, const std::string& text)
{
    HWND control;
    StepResult reached = Reach(dialog, id, control);
    if (!reached)
        return reached;
    PostClick(control, Centre(control));
    for (const char c : text)
        PostInputMessage(control, WM_CHAR, static_cast<unsigned char>(c), 1);
    return {};
}

StepResult PressKey(HWND dialog, WPARAM key)
{
    if (!IsOpen(dialog))
        return Fail("no such open dialog");
    if (!IsWindowEnabled(dialog))
        return Fail("the dialog \"" + GetWindowText(dialog) + "\" is disabled (a modal window is above it)");
    const HWND focus = GetFocus();
    const HWND target = focus && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
    PostInputMessage(target, WM_KEYDOWN, key, 1);
    if (const WPARAM c = CharacterOf(key))
        PostInputMessage(target, WM_CHAR, c, 1);
    PostInputMessage(target, WM_KEYUP, key, 1);
    return {};
}

StepResult SelectListRow(HWND dialog, int id, int row)
{
    HWND control;
    StepResult reached = Reach(dialog, id, control);
    if (!reached)
        return reached;
    const auto count = SendMessage(control, LB_GETCOUNT, 0, 0);
    if (GetClassName(control) != WC_LISTBOX || row < 0 || row >= count)
        return Fail("no row " + std::to_string(row) + " in list box " + std::to_string(id));
    PostClick(control, MAKELPARAM(1, static_cast<unsigned>(row * 13 + 6)));
    return {};
}

StepResult SelectComboItem(HWND dialog, int id, const std::string& item)
{
    HWND control;
    StepResult reached = Reach(dialog, id, control);
    if (!reached)
        return reached;
    if (GetClassName(control) != WC_COMBOBOX)
        return Fail(ControlName(id) + " is no combo box");
    const std::vector<std::string> rows = Rows(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
    const auto found = std::find(rows.begin(), rows.end(), item);
    if (found == rows.end())
        return Fail("no item \"" + item + "\" in combo box " + std::to_string(id));
    // The drop-down's handlers may change the rows, so the row is looked up when the click
    // lands: a one-message window stands for the dropped list and goes with its click.
    PostClick(control, Centre(control));
    const HWND list = CreateWindow([control, item](HWND self, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_LBUTTONUP)
            return DefWindowProc(self, message, wParam, lParam);
        const std::vector<std::string> now = Rows(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
        const auto row = std::find(now.begin(), now.end(), item);
        if (row != now.end())
            SendMessage(control, kComboListClick, static_cast<WPARAM>(row - now.begin()), 0);
        DestroyWindow(self);
        return 0;
    });
    PostInputMessage(list, WM_LBUTTONUP, 0, 0);
    return {};
}

namespace {

StepResult ReachListView(HWND dialog, int id, HWND& list)
{
    StepResult reached = Reach(dialog, id, list);
    if (reached && GetClassName(list) != WC_LISTVIEW)
        return Fail(ControlName(id) + " is no list view");
    return reached;
}

StepResult ReachRow(HWND dialog, int id, int row, HWND& list)
{
    StepResult reached = ReachListView(dialog, id, list);
    if (!reached)
        return reached;
    const auto rows = SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
    if (row < 0 || row >= rows)
        return Fail("no row " + std::to_string(row) + " in list view " + std::to_string(id) + " (it has " +
                    std::to_string(rows) + ")");
    SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), 0);  // a person scrolls to it first
    return reached;
}

LPARAM CentreOf(const RECT& rect)
{
    return MAKELPARAM(static_cast<unsigned>((rect.left + rect.right) / 2), static_cast<unsigned>((rect.top + rect.bottom) / 2));
}

}  // namespace

StepResult SelectListViewRow(HWND dialog, int id, int row)
{
    HWND list;
    StepResult reached = ReachRow(dialog, id, row, list);
    if (!reached)
        return reached;
    RECT label{.left = LVIR_LABEL};
    SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    PostClick(list, CentreOf(label));
    return {};
}

StepResult ClickListCell(HWND dialog, int id, int row, int column)
{
    HWND list;
    StepResult reached = ReachRow(dialog, id, row, list);
    if (!reached)
        return reached;
    const int columns = ColumnCount(list);
    if (column < 0 || column >= columns)
        return Fail("no column " + std::to_string(column) + " in list view " + std::to_string(id) + " (it has " +
                    std::to_string(columns) + ")");
    const auto cell = [&] {
        RECT rect;
        rect.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
        rect.top = SubItemOf(list, column);
        SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
        return rect;
    };
    RECT client;
    GetClientRect(list, &client);
    RECT rect = cell();
    if (rect.left < 0 || rect.left >= client.right) {
        SendMessage(list, LVM_SCROLL, static_cast<WPARAM>(static_cast<std::intptr_t>(rect.left)), 0);
        rect = cell();
    }
    rect.right = std::min(rect.right, client.right);
    if (rect.IsEmpty())
        return Fail("cell " + std::to_string(row) + ", " + std::to_string(column) + " of list view " +
                    std::to_string(id) + " cannot be shown");
    PostClick(list, CentreOf(rect));
    return {};
}

StepResult ScrollListView(HWND dialog, int id, UINT request, bool horizontal)
{
    HWND list;
    StepResult reached = ReachListView(dialog, id, list);
    if (reached)
        PostInputMessage(list, horizontal ? WM_HSCROLL : WM_VSCROLL, request, 0);
    return reached;
}

StepResult SetDate(HWND dialog, int id, const SYSTEMTIME& date)
{
    HWND picker;
    StepResult reached = Reach(dialog, id, picker);
    if (!reached)
        return reached;
    if (GetClassName(picker) != DATETIMEPICK_CLASS)
        return Fail(ControlName(id) + " is no date picker");
    if (!IsValidSystemTime(date))
        return Fail("no such date: " + std::to_string(date.wMonth) + "/" + std::to_string(date.wDay) + "/" +
                    std::to_string(date.wYear));
    // The year first, so that the month and the day are taken for the right calendar.
    PostClick(picker, Centre(picker));
    const auto type = [picker](const std::string& keys) {
        for (const char c : keys)
            PostInputMessage(picker, WM_CHAR, static_cast<unsigned char>(c), 1);
    };
    const auto key = [picker](WPARAM vk) {
        PostInputMessage(picker, WM_KEYDOWN, vk, 1);
        PostInputMessage(picker, WM_KEYUP, vk, 1);
    };
    char year[8], month[8], day[8];
    std::snprintf(year, sizeof year, "%04u", date.wYear);
    std::snprintf(month, sizeof month, "%02u", date.wMonth);
    std::snprintf(day, sizeof day, "%02u", date.wDay);
    key(VK_RIGHT);
    key(VK_RIGHT);
    type(year);
    key(VK_LEFT);
    key(VK_LEFT);
    type(month);
    type(day);
    return {};
}

StepResult CloseDialog(HWND dialog)
{
    if (!IsOpen(dialog))
        return Fail("no such open dialog");
    if (!IsWindowEnabled(dialog))
        return Fail("the dialog \"" + GetWindowText(dialog) + "\" is disabled (a modal window is above it)");
    PostInputMessage(dialog, WM_CLOSE, 0, 0);
    return {};
}

StepResult ReadWizard(HWND sheet, WizardState& state)
{
    if (!IsOpen(sheet))
        return Fail("no such open dialog");
    const HWND next = GetDlgItem(sheet, ID_WIZNEXT);
    const HWND finish = GetDlgItem(sheet, ID_WIZFINISH);
    if (!next || !finish)
        return Fail("\"" + GetWindowText(sheet) + "\" is no wizard");
    const auto usable = [](HWND button) { return IsWindowVisible(button) && IsWindowEnabled(button); };
    state = WizardState{};
    state.page = HandleFromParam(static_cast<std::uintptr_t>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
    state.pageIndex = static_cast<int>(SendMessage(sheet, PSM_HWNDTOINDEX, HandleToLParam(state.page), 0));
    state.pageTemplateId = GetDialogTemplateId(state.page);
    state.pageCaption = GetWindowText(state.page);
    state.back = usable(GetDlgItem(sheet, ID_WIZBACK));
    state.next = usable(next);
    state.finish = usable(finish);
    state.cancel = usable(GetDlgItem(sheet, IDCANCEL));
    return {};
}

}  // namespace qbwin
