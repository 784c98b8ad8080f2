#!/usr/bin/env bash
# Sidebar thumbnails beside `pdftoppm -scale-to-x 200`, in one run: the first 100 pages of a real
# PDF (the bash manual typeset by groff in 12 points, 121 pages), 200 pixels wide (width 100 points at scale 2), one thread
# each, one run each. Ours draws through the themed drawing in normal (the plain render) and sepia
# (rendered and tinted) and keeps each image in memory; pdftoppm renders each page and writes it
# as PPM to a scratch folder.
#   bench/thumbnails.sh [PAGES]   (default 100)
# Needs groff, qpdf and poppler-utils (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target thumbnail-bench
bench=$root/build/dev/bench/thumbnail-bench
MANROFFOPT=-rS12 man -Tpdf bash >"$work/bash.pdf" 2>/dev/null
pages=$(qpdf --show-npages "$work/bash.pdf")
[ "$count" -le "$pages" ] || count=$pages
echo "file: the bash manual in 12 points, pages 1-$count of $pages, thumbnails 200 pixels wide, one run"

ours() { "$bench" "$work/bash.pdf" "$1" 1 "$count" | awk '{ print $4 }'; }
normal=$(ours normal)
sepia=$(ours sepia)
mkdir "$work/ppm"
start=$(now)
pdftoppm -scale-to-x 200 -scale-to-y -1 -f 1 -l "$count" "$work/bash.pdf" "$work/ppm/page"
poppler=$(awk -v ns="$(( $(now) - start ))" 'BEGIN { print ns / 1e9 }')
awk -v n="$count" -v p="$normal" -v s="$sepia" -v m="$poppler" 'BEGIN {
    printf "  thumbnails, normal:        %6.1f pages/s\n", n / p
    printf "  thumbnails, sepia:         %6.1f pages/s\n", n / s
    printf "  pdftoppm -scale-to-x 200:  %6.1f pages/s\n", n / m
    printf "  ratio normal / pdftoppm (pages per second): %.2f\n", m / p
    printf "  ratio sepia / pdftoppm (pages per second): %.2f\n", m / s }'
