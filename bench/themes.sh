#!/usr/bin/env bash
# Themed page drawing beside `mutool draw -I` (inverted colours), in one run: the same pages of a
# real PDF (the bash manual typeset by groff) at the same resolution, one thread each, pages per
# second as the median of RUNS runs, and the ratios. Ours draws in dark (each page studied once,
# then rendered and tinted with its hues kept), sepia and normal (the plain render); mutool renders
# each page, inverts it and writes it as PNM to /dev/null.
#   bench/themes.sh [RUNS] [DPI] [PAGES]   (defaults 5, 110, 30)
# Needs groff, qpdf and mupdf-tools (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
dpi=${2:-110}
count=${3:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target themed-draw-bench
bench=$root/build/dev/bench/themed-draw-bench
man -Tpdf bash >"$work/bash.pdf" 2>/dev/null
pages=$(qpdf --show-npages "$work/bash.pdf")
[ "$count" -le "$pages" ] || count=$pages
echo "file: the bash manual, pages 1-$count of $pages, $dpi dpi, median of $runs runs"

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
ours() { for i in $(seq "$runs"); do "$bench" "$work/bash.pdf" "$dpi" "$1" 1 "$count" | awk '{ print $4 }'; done | median; }
mutool_inverted() {
    for i in $(seq "$runs"); do
        start=$(now)
        mutool draw -q -I -r "$dpi" -F pnm -o /dev/null "$work/bash.pdf" "1-$count" 2>/dev/null
        echo "$(( $(now) - start ))" | awk '{ print $1 / 1e9 }'
    done | median
}
dark=$(ours dark)
sepia=$(ours sepia)
normal=$(ours normal)
mutool=$(mutool_inverted)
awk -v n="$count" -v d="$dark" -v s="$sepia" -v p="$normal" -v m="$mutool" 'BEGIN {
    printf "  themed drawing, dark:   %6.1f pages/s\n", n / d
    printf "  themed drawing, sepia:  %6.1f pages/s\n", n / s
    printf "  plain render (normal):  %6.1f pages/s\n", n / p
    printf "  mutool draw -I:         %6.1f pages/s\n", n / m
    printf "  ratio dark / mutool -I (pages per second): %.2f\n", m / d
    printf "  ratio sepia / mutool -I (pages per second): %.2f\n", m / s }'
