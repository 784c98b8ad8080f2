#!/usr/bin/env bash
# The sidebar's Pages list of a 1,000-page real PDF (groff-typeset manual pages joined by qpdf),
# opened as with `--sidebar pages` in a window offscreen and scrolled by script one list height at a
# time to the end, each time until every row in view shows its picture; beside it `pdftoppm
# -scale-to-x 256` making the pages of those rows, in one run, as a ratio. Also the time to open the
# window, the longest time the GUI thread did not turn after that, pictures drawn against cells
# shown and the store's entries and bytes.
#   bench/sidebar.sh [PAGES]   (default 1000)
# Needs groff, qpdf and poppler-utils (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target sidebar-scroll-bench
manuals "$work/long.pdf" "$count"
echo "file: $(qpdf --show-npages "$work/long.pdf") pages of manual pages; load $(uptime | sed 's/.*load average: //')"

"$root/build/dev/bench/sidebar-scroll-bench" "$work/long.pdf" 2>/dev/null | tee "$work/ours.txt" | sed 's/^/  /'
read -r first last < <(awk '$1 == "rows_seen" { split($4, r, "-"); print r[1], r[2] }' "$work/ours.txt")
ours=$(awk '$1 == "all_rows_s" { print $2 }' "$work/ours.txt")
mkdir "$work/ppm"
start=$(now)
pdftoppm -scale-to-x 256 -scale-to-y -1 -f "$first" -l "$last" "$work/long.pdf" "$work/ppm/page"
poppler=$(awk -v ns="$(( $(now) - start ))" 'BEGIN { printf "%.3f", ns / 1e9 }')
echo "  pdftoppm -scale-to-x 256, pages $first-$last: $poppler s"
awk -v o="$ours" -v p="$poppler" 'BEGIN { printf "  ratio sidebar / pdftoppm: %.2f\n", o / p }'
echo "load after: $(uptime | sed 's/.*load average: //')"
