#!/usr/bin/env bash
# Deleting page 3 of a PDF of a few hundred MB (the system's PDF documentation joined by qpdf, with
# a scanned fixture among it), in one run: the window's Delete Page (page-rewrite pipeline,
# offscreen), `lorewick-page-edit` and `qpdf --empty --pages IN 1-2,4-z -- OUT`, wall time and peak
# memory of each process, as ratios. Then Extract Pages "3, 1-2" from the window against
# `lorewick-page-edit` with the same list: the same pages, by `pdftotext` page by page.
#   bench/page-delete.sh [MB]   (default 300)
# Needs qpdf, poppler-utils and texlive-latex-base-doc (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mb=${1:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target page-delete-bench
build_target lorewick-page-edit
ours=$root/build/dev/bench/page-delete-bench
edit=$root/build/dev/tools/page-edit/lorewick-page-edit

# The largest PDFs first until the size is reached, the scan fixture after every tenth; files qpdf
# cannot count the pages of are left out.
files=()
total=0
i=0
while read -r size f; do
    [ "$(pagecount "$f")" -gt 0 ] || continue
    files+=("$f")
    total=$((total + size))
    i=$((i + 1))
    [ $((i % 10)) -ne 0 ] || files+=("$root/Tests/Fixtures/scan-pages.pdf")
    [ "$total" -lt $((mb * 1000000)) ] || break
done < <(find /usr/share/doc -name '*.pdf' -size +200k -printf '%s %p\n' | sort -rn)
# qpdf warns about many of them; 3 means it only warned.
qpdf --empty --pages "${files[@]}" -- "$work/big.pdf" 2>/dev/null || [ $? -eq 3 ]
pages=$(pagecount "$work/big.pdf")
echo "file: $(du -m "$work/big.pdf" | cut -f1) MB, $pages pages from ${#files[@]} PDFs; load $(uptime | sed 's/.*load average: //')"

# "SECONDS PEAK_KB" of one run; time puts a line about a non-zero status first, so the last line
# counts. qpdf ends with 3 when it only warned.
timed() {
    local status=0
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 3 -a "$1" = qpdf ] || echo "  $(basename "$1") failed ($status): $(head -c 300 "$work/err")" >&2
    tail -n 1 "$work/time"
}
cp "$work/big.pdf" "$work/ours.pdf"
read -r ours_s ours_kb < <(timed "$ours" "$work/ours.pdf")
command_s=$(awk '$1 == "command_s" { print $2 }' "$work/out")
read -r edit_s edit_kb < <(timed "$edit" "$work/big.pdf" "1-2,4-$pages" "$work/edit.pdf")
read -r qpdf_s qpdf_kb < <(timed qpdf --empty --pages "$work/big.pdf" 1-2,4-z -- "$work/qpdf.pdf")
for f in ours edit qpdf; do
    [ "$(pagecount "$work/$f.pdf")" -eq $((pages - 1)) ] || echo "  $f: the result does not have $((pages - 1)) pages"
done
printf "  %-34s %10s %12s\n" "" "wall s" "peak MB"
printf "  %-34s %10s %12.0f   (the command itself %s s)\n" "Delete Page in the window" "$ours_s" "$((ours_kb / 1024))" "$command_s"
printf "  %-34s %10s %12.0f\n" "lorewick-page-edit" "$edit_s" "$((edit_kb / 1024))"
printf "  %-34s %10s %12.0f\n" "qpdf --empty --pages 1-2,4-z" "$qpdf_s" "$((qpdf_kb / 1024))"
awk -v a="$ours_s" -v b="$edit_s" -v q="$qpdf_s" -v am="$ours_kb" -v bm="$edit_kb" -v qm="$qpdf_kb" 'BEGIN {
    printf "  ratio window / qpdf:     wall %.2f, memory %.2f\n", a / q, am / qm
    printf "  ratio page-edit / qpdf:  wall %.2f, memory %.2f\n", b / q, bm / qm }'

# Extract Pages "3, 1-2": the window's command and lorewick-page-edit give the same pages.
"$ours" --extract "3, 1-2" "$work/big.pdf" "$work/extract-ours.pdf" >"$work/out" 2>/dev/null
"$edit" "$work/big.pdf" "3,1-2" "$work/extract-edit.pdf"
same=yes
for p in 1 2 3; do
    cmp -s <(pdftotext -f $p -l $p "$work/extract-ours.pdf" -) <(pdftotext -f $p -l $p "$work/extract-edit.pdf" -) || same=no
done
[ "$(pdftotext -f 1 -l 1 "$work/extract-ours.pdf" -)" = "$(pdftotext -f 3 -l 3 "$work/big.pdf" -)" ] || same=no
echo "  Extract Pages \"3, 1-2\": $(awk '$1 == "extract_s" { print $2 }' "$work/out") s in the window; same pages as lorewick-page-edit by pdftotext: $same"
echo "load after: $(uptime | sed 's/.*load average: //')"
