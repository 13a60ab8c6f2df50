// Editing list cells in place: the list's hit tests and cell rectangles, and the three editors
// (edit box, drop-down, date picker) opened over a cell of the parameter list and ended by
// Return, Escape, Tab, the arrow keys and a click elsewhere, while the list scrolls or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynamicListCtrl.h"
#include "InCellDate.h"
#include "list_host.h"
#include "qbwin/controls.h"
#include "qbwin/date_picker.h"
#include "qbwin/time.h"

using namespace qbwin;
using listtest::Cells;
using listtest::Focused;
using listtest::ListHost;
using listtest::Person;
using qbtest::Step;

namespace {

constexpr const char* kPrompt = "<click here to enter value>";
constexpr int kRowTop = kListHeaderHeight;
constexpr int kRow = kListRowHeight;

CTemplateParam Param(std::string name, std::string value = {}, std::string type = "Text",
                     std::vector<std::string> choices = {})
{
    CTemplateParam param;
    param.Name = std::move(name);
    param.Value = std::move(value);
    param.Prompt = kPrompt;
    param.Type = std::move(type);
    param.Choices = std::move(choices);
    return param;
}

std::vector<CTemplateParam> TextParams(int count)
{
    std::vector<CTemplateParam> params;
    for (int i = 0; i < count; ++i)
        params.push_back(Param("P" + std::to_string(i), "v" + std::to_string(i)));
    return params;
}

// The windows of the editors over the list's cells that are still there.
std::vector<HWND> Editors(const CWnd& list)
{
    std::vector<HWND> editors;
    for (HWND child : GetChildWindows(list.m_hWnd)) {
        if (GetClassName(child) != WC_HEADER)
            editors.push_back(child);
    }
    return editors;
}

class InCellEditTest : public qbtest::VirtualTimeTest {
protected:
    void SetUp() override { ClearRecordedBeeps(); }
    // Runs the turns against a host of the parameters.
    void Run(std::vector<Person::Turn> turns)
    {
        ListHost host(params, recips);
        host_ = &host;
        Person person(std::move(turns));
        person.Run(host);
        boxes = person.boxes;
        host_ = nullptr;
    }
    ListHost& Host() { return *host_; }

    // A click on the cell, then checks that an editor of that class opened there with the
    // list's id and the focus.
    Person::Turn Open(int row, int column = 1)
    {
        return [row, column](HWND dialog) { ASSERT_TRUE(Step(ClickListCell(dialog, IDC_PARAM_LIST, row, column))); };
    }
    void ExpectEditor(HWND dialog, const char* className, int row)
    {
        const ControlState editor = Focused(dialog);
        EXPECT_EQ(editor.className, className);
        EXPECT_EQ(editor.id, IDC_PARAM_LIST);
        EXPECT_EQ(GetParent(editor.window), Host().paramList.m_hWnd);
        EXPECT_EQ(Host().paramList.GetOpenEditor(), editor.window);
        EXPECT_EQ(Host().paramList.CurrentRow(), row);
        RECT cell;
        ASSERT_TRUE(Host().paramList.GetCellRect(row, 1, cell));
        RECT placed;
        GetWindowRect(editor.window, &placed);
        MapWindowPoints(HWND{}, Host().paramList.m_hWnd, &placed);
        EXPECT_EQ(placed.left, cell.left);
        EXPECT_EQ(placed.top, cell.top);
        EXPECT_EQ(placed.right, cell.right);
    }
    void ExpectNoEditor() { EXPECT_EQ(Editors(Host().paramList), std::vector<HWND>{}); }

    std::vector<CTemplateParam> params;
    std::vector<CRecip> recips;
    std::vector<MessageBoxInfo> boxes;

private:
    ListHost* host_ = nullptr;
};

TEST_F(InCellEditTest, HitTestsFindTheCellUnderAPoint)
{
    params = TextParams(8);
    ListHost host(params, recips);
    ASSERT_TRUE(host.Create());
    CDynamicListCtrl& list = host.paramList;
    struct Case {
        POINT point;
        int row;
        int column;
    };
    const std::vector<Case> cases = {
        {{10, kRowTop + 2}, 0, 0},
        {{80, kRowTop + 2}, 0, 0},  // the border between two columns counts for the left one
        {{81, kRowTop + kRow + 2}, 1, 1},
        {{219, kRowTop + 4 * kRow}, 4, 1},
        {{220, kRowTop + 2}, -1, 0},  // right of the last column
        {{10, kRowTop - 2}, -1, 0},   // on the header
        {{10, kRowTop + 5 * kRow + 2}, 5, 0},  // the row only partly in view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + ", " + std::to_string(c.point.y));
        int column = -7;
        EXPECT_EQ(list.HitTestEx(c.point, &column), c.row);
        EXPECT_EQ(column, c.column);
    }
    list.Scroll(SIZE{0, 2 * kRow});
    int column = -1;
    EXPECT_EQ(list.HitTestEx(POINT{100, kRowTop + 2}, &column), 2);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(list.HitTestEx(POINT{100, kRowTop + 6 * kRow + 2}, &column), -1);  // below the rows in view
    host.DestroyWindow();
}

TEST_F(InCellEditTest, CellRectanglesScrollTheCellIntoViewAndStopAtTheClientEdge)
{
    params = TextParams(12);
    ListHost host(params, recips);
    ASSERT_TRUE(host.Create());
    CDynamicListCtrl& list = host.paramList;
    RECT rect;

    ASSERT_TRUE(list.GetCellRect(1, 1, rect));
    EXPECT_EQ(rect, (RECT{80, kRowTop + kRow, 220, kRowTop + 2 * kRow}));
    ASSERT_TRUE(list.GetCellRect(9, 0, rect));  // down to the row
    EXPECT_EQ(list.GetTopIndex(), 5);
    EXPECT_EQ(rect, (RECT{0, kRowTop + 4 * kRow, 80, kRowTop + 5 * kRow}));

    EXPECT_FALSE(list.GetCellRect(12, 1, rect));  // no such row
    EXPECT_FALSE(list.GetCellRect(0, 2, rect));   // no such column
    list.SetColumnWidth(0, 9);
    EXPECT_FALSE(list.GetCellRect(0, 0, rect));  // too narrow to edit
    ASSERT_TRUE(list.GetCellRect(0, 1, rect));   // while the next one still is
    EXPECT_EQ(rect.left, 9);

    // Wider than the list: a cell starting out of view on the right is scrolled as far as the
    // list goes and measured where it lands; one out of view on the left starts at the edge.
    list.SetColumnWidth(0, 250);
    list.SetColumnWidth(1, 100);
    ASSERT_TRUE(list.GetCellRect(0, 1, rect));
    RECT shown{.left = LVIR_BOUNDS, .top = 1};
    list.SendMessage(LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&shown));
    EXPECT_EQ(rect.left, shown.left);
    EXPECT_EQ(rect.right, 240);
    EXPECT_LT(rect.left, 240);
    ASSERT_TRUE(list.GetCellRect(0, 0, rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 240);  // cut at the client's edge
    host.DestroyWindow();
}

TEST_F(InCellEditTest, TheEditBoxEndsOnEachKeyOrClickAndOnlyEscapeCancels)
{
    struct Case {
        const char* name;
        std::function<void(HWND)> end;
        std::string value;  // the parameter's value afterwards
        int focus;          // the control with the focus afterwards
        int editorRow;      // the row whose editor opened next, or -1
    };
    const std::vector<Case> cases = {
        {"Return", [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_RETURN))); }, "Ann Smith", IDC_PARAM_LIST, 1},
        {"Tab", [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_TAB))); }, "Ann Smith", IDOK, -1},
        {"a click elsewhere", [](HWND d) { EXPECT_TRUE(Step(Click(d, listtest::IDC_ELSEWHERE))); }, "Ann Smith",
         listtest::IDC_ELSEWHERE, -1},
        {"a click on another row", [](HWND d) { EXPECT_TRUE(Step(ClickListCell(d, IDC_PARAM_LIST, 2, 0))); },
         "Ann Smith", IDC_PARAM_LIST, 2},
        {"Escape", [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_ESCAPE))); }, "v0", IDC_PARAM_LIST, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params = TextParams(3);
        Run({Open(0),
             [&](HWND d) {
                 ExpectEditor(d, WC_EDIT, 0);
                 const ControlState editor = Focused(d);
                 EXPECT_EQ(editor.text, "v0");
                 DWORD start = 9, end = 9;
                 SendMessage(editor.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                 EXPECT_EQ(start, 0u);  // all of it selected, so typing replaces it
                 EXPECT_EQ(end, 2u);
                 EXPECT_TRUE(Step(TypeText(d, kFocusedControl, "Ann Smith")));
             },
             [&](HWND d) { c.end(d); },
             [&](HWND d) {
                 EXPECT_EQ(params[0].Value, c.value);
                 EXPECT_EQ(Cells(d, IDC_PARAM_LIST)[0][1], c.value);
                 const ControlState focus = Focused(d);
                 if (c.editorRow >= 0) {
                     ExpectEditor(d, WC_EDIT, c.editorRow);
                     EXPECT_EQ(Editors(Host().paramList).size(), 1u);  // the old one is gone
                     EXPECT_TRUE(Step(PressKey(d, VK_ESCAPE)));
                 } else {
                     EXPECT_EQ(focus.id, c.focus);
                     EXPECT_NE(GetParent(focus.window), Host().paramList.m_hWnd);
                     ExpectNoEditor();
                 }
             }});
    }
}

TEST_F(InCellEditTest, UpDownAndReturnMoveTheEditorBetweenRows)
{
    params = TextParams(3);
    std::vector<int> rows;
    const auto press = [&](WPARAM key) {
        return [&, key](HWND d) {
            rows.push_back(Host().paramList.GetOpenEditor() ? Host().paramList.CurrentRow() : -1);
            EXPECT_TRUE(Step(TypeText(d, kFocusedControl, "r" + std::to_string(rows.back()))));
            EXPECT_TRUE(Step(PressKey(d, key)));
        };
    };
    Run({Open(0), press(VK_UP), press(VK_DOWN), press(VK_DOWN), press(VK_RETURN), press(VK_RETURN),
         [&](HWND) {
             // Return on the last row ends editing.
             rows.push_back(Host().paramList.GetOpenEditor() ? Host().paramList.CurrentRow() : -1);
             ExpectNoEditor();
         }});
    EXPECT_EQ(rows, (std::vector<int>{0, 2, 0, 1, 2, -1}));
    EXPECT_EQ(params[0].Value, "r0");
    EXPECT_EQ(params[1].Value, "r1");
    EXPECT_EQ(params[2].Value, "r2");
}

// The editor still open writes its value before the row's next editor opens, which starts
// from that value and goes back to it when its own is refused.
TEST_F(InCellEditTest, AClickOnTheSameRowKeepsWhatWasTypedInItsEditor)
{
    params = TextParams(2);
    params[0].Regex = "^\\d+$";
    params[0].Value = "12";
    Run({Open(0), [](HWND d) { EXPECT_TRUE(Step(TypeText(d, kFocusedControl, "345"))); },
         Open(0, 0),  // the name: its value's editor opens again
         [&](HWND d) {
             ExpectEditor(d, WC_EDIT, 0);
             EXPECT_EQ(Focused(d).text, "345");
             EXPECT_EQ(params[0].Value, "345");
             EXPECT_EQ(Editors(Host().paramList).size(), 1u);
             EXPECT_TRUE(Step(TypeText(d, kFocusedControl, "abc")));
             EXPECT_TRUE(Step(PressKey(d, VK_TAB)));
         }});
    EXPECT_EQ(params[0].Value, "345");
    EXPECT_EQ(RecordedBeeps(), std::vector<UINT>{MB_ICONHAND});
}

TEST_F(InCellEditTest, TheDropDownOffersTheChoicesAndTakesTheOneChosen)
{
    const std::vector<std::string> choices = {"Yes", "No", "Maybe"};
    struct Case {
        const char* name;
        std::string value;
        int preselected;
        std::function<void(HWND)> choose;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a pick with the mouse", "No", 1, [](HWND d) { EXPECT_TRUE(Step(SelectComboItem(d, kFocusedControl, "Maybe"))); },
         "Maybe"},
        {"Down, then Return", "No", 1,
         [](HWND d) {
             EXPECT_TRUE(Step(PressKey(d, VK_DOWN)));
             EXPECT_TRUE(Step(PressKey(d, VK_RETURN)));
         },
         "Maybe"},
        {"Down, then Escape", "No", 1,
         [](HWND d) {
             EXPECT_TRUE(Step(PressKey(d, VK_DOWN)));
             EXPECT_TRUE(Step(PressKey(d, VK_ESCAPE)));
         },
         "No"},
        {"Tab without choosing", "No", 1, [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_TAB))); }, "No"},
        // A value that is none of the choices has the first one preselected, and leaving
        // takes it.
        {"a value not offered", "Perhaps", 0, [](HWND d) { EXPECT_TRUE(Step(Click(d, listtest::IDC_ELSEWHERE))); },
         "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params = {Param("Consent", c.value, "List", choices), Param("Next")};
        Run({Open(0),
             [&](HWND d) {
                 ExpectEditor(d, WC_COMBOBOX, 0);
                 const ControlState editor = Focused(d);
                 EXPECT_EQ(editor.items, choices);
                 EXPECT_EQ(editor.selection, c.preselected);
                 EXPECT_FALSE(editor.dropped);
                 EXPECT_EQ(GetWindowLongPtr(editor.window, GWL_STYLE) & CBS_DROPDOWNLIST, CBS_DROPDOWNLIST);
                 c.choose(d);
             },
             [&](HWND d) {
                 EXPECT_EQ(params[0].Value, c.expected);
                 EXPECT_EQ(Cells(d, IDC_PARAM_LIST)[0][1], c.expected);
                 ExpectNoEditor();
             }});
    }
}

TEST_F(InCellEditTest, TheDatePickerStartsAtTheValueOrTodayAndWritesMonthFirst)
{
    SYSTEMTIME today;
    GetLocalTime(&today);
    const SYSTEMTIME christmas{.wYear = 2031, .wMonth = 12, .wDay = 25};
    struct Case {
        const char* name;
        std::string value;
        SYSTEMTIME starts;
        std::function<void(HWND)> edit;
        std::string expected;
    };
    const auto setThen = [christmas](WPARAM key) {
        return [christmas, key](HWND d) {
            EXPECT_TRUE(Step(SetDate(d, kFocusedControl, christmas)));
            EXPECT_TRUE(Step(PressKey(d, key)));
        };
    };
    const std::vector<Case> cases = {
        {"a month-first value, Tab", "7/4/2030", {.wYear = 2030, .wMonth = 7, .wDay = 4}, setThen(VK_TAB), "12/25/2031"},
        {"Return", "07/04/2030", {.wYear = 2030, .wMonth = 7, .wDay = 4}, setThen(VK_RETURN), "12/25/2031"},
        {"Escape", "07/04/2030", {.wYear = 2030, .wMonth = 7, .wDay = 4}, setThen(VK_ESCAPE), "07/04/2030"},
        {"no value", "", today, [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_TAB))); },
         CInCellDate::WriteCellDate(today)},
        {"not a date", "soon", today, [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_TAB))); },
         CInCellDate::WriteCellDate(today)},
        // The picker shows its own format; what is written stays month first.
        {"a picker showing the long date", "07/04/2030", {.wYear = 2030, .wMonth = 7, .wDay = 4},
         [](HWND d) {
             const HWND picker = Focused(d).window;
             SetWindowLongPtr(picker, GWL_STYLE, GetWindowLongPtr(picker, GWL_STYLE) | DTS_LONGDATEFORMAT);
             EXPECT_TRUE(Step(SetDate(d, kFocusedControl, SYSTEMTIME{.wYear = 2031, .wMonth = 2, .wDay = 3})));
             EXPECT_TRUE(Step(PressKey(d, VK_TAB)));
         },
         "02/03/2031"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params = {Param("Due", c.value, "Date"), Param("Next")};
        Run({Open(0),
             [&](HWND d) {
                 ExpectEditor(d, DATETIMEPICK_CLASS, 0);
                 const ControlState editor = Focused(d);
                 EXPECT_EQ(editor.date.wYear, c.starts.wYear);
                 EXPECT_EQ(editor.date.wMonth, c.starts.wMonth);
                 EXPECT_EQ(editor.date.wDay, c.starts.wDay);
                 EXPECT_TRUE(GetWindowLongPtr(editor.window, GWL_STYLE) & DTS_UPDOWN);
                 c.edit(d);
             },
             [&](HWND d) {
                 EXPECT_EQ(params[0].Value, c.expected);
                 EXPECT_EQ(Cells(d, IDC_PARAM_LIST)[0][1], c.expected);
                 ExpectNoEditor();
             }});
    }
}

TEST_F(InCellEditTest, TheDateEditorIsHalfARowTallerUnlessToldOtherwise)
{
    params = {Param("Due", "07/04/2030", "Date")};
    std::vector<LONG> heights;
    const auto measure = [&](HWND d) {
        RECT rect;
        GetWindowRect(Focused(d).window, &rect);
        heights.push_back(rect.Height());
        EXPECT_TRUE(Step(PressKey(d, VK_ESCAPE)));
    };
    Run({Open(0), measure, [&](HWND) { Host().paramList.SetTallerRows(false); }, Open(0), measure});
    EXPECT_EQ(heights, (std::vector<LONG>{kRow + kRow / 2, kRow + 4}));
}

// The host ends an open editor when it is asked for a cell's text and the list's top row has
// changed since the editor opened: a scroll ends it, opening on a list scrolled before does not.
TEST_F(InCellEditTest, ScrollingEndsTheOpenEditorButOpeningOnAScrolledListDoesNot)
{
    params = TextParams(12);
    int requests = 0;
    Run({[](HWND d) { EXPECT_TRUE(Step(ScrollListView(d, IDC_PARAM_LIST, SB_PAGEDOWN))); },
         [&](HWND d) {
             EXPECT_EQ(Host().paramList.GetTopIndex(), 5);
             EXPECT_TRUE(Step(ClickListCell(d, IDC_PARAM_LIST, 6, 1)));
         },
         [&](HWND d) {
             ExpectEditor(d, WC_EDIT, 6);
             requests = Host().paramTextRequests;
             EXPECT_TRUE(Step(TypeText(d, kFocusedControl, "kept")));
             Host().paramList.Invalidate();  // the next paint asks for the texts again
         },
         [&](HWND d) {
             EXPECT_GT(Host().paramTextRequests, requests);
             EXPECT_EQ(Host().editorsEndedByScrolling, 0);
             ExpectEditor(d, WC_EDIT, 6);
             EXPECT_TRUE(Step(ScrollListView(d, IDC_PARAM_LIST, SB_LINEDOWN)));
         },
         [&](HWND d) {
             EXPECT_EQ(Host().editorsEndedByScrolling, 1);
             ExpectNoEditor();
             EXPECT_EQ(Focused(d).id, IDC_PARAM_LIST);
             EXPECT_EQ(params[6].Value, "kept");  // ended as accepted
         }});
}

// A loss of focus posted by the host after a scroll and the real one that follows end the
// edit once: a refused value is told once.
TEST_F(InCellEditTest, AnEditorEndsOnceWhenItsEndIsPostedAndItAlsoLosesTheFocus)
{
    params = TextParams(12);
    params[6].Regex = "^\\d+$";
    params[6].ValidationMessage = "Digits only.";
    Run({Open(6), [](HWND d) { EXPECT_TRUE(Step(TypeText(d, kFocusedControl, "abc"))); },
         [](HWND d) { EXPECT_TRUE(Step(ScrollListView(d, IDC_PARAM_LIST, SB_LINEDOWN))); },
         [&](HWND) {
             EXPECT_EQ(Host().editorsEndedByScrolling, 1);
             ExpectNoEditor();
         }});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Digits only.");
    EXPECT_EQ(params[6].Value, "v6");
}

}  // namespace
