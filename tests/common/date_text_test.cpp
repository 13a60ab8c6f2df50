#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "service/DateText.h"
#include "support/scoped_env.h"

using namespace qbwin;

namespace {

// US Eastern time with its daylight-saving rule, without relying on installed zone files.
class EasternTime : public ::testing::Test {
protected:
    void SetUp() override { ::tzset(); }
    void TearDown() override
    {
        tz_.reset();
        ::tzset();
    }

private:
    std::unique_ptr<qbtest::ScopedEnv> tz_ = std::make_unique<qbtest::ScopedEnv>("TZ", "EST5EDT,M3.2.0,M11.1.0");
};

std::time_t Utc(int y, int mo, int d, int h, int mi, int s)
{
    return *UtcFieldsToTime({y, mo, d, h, mi, s});
}

}  // namespace

TEST_F(EasternTime, IsoTexts)
{
    struct Case { const char* text; std::time_t instant; } cases[] = {
        {"2011-03-04T05:06:07-05:00", Utc(2011, 3, 4, 10, 6, 7)},
        {"2011-03-04T05:06:07+05:30", Utc(2011, 3, 3, 23, 36, 7)},
        {"2011-03-04T05:06:07", Utc(2011, 3, 4, 10, 6, 7)},         // local, standard time
        {"2011-07-04T05:06:07", Utc(2011, 7, 4, 9, 6, 7)},          // local, daylight saving
        {"2011-07-04T05:06:07.123", Utc(2011, 7, 4, 9, 6, 7)},      // 23 characters: local
        {"2011-07-04T05:06:07Z", Utc(2011, 7, 4, 9, 6, 7)},         // 20 characters: local
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::time_t out = 0;
        ASSERT_TRUE(IsoTextToTime(c.text, out));
        EXPECT_EQ(out, c.instant);
    }
}

TEST_F(EasternTime, IsoTextFailures)
{
    std::time_t out = 42;
    EXPECT_FALSE(IsoTextToTime("2011-03-04T05:06:0", out));
    EXPECT_EQ(out, 42);
    for (const char* text : {"2011-13-04T05:06:07", "1899-03-04T05:06:07", "2011-03-04T24:06:07", "2011-03-00T05:06:07"}) {
        SCOPED_TRACE(text);
        try {
            IsoTextToTime(text, out);
            ADD_FAILURE() << "no error raised";
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, E_FAIL);
        }
    }
    // 31 February passes the field check but is no date.
    try {
        IsoTextToTime("2011-02-31T05:06:07", out);
        ADD_FAILURE() << "no error raised";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_INVALIDARG);
    }
    EXPECT_EQ(out, 42);
}

TEST_F(EasternTime, UsDatesToFileTimes)
{
    struct Case { const char* text; bool ok; std::time_t instant; } cases[] = {
        {"7/4/2011", true, Utc(2011, 7, 4, 4, 0, 0)},     // midnight EDT
        {"1/15/2011", true, Utc(2011, 1, 15, 5, 0, 0)},   // midnight EST
        {"12/31/1999", true, Utc(1999, 12, 31, 5, 0, 0)},
        {"7/4/11", false, 0},
        {"13/40/2011", false, 0},
        {"2/30/2011", false, 0},
        {"07-04-2011", false, 0},
        {"7/4 2011 x", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FILETIME out{1, 1};
        EXPECT_EQ(UsDateToFileTime(c.text, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(UnixFromFileTime(out), c.instant);
        }
    }
    FILETIME out;
    EXPECT_FALSE(UsDateToFileTime(nullptr, out));
}

TEST(DateText, NormalizeUsDate)
{
    struct Case { const char* in; bool ok; const char* out; } cases[] = {
        {"7/4/2011", true, "07/04/2011"},
        {"1/2/3", true, "01/02/0003"},
        {"x/y/z", true, "00/00/0000"},
        {"12/31/1999 ", true, "12/31/1999"},
        {"7-4-2011", false, "7-4-2011"},
        {"7/4", false, "7/4"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(NormalizeUsDate(text), c.ok) << c.in;
        EXPECT_EQ(text, c.out);
    }
}
