#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "qbwin/registry.h"
#include "service/Credentials.h"
#include "settings/Blowfish.h"
#include "settings/Config.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

std::uint64_t Hex64(const char* hex) { return std::stoull(hex, nullptr, 16); }

std::string StoredValue(const char* name)
{
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, "Software\\Quillbrook\\Quillbrook for Outlook", KEY_READ) != ERROR_SUCCESS)
        return "<no key>";
    DWORD size = 0;
    if (RegQueryValueEx(key.get(), name, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return "<absent>";
    std::string data(size, '\0');
    RegQueryValueEx(key.get(), name, nullptr, reinterpret_cast<std::uint8_t*>(data.data()), &size);
    return data;
}

std::string ToHex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
}

class CredentialsTest : public qbtest::ProfileTest {};

}  // namespace

// The published vectors treat each half as a big-endian word; the block operation takes the
// halves as words, so the vectors apply to it directly.
TEST(Blowfish, PublishedVectors)
{
    struct Vector { const char* key; const char* plain; const char* cipher; } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        std::uint8_t key[8];
        const std::uint64_t k = Hex64(v.key);
        for (int i = 0; i < 8; ++i)
            key[i] = static_cast<std::uint8_t>(k >> (56 - 8 * i));
        BlowfishContext ctx;
        BlowfishSetKey(key, sizeof key, ctx);
        const std::uint64_t p = Hex64(v.plain);
        std::uint32_t left = static_cast<std::uint32_t>(p >> 32), right = static_cast<std::uint32_t>(p);
        BlowfishEncryptBlock(ctx, left, right);
        EXPECT_EQ((std::uint64_t{left} << 32) | right, Hex64(v.cipher));
        BlowfishDecryptBlock(ctx, left, right);
        EXPECT_EQ((std::uint64_t{left} << 32) | right, p);
    }
}

TEST(Blowfish, BuffersUseLittleEndianHalvesAndZeroPadding)
{
    const std::uint8_t key[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    BlowfishContext ctx;
    BlowfishSetKey(key, sizeof key, ctx);
    // 0x4EF99745 0x6198DD78 is the all-zero block's cipher text; here written little-endian.
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(BlowfishEncryptBuffer(ctx, buffer, buffer, 3), 8u);
    const std::uint8_t expected[8] = {0x45, 0x97, 0xF9, 0x4E, 0x78, 0xDD, 0x98, 0x61};
    EXPECT_EQ(std::string(buffer, buffer + 8), std::string(expected, expected + 8));

    const std::uint8_t source[5] = {'h', 'e', 'l', 'l', 'o'};
    std::uint8_t enciphered[8], deciphered[8];
    EXPECT_EQ(BlowfishEncryptBuffer(ctx, source, enciphered, sizeof source), 8u);
    BlowfishDecryptBuffer(ctx, enciphered, deciphered, 8);
    EXPECT_EQ(std::string(deciphered, deciphered + 8), std::string("hello\0\0\0", 8));
}

TEST_F(CredentialsTest, StoredLengthsFollowTheTextLength)
{
    struct Case { const char* user; const char* context; std::size_t stored; } cases[] = {
        {"", "", 8},          // just the TAB
        {"ab", "c", 8},       // four characters fill one block exactly
        {"ab", "cd", 16},     // five need a padding block
        {"user", "0123456789abcdef0123456789abcdef", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "|" + c.context);
        CConfig config;
        config.SetCredentials({c.user, c.context});
        EXPECT_EQ(StoredValue("Credentials").size(), c.stored);
        CCredentials out;
        ASSERT_EQ(config.GetCredentials(out), S_OK);
        EXPECT_EQ(out.UserName, c.user);
        EXPECT_EQ(out.ContextIdentifier, c.context);
    }
}

TEST_F(CredentialsTest, GoldenStoredValue)
{
    CConfig config;
    config.SetCredentials({"ab", "c"});
    // One block: UTF-16LE "ab\tc" enciphered with the default build key.
    EXPECT_EQ(ToHex(StoredValue("Credentials")), "9fbfd855a608b515");
}

TEST_F(CredentialsTest, TextsRoundTrip)
{
    struct Case { const char* label; std::string user; std::string context; } cases[] = {
        {"TAB in the context identifier", "jane", "ctx\twith\ttabs"},
        {"non-ASCII", "J\xC3\xBCrgen \xE2\x82\xAC", "\xF0\x9F\x98\x80-ctx"},
        {"longer than 128 characters", std::string(100, 'u'), std::string(150, 'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CConfig config;
        config.SetCredentials({c.user, c.context});
        CCredentials out;
        ASSERT_EQ(CConfig().GetCredentials(out), S_OK);
        EXPECT_EQ(out.UserName, c.user);
        EXPECT_EQ(out.ContextIdentifier, c.context);
    }
}

// Whatever the store accepts reads back: an account is never saved and then "unknown".
TEST_F(CredentialsTest, AccountsOfAnyLengthReadBackThroughBothValues)
{
    for (std::size_t length : {8u, 128u, 129u, 300u, 2000u}) {
        SCOPED_TRACE(length);
        CCredentials account{std::string(length, 'u'), "ctx-"};
        for (std::size_t i = 0; i < length; ++i)
            account.ContextIdentifier += "\xC3\xA9";
        CConfig().SetCredentials(account, "sandbox");
        for (std::optional<std::string_view> label : {std::optional<std::string_view>{}, std::optional<std::string_view>{"sandbox"}}) {
            CCredentials out;
            ASSERT_EQ(CConfig().GetCredentials(out, label), S_OK);
            EXPECT_EQ(out.UserName, account.UserName);
            EXPECT_EQ(out.ContextIdentifier, account.ContextIdentifier);
        }
    }
}

TEST_F(CredentialsTest, LabelledCredentialsAreWrittenTwiceAndSetTheServer)
{
    CConfig config;
    config.SetCredentials({"prod-user", "prod-ctx"}, "production");
    EXPECT_EQ(StoredValue("Credentials"), StoredValue("productionCredentials"));
    EXPECT_EQ(StoredValue("Server"), std::string("production") + '\0');
    EXPECT_EQ(StoredValue("sandboxCredentials"), "<absent>");

    CCredentials out;
    ASSERT_EQ(config.GetCredentials(out, "production"), S_OK);
    EXPECT_EQ(out.UserName, "prod-user");
    EXPECT_EQ(config.GetCredentials(out, "sandbox"), E_FAIL);
}

TEST_F(CredentialsTest, UnreadableValuesLeaveTheAccountUnknown)
{
    CConfig config;
    CCredentials out{"keep", "keep"};
    EXPECT_EQ(config.GetCredentials(out), E_FAIL);  // nothing stored

    config.SetEncrypted("no tab here", "Credentials");
    EXPECT_EQ(config.GetCredentials(out), E_FAIL);

    // Not whole blocks: a value edited by hand is read without running past its end.
    const std::string odd(9, 'x');
    config.SetBinary("Credentials", reinterpret_cast<const std::uint8_t*>(odd.data()), static_cast<DWORD>(odd.size()));
    EXPECT_EQ(config.GetCredentials(out), E_FAIL);
    EXPECT_EQ(out.UserName, "keep");
    EXPECT_EQ(out.ContextIdentifier, "keep");
}

TEST_F(CredentialsTest, ATextFillingItsLastBlockReadsWhole)
{
    CConfig config;
    config.SetEncrypted("abcd", "Probe");  // 8 bytes of UTF-16, no zero code unit in the block
    std::string out;
    ASSERT_EQ(config.GetEncrypted("Probe", out), S_OK);
    EXPECT_EQ(out, "abcd");
}
