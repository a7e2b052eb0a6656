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
printf '%-28s %9d MiB   (%d kB; goal: no more than 340,400 kB)\n' "peak memory 5000000 x 20" \
    "$((peak / 1024))" "$peak"
# The same with the memo's character index made (a character of two bytes
# typed before and after the batch, and the memo asked each time).
peak=$(/usr/bin/time -f '%M' "$build/bench/bench_window" --once-indexed 5000000 2>&1 >/dev/null |
    tail -1)
printf '%-28s %9d MiB   (%d kB; goal: within 360 MiB)\n' "peak memory, indexed" \
    "$((peak / 1024))" "$peak"

# The whole batch against the bare serial chain: the time its generator
# steps for 10^8 letters take one after another (10^8 x 91/24 steps). Both
# in processor time, which other programs on the machine do not inflate.
chain=$("$build/bench/bench_generator" --benchmark_filter='BM_BareGeneratorSteps' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    sed 's/\x1b\[[0-9;]*m//g' |
    awk '/_median/ { for (i = 2; i <= NF; i++) if ($i ~ /\/s$/) { rate = $i; break }
                     scale = rate ~ /G/ ? 1e9 : rate ~ /M/ ? 1e6 : rate ~ /k/ ? 1e3 : 1
                     sub(/[kMG]?\/s$/, "", rate); printf "%.4f\n", 1e8 / (rate * scale) }')
ours5m=$(for _ in 1 2 3; do "$build/bench/bench_window" --once 5000000 2>/dev/null; done |
    awk '{ sub(/.*: [0-9.]+ s, /, ""); print $1 }' | sort -n | sed -n 2p)
printf '%-28s %12.4f   batch 5000000 x 20 (%.4f s) is %.2fx of it (goal <= 1.2x)\n' \
    "serial chain, 10^8 letters" "$chain" "$ours5m" \
    "$(awk -v a="$ours5m" -v b="$chain" 'BEGIN { print a / b }')"

# Under a private X server: start-up, the batch in the real window and the
# accessibility bridge.
tests/e2e/private-session /usr/bin/python3 bench/window_bench.py "$build" "${PROGRAM:-build/bin/pwbatch}" 2>/dev/null |
    awk '/^startup/ { printf "%-28s %12.4f   bare toolkit window %.4f: %.2fx (goal <= 1.15x)\n", "start-up to window mapped", $2, $4, $6 }
         /^realwindow/ { printf "%-28s %12.4f   tr pipeline %.4f: %.2fx (goal <= 0.25x)\n", "real window 500000 x 20", $2, $4, $6 }
         /^bridge[0-9]+ processor/ { n = substr($1, 7); printf "%-28s %12.4f   off %.4f: %.2fx (processor time)\n", "bridge on, " n " x 20", $5, $7, $9; next }
         /^bridge/ { n = substr($1, 7); printf "%-28s %12.4f   off %.4f: %.2fx (goal <= 1.5x)\n", "bridge on, " n " x 20", $3, $5, $7 }
         /^memo5000000.*slowest/ { print $0 " (goal < 50 ms)" }
         /^typing5000000/ { print }'

