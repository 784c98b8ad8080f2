#!/bin/bash
# Redacts 20 pages of a PDF of about 200 pages made of groff manuals (man -Tpdf, joined by
# qpdf --pages), beside pdftoppm -r 216, tesseract and qpdf --check on the same pages, in one run.
#   bench/redact.sh [PAGES] [WORD]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/real-pdfs.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
parts=()
total=0
for m in bash curl git-config sox groff_man rsync; do
    man -Tpdf "$m" >"$work/$m.pdf" 2>/dev/null || continue
    parts+=("$work/$m.pdf")
    total=$((total + $(qpdf --show-npages "$work/$m.pdf")))
    [ "$total" -ge 200 ] && break
done
qpdf --empty --pages "${parts[@]}" -- "$work/joined.pdf"
qpdf --empty --pages "$work/joined.pdf" 1-$((total < 200 ? total : 200)) -- "$work/manuals.pdf"

build_target redact-bench
build/dev/bench/redact-bench "$work/manuals.pdf" "${1:-20}" "${2:-the}"
