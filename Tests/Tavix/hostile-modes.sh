#!/bin/sh
# Runs one windowless mode on a hostile input and judges how it ends.
# Usage: hostile-modes.sh PROGRAM FIXTURES WORKDIR CASE MODE
#   CASE falseCount: a one-page file whose page tree claims 2147483647 pages; the real page
#   CASE fifo:       a FIFO without a writer; the mode's own refusal, at once
#   CASE byteName:   a PDF whose name is not UTF-8; the same result as under a plain name
#   CASE longText:   a page showing more characters than a page may hold, between two short ones:
#                    the page is left out and named, the others are read
#   MODE segments, dump or export-html (PROGRAM lorewick), or page-edit (PROGRAM lorewick-page-edit)
set -u
lorewick=$1 fixtures=$2 work=$3 case=$4 mode=$5
dir="$work/hostile-$case-$mode"
rm -rf "$dir" && mkdir -p "$dir" || exit 1
cd "$dir" || exit 1

run() { # run IN [OUT]: the mode on IN; stdout to out.txt, stderr to err.txt
    if [ "$mode" = export-html ]; then
        "$lorewick" --export-html "$1" "$2" >out.txt 2>err.txt
    elif [ "$mode" = page-edit ]; then
        "$lorewick" "$1" 1 "$2" >out.txt 2>err.txt
    else
        "$lorewick" "--$mode" "$1" >out.txt 2>err.txt
    fi
}

case $case in
falseCount)
    run "$fixtures/false-count.pdf" page.html || { cat err.txt; exit 1; }
    case $mode in
    segments) [ "$(grep -c '^page ' out.txt)" = 1 ] && grep -q '^page 0  612x792$' out.txt ;;
    dump) grep -q '  pages: 1  ' out.txt && grep -q 'The only page' out.txt ;;
    export-html) grep -q 'The only page' page.html ;;
    page-edit) head -c 5 page.html | grep -q '%PDF-' ;;
    esac || { cat out.txt; exit 1; }
    ;;
fifo)
    mkfifo waiting.pdf || exit 1
    if run waiting.pdf page.html; then echo "the FIFO was read"; exit 1; fi
    case $mode in
    page-edit) expected="lorewick-page-edit: the PDF engine cannot read the file" ;;
    *) expected="cannot read waiting.pdf: it is not a regular file" ;;
    esac
    [ "$(cat err.txt)" = "$expected" ] || { echo "stderr: $(cat err.txt)"; exit 1; }
    [ ! -e page.html ] || { echo "an output was written"; exit 1; }
    ;;
longText)
    python3 "$fixtures/crafted.py" long-string long.pdf 1000001 || exit 1
    run long.pdf page.html || { cat err.txt; exit 1; }
    [ "$(cat err.txt)" = "Page 2 of this PDF holds too much text to be read, so it is missing here." ] \
        || { echo "stderr: $(cat err.txt)"; exit 1; }
    case $mode in
    segments) [ "$(grep '^page ' out.txt | tr '\n' ' ')" = "page 0  612x792 page 2  612x792 " ] ;;
    dump) grep -q '^\[.*p0\] Before' out.txt && grep -q '^\[.*p2\] After' out.txt ;;
    export-html) grep -q 'Before' page.html && grep -q 'After' page.html ;;
    esac || { cat out.txt; exit 1; }
    ;;
byteName)
    name=$(printf 'latin1-\351t\351.pdf')
    cp "$fixtures/one-column.pdf" plain.pdf && cp plain.pdf "$name" || exit 1
    run plain.pdf plain.html && mv out.txt plain.txt || exit 1
    run "$name" "$name.html" || { cat err.txt; exit 1; }
    cmp plain.txt out.txt || exit 1
    if [ "$mode" = page-edit ]; then
        [ "$(wc -c <"$name.html")" = "$(wc -c <plain.html)" ] || { echo "the edits differ"; exit 1; }
    elif [ "$mode" = export-html ]; then
        grep -q 'Notes on a Quiet Harbour' "$name.html" || { echo "no book in the page"; exit 1; }
    fi
    ;;
esac
