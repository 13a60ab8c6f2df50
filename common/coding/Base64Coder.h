// Base64 text of a block of bytes, in memory (RFC 4648 alphabet, "=" padding, no line breaks).
// The coder keeps its two buffers between calls and only grows them, so encoding a file piece
// by piece allocates once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class Base64Coder {
public:
    Base64Coder() = default;
    virtual ~Base64Coder() = default;
    Base64Coder(const Base64Coder&) = delete;
    Base64Coder& operator=(const Base64Coder&) = delete;

    // Replaces the text by the encoding of the bytes.
    virtual void Encode(const std::uint8_t* bytes, std::uint32_t count);
    // The NUL-terminated text; EncodedLength() characters long.
    virtual const char* GetEncoded();
    // Make the buffer hold at least n bytes, zero it and empty it. Capacities grow to the next
    // multiple of 4096 above n; a size that cannot be held throws std::bad_alloc.
    virtual void ReserveEncoded(std::uint32_t n);
    virtual void ReserveDecoded(std::uint32_t n);
    virtual void LoadDecodedInput(const std::uint8_t* bytes, std::uint32_t count);
    // The four characters of a group of one to three bytes, padded with "=".
    virtual void EmitQuad(const std::uint8_t* group, std::uint32_t count, char* destination);
    virtual std::array<std::uint8_t, 4> SplitSextets(const std::uint8_t* three);

    std::uint32_t EncodedLength() const { return m_nTextLength; }
    std::uint32_t EncodedCapacity() const { return m_nTextCapacity; }
    std::uint32_t DecodedLength() const { return m_nInputLength; }
    std::uint32_t DecodedCapacity() const { return m_nInputCapacity; }

protected:
    std::unique_ptr<std::uint8_t[]> m_pInput;
    std::unique_ptr<char[]> m_pText;
    std::uint32_t m_nInputCapacity = 0;
    std::uint32_t m_nTextCapacity = 0;
    std::uint32_t m_nInputLength = 0;
    std::uint32_t m_nTextLength = 0;
};
