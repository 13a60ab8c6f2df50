// The date and time picker: its value and text, a person's keys and typing with what they
// tell, the framework's wrapper, and the automation step that types a date.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "qbwin/date_picker.h"
#include "qbwin/dialog.h"
#include "qbwin/framework_controls.h"
#include "qbwin/ui_automation.h"
#include "support/ui_fixture.h"

using namespace qbwin;
using qbtest::Step;
using qbtest::Template;

namespace {

SYSTEMTIME Date(int year, int month, int day, int hour = 9, int minute = 30, int second = 15)
{
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}

std::string Fields(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u (%u)", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wDayOfWeek);
    return text;
}

// A shown dialog with a picker (id 100) set to 12/31/2026 09:30:15; it records each change told.
class DatePickerTest : public qbtest::VirtualTimeTest {
public:
    void Open(const std::string& style = "DTS_UPDOWN | WS_TABSTOP | WS_VISIBLE")
    {
        const std::string source = "DIALOG 0, 0, 200, 100\nSTYLE WS_POPUP | WS_VISIBLE | WS_CAPTION\nCAPTION \"Host\"\n"
                                   "CONTROL \"\", 100, SysDateTimePick32, " + style + ", 10, 10, 80, 14\n"
                                   "CONTROL \"\", 101, Edit, WS_VISIBLE | WS_TABSTOP, 10, 40, 80, 14\n";
        dialog_ = CreateDialogIndirectParam(Template(source), HWND{}, [this](HWND, UINT m, WPARAM, LPARAM l) -> INT_PTR {
            const auto* change = reinterpret_cast<const NMDATETIMECHANGE*>(l);
            if (m == WM_NOTIFY && change->nmhdr.code == DTN_DATETIMECHANGE && change->nmhdr.idFrom == 100)
                told_.push_back(Fields(change->st));
            return m == WM_INITDIALOG;
        });
        ASSERT_TRUE(dialog_);
        picker_ = GetDlgItem(dialog_, 100);
        const SYSTEMTIME start = Date(2026, 12, 31);
        ASSERT_TRUE(SendMessage(picker_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start)));
    }
    void TearDown() override
    {
        if (IsWindow(dialog_))
            DestroyWindow(dialog_);
    }
    void Deliver() { SpinUntil([] { return false; }, {1000, Millis(1000)}); }
    SYSTEMTIME Value()
    {
        SYSTEMTIME t;
        EXPECT_EQ(GDT_VALID, SendMessage(picker_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)));
        return t;
    }

    HWND dialog_{};
    HWND picker_{};
    std::vector<std::string> told_;
};

TEST_F(DatePickerTest, TheTextShowsTheValueInTheStylesFormat)
{
    struct Case {
        const char* style;
        const char* text;
    } cases[] = {
        {"DTS_UPDOWN | WS_VISIBLE", "12/31/2026"},
        {"DTS_SHORTDATEFORMAT | WS_VISIBLE", "12/31/2026"},
        {"DTS_LONGDATEFORMAT | DTS_RIGHTALIGN | WS_VISIBLE", "Thursday, December 31, 2026"},
        {"DTS_TIMEFORMAT | WS_VISIBLE", "09:30:15"},
    };
    for (const Case& c : cases) {
        Open(c.style);
        EXPECT_EQ(c.text, GetWindowText(picker_)) << c.style;
        ControlState state;
        ASSERT_TRUE(Step(ReadControl(dialog_, 100, state)));
        EXPECT_EQ(Fields(Date(2026, 12, 31)).substr(0, 19), Fields(state.date).substr(0, 19)) << c.style;
        EXPECT_FALSE(SetWindowText(picker_, "nonsense") && GetWindowText(picker_) == "nonsense") << c.style;
        DestroyWindow(dialog_);
    }
    EXPECT_TRUE(told_.empty()) << "setting the value by message tells no one";
}

TEST_F(DatePickerTest, SetSystemTimeTakesOnlyARealDate)
{
    Open();
    struct Case {
        const char* name;
        WPARAM flag;
        SYSTEMTIME value;
        bool taken;
    } cases[] = {
        {"a leap day", GDT_VALID, Date(2028, 2, 29), true},
        {"no leap day", GDT_VALID, Date(2027, 2, 29), false},
        {"month 13", GDT_VALID, Date(2027, 13, 1), false},
        {"hour 24", GDT_VALID, Date(2027, 1, 1, 24), false},
        {"none without DTS_SHOWNONE", static_cast<WPARAM>(GDT_NONE), Date(2027, 1, 1), false},
    };
    for (const Case& c : cases) {
        const SYSTEMTIME before = Value();
        EXPECT_EQ(c.taken, SendMessage(picker_, DTM_SETSYSTEMTIME, c.flag, reinterpret_cast<LPARAM>(&c.value)) != 0)
            << c.name;
        EXPECT_EQ(Fields(c.taken ? c.value : before).substr(0, 19), Fields(Value()).substr(0, 19)) << c.name;
    }
    EXPECT_EQ(2u, Value().wDayOfWeek) << "29 February 2028 is a Tuesday";
    EXPECT_EQ(GDT_ERROR, SendMessage(picker_, DTM_GETSYSTEMTIME, 0, 0));
}

TEST_F(DatePickerTest, KeysAndTypingChangeOneFieldAndTellIt)
{
    Open();
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, WPARAM>> input;  // WM_KEYDOWN or WM_CHAR
        const char* text;
        std::size_t told;
    } cases[] = {
        {"up on the month wraps to January", {{WM_KEYDOWN, VK_UP}}, "01/31/2026", 1},
        {"up again: a day past February's end comes back", {{WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_LEFT},
                                                                     {WM_KEYDOWN, VK_UP}}, "02/28/2026", 1},
        {"the year field", {{WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_DOWN}}, "02/28/2025", 1},
        {"a typed year counts once it has four digits", {{WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_RIGHT},
                                                         {WM_CHAR, '2'}, {WM_CHAR, '0'}, {WM_CHAR, '2'},
                                                         {WM_CHAR, '8'}}, "02/28/2028", 1},
        {"a typed day; a full field moves on", {{WM_KEYDOWN, VK_RIGHT}, {WM_CHAR, '0'}, {WM_CHAR, '9'},
                                               {WM_KEYDOWN, VK_UP}}, "02/09/2029", 2},
        {"a slash ends a short month; an impossible day is not taken", {{WM_CHAR, '4'}, {WM_CHAR, '/'},
                                                                        {WM_CHAR, '3'}, {WM_CHAR, '1'}},
         "04/03/2029", 2},
        {"not digits", {{WM_CHAR, 'x'}, {WM_KEYDOWN, VK_HOME}}, "04/03/2029", 0},
    };
    for (const Case& c : cases) {
        told_.clear();
        PostInputMessage(picker_, WM_LBUTTONDOWN, 1, 0);  // focuses the first field
        for (const auto& [message, key] : c.input)
            PostInputMessage(picker_, message, key, 1);
        Deliver();
        EXPECT_EQ(c.text, GetWindowText(picker_)) << c.name;
        EXPECT_EQ(c.told, told_.size()) << c.name;
    }
    EXPECT_EQ(picker_, GetFocus());
    EXPECT_EQ(9u, Value().wHour) << "the time of day stays";
    EXPECT_EQ(30u, Value().wMinute);
}

TEST_F(DatePickerTest, AutomationTypesADateAndFailsOnANonDate)
{
    Open();
    ASSERT_TRUE(Step(SetDate(dialog_, 100, Date(2028, 2, 29, 0, 0, 0))));
    Deliver();
    EXPECT_EQ("02/29/2028", GetWindowText(picker_)) << "the year goes first, so a leap day can be typed";
    EXPECT_EQ("2028-02-29 09:30:15 (2)", Fields(Value()));
    ASSERT_FALSE(told_.empty());
    EXPECT_EQ("2028-02-29 09:30:15 (2)", told_.back());

    const StepResult nonDate = SetDate(dialog_, 100, Date(2027, 2, 29));
    EXPECT_FALSE(nonDate.ok);
    EXPECT_NE(std::string::npos, nonDate.failure.find("no such date: 2/29/2027")) << nonDate.failure;
    const StepResult notPicker = SetDate(dialog_, 101, Date(2027, 2, 1));
    EXPECT_NE(std::string::npos, notPicker.failure.find("control 101 is no date picker")) << notPicker.failure;
}

TEST_F(DatePickerTest, TheWrapperReadsAndSetsLocalTime)
{
    Open();
    CDateTimeCtrl picker;
    ASSERT_TRUE(picker.SubclassWindow(picker_));
    const std::time_t inThirtyDays = std::time(nullptr) + 2592000;
    ASSERT_TRUE(picker.SetTime(inThirtyDays));
    std::time_t read = 0;
    EXPECT_EQ(static_cast<DWORD>(GDT_VALID), picker.GetTime(read));
    EXPECT_EQ(inThirtyDays, read);
    const SYSTEMTIME local = LocalSystemTime(inThirtyDays);
    char text[32];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u", local.wMonth, local.wDay, local.wYear);
    EXPECT_EQ(text, picker.GetWindowText());
    EXPECT_FALSE(picker.SetTime(nullptr)) << "no empty value without DTS_SHOWNONE";
    picker.UnsubclassWindow();

    // A picker made in code starts at the current local date.
    CWnd parent;
    ASSERT_TRUE(parent.Attach(dialog_));
    CDateTimeCtrl made;
    ASSERT_TRUE(made.Create(WS_CHILD | WS_VISIBLE | DTS_UPDOWN, RECT{0, 0, 80, 20}, &parent, 102));
    SYSTEMTIME now;
    GetLocalTime(&now);
    SYSTEMTIME value;
    EXPECT_EQ(static_cast<DWORD>(GDT_VALID), made.GetTime(&value));
    EXPECT_EQ(now.wYear, value.wYear);
    EXPECT_EQ(now.wMonth, value.wMonth);
    parent.Detach();
}

}  // namespace
