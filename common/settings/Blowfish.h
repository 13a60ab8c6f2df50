// The block cipher of the stored credentials: Blowfish, 16 rounds, ECB. Inside a block, bytes
// 0-3 form the left half and bytes 4-7 the right half, each a little-endian word; stored values
// depend on that order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct BlowfishContext {
    std::array<std::uint32_t, 18> P;
    std::array<std::uint32_t, 4 * 256> S;
};

void BlowfishSetKey(const std::uint8_t* key, std::size_t keyLength, BlowfishContext& ctx);
void BlowfishEncryptBlock(const BlowfishContext& ctx, std::uint32_t& left, std::uint32_t& right);
void BlowfishDecryptBlock(const BlowfishContext& ctx, std::uint32_t& left, std::uint32_t& right);

// Enciphers length bytes block by block, a short last block filled with zeros; source and
// destination may be the same buffer. The destination must hold the padded length, which is
// returned.
std::size_t BlowfishEncryptBuffer(const BlowfishContext& ctx, const std::uint8_t* source, std::uint8_t* destination,
                                  std::size_t length);
// Deciphers ceil(length / 8) whole blocks; both buffers hold that many blocks.
void BlowfishDecryptBuffer(const BlowfishContext& ctx, const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t length);
