#!/usr/bin/env python3
"""Writes the symbol icons (SVG, 24 x 24, dark grey strokes on transparent) into Resources/symbols.

They stand behind the desktop's icon theme: a symbol the theme has no icon for shows these."""
import os, sys

INK = "#3a3a3a"
STROKE = f'fill="none" stroke="{INK}" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"'
FILL = f'fill="{INK}"'


def line(*points):
    return f'<polyline points="{" ".join(f"{x},{y}" for x, y in points)}" {STROKE}/>'


def rect(x, y, w, h, r=0, fill=False):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" {FILL if fill else STROKE}/>'


def ellipse(cx, cy, rx, ry, fill=False):
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" {FILL if fill else STROKE}/>'


def path(d, fill=False):
    return f'<path d="{d}" {FILL if fill else STROKE}/>'


def lens(plus):
    parts = [ellipse(10, 10, 6, 6), line((14.5, 14.5), (20, 20)), line((7, 10), (13, 10))]
    if plus:
        parts.append(line((10, 7), (10, 13)))
    return parts


def grid(n):
    step, size = 18 / n, 18 / n - 2
    return [rect(3 + i * step, 3 + j * step, size, size, 1) for i in range(n) for j in range(n)]


SYMBOLS = {
    # the annotation kinds and the comments panel
    "cursorarrow": [path("M6 3 L6 19 L10 15 L13 21 L15.5 20 L12.5 14 L18 14 Z")],
    "highlighter": [path("M8 16 L16 5 L19 8 L11 19 Z"), line((4, 21), (20, 21))],
    "underline": [path("M7 4 V11 A5 5 0 0 0 17 11 V4"), line((5, 20), (19, 20))],
    "strikethrough": [path("M16.5 6.5 C15 4 8 4 8 8 C8 12 16 11 16 15.5 C16 20 9 20 7 17"), line((4, 12), (20, 12))],
    "note.text": [rect(4, 3, 16, 18, 2), line((8, 9), (16, 9)), line((8, 13), (16, 13)), line((8, 17), (13, 17))],
    "scribble": [path("M3 15 C6 5 8 5 9 12 C10 19 13 19 14 11 C15 4 18 6 21 13")],
    "rectangle": [rect(3, 6, 18, 12, 1)],
    "oval": [ellipse(12, 12, 9, 6.5)],
    "line.diagonal": [line((4, 20), (20, 4))],
    "arrow.up.right": [line((5, 19), (19, 5)), line((10, 5), (19, 5), (19, 14))],
    "arrowshape.turn.up.left": [line((9, 5), (4, 10), (9, 15)), path("M4 10 H14 A6 6 0 0 1 20 16 V20")],
    "text.bubble": [path("M4 5 H20 V16 H10 L5 20 V16 H4 Z"), line((8, 9), (16, 9)), line((8, 12.5), (14, 12.5))],
    # the window
    "sidebar.left": [rect(3, 4, 18, 16, 2), line((9, 4), (9, 20)), line((5, 8), (7, 8)), line((5, 11), (7, 11))],
    "sidebar.right": [rect(3, 4, 18, 16, 2), line((15, 4), (15, 20)), line((17, 8), (19, 8)), line((17, 11), (19, 11))],
    "square.grid.2x2": grid(2),
    "square.grid.3x3": grid(3),
    "rectangle.split.2x1": [rect(3, 5, 18, 14, 2), line((12, 5), (12, 19))],
    "circle.lefthalf.filled": [ellipse(12, 12, 8.5, 8.5), path("M12 3.5 A8.5 8.5 0 0 0 12 20.5 Z", fill=True)],
    "minus.magnifyingglass": lens(False),
    "plus.magnifyingglass": lens(True),
    "square.on.circle": [ellipse(15, 15, 6, 6), rect(3, 3, 11, 11, 1)],
    "arrow.down.right.and.arrow.up.left": [line((4, 20), (10, 14)), line((5.5, 14), (10, 14), (10, 18.5)),
                                           line((20, 4), (14, 10)), line((14, 5.5), (14, 10), (18.5, 10))],
    "info.circle": [ellipse(12, 12, 9, 9), line((12, 11), (12, 17)), ellipse(12, 7.5, 1.1, 1.1, fill=True)],
    "xmark": [line((6, 6), (18, 18)), line((18, 6), (6, 18))],
    # reading aloud and the reader's look
    "play.fill": [path("M7 4 L20 12 L7 20 Z", fill=True)],
    "pause.fill": [rect(6, 4, 4, 16, 1, fill=True), rect(14, 4, 4, 16, 1, fill=True)],
    "backward.fill": [path("M12 6 L3 12 L12 18 Z", fill=True), path("M21 6 L12 12 L21 18 Z", fill=True)],
    "forward.fill": [path("M3 6 L12 12 L3 18 Z", fill=True), path("M12 6 L21 12 L12 18 Z", fill=True)],
    "waveform": [line((4, 10), (4, 14)), line((8, 6), (8, 18)), line((12, 3), (12, 21)), line((16, 7), (16, 17)),
                 line((20, 10), (20, 14))],
    "textformat.size.smaller": [line((3, 19), (8, 5), (13, 19)), line((5, 14), (11, 14)), line((16, 16), (21, 16))],
    "textformat.size.larger": [line((3, 19), (8, 5), (13, 19)), line((5, 14), (11, 14)), line((16, 16), (21, 16)),
                               line((18.5, 13.5), (18.5, 18.5))],
    "text.alignleft": [line((4, 6), (20, 6)), line((4, 10), (14, 10)), line((4, 14), (20, 14)), line((4, 18), (12, 18))],
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources", "symbols")
for name, parts in SYMBOLS.items():
    with open(os.path.join(out, name + ".svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n  '
                + "\n  ".join(parts) + "\n</svg>\n")
