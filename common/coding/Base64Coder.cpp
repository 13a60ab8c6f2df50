#include "coding/Base64Coder.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint64_t kBlock = 4096;

// The two characters of every 12-bit half of a group: one lookup instead of two.
using PairTable = std::array<std::array<char, 2>, 4096>;
constexpr PairTable MakePairs()
{
    PairTable pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
    return pairs;
}
constexpr PairTable kPairs = MakePairs();

// The next multiple of 4096 above n (not "at least n": a buffer of exactly n grows too).
std::uint32_t GrownCapacity(std::uint64_t n)
{
    const std::uint64_t capacity = (n / kBlock + 1) * kBlock;
    if (capacity > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(capacity);
}

// Only the first `length` bytes can have changed since the buffer was last zeroed (the coder
// writes its buffers front to back and hands out the text read-only), so zeroing them leaves
// the whole buffer zero at a fraction of the cost: EncodeFile reserves once per 48 bytes.
template <typename T>
void Reserve(std::unique_ptr<T[]>& buffer, std::uint32_t& capacity, std::uint32_t& length, std::uint32_t n)
{
    if (capacity < n) {
        const std::uint32_t grown = GrownCapacity(n);
        buffer.reset();
        capacity = 0;
        buffer = std::make_unique<T[]>(grown);  // value-initialised: zero
        capacity = grown;
    } else if (buffer) {
        std::memset(buffer.get(), 0, length);
    }
    length = 0;
}

std::uint32_t GroupBits(const std::uint8_t* group, std::uint32_t count)
{
    std::uint32_t bits = std::uint32_t{group[0]} << 16;
    if (count > 1)
        bits |= std::uint32_t{group[1]} << 8;
    if (count > 2)
        bits |= group[2];
    return bits;
}

void WriteQuad(std::uint32_t bits, std::uint32_t count, char* destination)
{
    destination[0] = kAlphabet[bits >> 18];
    destination[1] = kAlphabet[bits >> 12 & 0x3F];
    destination[2] = count > 1 ? kAlphabet[bits >> 6 & 0x3F] : '=';
    destination[3] = count > 2 ? kAlphabet[bits & 0x3F] : '=';
}

}  // namespace

void Base64Coder::Encode(const std::uint8_t* bytes, std::uint32_t count)
{
    LoadDecodedInput(bytes, count);
    const std::uint64_t textSize = 2 * std::uint64_t{count};
    if (textSize > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    ReserveEncoded(static_cast<std::uint32_t>(textSize));
    // Whole groups are EmitQuad inline, a pair of characters per lookup: the encoder's hot spot.
    const std::uint8_t* in = m_pInput.get();
    char* out = m_pText.get();
    const std::uint32_t whole = m_nInputLength / 3 * 3;
    std::uint32_t length = 0;
    for (std::uint32_t at = 0; at < whole; at += 3, length += 4) {
        const std::uint32_t bits = GroupBits(in + at, 3);
        std::memcpy(out + length, kPairs[bits >> 12].data(), 2);
        std::memcpy(out + length + 2, kPairs[bits & 0xFFF].data(), 2);
    }
    if (whole < m_nInputLength) {
        EmitQuad(in + whole, m_nInputLength - whole, out + length);
        length += 4;
    }
    m_nTextLength = length;
}

const char* Base64Coder::GetEncoded()
{
    // Before the first text buffer exists the text is empty, not absent.
    return m_pText ? m_pText.get() : "";
}

void Base64Coder::ReserveEncoded(std::uint32_t n)
{
    Reserve(m_pText, m_nTextCapacity, m_nTextLength, n);
}

void Base64Coder::ReserveDecoded(std::uint32_t n)
{
    Reserve(m_pInput, m_nInputCapacity, m_nInputLength, n);
}

void Base64Coder::LoadDecodedInput(const std::uint8_t* bytes, std::uint32_t count)
{
    ReserveDecoded(count);
    if (count > 0)
        std::memcpy(m_pInput.get(), bytes, count);
    m_nInputLength = count;
}

void Base64Coder::EmitQuad(const std::uint8_t* group, std::uint32_t count, char* destination)
{
    // Missing bytes count as zero bits; their characters become "=".
    WriteQuad(GroupBits(group, count), count, destination);
}

std::array<std::uint8_t, 4> Base64Coder::SplitSextets(const std::uint8_t* three)
{
    const std::uint32_t bits = GroupBits(three, 3);
    return {static_cast<std::uint8_t>(bits >> 18), static_cast<std::uint8_t>(bits >> 12 & 0x3F),
            static_cast<std::uint8_t>(bits >> 6 & 0x3F), static_cast<std::uint8_t>(bits & 0x3F)};
}
