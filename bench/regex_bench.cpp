// What a parameter check costs on the UI thread: parsing the address pattern, matching a typical
// value, and the worst case, a runaway pattern that spends the whole default step budget.
#include <benchmark/benchmark.h>

#include <string>

#include "qbwin/regex.h"

using namespace qbwin::regex;

namespace {

const char kAddress[] = "^[a-zA-Z0-9\\._%\\+\\-]+@([a-zA-Z0-9-]+\\.)+\\c\\c\\c?\\c?$";

void BM_ParseAddressPattern(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Pattern::Parse(kAddress, true));
}
BENCHMARK(BM_ParseAddressPattern);

void BM_MatchAddress(benchmark::State& state)
{
    const auto pattern = Pattern::Parse(kAddress, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern->Match("first.last+tag@mail.example.co.uk"));
}
BENCHMARK(BM_MatchAddress);

// Ends with BudgetExhausted after kDefaultStepBudget steps: the longest a check can block.
void BM_ExhaustDefaultBudget(benchmark::State& state)
{
    const auto pattern = Pattern::Parse("(a+)+b", true);
    const std::string text(40, 'a');
    for (auto _ : state) {
        if (pattern->Match(text) != MatchResult::BudgetExhausted)
            state.SkipWithError("the budget did not run out");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDefaultStepBudget));
}
BENCHMARK(BM_ExhaustDefaultBudget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
