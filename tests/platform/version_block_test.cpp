// Version blocks: the source compiled as the resource compiler does, read back by path and
// sub-block.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "qbwin/version.h"

namespace {

using namespace qbwin;

TEST(VersionBlock, TheFixedPartAndTheTextsReadBack)
{
    std::string block, error;
    ASSERT_TRUE(CompileVersionBlock("# a library\nFILEVERSION 1.2.3.4\nPRODUCTVERSION 5.6.7.8\n"
                                    "BLOCK \"040904b0\"\nVALUE \"ProductName\", \"A \\\"quoted\\\" name\"\n"
                                    "VALUE \"Empty\", \"\"\n",
                                    block, error))
        << error;
    void* found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &found, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);
    ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904B0\\productname", &found, &length));
    EXPECT_EQ(std::string(static_cast<const char*>(found)), "A \"quoted\" name");
    ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\Empty", &found, &length));
    EXPECT_EQ(length, 1u);
    for (const char* missing : {"\\StringFileInfo\\040904b0\\Comments", "\\StringFileInfo\\0409\\Empty",
                                "\\VarFileInfo\\Translation", "\\StringFileInfo", ""})
        EXPECT_FALSE(VerQueryValue(block.data(), missing, &found, &length)) << missing;
    EXPECT_FALSE(GetFileVersionInfoSize("/nonexistent/libnothing.so", nullptr));
}

TEST(VersionBlock, ASourceThatDoesNotReadIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"FILEVERSION 1.0.0\n", "line 1: a version is four numbers of 0..65535 joined by dots"},
        {"FILEVERSION 1.0.0.65536\n", "line 1: a version is four numbers of 0..65535 joined by dots"},
        {"PRODUCTVERSION 1.0.0.1\n", "no FILEVERSION"},
        {"FILEVERSION 1.0.0.1\nVALUE \"A\", \"b\"\n", "line 2: VALUE before BLOCK"},
        {"FILEVERSION 1.0.0.1\nBLOCK \"0409\"\nVALUE \"A\" \"b\"\n", "line 3: expected VALUE \"<name>\", \"<text>\""},
        {"FILEVERSION 1.0.0.1\nCOMMENTS x\n", "line 2: unknown statement COMMENTS"},
    };
    for (const auto& [source, message] : cases) {
        std::string block, error;
        EXPECT_FALSE(CompileVersionBlock(source, block, error)) << source;
        EXPECT_EQ(error, message) << source;
    }
}

}  // namespace
