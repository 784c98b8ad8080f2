#!/usr/bin/env bash
# Runs readaloud-speak and checks its event lines and the speech in the WAV file it writes.
set -euo pipefail
command=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$command" "$work/speech.wav" > "$work/events.txt"

# Every chunk in order: started, its words, finished.
awk '
  $1 == "started"  { if ($2 != expect || open) { print "out of order: " $0; bad = 1 } open = 1; words = 0 }
  $1 == "word"     { if (!open || $2 != expect) { print "stray word: " $0; bad = 1 } words++ }
  $1 == "finished" { if (!open || $2 != expect || words < 4) { print "bad finish: " $0; bad = 1 } open = 0; expect++ }
  END { if (expect != 10) { print "finished " expect " of 10"; bad = 1 } exit bad }
' expect=0 "$work/events.txt"

stats=$(sox "$work/speech.wav" -n stat 2>&1)
length=$(awk '/^Length/ { print $3 }' <<< "$stats")
rms=$(awk '/^RMS +amplitude/ { print $3 }' <<< "$stats")
echo "length ${length} s, RMS amplitude ${rms}"
awk -v l="$length" -v r="$rms" 'BEGIN { exit !(l > 15 && r > 0.02) }'
