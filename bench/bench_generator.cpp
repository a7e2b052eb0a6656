// The letter draw and the whole batch against the bare generator chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchmarkCompat.h"
#include "generator/DrawPath.h"
#include "rtl/Random.h"
#include "support/DrawOnPath.h"
#include "support/ListBatch.h"

namespace {

using generator::DrawPath;

constexpr std::int64_t RatioLetters = 10'000'000;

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
        double(steps) * std::popcount(generator::LetterSet) / generator::CodeRange,
        benchmark::Counter::kIsIterationInvariantRate);
}

// The draw as the program makes it: into the character list.
void BM_LetterDraw(benchmark::State& state) {
    const auto letters = static_cast<std::int32_t>(state.range(0));
    support::CharList items;
    for (auto _ : state) {
        items.Clear();
        std::int32_t nCC = 0;
        support::DrawLetters(items, letters, nCC, generator::LetterSet);
        benchmark::DoNotOptimize(items.Get(letters - 1));
    }
    state.counters["letters/s"] =
        benchmark::Counter(double(letters), benchmark::Counter::kIsIterationInvariantRate);
}

// One lane path alone, into a buffer that is already there.
void BM_LetterCodes(benchmark::State& state, DrawPath path) {
    const auto letters = static_cast<std::size_t>(state.range(0));
    std::vector<char> out(letters);
    std::uint32_t seed = 0;
    for (auto _ : state) {
        seed = support::DrawOn(path, out.data(), letters, seed, generator::LetterSet);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["letters/s"] =
        benchmark::Counter(double(letters), benchmark::Counter::kIsIterationInvariantRate);
}

// Draw plus lines for passwords of 20 letters.
void BM_WholeBatch(benchmark::State& state) {
    const auto letters = static_cast<std::int32_t>(state.range(0));
    const std::int32_t nChr = 20;
    const std::int32_t nPSWD = letters / nChr;
    support::CharList items;
    for (auto _ : state) {
        items.Clear();
        std::int32_t nCC = 0;
        support::DrawLetters(items, nPSWD * nChr, nCC, generator::LetterSet);
        std::string lines = support::BuildPasswordLines(items, nPSWD, nChr);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["letters/s"] =
        benchmark::Counter(double(letters), benchmark::Counter::kIsIterationInvariantRate);
}

// Shows the runs as usual and keeps each one's rate counter, so that the
// ratios to the floor can be printed once everything has run.
class RateKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) ||
                benchcompat::MeasuredNothing(run)) {
                continue;
            }
            for (const char* counter : {"letter floor/s", "letters/s"}) {
                const auto found = run.counters.find(counter);
                if (found != run.counters.end()) {
                    auto& kept = median ? medians_ : rates_;
                    kept[run.run_name.str()].push_back(found->second.value);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median over repetitions; 0 when the benchmark did not run.
    double Rate(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) {
            return found->second.front();
        }
        const auto found = rates_.find(name);
        if (found == rates_.end()) {
            return 0;
        }
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> rates_;   // of single runs
    std::map<std::string, std::vector<double>> medians_; // as the library reports them
};

} // namespace

BENCHMARK(BM_BareGeneratorSteps)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LetterDraw)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(RatioLetters)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBatch)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    for (const DrawPath path : support::AllPaths) {
        if (generator::Available(path)) {
            benchmark::RegisterBenchmark(
                (std::string("BM_LetterCodes/").append(support::PathName(path))).c_str(),
                BM_LetterCodes, path)
                ->Arg(RatioLetters)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Each draw against the serial-chain floor (goal >= 3x) and against the
    // portable path (a vector path that is not faster has no reason to be),
    // from the rates of this one run: the machine may be busier in another.
    // Appended, not added: GCC 12 warns wrongly about "/" + std::string.
    std::string letters = "/";
    letters += std::to_string(RatioLetters);
    const double floor = reporter.Rate("BM_BareGeneratorSteps" + letters);
    const double portable = reporter.Rate(std::string("BM_LetterCodes/") +
                                          support::PathName(DrawPath::Portable) + letters);
    std::printf("\nletter draw at 10^7 letters       M letters/s   / floor   / portable\n");
    const auto ratio = [](double rate, double base) {
        char text[16] = "-";
        if (base > 0) {
            std::snprintf(text, sizeof text, "%.2fx", rate / base);
        }
        return std::string(text);
    };
    const auto show = [&](const std::string& what, double rate) {
        if (rate > 0) {
            std::printf("  %-30s %9.0f   %7s   %8s\n", what.c_str(), rate / 1e6,
                        ratio(rate, floor).c_str(), ratio(rate, portable).c_str());
        }
    };
    show("serial-chain floor", floor);
    show(std::string("draw into the list (") + support::PathName(generator::ChosenPath()) + ")",
         reporter.Rate("BM_LetterDraw" + letters));
    for (const DrawPath path : support::AllPaths) {
        show(std::string("plain buffer, ") + support::PathName(path),
             reporter.Rate(std::string("BM_LetterCodes/") + support::PathName(path) + letters));
    }
    return 0;
}
