/*
 * Runs three modal samples, a form, a two-page wizard and an error notice, and returns the outcome
 * of each as one line of text. The form and the wizard pages are written as dialog template text,
 * which Parse turns into templates when a sample is run. Small helpers fill and read the controls
 * by window messages. The dialog procedures append the answers to a string local to the running
 * function, captured by reference. They do so while the controls still exist, because nothing can
 * be read from them once the dialog has closed.
 */
#include "sample_dialogs.h"

#include <cstdio>
#include <vector>

#include "DlgError.h"
#include "qbwin/controls.h"
#include "qbwin/date_picker.h"
#include "qbwin/dialog.h"
#include "qbwin/list_view.h"
#include "qbwin/property_sheet.h"

namespace websample {

using namespace qbwin;

namespace {

// The template texts below repeat these ids as plain numbers, so a change here has to be made
// there too.
constexpr int kName = 201, kRole = 202, kNotify = 203, kDocuments = 204, kDue = 205, kProgress = 206, kSigners = 207;
constexpr int kEmail = 311, kInOrder = 312, kAnyOrder = 313, kRoles = 321, kExpires = 322;

// Positions and sizes are in dialog units, which scale with the font. The order of the lines is
// the tab order, and the shortcut letter of a label moves the focus to the next control that can
// take it, so each label has to stay right before its field.
constexpr const char* kForm = R"(DIALOG 0, 0, 260, 200
STYLE DS_MODALFRAME | DS_SHELLFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Sample form"
FONT 8, "MS Shell Dlg"
CONTROL "Signer", IDC_STATIC, Button, BS_GROUPBOX, 7, 7, 246, 64
CONTROL "&Name:", IDC_STATIC, Static, SS_LEFT, 14, 21, 40, 8
CONTROL "", 201, Edit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 19, 186, 14
CONTROL "&Role:", IDC_STATIC, Static, SS_LEFT, 14, 39, 40, 8
CONTROL "", 202, ComboBox, CBS_DROPDOWNLIST | WS_TABSTOP, 60, 37, 186, 60
CONTROL "&Notify me when signed", 203, Button, BS_AUTOCHECKBOX | WS_TABSTOP, 60, 55, 150, 10
CONTROL "&Documents:", IDC_STATIC, Static, SS_LEFT, 7, 78, 60, 8
CONTROL "", 204, ListBox, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 88, 120, 40
CONTROL "D&ue:", IDC_STATIC, Static, SS_LEFT, 136, 78, 60, 8
CONTROL "", 205, SysDateTimePick32, WS_TABSTOP, 136, 88, 117, 14
CONTROL "", 206, msctls_progress32, WS_BORDER, 136, 110, 117, 10
CONTROL "", 207, SysListView32, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 134, 246, 38
CONTROL "OK", IDOK, Button, BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 179, 50, 14
CONTROL "Cancel", IDCANCEL, Button, BS_PUSHBUTTON | WS_TABSTOP, 203, 179, 50, 14
)";

// WS_GROUP on the first radio button opens the group and the second one joins it, so checking one
// clears the other.
constexpr const char* kSignerPage = R"(DIALOG 0, 0, 240, 100
STYLE WS_CHILD | DS_SHELLFONT
CAPTION "Signer"
FONT 8, "MS Shell Dlg"
CONTROL "Who signs the document, and how?", IDC_STATIC, Static, SS_LEFT, 7, 7, 226, 8
CONTROL "&E-mail:", IDC_STATIC, Static, SS_LEFT, 7, 25, 40, 8
CONTROL "", 311, Edit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 23, 183, 14
CONTROL "Sign in &order", 312, Button, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 50, 45, 120, 10
CONTROL "Sign in &any order", 313, Button, BS_AUTORADIOBUTTON, 50, 59, 120, 10
)";

// The list allows a single selected row, which is why one row number is enough as its answer.
// LVS_SHOWSELALWAYS keeps that row marked when the focus moves on to the date.
constexpr const char* kRolesPage = R"(DIALOG 0, 0, 240, 100
STYLE WS_CHILD | DS_SHELLFONT
CAPTION "Roles"
FONT 8, "MS Shell Dlg"
CONTROL "&Roles of the template:", IDC_STATIC, Static, SS_LEFT, 7, 7, 226, 8
CONTROL "", 321, SysListView32, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 7, 18, 226, 52
CONTROL "E&xpires:", IDC_STATIC, Static, SS_LEFT, 7, 80, 40, 8
CONTROL "", 322, SysDateTimePick32, WS_TABSTOP, 50, 78, 90, 14
)";

// A template that does not parse is reported on stderr, and the dialog object is returned all the
// same.
DialogTemplate Parse(const char* source)
{
    DialogTemplate dialog;
    std::string error;
    if (!ParseDialogTemplate(source, dialog, error))
        std::fprintf(stderr, "qb-web-sample: a sample template does not read: %s\n", error.c_str());
    return dialog;
}

// Takes title and width pairs, from left to right. Call it before AddRow, whose further cells need
// their columns. The const_cast is there because the structure also serves for reading text back;
// inserting only reads the title.
void AddColumns(HWND list, const std::vector<std::pair<const char*, int>>& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMN column{.mask = LVCF_TEXT | LVCF_WIDTH, .cx = columns[i].second,
                        .pszText = const_cast<char*>(columns[i].first), .iSubItem = static_cast<int>(i)};
        SendMessage(list, LVM_INSERTCOLUMN, i, reinterpret_cast<LPARAM>(&column));
    }
}

// Appends a row by using the present row count as its index: with two rows there, the new one gets
// index 2. Inserting sets the first column only, so the other cells follow one by one. There must
// be at least one cell.
void AddRow(HWND list, const std::vector<const char*>& cells)
{
    const auto row = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    LVITEM item{.mask = LVIF_TEXT, .iItem = row, .pszText = const_cast<char*>(cells[0])};
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    for (std::size_t i = 1; i < cells.size(); ++i) {
        LVITEM sub{.iSubItem = static_cast<int>(i), .pszText = const_cast<char*>(cells[i])};
        SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    }
}

// Searching from -1 includes row 0. The result counts from 0 and is -1 when no row is selected.
int Selected(HWND list)
{
    return static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Gives the date with leading zeros, so 5 March 2031 becomes 2031-03-05.
std::string DateOf(HWND dialog, int id)
{
    SYSTEMTIME date;
    SendDlgItemMessage(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", date.wYear, date.wMonth, date.wDay);
    return text;
}

std::string ListBoxRow(HWND dialog, int id)
{
    const auto row = SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0);
    // The list box answers with a negative value when no row is selected.
    if (row < 0)
        return "none";
    // The length leaves out the closing null, hence the extra byte: "Q3 figures.txt" has 14
    // characters and needs 15.
    std::vector<char> text(static_cast<std::size_t>(SendDlgItemMessage(dialog, id, LB_GETTEXTLEN, row, 0)) + 1);
    SendDlgItemMessage(dialog, id, LB_GETTEXT, row, reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

// Fills the controls before the form is shown. No role, document or signer is selected here, so if
// the user leaves them alone the answer has an empty role, "none" as the document and -1 as the
// signer.
void InitForm(HWND dialog)
{
    for (const char* role : {"Signer", "Witness", "Approver"})
        SendDlgItemMessage(dialog, kRole, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(role));
    for (const char* document : {"Lease 12 Harbour Row.pdf", "Q3 figures.txt", "harbour-logo.png"})
        SendDlgItemMessage(dialog, kDocuments, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(document));
    SendDlgItemMessage(dialog, kProgress, PBM_SETRANGE32, 0, 100);
    const HWND signers = GetDlgItem(dialog, kSigners);
    AddColumns(signers, {{"Signer", 130}, {"E-mail", 150}, {"Status", 80}});
    AddRow(signers, {"Ann Lee", "ann.lee@quillbrook.test", "Waiting"});
    AddRow(signers, {"Bob Marsh", "bob.marsh@quillbrook.test", "Signed"});
    // Ticks every 250 milliseconds; RunForm moves the progress bar on each tick.
    SetTimer(dialog, 1, 250);
}

}  // namespace

std::string RunForm()
{
    std::string answered;
    const INT_PTR result = DialogBoxIndirectParam(Parse(kForm), HWND{}, [&answered](HWND self, UINT message, WPARAM wParam,
                                                                                      LPARAM) -> INT_PTR {
        switch (message) {
        case WM_INITDIALOG:
            InitForm(self);
            // Returning 1 lets the dialog give the focus to its first field.
            return 1;
        case WM_TIMER: {  // the bar moves while the dialog is open
            const auto at = SendDlgItemMessage(self, kProgress, PBM_GETPOS, 0, 0);
            // The remainder is taken by 105 and not 100 so that the full bar is shown too: 95 goes
            // to 100, and 100 goes back to 0. A round takes 21 ticks, a little over five seconds.
            SendDlgItemMessage(self, kProgress, PBM_SETPOS, static_cast<WPARAM>((at + 5) % 105), 0);
            return 1;
        }
        case WM_COMMAND:
            // Edits, lists and the check box send WM_COMMAND as well; only the two buttons that
            // close the form matter here.
            if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)
                return 0;
            // Read before EndDialog, and for Cancel as well as OK, so a cancelled form still
            // reports what was entered.
            answered = std::string(" name=") + GetDlgItemText(self, kName) + " role=" + GetDlgItemText(self, kRole) +
                       " notify=" + std::to_string(IsDlgButtonChecked(self, kNotify)) +
                       " document=" + ListBoxRow(self, kDocuments) + " due=" + DateOf(self, kDue) +
                       " signer=" + std::to_string(Selected(GetDlgItem(self, kSigners)));
            EndDialog(self, LOWORD(wParam));
            return 1;
        default:
            return 0;
        }
    });
    return "form: " + std::string(result == IDOK ? "OK" : "cancelled") + answered;
}

std::string RunWizard()
{
    std::string answered;
    // The buttons belong to the sheet, which is the page's parent. The message is posted and not
    // sent, so it is handled after the activation notice that led to it.
    const auto setActive = [](HWND page, LPARAM buttons) {
        PostMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
    };
    PropertySheetSpec sheet;
    sheet.caption = "Sample wizard";
    PropertyPageSpec signer;
    signer.dialog = Parse(kSignerPage);
    signer.templateId = 301;
    signer.proc = [&](HWND page, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            // One of the two orders is chosen from the start, so the answer below needs to test
            // only the other button.
            CheckDlgButton(page, kInOrder, BST_CHECKED);
            return 1;
        }
        if (message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            if (notice->code == PSN_SETACTIVE)
                setActive(page, PSWIZB_NEXT);
            // The first page's answers are taken as the user leaves it by Next. A wizard cancelled
            // on the second page therefore still reports them.
            if (notice->code == PSN_WIZNEXT)
                answered += " email=" + GetDlgItemText(page, kEmail) +
                            " order=" + (IsDlgButtonChecked(page, kAnyOrder) ? "any" : "in-order");
        }
        // Returning 0 to the notices lets the wizard go on to the next page.
        return 0;
    };
    PropertyPageSpec roles;
    roles.dialog = Parse(kRolesPage);
    roles.templateId = 302;
    roles.proc = [&](HWND page, UINT message, WPARAM, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            const HWND list = GetDlgItem(page, kRoles);
            AddColumns(list, {{"Role", 120}, {"Filled by", 200}});
            AddRow(list, {"Tenant", "Ann Lee"});
            AddRow(list, {"Landlord", "Dana Whitfield"});
            AddRow(list, {"Witness", "(anyone)"});
            return 1;
        }
        if (message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            // The last page offers Finish in place of Next, and the activation notice sets this
            // each time the page is shown.
            if (notice->code == PSN_SETACTIVE)
                setActive(page, PSWIZB_BACK | PSWIZB_FINISH);
            if (notice->code == PSN_WIZFINISH)
                answered += " role=" + std::to_string(Selected(GetDlgItem(page, kRoles))) +
                            " expires=" + DateOf(page, kExpires);
        }
        return 0;
    };
    // The order here is the order of the pages. The specs are copied, so they have to be complete
    // by now. The procedures refer to locals of this function, which live until PropertySheet
    // returns.
    sheet.pages = {signer, roles};
    const INT_PTR result = PropertySheet(sheet);
    // Any result other than 1 is reported as cancelled.
    return "wizard: " + std::string(result == 1 ? "finished" : "cancelled") + answered;
}

// The number in the text is what ShowError returned, passed on without being interpreted.
std::string RunNotice()
{
    return "notice: " + std::to_string(ShowError("The service could not be reached.\r\nTry again later."));
}

}  // namespace websample
