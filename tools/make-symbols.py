#!/usr/bin/env python3
"""Draws the comments panel's symbol icons (32 x 32, black on transparent) into Resources/symbols."""
import math, os, struct, sys, zlib

N = 32


def png(path, alpha):
    raw = b"".join(b"\0" + bytes(v for a in row for v in (0, 0, 0, a)) for row in alpha)
    chunk = lambda tag, data: struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(inside):
    """Alpha from 4 x 4 supersampling of a predicate on the unit square."""
    out = []
    for y in range(N):
        row = []
        for x in range(N):
            hits = sum(inside((x + (i + .5) / 4) / N, (y + (j + .5) / 4) / N) for i in range(4) for j in range(4))
            row.append(round(255 * hits / 16))
        out.append(row)
    return out


def seg(ax, ay, bx, by, w):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2
    return f


def box(x0, y0, x1, y1, w=None):
    if w is None:
        return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and not (x0 + w < x < x1 - w and y0 + w < y < y1 - w)


def ring(cx, cy, rx, ry, w):
    return lambda x, y: abs(math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry) <= w / 2


def any_of(*fs):
    return lambda x, y: any(f(x, y) for f in fs)


def letter_u(x0, x1, top, bottom, w):
    return any_of(seg(x0, top, x0, bottom - .12, w), seg(x1, top, x1, bottom - .12, w),
                  lambda x, y: y > bottom - .2 and abs(math.hypot((x - (x0 + x1) / 2) / ((x1 - x0) / 2), (y - (bottom - .12)) / .12) - 1) < .35 and y >= bottom - .12)


SYMBOLS = {
    "highlighter": any_of(seg(.3, .75, .7, .3, .22), box(.15, .85, .85, .92)),
    "underline": any_of(letter_u(.3, .7, .12, .68, .09), box(.2, .82, .8, .89)),
    "strikethrough": any_of(ring(.5, .5, .22, .32, .09), box(.12, .47, .88, .54)),
    "note.text": any_of(box(.15, .12, .85, .88, .07), box(.28, .32, .72, .37), box(.28, .48, .72, .53), box(.28, .64, .6, .69)),
    "scribble": lambda x, y: abs(y - (.5 + .22 * math.sin(x * 14))) < .05 and .12 < x < .88,
    "rectangle": box(.12, .22, .88, .78, .07),
    "oval": ring(.5, .5, .38, .27, .07),
    "line.diagonal": seg(.15, .85, .85, .15, .08),
    "arrowshape.turn.up.left": any_of(seg(.18, .42, .42, .2, .09), seg(.18, .42, .42, .64, .09), seg(.18, .42, .62, .42, .09),
                                      lambda x, y: x >= .6 and abs(math.hypot(x - .6, y - .62) - .2) < .045 and y <= .62,
                                      seg(.8, .62, .8, .85, .09)),
    "text.bubble": any_of(ring(.5, .45, .38, .3, .07), seg(.28, .68, .2, .88, .07),
                          box(.32, .38, .68, .42), box(.32, .5, .6, .54)),
    "arrow.up.right": any_of(seg(.2, .8, .8, .2, .08), seg(.8, .2, .45, .2, .08), seg(.8, .2, .8, .55, .08)),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources", "symbols")
for name, shape in SYMBOLS.items():
    png(os.path.join(out, name + ".png"), draw(shape))
