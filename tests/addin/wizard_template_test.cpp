// The wizard's template page: the account's templates behind the placeholder, the details of
// each choice (every field, the empty ones too), the placeholder coming back under the arrow
// keys, a listing that fails, and which template leaves the page with the send command.
#include <gtest/gtest.h>

#include "wizard_fixture.h"

namespace wiztest {
namespace {

const std::vector<std::string> kListed = {"Zeta Lease", "Alpha Receipt", "Many", "Mail Only"};
const char* const kPlaceholder = "<click here to select a template>";

struct Details {
    std::string name, tag, owner, created, access, description;
    friend bool operator==(const Details&, const Details&) = default;
};

std::ostream& operator<<(std::ostream& out, const Details& d)
{
    return out << "{" << d.name << " | " << d.tag << " | " << d.owner << " | " << d.created << " | " << d.access
               << " | " << d.description << "}";
}

class TemplatePage : public WizardTest {
protected:
    static Details Shown(HWND sheet)
    {
        return {Read(sheet, IDC_TEMPLATE_NAME).text,    Read(sheet, IDC_TEMPLATE_TAG).text,
                Read(sheet, IDC_TEMPLATE_OWNER).text,   Read(sheet, IDC_TEMPLATE_CREATED).text,
                Read(sheet, IDC_TEMPLATE_ACCESS).text,  Read(sheet, IDC_TEMPLATE_DESCRIPTION).text};
    }
};

TEST_F(TemplatePage, ListsTheTemplatesInTheServicesOrderBehindThePlaceholder)
{
    Run([&](HWND sheet) {
        const ControlState list = Read(sheet, IDC_TEMPLATE_LIST);
        std::vector<std::string> expected = kListed;
        expected.push_back(kPlaceholder);
        // The list's sorted style does not reorder inserted items: the service's order stands.
        EXPECT_EQ(list.items, expected);
        EXPECT_EQ(list.selection, 4);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(false, false, false));
        // Dropping the list takes the placeholder away for good.
        ChooseTemplate(sheet, "Many");
        EXPECT_EQ(Read(sheet, IDC_TEMPLATE_LIST).items, kListed);
        EXPECT_EQ(wizard_->sheet.m_pSelectedTemplate->Id, "T-150");
        Press(sheet, IDCANCEL);
    });
    ASSERT_EQ(RequestsOf("ListTemplates").size(), 1u);
    EXPECT_NE(RequestsOf("ListTemplates")[0].body.find("ctx-1"), std::string::npos);  // the logon's credentials
    EXPECT_EQ(wizard_->templates.m_Templates.size(), 4u);
}

TEST_F(TemplatePage, ShowsEveryDetailOfEachChoice)
{
    Run([&](HWND sheet) {
        ChooseTemplate(sheet, "Zeta Lease");
        EXPECT_EQ(Shown(sheet), (Details{"Zeta Lease", "Legal", "Legal Team", "Monday, June 01, 2009 10:20:30",
                                         "Public", "Two signers"}));
        EXPECT_EQ(Buttons(sheet), std::make_tuple(false, true, false));
        // A template without an owner (or anything else) shows nothing of the one before.
        ChooseTemplate(sheet, "Mail Only");
        EXPECT_EQ(Shown(sheet), (Details{"Mail Only", "", "Mail Desk", "", "", ""}));
        ChooseTemplate(sheet, "Alpha Receipt");
        EXPECT_EQ(Shown(sheet), (Details{"Alpha Receipt", "", "", "", "", ""}));
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(RequestsOf("RetrieveTemplateInfo").size(), 3u);
}

TEST_F(TemplatePage, CreationDatesShowAsLongDatesOrAsReceived)
{
    const struct Case {
        const char* received;
        const char* shown;
    } cases[] = {
        {"2009-06-01T10:20:30.1234567", "Monday, June 01, 2009 10:20:30"},
        {"2011-12-31T23:59:59", "Saturday, December 31, 2011 23:59:59"},
        {"2009-13-01T10:20:30", "2009-13-01T10:20:30"},  // month 13
        {"2009-02-31T10:20:30.5", "2009-02-31T10:20:30.5"},
        {"June 1st", "June 1st"},
        {"2009-06-01", "2009-06-01"},
        {".5", ".5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreationDateText(c.received), c.shown) << c.received;
}

// The arrow keys move the closed list's selection: back onto the placeholder, the chosen
// template is gone and Next goes off with it; nothing takes the wizard on from there.
TEST_F(TemplatePage, ThePlaceholderUnderTheArrowKeysTakesTheChoiceAway)
{
    Run([&](HWND sheet) {
        EXPECT_TRUE(Read(sheet, IDC_TEMPLATE_LIST).focused);
        EXPECT_TRUE(Step(PressKey(sheet, VK_UP)));
        Settle();
        EXPECT_EQ(Read(sheet, IDC_TEMPLATE_LIST).selection, 3);
        ASSERT_NE(wizard_->sheet.m_pSelectedTemplate, nullptr);
        EXPECT_EQ(wizard_->sheet.m_pSelectedTemplate->Name, "Mail Only");
        EXPECT_EQ(Buttons(sheet), std::make_tuple(false, true, false));
        EXPECT_EQ(Read(sheet, IDC_TEMPLATE_OWNER).text, "Mail Desk");

        EXPECT_TRUE(Step(PressKey(sheet, VK_DOWN)));
        Settle();
        EXPECT_EQ(Read(sheet, IDC_TEMPLATE_LIST).selection, 4);
        EXPECT_EQ(wizard_->sheet.m_pSelectedTemplate, nullptr);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(false, false, false));
        // Not even a program pressing Next moves on.
        PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        Settle();
        EXPECT_EQ(State(sheet).pageCaption, kTemplateCaption);
        // A program showing the next page anyway: it asks for nothing and cannot be left.
        EXPECT_TRUE(wizard_->sheet.SetActivePage(1));
        Settle();
        EXPECT_EQ(State(sheet).pageCaption, kRecipsCaption);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        EXPECT_EQ(Read(sheet, IDC_PARAM_LIST).items, std::vector<std::string>{});
        PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        Settle();
        EXPECT_EQ(State(sheet).pageCaption, kRecipsCaption);
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(RequestsOf("RetrieveTemplateInfo").size(), 1u);
    EXPECT_EQ(RequestsOf("ListParameters").size(), 0u);
}

// Quick moves replace each request with the next; an answer for a template no longer chosen
// shows nothing.
TEST_F(TemplatePage, OnlyTheDetailsOfTheTemplateStillChosenAreShown)
{
    Run([&](HWND sheet) {
        for (const WPARAM key : {VK_UP, VK_UP, VK_DOWN, VK_DOWN})
            EXPECT_TRUE(Step(PressKey(sheet, key)));
        Settle();
        EXPECT_EQ(wizard_->sheet.m_pSelectedTemplate, nullptr);
        EXPECT_EQ(Shown(sheet), Details{});
        EXPECT_FALSE(wizard_->sheet.IsRunning());
        Press(sheet, IDCANCEL);
    });
    // Each move to a template replaced the request before it went out; the last one was
    // answered, for a template no longer chosen.
    ASSERT_EQ(RequestsOf("RetrieveTemplateInfo").size(), 1u);
    EXPECT_NE(RequestsOf("RetrieveTemplateInfo")[0].body.find("T-M"), std::string::npos);
}

TEST_F(TemplatePage, AFailedListingIsShownAndLeavesOnlyCancel)
{
    Script(svctest::Answer(500, qbpeer::ScriptedBody::Fault, 1, "Account suspended", "ListTemplates"));
    Run([&](HWND sheet) {
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].caption, "Quillbrook Error");
        EXPECT_EQ(notices_[0].owner, sheet);
        EXPECT_EQ(Read(sheet, IDC_TEMPLATE_LIST).items, std::vector<std::string>{});
        EXPECT_EQ(Buttons(sheet), std::make_tuple(false, false, false));
        EXPECT_FALSE(wizard_->sheet.IsRunning());
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(RequestsOf("ListTemplates").size(), 1u);
}

TEST_F(TemplatePage, OnlyTheTemplateTheSendCommandTakesLeavesThePage)
{
    const INT_PTR result = Run([&](HWND sheet) {
        ChooseTemplate(sheet, "Alpha Receipt");
        Press(sheet, ID_WIZNEXT);
        Press(sheet, ID_WIZNEXT);
        Press(sheet, ID_WIZFINISH);
    });
    ASSERT_EQ(result, ID_WIZFINISH);
    CTemplate* chosen = wizard_->sheet.m_pSelectedTemplate;
    ASSERT_NE(chosen, nullptr);
    const std::unique_ptr<CTemplate> taken(wizard_->templates.ReleaseTemplate(chosen));
    EXPECT_EQ(taken.get(), chosen);
    EXPECT_EQ(taken->Id, "T-A");
    EXPECT_EQ(wizard_->templates.m_Templates.size(), 3u);  // the others go with the page
    EXPECT_EQ(wizard_->templates.ReleaseTemplate(chosen), nullptr);
    CTemplate stranger;
    EXPECT_EQ(wizard_->templates.ReleaseTemplate(&stranger), nullptr);
}

}  // namespace
}  // namespace wiztest
