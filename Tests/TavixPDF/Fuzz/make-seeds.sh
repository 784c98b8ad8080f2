#!/usr/bin/env bash
# Writes the fuzzers' seeds in seeds/: the PDF engine's full saves of the test fixtures (one
# classic cross-reference table each, as the file layer is fed) and one page edit of such a save
# (an incremental update after it). Run by hand after the fixtures change; commit the output.
# Usage: make-seeds.sh PAGE_EDIT   (build/dev/tools/page-edit/lorewick-page-edit)
set -euo pipefail
edit=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../../Fixtures"
seeds="$here/seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$seeds"
mkdir -p "$seeds"
# Small enough for the run's length limit (16 KiB), and between them: outlines, labels, object
# streams, annotations with replies, forms, signatures, rotation, a repaired file, a false count.
for name in article labels-outline outline-edges object-streams annotations comments replies form-xobject \
            signed rotated two-column accents owner-locked damaged false-count; do
    "$edit" "$fixtures/$name.pdf" 1 "$work/$name.pdf" "$seeds/saved-$name.pdf"
done
"$edit" "$fixtures/labels-outline.pdf" "3,1-2" "$seeds/edited-labels-outline.pdf"

# The nested page tree's full save, and damaged copies of it. Each change keeps every byte offset,
# so each copy still has a sound cross-reference table and the damage is met where it lies.
tree="$seeds/saved-page-tree.pdf"
"$edit" "$fixtures/PDFFile/page-tree.pdf" 1 "$work/page-tree.pdf" "$tree"
damage() { # name, from, to (as long as from)
    [ "${#2}" = "${#3}" ] || { echo "damage $1 changes the length" >&2; exit 1; }
    FROM=$2 TO=$3 perl -0777 -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/' "$tree" > "$seeds/saved-page-tree-$1.pdf"
    ! cmp -s "$tree" "$seeds/saved-page-tree-$1.pdf" || { echo "damage $1 changed nothing" >&2; exit 1; }
}
damage loop '/Kids[4 0 R 5 0 R]' '/Kids[4 0 R 2 0 R]'
damage kid-not-a-reference '/Kids[4 0 R 5 0 R]' '/Kids[4 0 R 5 0 0]'
damage kid-freed '/Kids[3 0 R 7 0 R]' '/Kids[3 0 R 6 0 R]'
damage kids-not-an-array '/Kids[4 0 R 5 0 R]' '/Kids(4 0 R 5 0 R)'
damage kids-by-reference '/Kids[3 0 R 7 0 R]' '/Kids 3 0 R       '
damage node-without-type '/Type/Pages/Parent' '/Typo/Pages/Parent'
damage no-pages '/Pages 2 0 R' '/Pagez 2 0 R'
damage pages-not-a-reference '/Pages 2 0 R' '/Pages [2 0]'
damage root-not-a-reference '/Root 1 0 R' '/Root(1 0R)'
damage root-freed '/Root 1 0 R' '/Root 6 0 R'
# An end without a line feed, and a trailer without /Info.
head -c -1 "$tree" > "$seeds/saved-page-tree-no-last-newline.pdf"
damage no-info '/Info<</Title(Page tree)>>' '/Infx<</Title(Page tree)>>'
ls -l "$seeds"
