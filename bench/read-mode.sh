#!/usr/bin/env bash
# Entering Read mode on real PDFs (groff-typeset manual pages, the system's PDF documentation and a
# 300-page join of manual pages), in one run: the time to the preview (long builds only) and to the
# book shown, beside `pdftohtml -s -i` making one HTML file of the same PDF; then the reopening
# from the book cache. Sums over the files, as ratios.
#   bench/read-mode.sh [FILES]   (default 12)
# Needs groff, qpdf, poppler-utils and xvfb (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target read-mode-bench
real_pdfs "$work" 40
manuals "$work/joined-300.pdf" 300
# A spread of sizes: every n-th file of the list ordered by pages, and the join.
awk -F'\t' '$1 > 0' "$work/counts" | sort -n -k1,1 |
    awk -v n="$count" '{ f[NR] = $2 } END { for (i = 1; i < n; ++i) print f[int(1 + (i - 1) * (NR - 1) / (n - 2))] }' |
    sort -u >"$work/chosen"
echo "$work/joined-300.pdf" >>"$work/chosen"
echo "files: $(wc -l <"$work/chosen"), load $(uptime | sed 's/.*load average: //')"

[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
xargs -d '\n' xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
    "$root/build/dev/bench/read-mode-bench" <"$work/chosen" 2>/dev/null >"$work/ours.txt"
: >"$work/poppler.txt"
while read -r f; do
    start=$(now)
    pdftohtml -q -s -i "$f" "$work/out" >/dev/null 2>&1 || true
    rm -f "$work"/out*
    printf "%s %s\n" "$(basename "$f")" "$(awk -v ns="$(( $(now) - start ))" 'BEGIN { printf "%.3f", ns / 1e9 }')" >>"$work/poppler.txt"
done <"$work/chosen"

printf "  %-28s %6s %10s %10s %10s %10s\n" file pages preview_s ready_s cached_s pdftohtml
awk 'FNR == NR { p[$1] = $2; next }
     $1 == "file" { name = $2; pages[name] = $4; pre[name] = $6; ready[name] = $8; src[name] = $10; order[++n] = name }
     $1 == "again" { again[$2] = $8; asrc[$2] = $10 }
     END {
         for (i = 1; i <= n; ++i) {
             f = order[i]
             printf "  %-28s %6d %10s %10.3f %10.3f %10.3f %s/%s\n", substr(f, 1, 28), pages[f], pre[f], ready[f], again[f], p[f], src[f], asrc[f]
             r += ready[f]; a += again[f]; h += p[f]
             if (pre[f] != "-") { pv += pre[f]; ph += p[f]; np++ }
         }
         printf "  sum: ready %.3f s, cached %.3f s, pdftohtml %.3f s\n", r, a, h
         printf "  ratio ready / pdftohtml:        %.2f\n", r / h
         printf "  ratio cached reopen / pdftohtml: %.2f\n", a / h
         if (np) printf "  ratio preview / pdftohtml (%d files with a preview): %.2f\n", np, pv / ph
     }' "$work/poppler.txt" "$work/ours.txt"
echo "load after: $(uptime | sed 's/.*load average: //')"
