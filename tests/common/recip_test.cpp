#include <gtest/gtest.h>

#include "service/Recip.h"

TEST(Recipients, SetFullNameSplitsWhatIsNotKnown)
{
    struct Case {
        const char* label;
        const char* first;
        const char* last;
        const char* text;
        const char* wantFirst;
        const char* wantLast;
        const char* wantFull;
    } cases[] = {
        {"last, first", "", "", "Doe, John", "John", "Doe", "John Doe"},
        {"three words", "", "", "John Ronald Doe", "John", "Ronald Doe", "John Ronald Doe"},
        {"one word", "", "", "Cher", "", "", "Cher"},
        {"both known", "Jane", "Roe", "Doe, John", "Jane", "Roe", "Doe, John"},
        {"first known only", "Jane", "", "John Doe", "John", "Doe", "John Doe"},
        {"comma without space", "", "", "Doe,John", "", "", "Doe,John"},
        {"empty text", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CRecipID id;
        id.FirstName = c.first;
        id.LastName = c.last;
        id.SetFullName(c.text);
        EXPECT_EQ(id.FirstName, c.wantFirst);
        EXPECT_EQ(id.LastName, c.wantLast);
        EXPECT_EQ(id.FullName, c.wantFull);
    }
}

TEST(Recipients, ANullNameChangesNothingAndANewRecordIsATo)
{
    CRecipID id;
    id.FullName = "kept";
    id.SetFullName(nullptr);
    EXPECT_EQ(id.FullName, "kept");
    const CRecip recip;
    EXPECT_EQ(recip.RecipKind, CRecip::To);
    EXPECT_TRUE(recip.Role.empty());
}
