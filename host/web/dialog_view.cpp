#include "host/web/dialog_view.h"

#include <cstdio>
#include <string>
#include <vector>

#include "qbwin/controls.h"
#include "qbwin/date_picker.h"
#include "qbwin/dialog.h"
#include "qbwin/list_view.h"
#include "qbwin/property_sheet.h"
#include "qbwin/ui_automation.h"

namespace qbweb {

using nlohmann::json;
using namespace qbwin;

namespace {

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE)); }

const char* ButtonKind(DWORD style)
{
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return "check";
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return "radio";
    case BS_GROUPBOX:
        return "group";
    default:
        return "button";
    }
}

const char* StaticKind(DWORD style)
{
    switch (style & SS_TYPEMASK) {
    case SS_ICON:
        return "icon";
    case SS_BITMAP:
        return "bitmap";
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
    case SS_ETCHEDFRAME:
        return "frame";
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
        return "line";
    default:
        return "label";
    }
}

const char* Alignment(DWORD style, DWORD centre, DWORD right)
{
    return (style & right) == right && right ? "right" : (style & centre) ? "center" : "left";
}

// One dot per character, so a password's length shows and its text does not.
std::string Dots(const std::string& utf8)
{
    std::string dots;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            dots += "\xE2\x80\xA2";
    }
    return dots;
}

json Columns(HWND list)
{
    json columns = json::array();
    const HWND header = HandleFromParam(static_cast<std::uintptr_t>(SendMessage(list, LVM_GETHEADER, 0, 0)));
    const auto count = SendMessage(header, HDM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::vector<char> text(260, '\0');
        HDITEM item{.mask = HDI_TEXT | HDI_WIDTH, .pszText = text.data(), .cchTextMax = static_cast<int>(text.size())};
        SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        columns.push_back({{"text", text.data()}, {"width", item.cxy}});
    }
    return columns;
}

// The heights of the header and of a row, so that the page lays the rows out where the list
// does (a cell's editor opens over the list's own rectangle of the cell).
void AddRowMetrics(HWND list, json& out)
{
    RECT header{};
    GetWindowRect(HandleFromParam(static_cast<std::uintptr_t>(SendMessage(list, LVM_GETHEADER, 0, 0))), &header);
    RECT row{};  // left = LVIR_BOUNDS
    const bool hasRow = SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) != 0;
    out["headerHeight"] = header.Height();
    out["rowHeight"] = hasRow ? row.Height() : kListRowHeight;
}

std::string DateText(const SYSTEMTIME& date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", date.wYear, date.wMonth, date.wDay);
    return text;
}

void AddKindState(HWND control, const ControlState& state, DWORD style, json& out)
{
    const std::string& cls = state.className;
    if (cls == WC_BUTTON) {
        out["kind"] = ButtonKind(style);
        out["checked"] = state.check;
        out["default"] = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    } else if (cls == WC_STATIC) {
        out["kind"] = StaticKind(style);
        out["align"] = Alignment(style, SS_CENTER, SS_RIGHT);
    } else if (cls == WC_EDIT) {
        out["kind"] = "edit";
        out["multiline"] = (style & ES_MULTILINE) != 0;
        out["readonly"] = (style & ES_READONLY) != 0;
        out["align"] = Alignment(style, ES_CENTER, ES_RIGHT);
        if (style & ES_PASSWORD) {
            out["password"] = true;
            out["text"] = Dots(state.text);
        }
    } else if (cls == WC_LISTBOX) {
        out["kind"] = "listbox";
        out["items"] = state.items;
        out["selection"] = state.selection;
    } else if (cls == WC_COMBOBOX) {
        out["kind"] = "combo";
        out["editable"] = (style & 0x3) != CBS_DROPDOWNLIST;
        out["items"] = state.items;
        out["selection"] = state.selection;
    } else if (cls == WC_LISTVIEW) {
        out["kind"] = "listview";
        out["columns"] = Columns(control);
        out["header"] = (style & LVS_NOCOLUMNHEADER) == 0;
        AddRowMetrics(control, out);
        out["rows"] = state.cells;
        out["checks"] = state.stateImages;  // 1 unchecked, 2 checked, 0 none
        out["selection"] = state.selection;
        out["topIndex"] = state.topIndex;
    } else if (cls == DATETIMEPICK_CLASS) {
        out["kind"] = "date";
        out["date"] = DateText(state.date);
    } else if (cls == PROGRESS_CLASS) {
        out["kind"] = "progress";
        out["position"] = state.position;
        out["low"] = state.low;
        out["high"] = state.high;
    } else if (cls == STATUSCLASSNAME) {
        out["kind"] = "status";
        std::vector<int> edges(state.items.size());
        SendMessage(control, SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
        out["parts"] = state.items;
        out["edges"] = edges;
    } else {
        out["kind"] = "other";
    }
}

json ControlView(HWND control, HWND dialog)
{
    const ControlState state = ReadControlWindow(control);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND{}, dialog, &rect);
    json out = {
        {"handle", control.value},
        {"id", state.id},
        {"class", state.className},
        {"text", state.text},
        {"x", rect.left},
        {"y", rect.top},
        {"w", rect.Width()},
        {"h", rect.Height()},
        {"enabled", state.enabled},
        {"focused", state.focused},
    };
    AddKindState(control, state, StyleOf(control), out);
    return out;
}

// A list's cell editor while one is open: a child of the list (its header aside) that holds
// the focus. It carries the list's own id, so the page names it as the focused control, which
// is where its input then goes; drawn after the list, it lies over its cell.
void AddCellEditor(HWND list, HWND dialog, json& out)
{
    const HWND focus = GetFocus();
    for (HWND child : GetChildWindows(list)) {
        if (!IsWindowVisible(child) || GetClassName(child) == WC_HEADER || (child != focus && !IsChild(child, focus)))
            continue;
        json editor = ControlView(child, dialog);
        editor["id"] = kFocusedControl;
        out.push_back(std::move(editor));
    }
}

// The shown controls, the shown page of a sheet among them, in tab order.
void AddControls(HWND window, HWND dialog, json& out)
{
    for (HWND child : GetChildWindows(window)) {
        if (!IsWindowVisible(child))
            continue;
        if (GetClassName(child) == WC_DIALOG) {
            AddControls(child, dialog, out);
            continue;
        }
        out.push_back(ControlView(child, dialog));
        if (GetClassName(child) == WC_LISTVIEW)
            AddCellEditor(child, dialog, out);
    }
}

json WizardView(HWND dialog)
{
    WizardState wizard;
    if (!GetDlgItem(dialog, ID_WIZNEXT) || !GetDlgItem(dialog, ID_WIZFINISH) || !ReadWizard(dialog, wizard))
        return nullptr;
    return {{"page", wizard.pageIndex}, {"pageTemplateId", wizard.pageTemplateId}, {"pageCaption", wizard.pageCaption}};
}

}  // namespace

json DialogsView()
{
    json dialogs = json::array();
    for (const DialogInfo& info : OpenDialogs()) {
        RECT rect;
        GetWindowRect(info.window, &rect);
        json controls = json::array();
        AddControls(info.window, info.window, controls);
        dialogs.push_back({
            {"handle", info.window.value},
            {"templateId", info.templateId},
            {"caption", info.caption},
            {"enabled", IsWindowEnabled(info.window)},
            {"w", rect.Width()},
            {"h", rect.Height()},
            {"wizard", WizardView(info.window)},
            {"controls", std::move(controls)},
        });
    }
    return dialogs;
}

}  // namespace qbweb
