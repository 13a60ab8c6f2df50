// A scenario: a small script of what a person does in the client and what they then see, one
// step a line. Words stand apart by blanks; a text with blanks goes in double quotes (\" and
// \\ inside); '#' starts a comment.
//
//   client version 12 | client offline | client word-mail     how the client starts (first)
//   open "SUBJECT"            a window on the item of that subject (any folder)
//   new mail                  a window on a new mail
//   set FIELD "VALUE"         a field of the active window's item (To, Subject, Body, ...)
//   attach "FILE"             a file attached to it (relative to the scenario's folder)
//   close window              the active window closed as a person closes it
//   folder NAME               the main window switches to the folder
//   select all | select N...  items of the current folder selected (rows from 1)
//   click ribbon ID           a ribbon control of the active window (or the main window's)
//   click button "CAPTION"    a command-bar button of the active window (or the main window's)
//   open options              Tools > Options: the client's Options dialog, modal, with the
//                             add-ins' pages (the steps after it act inside it)
//   wait dialog "CAPTION"     until that dialog is open (#ID names it by template id)
//   wait closed               until no dialog is open
//   wait page "CAPTION"       until the wizard in front shows that page
//   click CONTROL             a button of the innermost dialog: an id, or ok, cancel, yes,
//                             no, next, back, finish (and focused: the control with the focus). This and the other dialog actions try
//                             again until the control is there and enabled, up to the wait bound
//   type CONTROL "TEXT"       typed into a control, in place of what it held
//   key return|escape|tab|space|up|down
//   choose CONTROL "ITEM"     a combo box's item
//   row CONTROL N             a list's row (from 1)
//   cell CONTROL ROW COLUMN   a list view's cell (from 1)
//   date CONTROL YYYY-MM-DD   a date picker's date
//   close dialog              the innermost dialog's close box
//   expect dialog "CAPTION"   the innermost dialog is that one
//   expect shows "TEXT"       a control of the innermost dialog shows the text
//   expect control CONTROL "TEXT"  the control's text is that
//   expect no dialog
//   expect folder NAME count N
//   expect item FOLDER "SUBJECT" FIELD "VALUE"   an item whose subject holds SUBJECT has the
//                             field (or user property) with that value ("*": any but empty)
//   note "TEXT"               written to the transcript
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qbsim {

enum class StepKind {
    Client, Open, NewMail, Set, Attach, CloseWindow, Folder, Select, ClickRibbon, ClickButton, OpenOptions,
    WaitDialog, WaitClosed, WaitPage, ClickControl, Type, Key, Choose, Row, Cell, Date, CloseDialog,
    ExpectDialog, ExpectShows, ExpectControl, ExpectNoDialog, ExpectCount, ExpectItem, Note,
};

struct Step {
    int line = 0;
    std::string text;  // as written
    StepKind kind = StepKind::Note;
    std::vector<std::string> args;
};

struct Scenario {
    std::string name;
    std::string folder;  // where relative file names are found
    std::vector<Step> steps;
};

// False with "line N: why" in error for a line that is not a step.
bool ParseScenario(std::string_view text, Scenario& out, std::string& error);
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// A dialog's control named by a word (ok, cancel, next, focused, ...) or a number;
// kNoControl when neither.
inline constexpr int kNoControl = -1;
int ControlId(const std::string& word);

}  // namespace qbsim
