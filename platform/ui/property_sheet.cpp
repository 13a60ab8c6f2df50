// The wizard property sheet: its frame, lazy pages, the page notifications and the buttons.
#include "qbwin/property_sheet.h"

#include <algorithm>
#include <memory>

namespace qbwin {

namespace {

// Dialog units of the frame below the pages.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kMinimumWidth = 212;
constexpr int kFrameBelow = 29;

struct Sheet {
    const PropertySheetSpec* header = nullptr;
    HWND window{};
    std::vector<HWND> pages;
    int active = -1;
};

int PageCount(const Sheet& sheet)
{
    return static_cast<int>(sheet.header->pages.size());
}

DialogTemplate FrameTemplate(const PropertySheetSpec& header)
{
    int width = kMinimumWidth, height = 0;
    for (const PropertyPageSpec& page : header.pages) {
        width = std::max(width, page.dialog.cx);
        height = std::max(height, page.dialog.cy);
    }
    DialogTemplate frame;
    frame.caption = header.caption;
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    frame.exStyle = WS_EX_CONTROLPARENT;
    frame.cx = width;
    frame.cy = height + kFrameBelow;
    if (!header.pages.empty()) {
        frame.font = header.pages.front().dialog.font;
        frame.pointSize = header.pages.front().dialog.pointSize;
    }
    const int y = height + 8;
    const auto button = [&](int id, const char* text, int x, DWORD style) {
        frame.items.push_back(DialogItem{id, WC_BUTTON, text, WS_CHILD | WS_TABSTOP | style, 0, x, y, kButtonWidth,
                                         kButtonHeight});
    };
    frame.items.push_back(DialogItem{IDC_STATIC, WC_STATIC, "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, 0,
                                     height + 2, width, 1});
    button(ID_WIZBACK, "< Back", width - 171, WS_VISIBLE | BS_PUSHBUTTON);
    button(ID_WIZNEXT, "Next >", width - 121, WS_VISIBLE | BS_DEFPUSHBUTTON);
    button(ID_WIZFINISH, "Finish", width - 121, BS_PUSHBUTTON);
    button(IDCANCEL, "Cancel", width - 57, WS_VISIBLE | BS_PUSHBUTTON);
    return frame;
}

// A page as a control of the sheet: a child dialog at the top left of the frame.
DialogTemplate PageTemplate(const DialogTemplate& page)
{
    DialogTemplate child = page;
    child.style = (child.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
                  WS_CHILD | DS_CONTROL;
    child.exStyle |= WS_EX_CONTROLPARENT;
    child.x = child.y = 0;
    return child;
}

LRESULT Notify(const Sheet& sheet, HWND page, UINT code)
{
    PSHNOTIFY notify{NMHDR{sheet.window, 0, code}, 0};
    return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

int IndexOfTemplate(const Sheet& sheet, LRESULT templateId)
{
    for (int i = 0; i < PageCount(sheet); ++i) {
        if (sheet.header->pages[static_cast<std::size_t>(i)].templateId == templateId)
            return i;
    }
    return -1;
}

HWND MakePage(Sheet& sheet, int index)
{
    HWND& page = sheet.pages[static_cast<std::size_t>(index)];
    if (!IsWindow(page)) {
        const PropertyPageSpec& pageInfo = sheet.header->pages[static_cast<std::size_t>(index)];
        page = CreateDialogIndirectParam(PageTemplate(pageInfo.dialog), sheet.window, pageInfo.proc, pageInfo.param,
                                         pageInfo.templateId);
    }
    return page;
}

// Activates the page at `index`, passing over pages that refuse in the direction `step`;
// false (the active page stays) when no page accepts.
bool Activate(Sheet& sheet, int index, int step)
{
    for (int hops = 0; index >= 0 && index < PageCount(sheet) && hops <= PageCount(sheet); ++hops) {
        const HWND page = MakePage(sheet, index);
        if (!page)
            return false;
        const LRESULT answer = Notify(sheet, page, PSN_SETACTIVE);
        if (answer == -1) {
            index += step;
            continue;
        }
        if (answer != 0) {
            index = IndexOfTemplate(sheet, answer);
            continue;
        }
        if (sheet.active >= 0 && sheet.active != index)
            ShowWindow(sheet.pages[static_cast<std::size_t>(sheet.active)], SW_HIDE);
        sheet.active = index;
        ShowWindow(page, SW_SHOW);
        return true;
    }
    return false;
}

HWND ActivePage(const Sheet& sheet)
{
    return sheet.active >= 0 ? sheet.pages[static_cast<std::size_t>(sheet.active)] : HWND{};
}

// Next or Back: the page's answer to `code` picks the page, then it may still refuse to go.
void Travel(Sheet& sheet, UINT code, int step)
{
    const HWND page = ActivePage(sheet);
    const LRESULT answer = Notify(sheet, page, code);
    if (answer == -1 || Notify(sheet, page, PSN_KILLACTIVE) != 0)
        return;
    const int target = answer == 0 ? sheet.active + step : IndexOfTemplate(sheet, answer);
    Activate(sheet, target, step);
}

void Finish(Sheet& sheet)
{
    if (Notify(sheet, ActivePage(sheet), PSN_WIZFINISH) == 0)
        EndDialog(sheet.window, 1);
}

void Cancel(Sheet& sheet)
{
    if (Notify(sheet, ActivePage(sheet), PSN_QUERYCANCEL) != 0)
        return;
    for (HWND page : sheet.pages) {
        if (IsWindow(page))
            Notify(sheet, page, PSN_RESET);
    }
    EndDialog(sheet.window, 0);
}

void SetButtons(HWND sheet, LPARAM flags)
{
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    const HWND next = GetDlgItem(sheet, ID_WIZNEXT);
    const HWND finish = GetDlgItem(sheet, ID_WIZFINISH);
    EnableWindow(GetDlgItem(sheet, ID_WIZBACK), (flags & PSWIZB_BACK) != 0);
    EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
    EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
    ShowWindow(next, finishing ? SW_HIDE : SW_SHOW);
    ShowWindow(finish, finishing ? SW_SHOW : SW_HIDE);
    SendMessage(sheet, DM_SETDEFID, static_cast<WPARAM>(finishing ? ID_WIZFINISH : ID_WIZNEXT), 0);
}

bool Command(Sheet& sheet, int id)
{
    switch (id) {
    case ID_WIZNEXT:
        Travel(sheet, PSN_WIZNEXT, 1);
        return true;
    case ID_WIZBACK:
        Travel(sheet, PSN_WIZBACK, -1);
        return true;
    case ID_WIZFINISH:
        Finish(sheet);
        return true;
    case IDCANCEL:
        Cancel(sheet);
        return true;
    default:
        return false;
    }
}

int ButtonOf(WPARAM button)
{
    switch (button) {
    case PSBTN_BACK:
        return ID_WIZBACK;
    case PSBTN_NEXT:
        return ID_WIZNEXT;
    case PSBTN_FINISH:
    case PSBTN_OK:
        return ID_WIZFINISH;
    case PSBTN_CANCEL:
        return IDCANCEL;
    default:
        return 0;
    }
}

// What a sheet message answers; false for one the sheet leaves to the dialog's defaults.
bool SheetMessage(Sheet& sheet, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        return HIWORD(wParam) == BN_CLICKED && Command(sheet, static_cast<int>(LOWORD(wParam)));
    case PSM_SETWIZBUTTONS:
        SetButtons(sheet.window, lParam);
        return true;
    case PSM_PRESSBUTTON:
        if (const int id = ButtonOf(wParam))
            PressDialogButton(sheet.window, id);
        return true;
    case PSM_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        const HWND page = ActivePage(sheet);
        result = index >= 0 && index < PageCount(sheet) && Notify(sheet, page, PSN_KILLACTIVE) == 0 &&
                 Activate(sheet, index, 1);
        return true;
    }
    case PSM_GETCURRENTPAGEHWND:
        result = HandleToLParam(ActivePage(sheet));
        return true;
    case PSM_HWNDTOINDEX: {
        const auto found = std::find(sheet.pages.begin(), sheet.pages.end(), HandleFromParam(wParam));
        result = found != sheet.pages.end() && wParam ? found - sheet.pages.begin() : -1;
        return true;
    }
    case PSM_INDEXTOHWND:
        result = wParam < sheet.pages.size() ? HandleToLParam(sheet.pages[wParam]) : 0;
        return true;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        return true;
    default:
        return false;
    }
}

}  // namespace

INT_PTR PropertySheet(const PropertySheetSpec& header)
{
    if (!(header.flags & PSH_WIZARD)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    if (header.pages.empty() || header.startPage < 0 || header.startPage >= static_cast<int>(header.pages.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto sheet = std::make_shared<Sheet>();
    sheet->header = &header;
    sheet->pages.resize(header.pages.size());
    bool started = false;
    const DLGPROC proc = [sheet, &started](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            sheet->window = window;
            if (sheet->header->created)
                sheet->header->created(window);
            started = Activate(*sheet, sheet->header->startPage, 1);
            if (!started) {
                DestroyWindow(window);
                return 0;
            }
            if (sheet->header->initialized)
                sheet->header->initialized(window);
            // The person starts on the first page's first control, not on the frame's buttons.
            if (const HWND first = GetNextDlgTabItem(ActivePage(*sheet), {}, false)) {
                SetFocus(first);
                return 0;
            }
            return 1;
        }
        LRESULT result = 0;
        if (!sheet->window || !SheetMessage(*sheet, message, wParam, lParam, result))
            return 0;
        SetWindowLongPtr(window, DWLP_MSGRESULT, result);
        return 1;
    };
    const INT_PTR result = DialogBoxIndirectParam(FrameTemplate(header), header.owner, proc, 0, 0, header.preTranslate);
    if (!started)
        SetLastError(ERROR_INVALID_PARAMETER);
    return started ? result : -1;
}

}  // namespace qbwin
