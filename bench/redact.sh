#!/bin/bash
# Redacts 20 pages of a PDF of 200 pages made of groff manuals (man -Tpdf, joined by qpdf --pages),
# beside pdftoppm -r 216, tesseract and qpdf --check on the same pages, in one run.
#   bench/redact.sh [PAGES] [WORD]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/real-pdfs.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
manuals "$work/manuals.pdf" 200

build_target redact-bench
build/dev/bench/redact-bench "$work/manuals.pdf" "${1:-20}" "${2:-the}"
