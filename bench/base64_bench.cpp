// The in-memory encoder's hot loop: one 48-byte line (what EncodeFile hands it) and larger
// blocks, with the coder reused as EncodeFile reuses it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "coding/Base64Coder.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t size)
{
    std::mt19937 gen(42);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(gen());
    return bytes;
}

void BM_Encode(benchmark::State& state)
{
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    Base64Coder coder;
    for (auto _ : state) {
        coder.Encode(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(coder.GetEncoded());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// A fresh coder per call pays for its first buffers.
void BM_EncodeFreshCoder(benchmark::State& state)
{
    const auto bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Base64Coder coder;
        coder.Encode(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(coder.GetEncoded());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Encode)->Arg(3)->Arg(48)->Arg(3000)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(BM_EncodeFreshCoder)->Arg(48)->Arg(64 << 10);

BENCHMARK_MAIN();
