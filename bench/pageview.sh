#!/usr/bin/env bash
# The page view under Xvfb, in one run:
# - scrolling: a 100-page PDF scrolled at 4,000 points per second for 10 seconds by the development
#   viewer (fit width, 800 × 600 window, a frame every 60th of a second on a precise timer, each
#   frame painted at once): frame times (median, 95th percentile, frames over 1.5 × 16.67 ms),
#   paint times and peak memory; then the same by the themed viewer in normal and in dark;
# - launch: the time from starting a viewer to the first page of text on screen, for the
#   development viewer, the application (`lorewick file.pdf`), mupdf and zathura on the same file,
#   measured alike by grabbing the X screen (pdfview-first-paint), median of RUNS runs each, and the ratios.
#   bench/pageview.sh [RUNS]   (default 5)
# Needs groff, qpdf and xvfb, and the peers: Debian's mupdf, zathura and zathura-pdf-poppler
# (tools/install-deps installs them all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$root"
cmake --preset dev >/dev/null
cmake --build build/dev --target pdfview-viewer pdfview-first-paint themed-viewer lorewick >/dev/null
tools=$root/build/dev/Tests/PdfView
themed=$root/build/dev/Tests/TavixViewer/themed-viewer

# The file: the bash manual typeset by groff (a real, text-heavy document), pages repeated to 100.
man -Tpdf bash >"$work/bash.pdf" 2>/dev/null
pages=$(qpdf --show-npages "$work/bash.pdf")
if [ "$pages" -ge 100 ]; then
    qpdf --empty --pages "$work/bash.pdf" 1-100 -- "$work/hundred.pdf"
else
    qpdf --empty --pages "$work/bash.pdf" "$work/bash.pdf" "1-$((100 - pages))" -- "$work/hundred.pdf"
fi
echo "file: $(qpdf --show-npages "$work/hundred.pdf") pages (the bash manual)"

cat >"$work/run.sh" <<SCRIPT
#!/usr/bin/env bash
set -u
export QT_QPA_PLATFORM=xcb
echo "scrolling, 4000 points/s for 10 s:"
"$tools/pdfview-viewer" --bench-scroll "$work/hundred.pdf" 10 4000 2>/dev/null | sed 's/^/  /'
for theme in normal dark; do
    echo "scrolling in the themed viewer, \$theme:"
    "$themed" --theme \$theme --bench-scroll "$work/hundred.pdf" 10 4000 2>/dev/null | sed 's/^/  /'
done
median() { sort -n | awk '{ v[NR] = \$1 } END { if (NR) printf "%.1f", v[int((NR + 1) / 2)]; else printf "nan" }'; }
launch() {
    for i in \$(seq $runs); do "$tools/pdfview-first-paint" "\$@" 2>/dev/null; done | grep -v timeout | median
}
ours=\$(launch "$tools/pdfview-viewer" "$work/hundred.pdf")
# The application keeps its settings (the window's frame) in a folder of this run's own.
app=\$(XDG_CONFIG_HOME="$work/config" launch "$root/build/dev/Sources/Tavix/lorewick" "$work/hundred.pdf")
mupdf=\$(launch mupdf "$work/hundred.pdf")
zathura=\$(launch zathura "$work/hundred.pdf")
echo "launch to first page on screen, median of $runs runs:"
echo "  page view (development viewer): \$ours ms"
echo "  lorewick:                       \$app ms"
echo "  mupdf:                          \$mupdf ms"
echo "  zathura:                        \$zathura ms"
awk -v o="\$ours" -v a="\$app" -v m="\$mupdf" -v z="\$zathura" 'BEGIN {
    printf "  ratio page view / mupdf:   %.2f\n", o / m
    printf "  ratio page view / zathura: %.2f\n", o / z
    printf "  ratio lorewick / mupdf:    %.2f\n", a / m
    printf "  ratio lorewick / zathura:  %.2f\n", a / z }'
SCRIPT
chmod +x "$work/run.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/run.sh"
