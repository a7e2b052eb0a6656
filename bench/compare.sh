#!/usr/bin/env bash
# The batch in the real window against two other ways of making the same
# output, measured in one run, with the peak memory of a 5,000,000 x 20 batch.
# Usage: bench/compare.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
export QT_QPA_PLATFORM=offscreen

seconds() { # runs "$@" once, prints wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

ours() { # batch seconds for N passwords of 20 letters (median of the benchmark)
    "$build/bench/bench_window" --benchmark_filter="BM_Batch/$1/20/" \
        --benchmark_repetitions="${2:-3}" --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null |
        awk -F, '/_median/ { printf "%.4f\n", $3 / 1000 }'
}

tr_pipeline() { tr -dc 'A-HJ-NP-Z' </dev/urandom | fold -w 20 | head -n "$1"; }
apg_run() { apg -a 1 -M C -E IO -m 20 -x 20 -n "$1"; }

printf '%-28s %12s\n' "batch (passwords x 20)" "seconds"
for n in 500 100000 500000 5000000; do
    reps=3
    [ "$n" = 5000000 ] && reps=2
    printf '%-28s %12s\n' "ours $n" "$(ours "$n" "$reps")"
done

ours500k=$(ours 500000)
tr500k=$(seconds bash -c "$(declare -f tr_pipeline); tr_pipeline 500000")
printf '%-28s %12.4f   ours is %.1fx faster (goal 2x)\n' "tr pipeline 500000" "$tr500k" \
    "$(awk -v a="$tr500k" -v b="$ours500k" 'BEGIN { print a / b }')"

ours100k=$(ours 100000)
apg100k=$(seconds bash -c "$(declare -f apg_run); apg_run 100000")
printf '%-28s %12.4f   ours is %.0fx faster (goal 100x)\n' "apg 100000" "$apg100k" \
    "$(awk -v a="$apg100k" -v b="$ours100k" 'BEGIN { print a / b }')"

peak=$(/usr/bin/time -f '%M' "$build/bench/bench_window" --once 5000000 2>&1 >/dev/null | tail -1)
printf '%-28s %9d MiB   (goal under 1024)\n' "peak memory 5000000 x 20" "$((peak / 1024))"
