// The wizard's recipients-and-parameters page: a template's parameters laid out with what the
// mail gives (its text, the only recipient's address, a list's default), the role holders'
// fields read from their records or contacts, the mail's text too long, templates with no
// and with too many parameters, and a listing that fails, that is replaced, or that ends
// after the user went back.
#include <gtest/gtest.h>

#include "DlgTooBig.h"
#include "RecipField.h"
#include "wizard_fixture.h"

namespace wiztest {
namespace {

using Cells = std::vector<std::vector<std::string>>;

const char* const kPrompt = "<click here to enter value>";
const char* const kNoRole = "<click to select role>";
const char* const kCarol = "carol.ng@ngpartners.test";
const char* const kDana = "dana@harbourrow.test";

class RecipsPage : public WizardTest {
protected:
    static void Reach(HWND sheet, const std::string& name)
    {
        ChooseTemplate(sheet, name);
        Press(sheet, ID_WIZNEXT);
        ASSERT_EQ(State(sheet).pageCaption, kRecipsCaption);
    }

    static Cells CellsOf(HWND sheet, int id) { return Read(sheet, id).cells; }

    // Next, and only as far as the page is shown with its buttons: its listing still runs.
    void ShowWhileListing(HWND sheet)
    {
        EXPECT_TRUE(Step(Click(sheet, ID_WIZNEXT)));
        EXPECT_TRUE(SpinUntil([sheet] { return State(sheet).pageCaption == kRecipsCaption && State(sheet).back; },
                              {50, std::chrono::seconds(1)}));
        ASSERT_TRUE(wizard_->sheet.IsRunning());
    }

    // The role drop-down of the recipient's row, moved `down` rows from what it preselects.
    static void GiveRole(HWND sheet, int row, int down)
    {
        EXPECT_TRUE(Step(ClickListCell(sheet, IDC_RECIP_LIST, row, 1)));
        Settle();
        for (int i = 0; i < down; ++i)
            EXPECT_TRUE(Step(PressKey(sheet, VK_DOWN)));
        EXPECT_TRUE(Step(PressKey(sheet, VK_RETURN)));
        Settle();
    }

    const CTemplateParam& Param(const std::string& name) const
    {
        const CTemplate& loaded = *wizard_->recips.m_pLoadedTemplate;
        for (int i = 0; i < loaded.ParamCount; ++i) {
            if (loaded.Params[static_cast<std::size_t>(i)].Name == name)
                return loaded.Params[static_cast<std::size_t>(i)];
        }
        ADD_FAILURE() << "no parameter " << name;
        static const CTemplateParam none;
        return none;
    }

    std::size_t Contacts() const
    {
        const auto names = hosttest::Object(host_->AppDispatch(), "GetNamespace", {Variant::String("MAPI")});
        const auto folder = hosttest::Object(names.Get(), "GetDefaultFolder", {Variant::I4(10)});
        return static_cast<std::size_t>(
            hosttest::Number(hosttest::Get(hosttest::Object(folder.Get(), "Items").Get(), "Count")));
    }
};

TEST_F(RecipsPage, ListsTheParametersWithWhatTheMailGives)
{
    AddRecipient(kCarol, "Carol Ng");
    SetMailBody("Please sign the lease.");
    Run([&](HWND sheet) {
        Reach(sheet, "Zeta Lease");
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST), (Cells{{"Tenant", kPrompt},
                                                          {"Tenant surname", kPrompt},
                                                          {"Tenant mail", kCarol},  // the only recipient
                                                          {"Landlord", kPrompt},
                                                          {"Landlord firm", kPrompt},
                                                          {"Trap", kPrompt},
                                                          {"Term", "2 years"},  // a list's default
                                                          {"Start", kPrompt},
                                                          {"Deposit", kPrompt},
                                                          {"Note", "Please sign the lease."}}));
        EXPECT_EQ(CellsOf(sheet, IDC_RECIP_LIST), (Cells{{kCarol, kNoRole}}));
        EXPECT_EQ(wizard_->recips.m_RecipList.Roles(), (std::vector<std::string>{"Tenant", "Landlord"}));
        EXPECT_EQ(Param("Term").Type, "List");
        EXPECT_EQ(Param("Term").Choices, (std::vector<std::string>{"1 year", "2 years"}));
        EXPECT_EQ(Param("Start").Type, "Date");
        EXPECT_EQ(Param("Deposit").Type, "Text");
        EXPECT_EQ(Param("Note").Editable, 0);
        EXPECT_EQ(Param("Note").Prompt, "");
        EXPECT_EQ(Param("Tenant").Editable, 1);
        // The rows are a quarter taller than the list's own, as measured while it was owner-drawn.
        RECT row;
        ASSERT_TRUE(wizard_->recips.m_ParamList.GetItemRect(0, &row, LVIR_BOUNDS));
        EXPECT_EQ(row.Height(), kListRowHeight + kListRowHeight / 4);
        EXPECT_FALSE(wizard_->recips.m_ParamList.GetStyle() & LVS_OWNERDRAWFIXED);
        // Tenant and Landlord are required and empty.
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        GiveRole(sheet, 0, 0);  // the first role, Tenant
        EXPECT_EQ(CellsOf(sheet, IDC_RECIP_LIST), (Cells{{kCarol, "Tenant"}}));
        EXPECT_EQ(Param("Tenant").Value, "Carol");
        EXPECT_EQ(Param("Tenant surname").Value, "Ng");
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));  // still no landlord
        Press(sheet, IDCANCEL);
    });
    EXPECT_TRUE(notices_.empty());
}

TEST_F(RecipsPage, RoleHoldersFillTheirFieldsFromTheirRecordOrContact)
{
    AddRecipient(kDana, "Dana Whitfield", kDanaEntryId);
    AddRecipient(kCarol, "Carol Ng");
    Run([&](HWND sheet) {
        Reach(sheet, "Zeta Lease");
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST)[2][1], kPrompt);  // two recipients: whose address?
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        // Dana takes the second role; the one left goes to Carol by itself.
        GiveRole(sheet, 0, 1);
        EXPECT_EQ(CellsOf(sheet, IDC_RECIP_LIST), (Cells{{kDana, "Landlord"}, {kCarol, "Tenant"}}));
        const Cells cells = CellsOf(sheet, IDC_PARAM_LIST);
        EXPECT_EQ(cells[0][1], "Carol");
        EXPECT_EQ(cells[1][1], "Ng");
        EXPECT_EQ(cells[2][1], kCarol);
        EXPECT_EQ(cells[3][1], "Dana Whitfield");
        EXPECT_EQ(cells[4][1], "Harbour Row Estates");  // from the contact
        EXPECT_EQ(cells[5][1], kPrompt);                // "Delete" is no field to read
        EXPECT_EQ(Param("Trap").Value, "");
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, true, false));
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(Contacts(), 2u);  // the tag ran nothing on the contact
    EXPECT_EQ(recips_.front()->Role, "Landlord");
    EXPECT_EQ(recips_.back()->Role, "Tenant");
}

TEST_F(RecipsPage, AFieldIsReadOnlyAsOneOfTheContactsTextProperties)
{
    CRecipID carol;
    carol.FullName = "Carol Ng";
    carol.EmailAddress = kCarol;
    CRecipID three;
    three.FullName = "John Ronald Doe";
    three.EmailAddress = "jrd@doe.test";
    CRecipID bare;
    bare.FullName = "bare@doe.test";
    bare.EmailAddress = "bare@doe.test";
    CRecipID dana;
    dana.EmailAddress = kDana;
    dana.EntryID = kDanaEntryId;
    CRecipID gone = dana;
    gone.EntryID = "00000000DEADBEEF";
    const struct Case {
        const CRecipID* recipient;
        const char* field;
        HRESULT hr;
        const char* text;
    } cases[] = {
        {&carol, "FirstName", S_OK, "Carol"},
        {&carol, "LastName", S_OK, "Ng"},
        {&carol, "lastname", S_OK, "Ng"},
        {&three, "FirstName", S_OK, "John"},
        {&three, "LastName", S_OK, "Ronald Doe"},
        {&carol, "FullName", S_OK, "Carol Ng"},
        {&bare, "FullName", E_FAIL, ""},  // only the address again
        {&bare, "FirstName", E_FAIL, ""},
        {&carol, "Email1Address", S_OK, kCarol},
        {&carol, "CompanyName", E_FAIL, ""},  // no contact to ask
        {&carol, "Delete", DISP_E_UNKNOWNNAME, ""},
        {&dana, "FirstName", S_OK, "Dana"},
        {&dana, "JobTitle", S_OK, "Letting Manager"},
        {&dana, "BusinessTelephoneNumber", S_OK, "+1 555 0142"},
        {&dana, "MiddleName", E_FAIL, ""},
        {&dana, "Delete", DISP_E_UNKNOWNNAME, ""},
        {&dana, "Display", DISP_E_UNKNOWNNAME, ""},
        {&dana, "Save", DISP_E_UNKNOWNNAME, ""},
        {&dana, "EntryID", DISP_E_UNKNOWNNAME, ""},
        {&dana, "", DISP_E_UNKNOWNNAME, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(GetRecipField(*c.recipient, c.field, host_->AppDispatch(), text), c.hr) << c.field;
        EXPECT_EQ(text, c.text) << c.field;
    }
    std::string text = "kept";
    EXPECT_TRUE(FAILED(GetRecipField(gone, "FirstName", host_->AppDispatch(), text)));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(FAILED(GetRecipField(dana, "FirstName", nullptr, text)));
    EXPECT_EQ(Contacts(), 2u);
    EXPECT_EQ(hosttest::Number(hosttest::Get(hosttest::Object(host_->AppDispatch(), "Inspectors").Get(), "Count")), 0);
}

TEST_F(RecipsPage, AMailTextTooLongForTheInvitationBlocksThePage)
{
    AddRecipient(kCarol, "Carol Ng");
    const struct Case {
        const char* label;
        std::string body;
        bool tooLong;
    } cases[] = {
        {"255 bytes", std::string(255, 'x'), false},
        {"256 bytes", std::string(256, 'x'), true},
        {"128 two-byte characters", [] {
             std::string s;
             for (int i = 0; i < 128; ++i)
                 s += "\xC3\xA9";
             return s;
         }(), true},
        {"an empty body", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bodyParts_.clear();
        SetMailBody(c.body);
        Make();
        notices_.clear();
        Run([&](HWND sheet) {
            Reach(sheet, "Mail Only");
            ASSERT_EQ(notices_.size(), c.tooLong ? 1u : 0u);
            if (c.tooLong) {
                EXPECT_EQ(notices_[0].caption, "Email Too Big");
                EXPECT_EQ(notices_[0].templateId, static_cast<int>(IDD_TOOBIG));
            }
            EXPECT_EQ(Param("Note").Value, c.body.empty() ? "message unspecified" : c.body);
            EXPECT_EQ(Buttons(sheet), std::make_tuple(true, !c.tooLong, false));
            // A template that does not take the text frees the page.
            Press(sheet, ID_WIZBACK);
            Reach(sheet, "Alpha Receipt");
            EXPECT_EQ(Buttons(sheet), std::make_tuple(true, true, false));
            Press(sheet, IDCANCEL);
        });
        EXPECT_EQ(notices_.size(), c.tooLong ? 1u : 0u);
    }
    // Without the mail's body among the parts, a required text stays empty.
    bodyParts_.clear();
    Make();
    Run([&](HWND sheet) {
        Reach(sheet, "Mail Only");
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST), (Cells{{"Note", ""}}));
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        Press(sheet, IDCANCEL);
    });
}

TEST_F(RecipsPage, TemplatesWithNoAndWithTooManyParameters)
{
    AddRecipient(kCarol, "Carol Ng");
    Run([&](HWND sheet) {
        Reach(sheet, "Alpha Receipt");
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST), Cells{});
        EXPECT_EQ(CellsOf(sheet, IDC_RECIP_LIST), (Cells{{kCarol}}));  // no role column
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, true, false));
        Press(sheet, ID_WIZBACK);
        Reach(sheet, "Many");
        const Cells cells = CellsOf(sheet, IDC_PARAM_LIST);
        ASSERT_EQ(cells.size(), 100u);  // the rest are dropped
        EXPECT_EQ(cells.front(), (std::vector<std::string>{"P0", kPrompt}));
        EXPECT_EQ(cells.back(), (std::vector<std::string>{"P99", kPrompt}));
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        Press(sheet, IDCANCEL);
    });
}

// A failed listing leaves the page incomplete, whatever the template; showing the page again
// asks once more.
TEST_F(RecipsPage, AListingThatFailsIsAskedAgain)
{
    Script(svctest::Answer(500, qbpeer::ScriptedBody::Fault, 1, "Busy", "ListParameters"));
    Run([&](HWND sheet) {
        Reach(sheet, "Alpha Receipt");
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0].caption, "Quillbrook Error");
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        PostMessage(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        Settle();
        EXPECT_EQ(State(sheet).pageCaption, kRecipsCaption);
        Press(sheet, ID_WIZBACK);
        Press(sheet, ID_WIZNEXT);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, true, false));
        Press(sheet, ID_WIZNEXT);
        EXPECT_EQ(State(sheet).pageCaption, kWorkflowCaption);
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_EQ(RequestsOf("ListParameters").size(), 2u);
}

// A listing that starts empties the lists at once: nothing of the template before stays to be
// edited while the next one's parameters are on their way.
TEST_F(RecipsPage, AListingStartsWithEmptyLists)
{
    AddRecipient(kCarol, "Carol Ng");
    Run([&](HWND sheet) {
        Reach(sheet, "Zeta Lease");
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST).size(), 10u);
        Press(sheet, ID_WIZBACK);
        ChooseTemplate(sheet, "Many");
        ShowWhileListing(sheet);
        EXPECT_TRUE(wizard_->sheet.IsRunning());
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST), Cells{});
        EXPECT_EQ(CellsOf(sheet, IDC_RECIP_LIST), (Cells{{kCarol}}));
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, false, false));
        Settle();
        EXPECT_EQ(CellsOf(sheet, IDC_PARAM_LIST).size(), 100u);
        Press(sheet, IDCANCEL);
    });
}

// A listing that ends after the user went back sets no buttons of the page shown then.
TEST_F(RecipsPage, OnlyThePageShownSetsTheButtons)
{
    Run([&](HWND sheet) {
        ChooseTemplate(sheet, "Alpha Receipt");
        ShowWhileListing(sheet);
        Press(sheet, ID_WIZBACK);
        EXPECT_FALSE(wizard_->sheet.IsRunning());  // the listing ran to its end meanwhile
        EXPECT_EQ(State(sheet).pageCaption, kTemplateCaption);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(false, true, false));  // the first page: no Back
        // Its result stands: back on the page, nothing is asked again.
        Press(sheet, ID_WIZNEXT);
        EXPECT_EQ(Buttons(sheet), std::make_tuple(true, true, false));
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(RequestsOf("ListParameters").size(), 1u);
}

}  // namespace
}  // namespace wiztest
