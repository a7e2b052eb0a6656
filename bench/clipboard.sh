#!/usr/bin/env bash
# The memo's selection and clipboard after a 5,000,000 x 20 run, measured
# from outside on X11 and on Wayland (bench/clipboard_bench.py), as a table.
# Then the window while a Wayland reader stalls.
# Usage: bench/clipboard.sh [program, default build/bin/pwbatch] [passwords]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/pwbatch}
passwords=${2:-5000000}

for system in x11 wayland; do
    tests/e2e/private-session /usr/bin/python3 bench/clipboard_bench.py "$program" "$system" \
        "$passwords" 2>/dev/null
done | awk '
    function field(line, key,    i, n, parts) {
        n = split(line, parts, " ")
        for (i = 2; i < n; i++) if (parts[i] == key) return parts[i + 1]
        return ""
    }
    function mb(kb) { return sprintf("%.0f MB", kb / 1000) }
    { figures[$1] = $0 }
    END {
        printf "text: %s passwords of 20 letters, %s bytes\n", field(figures["text"], "passwords"),
            field(figures["text"], "bytes")
        for (s = 1; s <= 2; s++) {
            sys = s == 1 ? "x11" : "wayland"
            reader = s == 1 ? "xclip -o" : "wl-paste"
            floor = s == 1 ? "xclip -i to xclip -o" : "wl-copy to wl-paste"
            printf "\n%s\n", s == 1 ? "X11 (Xvfb, openbox)" : "Wayland (Weston on its X11 backend)"
            printf "%-44s %s (%s)\n", "  the run itself", mb(field(figures[sys ".run"], "rss")),
                mb(field(figures[sys ".run"], "peak"))
            printf "%-44s %s\n", "  a run replacing a run", mb(field(figures[sys ".plain"], "rss"))
            r = figures[sys ".selectall"]
            printf "%-44s %.4f s   %s (%s)\n", "  Ctrl+A in the memo", field(r, "ns"),
                mb(field(r, "rss")), mb(field(r, "peak"))
            if (s == 1) {
                r = figures[sys ".primary"]
                printf "%-44s %.3f s, program %.3f s   peak %s\n",
                    "  xclip -o -selection primary", field(r, "seconds"), field(r, "cpu"),
                    mb(field(r, "peak"))
            }
            r = figures[sys ".copy"]
            printf "%-44s %.4f s   %s (%s), the copy in a file of %s\n", "  then Ctrl+C",
                field(r, "ns"), mb(field(r, "rss")), mb(field(r, "peak")), mb(field(r, "file"))
            r = figures[sys ".read"]
            printf "%-44s %.3f s, program %.3f s, from the key %.3f s   peak %s\n",
                "  another program reads it (" reader ")", field(r, "seconds"), field(r, "cpu"),
                field(r, "from_key"), mb(field(r, "peak"))
            r = figures[sys ".transfer"]
            printf "%-44s %.3f s against %s %.3f s: %.2fx (goal <= 1.5x)\n",
                "  read, median of rounds", field(r, "seconds"), floor, field(r, "floor"),
                field(r, "ratio")
            r = figures[sys ".taken"]
            printf "%-44s %s: %.2fx of a run replacing a run, %.2fx of the first\n",
                "  another program takes the clipboard", mb(field(r, "rss")), field(r, "ratio"),
                field(r, "rss") / field(figures[sys ".run"], "rss")
            r = figures[sys ".replaced"]
            printf "%-44s %s: %.2fx of a run replacing a run (the copy stays, in its file)\n",
                "  the text replaced by a new run", mb(field(r, "rss")), field(r, "ratio")
        }
    }'

# A Wayland reader that reads nothing for a while: how long the window went
# without answering the accessibility bus, asked every 50 ms. The clipboard
# after a copy (Weston), the primary selection after select all (sway).
for stalled in stalled stalled-primary; do
    tests/e2e/private-session /usr/bin/python3 bench/clipboard_bench.py "$program" "$stalled" \
        "$passwords" 2>/dev/null
done | awk '
    function field(line, key,    i, n, parts) {
        n = split(line, parts, " ")
        for (i = 2; i < n; i++) if (parts[i] == key) return parts[i + 1]
        return ""
    }
    $1 == "stalled" {
        printf "\nWayland, a wl-paste of the %s that reads nothing for %.0f s, then everything\n",
            field($0, "selection"), field($0, "stall")
        printf "%-44s %.4f s (idle: %.4f s; over the whole read %.4f s)\n",
            "  longest wait for an answer while stalled", field($0, "stalled_max"),
            field($0, "idle_max"), field($0, "max")
        printf "%-44s %.2f s, %s of %s bytes%s\n", "  the reader done after",
            field($0, "reader_seconds"), field($0, "bytes"), field($0, "expected"),
            field($0, "alive") == 1 ? "" : ", and the program ended"
    }'
