// The letter draw and the whole batch against the bare generator chain.
#include <benchmark/benchmark.h>

#include "generator/LetterSource.h"
#include "generator/PasswordBatch.h"
#include "rtl/Random.h"

namespace {

// The floor: one generator step after another, nothing else.
void BM_BareGeneratorSteps(benchmark::State& state) {
    const auto steps = static_cast<std::uint32_t>(state.range(0));
    std::uint32_t seed = 1;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < steps; ++i) {
            seed = rtl::NextSeed(seed);
        }
        benchmark::DoNotOptimize(seed);
    }
    state.counters["steps/s"] =
        benchmark::Counter(double(steps), benchmark::Counter::kIsIterationInvariantRate);
    // What the draw could reach if it cost nothing but its generator steps.
    state.counters["letter floor/s"] = benchmark::Counter(
        double(steps) * 24.0 / 91.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LetterDraw(benchmark::State& state) {
    const auto letters = static_cast<std::int32_t>(state.range(0));
    gen::CharList items;
    for (auto _ : state) {
        items.Clear();
        std::int32_t nCC = 0;
        gen::DrawLetters(items, letters, nCC, gen::LetterSet);
        benchmark::DoNotOptimize(items.Get(letters - 1));
    }
    state.counters["letters/s"] =
        benchmark::Counter(double(letters), benchmark::Counter::kIsIterationInvariantRate);
}

// Draw plus lines for passwords of 20 letters.
void BM_WholeBatch(benchmark::State& state) {
    const auto letters = static_cast<std::int32_t>(state.range(0));
    const std::int32_t nChr = 20;
    const std::int32_t nPSWD = letters / nChr;
    gen::CharList items;
    for (auto _ : state) {
        items.Clear();
        std::int32_t nCC = 0;
        gen::DrawLetters(items, nPSWD * nChr, nCC, gen::LetterSet);
        std::string lines = gen::BuildPasswordLines(items, nPSWD, nChr);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["letters/s"] =
        benchmark::Counter(double(letters), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_BareGeneratorSteps)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterDraw)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBatch)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
