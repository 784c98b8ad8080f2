#!/usr/bin/env bash
# `lorewick --dump` against pdftotext on the same real PDFs, in one run: pages per second of each
# (one process per PDF, process start included), and the ratio. --dump does much more than
# pdftotext (layout analysis, figure pictures, composition), so the ratio says what that costs.
#   bench/dump.sh [COUNT]    COUNT manual pages typeset as PDFs by groff (default 200)
# Needs groff, qpdf and poppler-utils (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target lorewick
lorewick=$root/build/dev/Sources/Tavix/lorewick

# The PDFs: manual pages typeset by groff, the article fixture, and the system documentation's PDFs.
real_pdfs "$work" "$count"
cp Tests/Fixtures/article.pdf "$work/pdfs/"
echo "$work/pdfs/article.pdf" >>"$work/list"
pdfs=$((pdfs + 1)); pages=$((pages + $(qpdf --show-npages Tests/Fixtures/article.pdf)))

# Each tool once over every PDF to warm the file cache, then timed.
run_ours() { while read -r f; do "$lorewick" --dump "$f" >/dev/null 2>&1 || true; done <"$work/list"; }
run_peer() { while read -r f; do pdftotext -q "$f" - >/dev/null || true; done <"$work/list"; }
run_ours; run_peer
start=$(now); run_ours; ours_ns=$(( $(now) - start ))
start=$(now); run_peer; peer_ns=$(( $(now) - start ))

blocks=$(while read -r f; do "$lorewick" --dump "$f" 2>/dev/null; done <"$work/list" | grep -c '^\[' || true)
echo "PDFs: $pdfs, pages: $pages, blocks dumped: $blocks"
echo "lorewick --dump: $(rate "$pages" "$ours_ns") pages/s"
echo "pdftotext:       $(rate "$pages" "$peer_ns") pages/s"
echo "ratio (lorewick / pdftotext) pages/s: $(awk -v a="$ours_ns" -v b="$peer_ns" 'BEGIN { printf "%.2f", b / a }')"
