#!/bin/bash
# Find's time to the first and last occurrence of a word in a PDF of 1,000 pages made of groff
# manuals, beside pdftotext | grep -c on the same file, in one run.
#   bench/find.sh [WORD]     (BUILD=build/ci uses that build instead of build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/real-pdfs.sh

out=$(mktemp --suffix=.pdf)
trap 'rm -f "$out"' EXIT
manuals "$out" 1000

build=${BUILD:-build/dev}
if [ "$build" = build/dev ]; then build_target find-bench; else cmake --build "$build" --target find-bench >/dev/null; fi
"$build/bench/find-bench" "$out" "${1:-file}"
