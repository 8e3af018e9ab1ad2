#!/usr/bin/env python3
"""Draws the viewer's toolbar button strips as XPM files.

    python3 scripts/viewer_buttons.py resources/lumovENU.icons

One strip for each button size and image set: BITMAP_148 (16 x 15 images)
and BITMAP_152 (24 x 22) in colour, the alternate set the bars show unless
told otherwise; BITMAP_150 (16 x 15) and BITMAP_149 (24 x 22) in the plain
system colours. The images stand in the order of
the bars' catalogue; the ground is light grey, the bars' face colour. Run
again after a change and commit the files it writes.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icons import PALETTE, xpm, strip  # noqa: E402

W, H = 16, 15


def blank():
    return [['l'] * W for _ in range(H)]


def put(px, x, y, c):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c


def rect(px, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(px, x, y, c)


def frame(px, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1):
        put(px, x, y0, c)
        put(px, x, y1, c)
    for y in range(y0, y1 + 1):
        put(px, x0, y, c)
        put(px, x1, y, c)


def line(px, x0, y0, x1, y1, c):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        put(px, round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def ring(px, cx, cy, r, c, fill=None):
    for y in range(H):
        for x in range(W):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if fill and d <= (r - 0.5) ** 2:
                px[y][x] = fill
            if (r - 0.5) ** 2 <= d <= (r + 0.5) ** 2:
                px[y][x] = c


def sheet(x0=3, y0=1, x1=12, y1=13, lines=False):
    px = blank()
    rect(px, x0, y0, x1, y1, 'w')
    frame(px, x0, y0, x1, y1, 'k')
    if lines:
        for y in range(y0 + 3, y1 - 1, 2):
            line(px, x0 + 2, y, x1 - 2, y, 'g')
    return px


def new_page():
    px = sheet()
    rect(px, 10, 1, 12, 3, 'l')
    line(px, 9, 1, 12, 4, 'k')
    line(px, 9, 1, 9, 4, 'k')
    line(px, 9, 4, 12, 4, 'k')
    return px


def open_folder():
    px = blank()
    rect(px, 1, 4, 12, 12, 'y')
    frame(px, 1, 4, 12, 12, 'n')
    rect(px, 2, 3, 5, 3, 'n')
    for y in range(7, 13):
        line(px, 4 - (y - 7) // 2, y, 15 - (y - 7) // 2, y, 'o')
    line(px, 4, 7, 15, 7, 'n')
    line(px, 1, 12, 12, 12, 'n')
    return px


def floppy():
    px = blank()
    rect(px, 1, 1, 14, 13, 'B')
    rect(px, 4, 1, 11, 5, 'w')
    rect(px, 9, 2, 10, 4, 'B')
    rect(px, 3, 8, 12, 13, 'L')
    frame(px, 1, 1, 14, 13, 'k')
    return px


def printer():
    px = blank()
    rect(px, 4, 1, 11, 5, 'w')
    frame(px, 4, 1, 11, 5, 'k')
    rect(px, 1, 5, 14, 10, 'g')
    frame(px, 1, 5, 14, 10, 'k')
    put(px, 12, 7, 'h')
    rect(px, 4, 10, 11, 13, 'w')
    frame(px, 4, 10, 11, 13, 'k')
    return px


def about():
    px = blank()
    ring(px, 7.5, 7, 6, 'B', 'b')
    rect(px, 7, 3, 8, 4, 'w')
    rect(px, 7, 6, 8, 11, 'w')
    return px


def pen():
    px = blank()
    for i in range(9):
        rect(px, 4 + i, 10 - i, 5 + i, 11 - i, 'b')
    line(px, 2, 13, 4, 11, 'k')
    line(px, 1, 14, 14, 14, 'r')
    return px


def highlighter():
    px = sheet(lines=False)
    rect(px, 4, 5, 11, 8, 'y')
    line(px, 5, 3, 10, 3, 'g')
    line(px, 5, 10, 10, 10, 'g')
    line(px, 5, 6, 10, 6, 'k')
    return px


def rectangle():
    px = blank()
    frame(px, 2, 3, 13, 11, 'r')
    frame(px, 3, 4, 12, 10, 'r')
    return px


def circle():
    px = blank()
    ring(px, 7.5, 7, 5.5, 'r')
    ring(px, 7.5, 7, 4.5, 'r')
    return px


def straight_line():
    px = blank()
    line(px, 2, 12, 13, 2, 'r')
    line(px, 3, 12, 13, 3, 'r')
    return px


def arrow_line():
    px = straight_line()
    rect(px, 9, 1, 13, 2, 'r')
    rect(px, 12, 1, 13, 6, 'r')
    return px


def text():
    px = blank()
    line(px, 3, 12, 7, 2, 'k')
    line(px, 4, 12, 8, 2, 'k')
    line(px, 8, 2, 12, 12, 'k')
    line(px, 8, 3, 11, 12, 'k')
    line(px, 5, 8, 10, 8, 'k')
    line(px, 2, 12, 5, 12, 'k')
    line(px, 10, 12, 13, 12, 'k')
    return px


def stamp():
    px = blank()
    rect(px, 6, 1, 9, 6, 'n')
    rect(px, 3, 7, 12, 9, 'n')
    rect(px, 2, 10, 13, 11, 'g')
    line(px, 2, 13, 13, 13, 'r')
    return px


def note():
    px = blank()
    rect(px, 2, 2, 13, 12, 'y')
    frame(px, 2, 2, 13, 12, 'o')
    rect(px, 11, 10, 13, 12, 'l')
    line(px, 10, 12, 13, 9, 'o')
    for y in (5, 7, 9):
        line(px, 4, y, 10, y, 'o')
    return px


def eraser():
    px = blank()
    for i in range(6):
        line(px, 2 + i, 10 - i, 6 + i, 14 - i, 'w')
        line(px, 7 + i, 5 - i, 9 + i, 7 - i, 'r')
    line(px, 2, 10, 10, 2, 'k')
    line(px, 6, 14, 14, 6, 'k')
    line(px, 2, 10, 6, 14, 'k')
    line(px, 10, 2, 14, 6, 'k')
    return px


def hide_annotations():
    px = sheet(lines=True)
    line(px, 2, 12, 13, 1, 'r')
    line(px, 3, 12, 13, 2, 'r')
    return px


def select_arrow():
    px = blank()
    for y in range(1, 11):
        line(px, 4, y, 4 + min(y - 1, 11 - y), y, 'k')
        line(px, 5, y, 3 + min(y - 1, 11 - y), y, 'w') if y > 2 and y < 10 else None
    line(px, 6, 10, 9, 14, 'k')
    line(px, 7, 10, 10, 14, 'k')
    return px


def z_order(up):
    px = blank()
    back, front = ((1, 6, 8, 13), (5, 1, 12, 8)) if up else ((5, 1, 12, 8), (1, 6, 8, 13))
    rect(px, *back, 'g')
    frame(px, *back, 'k')
    rect(px, *front, 'b')
    frame(px, *front, 'k')
    if up:
        line(px, 14, 1, 14, 8, 'G')
        line(px, 12, 3, 14, 1, 'G')
        line(px, 15, 2, 14, 1, 'G')
    else:
        line(px, 14, 6, 14, 13, 'G')
        line(px, 12, 11, 14, 13, 'G')
        line(px, 15, 12, 14, 13, 'G')
    return px


def fit(width):
    px = sheet(2, 1, 13, 13)
    if width:
        line(px, 3, 7, 12, 7, 'b')
        line(px, 3, 7, 5, 5, 'b')
        line(px, 3, 7, 5, 9, 'b')
        line(px, 12, 7, 10, 5, 'b')
        line(px, 12, 7, 10, 9, 'b')
    else:
        line(px, 7, 2, 7, 12, 'b')
        line(px, 7, 2, 5, 4, 'b')
        line(px, 7, 2, 9, 4, 'b')
        line(px, 7, 12, 5, 10, 'b')
        line(px, 7, 12, 9, 10, 'b')
    return px


def rotated(quarter):
    # A page with a heavy top edge, turned by quarter turns.
    px = blank()
    upright = [(x, y) for y in range(2, 14) for x in range(4, 12)]
    top = [(x, y) for y in range(2, 5) for x in range(4, 12)]
    def turn(p):
        x, y = p
        for _ in range(quarter):
            x, y = 15 - y, x
        return x, y - (1 if quarter % 2 else 0)
    for p in upright:
        x, y = turn(p)
        put(px, x, y, 'w')
    for p in top:
        x, y = turn(p)
        put(px, x, y, 'b')
    xs = [turn(p)[0] for p in upright]
    ys = [turn(p)[1] for p in upright]
    frame(px, min(xs), min(ys), max(xs), max(ys), 'k')
    return px


def zoom(plus):
    px = blank()
    ring(px, 6, 6, 4.5, 'k', 'w')
    line(px, 4, 6, 8, 6, 'k')
    if plus:
        line(px, 6, 4, 6, 8, 'k')
    for i in range(4):
        rect(px, 9 + i, 9 + i, 10 + i, 10 + i, 'n')
    return px


# In the order of the catalogue's buttons.
GLYPHS = [
    new_page, open_folder, floppy, printer, about,
    pen, highlighter, rectangle, circle, straight_line, arrow_line, text, stamp, note, eraser,
    hide_annotations, select_arrow,
    lambda: z_order(True), lambda: z_order(False), lambda: fit(True), lambda: fit(False),
    lambda: rotated(0), lambda: rotated(1), lambda: rotated(2), lambda: rotated(3),
    lambda: zoom(True), lambda: zoom(False),
]

# The plain set draws in the system colours alone.
PLAIN = {'r': 'k', 'G': 'k', 'b': 'k', 'B': 'k', 'y': 'w', 'o': 'g', 'n': 'g', 'h': 'k', 'L': 'w', 'c': 'k', 'p': 'k'}


def scaled(px, w, h):
    return [[px[y * len(px) // h][x * len(px[0]) // w] for x in range(w)] for y in range(h)]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else 'resources/lumovENU.icons'
    os.makedirs(folder, exist_ok=True)
    small = [g() for g in GLYPHS]
    plain = [[[PLAIN.get(c, c) for c in row] for row in px] for px in small]
    strips = {
        'BITMAP_148': strip(small), 'BITMAP_150': strip(plain),
        'BITMAP_152': strip([scaled(p, 24, 22) for p in small]),
        'BITMAP_149': strip([scaled(p, 24, 22) for p in plain]),
    }
    assert all(c in PALETTE for s in strips.values() for row in s for c in row)
    for name, px in strips.items():
        with open(os.path.join(folder, name + '.xpm'), 'w', newline='\n') as f:
            f.write(xpm(name, px))


if __name__ == '__main__':
    main()
