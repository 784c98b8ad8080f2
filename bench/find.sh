#!/bin/bash
# Find's time to the first and last occurrence of a word in a PDF of 1,000 pages made of groff
# manuals (man -Tpdf, joined by qpdf --pages), beside pdftotext | grep -c, in one run.
#   bench/find.sh [WORD]     (BUILD=build/ci to use that build instead of build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/real-pdfs.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=()
total=0
for m in bash zshall gcc perlfunc perlre ffmpeg-all cmake-modules curl git-config sox groff_man rsync tar find; do
    man -Tpdf "$m" >"$work/$m.pdf" 2>/dev/null || continue
    [ -s "$work/$m.pdf" ] || continue
    parts+=("$work/$m.pdf")
    total=$((total + $(qpdf --show-npages "$work/$m.pdf")))
    [ "$total" -ge 1000 ] && break
done
# Repeated when the manuals on this machine are fewer pages than that.
while [ "$total" -lt 1000 ]; do
    parts+=("${parts[@]}")
    total=$((total * 2))
done
qpdf --empty --pages "${parts[@]}" -- "$work/joined.pdf"
qpdf --empty --pages "$work/joined.pdf" 1-1000 -- "$work/manuals.pdf"

build=${BUILD:-build/dev}
if [ "$build" = build/dev ]; then build_target find-bench; else cmake --build "$build" --target find-bench >/dev/null; fi
"$build/bench/find-bench" "$work/manuals.pdf" "${1:-interpreter}"
