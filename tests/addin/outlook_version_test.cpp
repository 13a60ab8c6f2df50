// The installed Outlook's version text, read from its registered current version, and the
// text comparison every version test of the add-in uses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AddinState.h"
#include "qbwin/registry.h"
#include "support/fresh_profile.h"

namespace {

using namespace qbwin;

class OutlookVersion : public qbtest::ProfileTest {
protected:
    // Stores the bytes as they are (a text without its NUL when so given).
    static void PutCurVer(const std::string& bytes)
    {
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer", "", KEY_WRITE), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key.get(), "", REG_SZ, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
};

TEST_F(OutlookVersion, IsTheTextAfterTheLastPointOfTheRegisteredCurrentVersion)
{
    struct Case {
        const char* what;
        std::optional<std::string> stored;  // nothing: no CurVer key at all
        const char* version;
    };
    const std::string filler(497, 'x');
    const Case cases[] = {
        {"Outlook 2003", std::string("Outlook.Application.11", 23), "11"},
        {"Outlook 2007", std::string("Outlook.Application.12", 23), "12"},
        {"Outlook 2010", std::string("Outlook.Application.14", 23), "14"},
        {"an old one", std::string("Outlook.Application.9", 22), "9"},
        {"stored without its NUL", std::string("Outlook.Application.12"), "12"},
        {"no point", std::string("OutlookApplication", 19), "11"},
        {"a point at the end", std::string("Outlook.Application.", 21), ""},
        {"no key", std::nullopt, "11"},
        {"512 bytes without a NUL", filler + ".Application.15", "15"},
        {"longer than 512 bytes", filler + ".Application.15" + "6", "11"},
    };
    ASSERT_EQ(cases[8].stored->size(), 512u);
    for (const Case& c : cases) {
        RegDeleteTree(HKEY_CLASSES_ROOT, "Outlook.Application");
        if (c.stored)
            PutCurVer(*c.stored);
        EXPECT_EQ(GetOutlookVersion(), c.version) << c.what;
    }
}

TEST(OutlookVersionOrder, IsTheOrderOfTextNotOfNumbers)
{
    struct Case {
        const char* version;
        bool below11, below12, below13;
    };
    const Case cases[] = {
        {"10", true, true, true},    {"11", false, true, true},  {"12", false, false, true},
        {"14", false, false, false}, {"9", false, false, false}, {"100", true, true, true},
        {"", true, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutlookVersionBelow(c.version, "11"), c.below11) << c.version;
        EXPECT_EQ(OutlookVersionBelow(c.version, "12"), c.below12) << c.version;
        EXPECT_EQ(OutlookVersionBelow(c.version, "13"), c.below13) << c.version;
    }
}

}  // namespace
