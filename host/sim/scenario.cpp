/*
 * Turns the text of a scenario into a list of steps. Each line is split into words, the words are
 * compared with a table of step forms, and the best fit becomes a Step that keeps its line number
 * and its values. LoadScenario adds what comes from the file, its name and folder, and leaves the
 * rest to ParseScenario. Parsing checks the form of a step, not whether its values make sense;
 * that shows when the step is run. ControlId serves that later stage, turning a control's word
 * into its id.
 */
#include "host/sim/scenario.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "qbwin/property_sheet.h"
#include "qbwin/ui_automation.h"

namespace qbsim {

namespace {

// With moreArgs set, args is the least number of values, otherwise the exact number. Select has 1
// and true, so "select 2 5 7" fits with three values and a bare "select" does not.
struct Grammar {
    StepKind kind;
    std::vector<std::string> words;  // the step's fixed words, in order
    std::size_t args;                // then this many values
    bool moreArgs = false;           // or more
};

// The longest fixed words are tried first, so "click ribbon" wins over "click".
const std::vector<Grammar>& Steps()
{
    // The order of the rows does not decide: ParseScenario tries them all and keeps the fit with
    // the most fixed words. "open options" fits both open with one value and open options with
    // none, and the second wins by two words to one.
    static const std::vector<Grammar> steps = {
        {StepKind::Client, {"client"}, 1, true},
        {StepKind::Open, {"open"}, 1},
        {StepKind::NewMail, {"new", "mail"}, 0},
        {StepKind::Set, {"set"}, 2},
        {StepKind::Attach, {"attach"}, 1},
        {StepKind::CloseWindow, {"close", "window"}, 0},
        {StepKind::Folder, {"folder"}, 1},
        {StepKind::Select, {"select"}, 1, true},
        {StepKind::ClickRibbon, {"click", "ribbon"}, 1},
        {StepKind::ClickButton, {"click", "button"}, 1},
        {StepKind::OpenOptions, {"open", "options"}, 0},
        {StepKind::WaitDialog, {"wait", "dialog"}, 1},
        {StepKind::WaitClosed, {"wait", "closed"}, 0},
        {StepKind::WaitPage, {"wait", "page"}, 1},
        {StepKind::ClickControl, {"click"}, 1},
        {StepKind::Type, {"type"}, 2},
        {StepKind::Key, {"key"}, 1},
        {StepKind::Choose, {"choose"}, 2},
        {StepKind::Row, {"row"}, 2},
        {StepKind::Cell, {"cell"}, 3},
        {StepKind::Date, {"date"}, 2},
        {StepKind::CloseDialog, {"close", "dialog"}, 0},
        {StepKind::ExpectDialog, {"expect", "dialog"}, 1},
        {StepKind::ExpectShows, {"expect", "shows"}, 1},
        {StepKind::ExpectControl, {"expect", "control"}, 2},
        {StepKind::ExpectNoDialog, {"expect", "no", "dialog"}, 0},
        {StepKind::ExpectCount, {"expect", "folder"}, 3},
        {StepKind::ExpectItem, {"expect", "item"}, 4},
        {StepKind::Note, {"note"}, 1},
    };
    return steps;
}

// A word of a line; a quoted one is always a value, never a step's fixed word.
struct Word {
    std::string text;
    bool quoted = false;
};

// The line's words; false for an unclosed quote.
bool Words(std::string_view line, std::vector<Word>& out, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        // Counting '\r' as a blank gives the same words for a file with CRLF line ends, which
        // LoadScenario reads in binary.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // Tested where a word would begin, so a#b stays one word. A dialog named by its template
        // id therefore needs quotes, as in "#120".
        if (line[i] == '#')
            break;
        std::string word;
        const bool quoted = line[i] == '"';
        if (quoted) {
            for (++i;; ++i) {
                if (i >= line.size()) {
                    error = "a quote is not closed";
                    return false;
                }
                if (line[i] == '"')
                    break;
                // The character after a backslash is taken as it is, which is how a quote or a
                // backslash gets into a value.
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i];
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // An empty pair of quotes also arrives here and counts as a value, so a field can be set
        // or compared to nothing.
        out.push_back({std::move(word), quoted});
    }
    return true;
}

bool Match(const Grammar& grammar, const std::vector<Word>& words)
{
    if (words.size() < grammar.words.size())
        return false;
    for (std::size_t i = 0; i < grammar.words.size(); ++i) {
        if (words[i].quoted || words[i].text != grammar.words[i])
            return false;
    }
    // Cannot wrap below zero, since a line with fewer words than the fixed ones has already been
    // turned away.
    const std::size_t values = words.size() - grammar.words.size();
    return grammar.moreArgs ? values >= grammar.args : values == grammar.args;
}

}  // namespace

// Steps are appended to out as lines are read, so after a failure out still holds those before the
// bad line. Blank and comment lines give no step but are counted, which keeps the numbers in
// messages true to the file.
bool ParseScenario(std::string_view text, Scenario& out, std::string& error)
{
    std::istringstream lines{std::string(text)};
    std::string line;
    bool acted = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::vector<Word> words;
        if (!Words(line, words, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
        if (words.empty())
            continue;
        const Grammar* found = nullptr;
        for (const Grammar& grammar : Steps()) {
            if (Match(grammar, words) && (!found || grammar.words.size() > found->words.size()))
                found = &grammar;
        }
        if (!found) {
            error = "line " + std::to_string(number) + ": not a step: " + line;
            return false;
        }
        if (found->kind == StepKind::Client && acted) {
            error = "line " + std::to_string(number) + ": client settings come before the first step";
            return false;
        }
        // A note does not count as acting, so notes may stand before and between the client
        // settings.
        acted = acted || (found->kind != StepKind::Client && found->kind != StepKind::Note);
        Step step;
        step.line = number;
        step.text = line.substr(line.find_first_not_of(" \t"));
        step.kind = found->kind;
        for (std::size_t i = found->words.size(); i < words.size(); ++i)
            step.args.push_back(std::move(words[i].text));
        out.steps.push_back(std::move(step));
    }
    return true;
}

bool LoadScenario(const std::string& path, Scenario& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the scenario " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The folder is what relative attachment names are resolved against. A path without a
    // directory leaves it empty, and such names then stay as written.
    out.name = std::filesystem::path(path).filename().string();
    out.folder = std::filesystem::path(path).parent_path().string();
    if (!ParseScenario(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

int ControlId(const std::string& word)
{
    static const std::map<std::string, int> names = {
        {"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7},
        {"back", qbwin::ID_WIZBACK}, {"next", qbwin::ID_WIZNEXT}, {"finish", qbwin::ID_WIZFINISH},
        {"focused", qbwin::kFocusedControl},  // whatever has the focus: an editor in a list's cell
    };
    if (const auto it = names.find(word); it != names.end())
        return it->second;
    int id = -1;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), id);
    // The whole word has to be a number: "12" gives 12, while "12x" gives kNoControl because the
    // conversion ends before the last character.
    return ec == std::errc() && end == word.data() + word.size() ? id : kNoControl;
}

}  // namespace qbsim
