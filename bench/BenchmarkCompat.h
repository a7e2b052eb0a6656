// What differs between the Google Benchmark releases the benchmarks build
// with (1.7 on Debian 12, 1.9 on Debian 13), known here and nowhere else.
#pragma once

#include <benchmark/benchmark.h>

namespace benchcompat {

// Whether a run measured nothing. Up to 1.7 a run reports an error with
// `error_occurred`; from 1.8 on `skipped` says whether it was skipped, on an
// error or on purpose.
template <typename Run> bool MeasuredNothing(const Run& run) {
    if constexpr (requires { run.skipped; }) {
        return static_cast<bool>(run.skipped);
    } else {
        return run.error_occurred;
    }
}

} // namespace benchcompat
