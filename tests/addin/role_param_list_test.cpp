// The parameter and recipient lists: values checked against the service's patterns (the
// dialect's table, the example templates, the built-in address pattern, patterns that do not
// parse or run away), list parameters and their choices, what an ended edit leaves in a
// parameter, and roles given to recipients.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVList.h"
#include "RecipList.h"
#include "ValidateParam.h"
#include "list_host.h"
#include "peer/sandbox_data.h"
#include "qbwin/dialog.h"
#include "qbwin/msgbox.h"
#include "support/example_pattern_cases.h"
#include "support/fresh_profile.h"
#include "support/regex_dialect_cases.h"

using namespace qbwin;
using listtest::Cells;
using listtest::Focused;
using listtest::ListHost;
using listtest::Person;
using qbtest::Step;

namespace {

constexpr const char* kPrompt = "<click here to enter value>";
constexpr const char* kPlaceholder = "<click to select role>";

PatternVerdict VerdictOf(const qbtest::dialect::Expected& expected)
{
    if (expected.error != regex::ParseError::None || expected.result == regex::MatchResult::BudgetExhausted)
        return PatternVerdict::DoesNotParse;
    return expected.result == regex::MatchResult::Matched ? PatternVerdict::Matches : PatternVerdict::DoesNotMatch;
}

// One table: the dialect's cases (the built-in address pattern, malformed patterns and
// runaway ones among them) and the example templates' patterns with their good and bad values.
TEST(ServicePatterns, ReadInThePlatformsDialectCaseBlindAndWithinTheirBudget)
{
    struct Row {
        std::string pattern, text;
        PatternVerdict expected;
    };
    std::vector<Row> table;
    for (const qbtest::dialect::Case& c : qbtest::dialect::kDialect) {
        if (c.ignoreCase)  // the client always parses case-insensitively
            table.push_back({c.pattern, c.text, VerdictOf(c.expected)});
    }
    std::string error;
    const qbpeer::SandboxData data =
        qbpeer::SandboxData::FromFile(qbtest::DataPath("../../examples/sandbox-data.json"), error);
    ASSERT_EQ(error, "");
    for (const qbtest::examples::PatternCase& c : qbtest::examples::kCases) {
        const std::string pattern = qbtest::examples::PatternOf(data, c.templateId, c.parameter);
        ASSERT_FALSE(pattern.empty()) << c.parameter;
        for (const char* good : c.good)
            table.push_back({pattern, good, PatternVerdict::Matches});
        for (const char* bad : c.bad)
            table.push_back({pattern, bad, PatternVerdict::DoesNotMatch});
    }
    for (const Row& row : table) {
        SCOPED_TRACE("pattern \"" + row.pattern.substr(0, 60) + "\" text \"" + row.text.substr(0, 60) + "\"");
        EXPECT_EQ(MatchServicePattern(row.pattern, row.text), row.expected);
    }
}

TEST(ServicePatterns, ARunawayPatternStopsAtTheBudgetEvenWhenItIsSmall)
{
    const std::string text(40, 'a');
    EXPECT_EQ(MatchServicePattern("(a+)+b", text, 10'000), PatternVerdict::DoesNotParse);
    EXPECT_EQ(MatchServicePattern("^a+$", text, 10'000), PatternVerdict::Matches);
    EXPECT_EQ(MatchServicePattern("^a+$", text, 0), PatternVerdict::DoesNotParse);
}

CTemplateParam Param(std::string regex, std::string value, std::string type = "Text")
{
    CTemplateParam param;
    param.Name = "P";
    param.Regex = std::move(regex);
    param.Value = std::move(value);
    param.Type = std::move(type);
    param.Prompt = kPrompt;
    return param;
}

class ValidateParamTest : public qbtest::VirtualTimeTest {
protected:
    void SetUp() override { ClearRecordedBeeps(); }
    std::vector<MessageBoxInfo> boxes;
    MessageBoxHook answer{[this](const MessageBoxInfo& box) {
        boxes.push_back(box);
        PressMessageBoxButton(box.window, IDOK);
    }};
};

TEST_F(ValidateParamTest, ValuesAgainstTheirParametersPatterns)
{
    struct Case {
        const char* name;
        CTemplateParam param;
        int valid;
        std::string value;  // afterwards
    };
    const std::string date = qbtest::dialect::kDate;
    const std::vector<Case> cases = {
        {"no pattern", Param("", "anything"), 1, "anything"},
        {"no value", Param("^\\d+$", ""), 1, ""},
        {"the prompt", Param("^\\d+$", kPrompt), 1, kPrompt},
        {"a list", Param("Yes|No", "Maybe", "List"), 1, "Maybe"},
        {"a match", Param("^\\d+$", "123"), 1, "123"},
        {"case-blind", Param("^abc$", "ABC"), 1, "ABC"},
        {"no match", Param("^\\d+$", "12a"), 0, "12a"},
        // Any pattern with "@" stands for the built-in address pattern alone.
        {"@: an address", Param("@", "Ann.Lee@Example.org"), 1, "Ann.Lee@Example.org"},
        {"@: the service's own pattern is not used", Param("^[^@\\s]+@[^@\\s]+$", "m@x"), 0, "m@x"},
        {"@: no dot after it", Param("^.+@.+$", "ann@example"), 0, "ann@example"},
        {"@: one letter at the end", Param("^.+@.+$", "ann@example.c"), 0, "ann@example.c"},
        {"@: five letters at the end", Param("^.+@.+$", "ann@example.abcde"), 0, "ann@example.abcde"},
        // Patterns that never block a value.
        {"a malformed pattern", Param("([a-z]", "123"), 1, "123"},
        {"a runaway pattern", Param("(a+)+b", std::string(40, 'a')), 1, std::string(40, 'a')},
        // A date is checked by reading it, and written with two-digit month and day.
        {"a date", Param(date, "7/4/2030", "Date"), 1, "07/04/2030"},
        {"a date already written out", Param(date, "12/31/2030", "Date"), 1, "12/31/2030"},
        {"no date", Param(date, "soon", "Date"), 0, "soon"},
        {"month thirteen", Param(date, "13/01/2030", "Date"), 0, "13/01/2030"},
        {"the thirtieth of February", Param(date, "2/30/2030", "Date"), 0, "2/30/2030"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTemplateParam param = c.param;
        EXPECT_EQ(ValidateParam(param, HWND{}), c.valid);
        EXPECT_EQ(param.Value, c.value);
    }
}

TEST_F(ValidateParamTest, ARefusalIsToldWithTheServicesMessageOrABeep)
{
    CTemplateParam told = Param("^\\d+$", "abc");
    told.ValidationMessage = "Enter the order number in digits.";
    EXPECT_EQ(ValidateParam(told, HWND{}), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Enter the order number in digits.");
    EXPECT_EQ(boxes[0].caption, "Parchmentia, Quillbrook Edition");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONHAND);
    EXPECT_EQ(RecordedBeeps(), std::vector<UINT>{});

    CTemplateParam beeped = Param("^\\d+$", "abc");
    EXPECT_EQ(ValidateParam(beeped, HWND{}), 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(RecordedBeeps(), std::vector<UINT>{MB_ICONHAND});
}

TEST(ListParameters, APatternOfWordsJoinedByBarsIsAListOfThoseWords)
{
    struct Case {
        std::string regex, defaultValue;
        bool list;
        std::vector<std::string> choices;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"Yes|No", "", true, {"Yes", "No"}, ""},
        {"Single", "", true, {"Single"}, ""},
        {"Low||High", "", true, {"Low", "", "High"}, ""},
        {"1 year|2 years|5 years", "2 years", true, {"1 year", "2 years", "5 years"}, "2 years"},
        {"Yes|No", "Maybe", true, {"Yes", "No"}, ""},  // a default that is no choice is not taken
        {"Yes|No|", "", true, {"Yes", "No"}, ""},
        {"US $|EUR", "", true, {"US $", "EUR"}, ""},
        {"", "", false, {}, ""},
        {"[AB]|C", "", false, {}, ""},
        {"A.|B", "", false, {}, ""},
        {"A+|B", "", false, {}, ""},
        {"ann@example.com", "", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regex);
        CTemplateParam param = Param(c.regex, "");
        param.DefaultValue = c.defaultValue;
        param.Choices = {"left over"};
        EXPECT_EQ(ReadListChoices(param), c.list);
        EXPECT_EQ(param.Type, c.list ? "List" : "Text");
        EXPECT_EQ(param.Choices, c.choices);
        EXPECT_EQ(param.Value, c.value);
    }
}

TEST(ListParameters, ASecondListingReplacesTheChoicesOfTheFirst)
{
    CTemplateParam param = Param("Sales|Research", "");
    ASSERT_TRUE(ReadListChoices(param));
    CTemplateParam listedAgain = param;  // the listing copies the service's record onto it
    listedAgain.Regex = "Sales|Research|Operations";
    ASSERT_TRUE(ReadListChoices(listedAgain));
    EXPECT_EQ(listedAgain.Choices, (std::vector<std::string>{"Sales", "Research", "Operations"}));
    ASSERT_TRUE(ReadListChoices(listedAgain));
    EXPECT_EQ(listedAgain.Choices.size(), 3u);
}

class ListsTest : public qbtest::VirtualTimeTest {
protected:
    void SetUp() override { ClearRecordedBeeps(); }
    // Runs the turns against a host of the parameters and recipients.
    void Run(std::vector<Person::Turn> turns, std::vector<std::string> roles = {})
    {
        ListHost host(params, recips, std::move(roles));
        host_ = &host;
        Person person(std::move(turns));
        person.Run(host);
        boxes = person.boxes;
        rolesTold = host.rolesTold;
        host_ = nullptr;
    }
    ListHost& Host() { return *host_; }

    std::vector<CTemplateParam> params;
    std::vector<CRecip> recips;
    std::vector<MessageBoxInfo> boxes;
    std::vector<std::pair<int, std::string>> rolesTold;

private:
    ListHost* host_ = nullptr;
};

// What ending a value's edit leaves in the parameter and its cell.
TEST_F(ListsTest, AnEndedEditKeepsAValidValueAndRevertsARefusedOne)
{
    struct Case {
        const char* name;
        std::string before;
        std::string typed;  // empty: the text deleted
        std::string value;
        std::string cell;
        std::size_t boxes;
    };
    const std::vector<Case> cases = {
        {"valid", "12", "345", "345", "345", 0},
        {"refused", "12", "abc", "12", "12", 1},
        {"refused with no value before", "", "abc", "", kPrompt, 1},
        {"deleted", "12", "", "", kPrompt, 0},
        {"the prompt typed", "12", kPrompt, kPrompt, kPrompt, 0},  // taken as it is, but is no value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params = {Param("^\\d+$", c.before)};
        params[0].ValidationMessage = "Digits only.";
        Run({[](HWND d) { EXPECT_TRUE(Step(ClickListCell(d, IDC_PARAM_LIST, 0, 1))); },
             [&](HWND d) {
                 if (c.typed.empty())
                     EXPECT_TRUE(Step(PressKey(d, VK_DELETE)));
                 else
                     EXPECT_TRUE(Step(TypeText(d, kFocusedControl, c.typed)));
                 EXPECT_TRUE(Step(PressKey(d, VK_TAB)));
             },
             [&](HWND d) {
                 EXPECT_EQ(params[0].Value, c.value);
                 EXPECT_EQ(params[0].PrevValue, c.before);
                 EXPECT_EQ(Cells(d, IDC_PARAM_LIST)[0][1], c.cell);
             }});
        EXPECT_EQ(boxes.size(), c.boxes);
    }
}

TEST_F(ListsTest, OnlyTheValueOfAnEditableParameterOpensAnEditor)
{
    params = {Param("", "body text"), Param("", "v1")};
    params[0].Editable = 0;
    Run({[](HWND d) { EXPECT_TRUE(Step(ClickListCell(d, IDC_PARAM_LIST, 0, 1))); },
         [&](HWND) { EXPECT_FALSE(Host().paramList.GetOpenEditor()); },
         [](HWND d) { EXPECT_TRUE(Step(ClickListCell(d, IDC_PARAM_LIST, 1, 0))); },
         [&](HWND d) {
             EXPECT_EQ(Focused(d).text, "v1");
             EXPECT_EQ(Host().paramList.CurrentColumn(), 1);
             EXPECT_TRUE(Step(PressKey(d, VK_ESCAPE)));
         }});
}

// A move asked for a row that is gone (the rows were listed again meanwhile) opens nothing.
TEST_F(ListsTest, AMoveToARowThatIsGoneOpensNothing)
{
    params = {Param("", "v0"), Param("", "v1")};
    Run({[&](HWND) { Host().paramList.PostMessage(WM_INCELL_NAVIGATE, VK_UP, 7); },
         [&](HWND) {
             EXPECT_FALSE(Host().paramList.GetOpenEditor());
             Host().paramList.DeleteAllItems();
             Host().paramList.PostMessage(WM_INCELL_NAVIGATE, VK_DOWN, 0);
         },
         [&](HWND) { EXPECT_FALSE(Host().paramList.GetOpenEditor()); }});
}

CRecip Recip(std::string address, std::string role = {})
{
    CRecip recip;
    recip.Identity.EmailAddress = std::move(address);
    recip.Role = std::move(role);
    return recip;
}

// A click on the recipient's role cell: the drop-down opens; the role is picked on the next turn.
Person::Turn OpenRoles(int row)
{
    return [row](HWND d) { ASSERT_TRUE(Step(ClickListCell(d, IDC_RECIP_LIST, row, 1))); };
}

Person::Turn Pick(std::string role)
{
    return [role](HWND d) { EXPECT_TRUE(Step(SelectComboItem(d, kFocusedControl, role))); };
}

std::vector<std::string> Roles(const std::vector<CRecip>& recips)
{
    std::vector<std::string> roles;
    for (const CRecip& r : recips)
        roles.push_back(r.Role);
    return roles;
}

TEST_F(ListsTest, TheRoleDropDownOffersTheTemplatesRolesWithTheHeldOnePreselected)
{
    recips = {Recip("ann@example.com", "Witness"), Recip("bob@example.com")};
    Run({OpenRoles(0),
         [&](HWND d) {
             const ControlState editor = Focused(d);
             EXPECT_EQ(editor.className, WC_COMBOBOX);
             EXPECT_EQ(editor.id, IDC_RECIP_LIST);
             EXPECT_EQ(editor.items, (std::vector<std::string>{"Signer", "Witness", "Notary"}));
             EXPECT_EQ(editor.selection, 1);
             EXPECT_TRUE(Step(PressKey(d, VK_ESCAPE)));
         },
         [&](HWND d) {
             EXPECT_EQ(Roles(recips), (std::vector<std::string>{"Witness", ""}));
             EXPECT_TRUE(Host().rolesTold.empty());
             EXPECT_EQ(Cells(d, IDC_RECIP_LIST)[1][1], kPlaceholder);
             EXPECT_TRUE(Step(ClickListCell(d, IDC_RECIP_LIST, 1, 0)));  // the address opens nothing
         },
         [&](HWND) { EXPECT_FALSE(Host().recipList.GetOpenEditor()); },
         // Leaving without choosing gives the preselected, first role.
         OpenRoles(1), [](HWND d) { EXPECT_TRUE(Step(PressKey(d, VK_TAB))); }},
        {"Signer", "Witness", "Notary"});
    EXPECT_EQ(Roles(recips), (std::vector<std::string>{"Witness", "Signer"}));
    EXPECT_EQ(rolesTold, (std::vector<std::pair<int, std::string>>{{1, "Signer"}}));
}

TEST_F(ListsTest, TheLastRoleGoesByItselfToTheOnlyRecipientWithoutOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> roles;
        std::vector<CRecip> recips;
        std::vector<std::string> after;
        std::vector<std::pair<int, std::string>> told;
    };
    const std::vector<Case> cases = {
        {"two roles, two recipients", {"Signer", "Witness"}, {Recip("a@x.com"), Recip("b@x.com")},
         {"Signer", "Witness"}, {{0, "Signer"}, {1, "Witness"}}},
        {"three roles", {"Signer", "Witness", "Notary"}, {Recip("a@x.com"), Recip("b@x.com")},
         {"Signer", ""}, {{0, "Signer"}}},
        {"two recipients still without", {"Signer", "Witness"},
         {Recip("a@x.com"), Recip("b@x.com"), Recip("c@x.com")}, {"Signer", "", ""}, {{0, "Signer"}}},
        {"a recipient whose role was taken", {"Signer", "Witness"},
         {Recip("a@x.com"), Recip("b@x.com", kPlaceholder)}, {"Signer", kPlaceholder}, {{0, "Signer"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recips = c.recips;
        Run({OpenRoles(0), Pick("Signer")}, c.roles);
        EXPECT_EQ(Roles(recips), c.after);
        EXPECT_EQ(rolesTold, c.told);
    }
}

TEST_F(ListsTest, ARoleGivenToAnotherRecipientMovesAndTheFirstShowsThePlaceholder)
{
    recips = {Recip("a@x.com"), Recip("b@x.com")};
    Run({OpenRoles(0), Pick("Signer"),
         [&](HWND d) {
             EXPECT_EQ(Roles(recips), (std::vector<std::string>{"Signer", "Witness"}));
             EXPECT_EQ(Cells(d, IDC_RECIP_LIST)[1][1], "Witness");
         },
         OpenRoles(1), Pick("Signer"),
         [&](HWND d) {
             EXPECT_EQ(Cells(d, IDC_RECIP_LIST),
                       (std::vector<std::vector<std::string>>{{"a@x.com", kPlaceholder}, {"b@x.com", "Signer"}}));
         }},
        {"Signer", "Witness"});
    // The first recipient holds the placeholder now, so the free role is not given to it.
    EXPECT_EQ(Roles(recips), (std::vector<std::string>{kPlaceholder, "Signer"}));
    EXPECT_EQ(rolesTold, (std::vector<std::pair<int, std::string>>{{0, "Signer"}, {1, "Witness"}, {1, "Signer"}}));
}

}  // namespace
