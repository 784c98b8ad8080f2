#!/bin/bash
# Runs lorewick-redact of the dev build on the real PDFs of bench/real-pdfs.sh, each with an area
# in the middle of page 1 marked (and WORDS, when given, everywhere), four at a time, and counts
# the runs that wrote a verified copy, those that named a finding (by its text) and any other end
# (a crash or a run past 15 minutes).
# Each run's line is printed as it ends, the counts at the end.
#   tools/redact/real-pdfs.sh [MANPAGES [WORDS [EVERY]]]
# (default 40 manual pages, plus /usr/share/doc's PDFs; with EVERY, only every EVERY-th file)
set -uo pipefail
cd "$(dirname "$0")/../.."
source bench/real-pdfs.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
real_pdfs "$work" "${1:-40}"
build_target lorewick-redact
echo "$pdfs files, $pages pages"

mkdir -p "$work/out"
one() {
    local f=$1 out status
    out=$(timeout 900 build/dev/tools/redact/lorewick-redact "$f" "$2/out/$(basename "$f")" \
        area:1:100,300,200,100 ${3:+"words:$3"} 2>&1 >/dev/null)
    status=$?
    case $status in
        0) echo "written" ;;
        1) echo "finding: ${out#lorewick-redact: }" ;;
        124) echo "timed out: $f" ;;
        *) echo "crashed ($status): $f" ;;
    esac
}
export -f one
awk -v every="${3:-1}" '(NR - 1) % every == 0' "$work/list" >"$work/chosen"
echo "running on $(wc -l <"$work/chosen") of them"
xargs -P 4 -I{} bash -c 'one "$1" "$2" "$3"' _ {} "$work" "${2:-}" <"$work/chosen" | tee "$work/results"
echo "counts:"
sort "$work/results" | uniq -c | sort -rn
