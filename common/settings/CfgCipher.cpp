// Enciphered text values of the settings store. A text is stored as its UTF-16LE code units
// (no terminator), zero-padded to whole 8-byte blocks and enciphered; both libraries use the
// same key, a build setting, so each reads what the other stored.
#include <string_view>
#include <vector>

#include "qbwin/text.h"
#include "settings/Blowfish.h"
#include "settings/CfgBase.h"

using namespace qbwin;

namespace {

constexpr std::uint8_t HexNibble(char c)
{
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

constexpr std::array<std::uint8_t, 8> ParseKey(std::string_view hex)
{
    std::array<std::uint8_t, 8> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(HexNibble(hex[2 * i]) << 4 | HexNibble(hex[2 * i + 1]));
    return key;
}

static_assert(std::string_view(QB_CREDENTIALS_KEY).size() == 16, "QB_CREDENTIALS_KEY takes 16 hex digits");
constexpr std::array<std::uint8_t, 8> kCredentialsKey = ParseKey(QB_CREDENTIALS_KEY);

}  // namespace

bool CCfgBase::InitCipher()
{
    if (!m_pCipher) {
        m_pCipher = std::make_unique<BlowfishContext>();
        BlowfishSetKey(kCredentialsKey.data(), kCredentialsKey.size(), *m_pCipher);
    }
    return true;
}

void CCfgBase::SetEncrypted(std::string_view value, std::string_view name)
{
    if (!InitCipher())
        return;
    const std::string wide = text::Utf8ToUtf16LeBytes(value);
    // The padded length counts two bytes per narrow byte, so every UTF-16 unit fits.
    const std::size_t padded = (2 * value.size() + 7) / 8 * 8;
    std::vector<std::uint8_t> buffer(padded, 0);
    std::copy(wide.begin(), wide.end(), buffer.begin());
    BlowfishEncryptBuffer(*m_pCipher, buffer.data(), buffer.data(), padded);
    SetBinary(name, buffer.data(), static_cast<DWORD>(padded));
}

HRESULT CCfgBase::GetEncrypted(std::string_view name, std::string& out)
{
    if (!InitCipher())
        return E_FAIL;
    std::vector<std::uint8_t> stored;
    const HRESULT hr = GetBinary(name, stored);
    if (FAILED(hr))
        return hr;
    // Whole blocks (a value edited by hand may end short), and a zero code unit after them, so
    // a text that fills its last block completely still ends.
    stored.resize((stored.size() + 7) / 8 * 8, 0);
    std::vector<std::uint8_t> plain(stored.size() + 2, 0);
    BlowfishDecryptBuffer(*m_pCipher, stored.data(), plain.data(), stored.size());
    std::size_t end = 0;
    while (plain[end] != 0 || plain[end + 1] != 0)
        end += 2;
    out = text::Utf16LeBytesToUtf8(std::string_view(reinterpret_cast<const char*>(plain.data()), end));
    return S_OK;
}
