// The questions an assistive technology asks every text control, timed the
// same way for the memo and for an edit box: each benchmark program sets
// textbench::text to reach its control and calls RegisterTextQuestions().
#pragma once

#include <benchmark/benchmark.h>

#include <QAccessible>

namespace textbench {

// The text interface of the control under test.
inline QAccessibleTextInterface* (*text)() = nullptr;

inline int middle() {
    return text()->characterCount() / 2;
}

inline void CharacterCount(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->characterCount());
    }
}

inline void TextAtOffset(benchmark::State& state) {
    const auto boundary = static_cast<QAccessible::TextBoundaryType>(state.range(0));
    const int offset = state.range(1) ? text()->characterCount() : middle();
    int start = 0;
    int end = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->textAtOffset(offset, boundary, &start, &end));
    }
}

inline void CharacterRect(benchmark::State& state) {
    const int offset = state.range(0) ? text()->characterCount() : middle();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->characterRect(offset));
    }
}

inline void Attributes(benchmark::State& state) {
    const int offset = middle();
    int start = 0;
    int end = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text()->attributes(offset, &start, &end));
    }
}

inline void RegisterTextQuestions() {
    benchmark::RegisterBenchmark("BM_CharacterCount", CharacterCount)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_TextAtOffset", TextAtOffset)
        ->ArgNames({"boundary", "atEnd"})
        ->Args({QAccessible::CharBoundary, 0})
        ->Args({QAccessible::WordBoundary, 0})
        ->Args({QAccessible::WordBoundary, 1})
        ->Args({QAccessible::SentenceBoundary, 0})
        ->Args({QAccessible::LineBoundary, 0})
        ->Args({QAccessible::LineBoundary, 1})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_CharacterRect", CharacterRect)
        ->ArgName("atEnd")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Attributes", Attributes)->Unit(benchmark::kMicrosecond);
}

} // namespace textbench
