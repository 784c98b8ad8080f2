#!/usr/bin/env bash
# Reading aloud, timed: how long from autoplay's request to the first sentence heard, and from each
# of five timed skips to the next sentence, beside the time the espeak-ng program takes to write
# the same first sentence to a WAV file, in one run, as ratios. The sound goes to a null sink of a
# PulseAudio server of the run's own; the window to Xvfb.
# usage: bench/read-aloud.sh path/to/lorewick [file.pdf]   (default: Tests/Fixtures/article.pdf)
set -uo pipefail
lorewick=$(realpath "$1")
pdf=$(realpath "${2:-$(dirname "$0")/../Tests/Fixtures/article.pdf}")
work=$(mktemp -d)
pids=()
finish() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap finish EXIT
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu PULSE_SERVER=unix:$work/run/native

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --load="module-null-sink sink_name=quiet" \
  --load="module-native-protocol-unix socket=$work/run/native" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

t=$work/t.txt
TAVIX_SKIP_BENCH=5 xvfb-run -a -s "-screen 0 1280x1024x24" "$lorewick" --autoplay --trace "$t" "$pdf" \
  >/dev/null 2>&1 &
app=$!
pids+=($app)
for _ in $(seq 600); do
  [ "$(cat "$t.voice" 2>/dev/null | grep -c '^skip ')" -ge 5 ] && break
  sleep 0.5
done
pkill -TERM -P "$app" 2>/dev/null

first=$(grep -m1 '^play->first ms ' "$t.voice" | awk '{print $3}')
skips=$(grep '^skip ' "$t.voice" | awk '{print $4}')
[ -n "$first" ] && [ "$(printf '%s\n' "$skips" | grep -c .)" -ge 5 ] || { echo "no timings:"; cat "$t.voice"; exit 1; }

# The book's first sentence is what autoplay speaks first.
sentence=$("$lorewick" --dump "$pdf" | sed -n '2s/^\[[^]]*\] //p')
peer=$(python3 - "$sentence" "$work/peer.wav" <<'PY'
import statistics, subprocess, sys, time
runs = []
for _ in range(7):
    start = time.perf_counter()
    subprocess.run(["espeak-ng", "-w", sys.argv[2], sys.argv[1]], check=True)
    runs.append((time.perf_counter() - start) * 1000)
print(round(statistics.median(runs)))
PY
)
echo "first sentence: $sentence"
echo "espeak-ng to WAV, median of 7: $peer ms"
printf '%-16s %8s %8s\n' measure ms "x peer"
row() { printf '%-16s %8s %8s\n' "$1" "$2" "$(python3 -c "print(f'{$2 / max($peer, 1):.2f}')")"; }
row "play->first" "$first"
n=0
for ms in $skips; do n=$((n + 1)); row "skip $n" "$ms"; done
