#!/usr/bin/env bash
# Folder search against recollindex on the same folder of real PDFs, in one run: PDFs indexed per
# second by each (whole runs from an empty database, process start included), and the median
# query time of each at that size; then the Search Folder window offscreen on the same folder: a
# pass from an empty database with the longest event-loop gap during it, and a field change to the
# results shown for the same queries, beside recollindex and recollq.
#   bench/search-index.sh [COUNT]    COUNT manual pages typeset as PDFs by groff (default 300)
# Needs groff, recollcmd and poppler-utils (tools/install-deps installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/bench/real-pdfs.sh"

cd "$root"
build_target lw-search-tool
build_target search-window-bench
tool=$root/build/dev/Tests/TavixSearch/lw-search-tool
window=$root/build/dev/bench/search-window-bench

# The folder: manual pages typeset as PDFs, and whatever PDFs the system documentation holds.
real_pdfs "$work" "$count"

median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'; }

queries=(file directory option "standard output" "\"standard output\"" "print version" "-help usage"
         "config*" "copy files" "\"do not\"" "user -root" "network interface" "read" "ex" "signal handler"
         "environment variable" "\"see also\"" "exit status" "manual page" "display")

# Ours.
start=$(now)
"$tool" index "$work/index.sqlite" "$work/pdfs" >"$work/ours.txt"
ours_ns=$(( $(now) - start ))
ours_query=$("$tool" time "$work/index.sqlite" "${queries[@]}" | awk '{ print $4 }')
ours_process=$(for q in "${queries[@]}"; do s=$(now); "$tool" query "$work/index.sqlite" "$q" "" 200 >/dev/null; echo $(( ($(now) - s) / 1000 )); done | awk '{ print $1 / 1000 }' | median)

# recollindex, configured for this folder only.
mkdir -p "$work/recoll"
cat >"$work/recoll/recoll.conf" <<CONF
topdirs = $work/pdfs
loglevel = 1
CONF
start=$(now)
recollindex -c "$work/recoll" >/dev/null 2>&1
recoll_ns=$(( $(now) - start ))
recoll_process=$(for q in "${queries[@]}"; do s=$(now); recollq -c "$work/recoll" -n 200 -q "$q" >/dev/null 2>&1; echo $(( ($(now) - s) / 1000 )); done | awk '{ print $1 / 1000 }' | median)
recoll_docs=$(recollq -c "$work/recoll" -b -n 100000 -q 'mime:application/pdf' 2>/dev/null | grep -c '^file://' || true)
recoll_hits=$(recollq -c "$work/recoll" -b -n 100000 -q 'directory' 2>/dev/null | grep -c '^file://' || true)
ours_hits=$("$tool" query "$work/index.sqlite" directory "" 100000 | grep -c '  page ' || true)

echo "folder: $pdfs PDFs, $pages pages"
echo "lorewick   index: $(rate "$pdfs" "$ours_ns") PDFs/s   query median: ${ours_query} ms in process, ${ours_process} ms per process run (open, query, close)"
echo "recollindex index: $(rate "$pdfs" "$recoll_ns") PDFs/s   query median: ${recoll_process} ms per recollq run (open, query, close)"
echo "documents in recoll's index: $recoll_docs; files with \"directory\": recoll $recoll_hits, ours (pages) $ours_hits"
echo "ratio (lorewick / recollindex) PDFs/s: $(awk -v a="$ours_ns" -v b="$recoll_ns" 'BEGIN { printf "%.2f", b / a }')"
grep -E '^(added|seconds)' "$work/ours.txt"

# The window, offscreen, from an empty database of its own.
read -r _ window_s _ window_gap < <("$window" "$work/window.sqlite" "$work/pdfs" "${queries[@]}" | head -1)
window_query=$("$window" "$work/window.sqlite" "$work/pdfs" "${queries[@]}" | awk '/^query/ { print $2 }')
recoll_s=$(awk -v ns="$recoll_ns" 'BEGIN { printf "%.3f", ns / 1e9 }')
echo "window     pass: ${window_s} s (recollindex ${recoll_s} s, $(awk -v a="$window_s" -v b="$recoll_s" 'BEGIN { printf "%.2f", b / a }')x its rate), longest event-loop gap ${window_gap} ms"
echo "window     field change to results shown, median: ${window_query} ms (recollq ${recoll_process} ms, $(awk -v a="$window_query" -v b="$recoll_process" 'BEGIN { printf "%.2f", a / b }')x)"
