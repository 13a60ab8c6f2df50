#include "settings/Blowfish.h"

#include <algorithm>
#include <cstring>

#include "settings/BlowfishTables.h"

namespace {

constexpr int kRounds = 16;

std::uint32_t F(const BlowfishContext& ctx, std::uint32_t x)
{
    const auto& s = ctx.S;
    return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

std::uint32_t LoadLe(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void StoreLe(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

template <typename BlockOp>
void ForEachBlock(const BlowfishContext& ctx, const std::uint8_t* source, std::uint8_t* destination,
                  std::size_t length, BlockOp op)
{
    for (std::size_t offset = 0; offset < length; offset += 8) {
        std::uint8_t block[8] = {};
        std::memcpy(block, source + offset, std::min<std::size_t>(8, length - offset));
        std::uint32_t left = LoadLe(block);
        std::uint32_t right = LoadLe(block + 4);
        op(ctx, left, right);
        StoreLe(destination + offset, left);
        StoreLe(destination + offset + 4, right);
    }
}

}  // namespace

void BlowfishEncryptBlock(const BlowfishContext& ctx, std::uint32_t& left, std::uint32_t& right)
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = 0; i < kRounds; ++i) {
        l ^= ctx.P[i];
        r ^= F(ctx, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= ctx.P[kRounds];
    l ^= ctx.P[kRounds + 1];
    left = l;
    right = r;
}

void BlowfishDecryptBlock(const BlowfishContext& ctx, std::uint32_t& left, std::uint32_t& right)
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int i = kRounds + 1; i > 1; --i) {
        l ^= ctx.P[i];
        r ^= F(ctx, l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= ctx.P[1];
    l ^= ctx.P[0];
    left = l;
    right = r;
}

void BlowfishSetKey(const std::uint8_t* key, std::size_t keyLength, BlowfishContext& ctx)
{
    std::copy(std::begin(kBlowfishInitP), std::end(kBlowfishInitP), ctx.P.begin());
    std::copy(std::begin(kBlowfishInitS), std::end(kBlowfishInitS), ctx.S.begin());
    std::size_t k = 0;
    for (auto& word : ctx.P) {
        std::uint32_t data = 0;
        for (int i = 0; i < 4; ++i, k = (k + 1) % keyLength)
            data = (data << 8) | key[k];
        word ^= data;
    }
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < ctx.P.size(); i += 2) {
        BlowfishEncryptBlock(ctx, l, r);
        ctx.P[i] = l;
        ctx.P[i + 1] = r;
    }
    for (std::size_t i = 0; i < ctx.S.size(); i += 2) {
        BlowfishEncryptBlock(ctx, l, r);
        ctx.S[i] = l;
        ctx.S[i + 1] = r;
    }
}

std::size_t BlowfishEncryptBuffer(const BlowfishContext& ctx, const std::uint8_t* source, std::uint8_t* destination,
                                  std::size_t length)
{
    ForEachBlock(ctx, source, destination, length, BlowfishEncryptBlock);
    return (length + 7) / 8 * 8;
}

void BlowfishDecryptBuffer(const BlowfishContext& ctx, const std::uint8_t* source, std::uint8_t* destination,
                           std::size_t length)
{
    ForEachBlock(ctx, source, destination, (length + 7) / 8 * 8, BlowfishDecryptBlock);
}
