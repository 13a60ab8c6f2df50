// Registration of the platform's controls, and the button and static controls.
#include "qbwin/controls.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "qbwin/date_picker.h"
#include "qbwin/dialog.h"
#include "qbwin/list_view.h"
#include "ui_internal.h"

namespace qbwin {

namespace detail {

namespace {

DWORD ButtonType(HWND button)
{
    return StyleOf(button) & BS_TYPEMASK;
}

bool IsCheckType(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

LRESULT DialogCode(HWND button)
{
    switch (ButtonType(button)) {
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

// The automatic radio buttons of the button's group (up to the next WS_GROUP) are cleared.
void ClearRadioGroup(HWND button)
{
    const std::vector<HWND> siblings = GetChildWindows(GetParent(button));
    auto at = std::find(siblings.begin(), siblings.end(), button);
    while (at != siblings.begin() && !(StyleOf(*at) & WS_GROUP))
        --at;
    for (auto it = at; it != siblings.end(); ++it) {
        if (it != at && (StyleOf(*it) & WS_GROUP))
            break;
        if (*it != button && ButtonType(*it) == BS_AUTORADIOBUTTON)
            SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// What a click does: automatic boxes change their check first, then the parent is told.
void Click(HWND button, UINT& check)
{
    switch (ButtonType(button)) {
    case BS_GROUPBOX:
        return;
    case BS_AUTOCHECKBOX:
        check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        break;
    case BS_AUTO3STATE:
        check = (check + 1) % 3;
        break;
    case BS_AUTORADIOBUTTON:
        ClearRadioGroup(button);
        check = BST_CHECKED;
        break;
    default:
        break;
    }
    NotifyParent(button, BN_CLICKED);
}

}  // namespace

WindowProc MakeButton()
{
    auto check = std::make_shared<UINT>(BST_UNCHECKED);
    return [check](HWND button, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (message) {
        case WM_GETDLGCODE:
            return DialogCode(button);
        case BM_GETCHECK:
            return IsCheckType(ButtonType(button)) ? *check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (IsCheckType(ButtonType(button)))
                *check = static_cast<UINT>(wParam);
            InvalidateRect(button);
            return 0;
        case BM_GETSTATE:
            return *check | (GetFocus() == button ? BST_FOCUS : 0);
        case BM_SETSTYLE:
            SetWindowLongPtr(button, GWL_STYLE,
                             static_cast<LONG_PTR>((StyleOf(button) & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
            return 0;
        case BM_CLICK:
        case WM_LBUTTONUP:
            if (IsWindowEnabled(button))
                Click(button, *check);
            return 0;
        case WM_LBUTTONDOWN:
            if (ButtonType(button) != BS_GROUPBOX)
                SetFocus(button);
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE)
                Click(button, *check);
            return 0;
        default:
            return DefWindowProc(button, message, wParam, lParam);
        }
    };
}

WindowProc MakeStatic()
{
    auto image = std::make_shared<std::uintptr_t>(0);
    return [image](HWND label, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case STM_SETIMAGE:
            InvalidateRect(label);
            return static_cast<LRESULT>(std::exchange(*image, static_cast<std::uintptr_t>(lParam)));
        case STM_GETIMAGE:
            return static_cast<LRESULT>(*image);
        case WM_LBUTTONUP:
            if (StyleOf(label) & SS_NOTIFY)
                NotifyParent(label, STN_CLICKED);
            return 0;
        default:
            return DefWindowProc(label, message, wParam, lParam);
        }
    };
}

}  // namespace detail

void RegisterControls()
{
    static const bool registered = [] {
        RegisterWindowClass(WC_BUTTON, detail::MakeButton);
        RegisterWindowClass(WC_STATIC, detail::MakeStatic);
        RegisterWindowClass(WC_EDIT, detail::MakeEdit);
        RegisterWindowClass(WC_LISTBOX, detail::MakeListBox);
        RegisterWindowClass(WC_COMBOBOX, detail::MakeComboBox);
        RegisterWindowClass(PROGRESS_CLASS, detail::MakeProgressBar);
        RegisterWindowClass(STATUSCLASSNAME, detail::MakeStatusBar);
        RegisterWindowClass(WC_LISTVIEW, detail::MakeListView);
        RegisterWindowClass(WC_HEADER, detail::MakeHeader);
        RegisterWindowClass(DATETIMEPICK_CLASS, detail::MakeDatePicker);
        return true;
    }();
    (void)registered;
}

}  // namespace qbwin
