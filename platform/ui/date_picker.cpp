// The date and time picker: its value, its fields and the text it shows.
#include "qbwin/date_picker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "qbwin/dialog.h"
#include "ui_internal.h"

namespace qbwin::detail {

namespace {

enum class Field { Month, Day, Year, Hour, Minute, Second };

struct PickerState {
    SYSTEMTIME value;
    bool none = false;
    int field = 0;       // the focused field's place
    std::string typed;   // digits typed into it so far
};

bool IsTimeFormat(HWND picker)
{
    return (StyleOf(picker) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
}

std::array<Field, 3> FieldsOf(HWND picker)
{
    return IsTimeFormat(picker) ? std::array{Field::Hour, Field::Minute, Field::Second}
                                : std::array{Field::Month, Field::Day, Field::Year};
}

// Digits a field holds when typed in full.
std::size_t Width(Field field)
{
    return field == Field::Year ? 4 : 2;
}

WORD& Slot(SYSTEMTIME& t, Field field)
{
    switch (field) {
    case Field::Month:
        return t.wMonth;
    case Field::Day:
        return t.wDay;
    case Field::Year:
        return t.wYear;
    case Field::Hour:
        return t.wHour;
    case Field::Minute:
        return t.wMinute;
    default:
        return t.wSecond;
    }
}

std::pair<int, int> Range(const SYSTEMTIME& t, Field field)
{
    switch (field) {
    case Field::Month:
        return {1, 12};
    case Field::Day:
        return {1, DaysInMonth(t.wYear, t.wMonth)};
    case Field::Year:
        return {1601, 9999};
    case Field::Hour:
        return {0, 23};
    default:
        return {0, 59};
    }
}

// The day of the week, and a day kept within a shorter month.
SYSTEMTIME Settled(SYSTEMTIME t)
{
    t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
    // Sakamoto's method: 0 is Sunday.
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = t.wYear - (t.wMonth < 3 ? 1 : 0);
    t.wDayOfWeek = static_cast<WORD>((y + y / 4 - y / 100 + y / 400 + kOffsets[t.wMonth - 1] + t.wDay) % 7);
    return t;
}

std::string Format(HWND picker, const SYSTEMTIME& t)
{
    static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                            "Saturday"};
    static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    char text[64];
    if (IsTimeFormat(picker))
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    else if (StyleOf(picker) & DTS_LONGDATEFORMAT)
        std::snprintf(text, sizeof text, "%s, %s %02u, %04u", kDays[t.wDayOfWeek % 7], kMonths[(t.wMonth + 11) % 12],
                      t.wDay, t.wYear);
    else
        std::snprintf(text, sizeof text, "%02u/%02u/%04u", t.wMonth, t.wDay, t.wYear);
    return text;
}

void Show(HWND picker, const PickerState& state)
{
    const std::string text = state.none ? std::string() : Format(picker, state.value);
    DefWindowProc(picker, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(picker);
}

// A person's change: shown, then told to the parent.
void Change(HWND picker, PickerState& state, const SYSTEMTIME& value)
{
    const SYSTEMTIME settled = Settled(value);
    if (!IsValidSystemTime(settled))
        return;
    state.value = settled;
    state.none = false;
    Show(picker, state);
    NMDATETIMECHANGE change;
    change.nmhdr = NMHDR{picker, static_cast<UINT_PTR>(GetDlgCtrlID(picker)), DTN_DATETIMECHANGE};
    change.dwFlags = static_cast<DWORD>(GDT_VALID);
    change.st = state.value;
    if (const HWND parent = GetParent(picker))
        SendMessage(parent, WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

void Step(HWND picker, PickerState& state, int delta)
{
    const Field field = FieldsOf(picker)[static_cast<std::size_t>(state.field)];
    SYSTEMTIME value = state.value;
    const auto [low, high] = Range(value, field);
    const int span = high - low + 1;
    Slot(value, field) = static_cast<WORD>(low + ((Slot(value, field) - low + delta) % span + span) % span);
    state.typed.clear();
    Change(picker, state, value);
}

void Move(PickerState& state, int delta)
{
    state.field = std::clamp(state.field + delta, 0, 2);
    state.typed.clear();
}

void Type(HWND picker, PickerState& state, WPARAM c)
{
    if (c == '/' || c == ':') {
        if (!state.typed.empty())
            Move(state, 1);
        return;
    }
    if (c < '0' || c > '9')
        return;
    const Field field = FieldsOf(picker)[static_cast<std::size_t>(state.field)];
    state.typed += static_cast<char>(c);
    const int typed = std::stoi(state.typed);
    SYSTEMTIME value = state.value;
    const auto [low, high] = Range(value, field);
    const bool full = state.typed.size() >= Width(field);
    if (typed >= low && typed <= high && (field != Field::Year || full)) {
        Slot(value, field) = static_cast<WORD>(typed);
        const std::string typedSoFar = state.typed;
        Change(picker, state, value);
        state.typed = typedSoFar;
    }
    if (full)
        Move(state, 1);
}

LRESULT PickerMessage(HWND picker, PickerState& state, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        Show(picker, state);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
        SetFocus(picker);
        Move(state, -2);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN)
            Step(picker, state, wParam == VK_UP ? 1 : -1);
        else if (wParam == VK_LEFT || wParam == VK_RIGHT)
            Move(state, wParam == VK_RIGHT ? 1 : -1);
        return 0;
    case WM_CHAR:
        Type(picker, state, wParam);
        return 0;
    case WM_KILLFOCUS:
        state.typed.clear();
        return 0;
    case WM_SETTEXT:
        return 0;  // the text is the value's
    case DTM_GETSYSTEMTIME:
        if (auto* out = reinterpret_cast<SYSTEMTIME*>(lParam); out && !state.none) {
            *out = state.value;
            return GDT_VALID;
        }
        return lParam ? GDT_NONE : GDT_ERROR;
    case DTM_SETSYSTEMTIME: {
        const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (static_cast<LRESULT>(wParam) == GDT_NONE) {
            if (!(StyleOf(picker) & DTS_SHOWNONE))
                return 0;
            state.none = true;
        } else if (!in || !IsValidSystemTime(*in)) {
            return 0;
        } else {
            state.value = Settled(*in);
            state.none = false;
        }
        Show(picker, state);
        return 1;
    }
    default:
        return DefWindowProc(picker, message, wParam, lParam);
    }
}

}  // namespace

WindowProc MakeDatePicker()
{
    auto state = std::make_shared<PickerState>();
    GetLocalTime(&state->value);
    return [state](HWND picker, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return PickerMessage(picker, *state, message, wParam, lParam);
    };
}

}  // namespace qbwin::detail
