#!/usr/bin/env python3
"""Draws the icons and bitmaps of the language library QanRscs as XPM files.

    python3 scripts/icons.py resources/QanRscsENU.icons

Each picture is a few plain shapes on a transparent ground; run again after a
change and commit the files it writes.
"""
import os
import sys

PALETTE = {
    ' ': 'None', 'k': '#000000', 'w': '#FFFFFF', 'g': '#808080', 'l': '#C0C0C0',
    'y': '#E8C040', 'o': '#C08020', 'r': '#C03030', 'G': '#30A040', 'b': '#3060C0',
    'c': '#40B0C0', 'p': '#9050B0', 'n': '#604020', 'm': '#FF00FF',
    'B': '#203870', 'L': '#D8E4F0', 'T': '#808000', 'h': '#00A000',
}


def blank(w=16, h=16, fill=' '):
    return [[fill] * w for _ in range(h)]


def rect(px, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = c


def frame(px, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1):
        px[y0][x] = px[y1][x] = c
    for y in range(y0, y1 + 1):
        px[y][x0] = px[y][x1] = c


def disc(px, cx, cy, r, c):
    for y in range(len(px)):
        for x in range(len(px[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                px[y][x] = c


def page(band):
    px = blank()
    rect(px, 3, 1, 12, 14, 'w')
    frame(px, 3, 1, 12, 14, 'k')
    for x in range(10, 13):
        px[1][x] = ' '
    px[2][11] = px[2][12] = ' '
    px[3][12] = ' '
    px[1][9] = px[2][10] = px[3][11] = 'k'
    for y in (5, 7, 9, 11):
        rect(px, 5, y, 10, y, band)
    return px


def folder(body, open_=False):
    px = blank()
    rect(px, 1, 3, 6, 4, body)
    rect(px, 1, 5, 14, 13, body)
    frame(px, 1, 5, 14, 13, 'n')
    if open_:
        rect(px, 3, 8, 15, 13, 'y')
        frame(px, 3, 8, 15, 13, 'n')
    return px


def library(band):
    px = blank()
    for top in (2, 6, 10):
        rect(px, 2, top, 13, top + 3, band)
        frame(px, 2, top, 13, top + 3, 'k')
        rect(px, 4, top + 1, 6, top + 2, 'w')
    return px


def person(px, cx, c):
    disc(px, cx, 4, 2, c)
    rect(px, cx - 3, 8, cx + 3, 14, c)


def recolour(px, old, new):
    return [[new if c == old else c for c in row] for row in px]


def users(single):
    px = blank()
    if single:
        person(px, 8, 'b')
    else:
        person(px, 5, 'c')
        person(px, 10, 'b')
    return px


def magnifier(c):
    px = blank()
    disc(px, 6, 6, 4, c)
    disc(px, 6, 6, 2, 'w')
    for i in range(4):
        rect(px, 9 + i, 9 + i, 10 + i, 10 + i, 'n')
    return px


def arrow_on_page(colour, up):
    px = page('l')
    for i in range(4):   # the head
        row = 4 + i if up else 11 - i
        rect(px, 8 - i, row, 8 + i, row, colour)
    for row in (range(8, 13) if up else range(3, 8)):   # the shaft
        rect(px, 7, row, 9, row, colour)
    return px


def cross(c):
    px = page('l')
    for i in range(3, 13):
        px[i][i] = px[i][15 - i] = c
        px[i][i - 1] = px[i][16 - i] = c
    return px


def printer():
    px = blank()
    rect(px, 4, 1, 11, 6, 'w')
    frame(px, 4, 1, 11, 6, 'k')
    rect(px, 1, 6, 14, 12, 'g')
    frame(px, 1, 6, 14, 12, 'k')
    rect(px, 4, 11, 11, 14, 'w')
    frame(px, 4, 11, 11, 14, 'k')
    return px


def circle_arrows(c):
    px = blank()
    disc(px, 8, 8, 6, c)
    disc(px, 8, 8, 3, ' ')
    rect(px, 8, 1, 15, 7, ' ')
    rect(px, 12, 2, 14, 8, c)
    return px


def key(c):
    px = blank()
    disc(px, 5, 8, 4, c)
    disc(px, 5, 8, 1, ' ')
    rect(px, 8, 7, 15, 9, c)
    rect(px, 12, 10, 13, 12, c)
    return px


def arrow(up, w=8, h=7):
    px = blank(w, h)
    for i in range(4):
        row = (1 + i) if up else (h - 2 - i)
        rect(px, 3 - i, row, 4 + i, row, 'k')
    return px


def check_state(state):
    px = blank(13, 13, 'm')
    rect(px, 1, 1, 11, 11, 'w')
    frame(px, 1, 1, 11, 11, 'g')
    if state == 1:
        for i, y in enumerate((7, 8, 9, 8, 7, 6, 5)):
            rect(px, 3 + i, y - 1, 3 + i, y, 'k')
    elif state == 2:
        rect(px, 4, 4, 8, 8, 'g')
    return px


def paste(px, glyph, x0, y0):
    for y, row in enumerate(glyph):
        for x, c in enumerate(row):
            if c != ' ':
                px[y0 + y][x0 + x] = c


def splash():
    """The designer's splash: a configuration tree beside a cog, on a light
    ground under a dark band; the program scales it up to its window."""
    import math
    px = blank(175, 135, 'L')
    rect(px, 0, 0, 174, 22, 'B')
    for x in range(8, 160, 20):   # a row of library stacks in the band
        paste(px, library('c' if (x // 20) % 2 else 'b'), x, 3)
    frame(px, 0, 0, 174, 134, 'B')
    # The tree: a library, its areas, their objects.
    paste(px, library('b'), 10, 32)
    rect(px, 17, 48, 17, 118, 'g')
    for n, y in enumerate((52, 76, 100)):
        rect(px, 18, y + 8, 27, y + 8, 'g')
        paste(px, folder('y', n == 1), 28, y)
        if n == 1:
            rect(px, 35, 68, 35, 92, 'g')
    for y in (70, 84):
        rect(px, 36, y + 8, 45, y + 8, 'g')
    paste(px, page('r'), 46, 66)
    paste(px, page('G'), 46, 80)
    # The cog the designer turns.
    cx, cy = 122, 80
    for k in range(8):
        a = k * math.pi / 4
        disc(px, round(cx + 30 * math.cos(a)), round(cy + 30 * math.sin(a)), 7, 'B')
    disc(px, cx, cy, 29, 'B')
    disc(px, cx, cy, 26, 'b')
    disc(px, cx, cy, 11, 'B')
    disc(px, cx, cy, 8, 'L')
    return px


def toolbar_page(ink, w, h):
    # A page on the toolbars' mask ground (0x808000, drawn transparent).
    px = blank(w, h, 'T')
    x1, y1 = w - 2, h - 3
    rect(px, 1, 2, x1, y1, 'w')
    frame(px, 1, 2, x1, y1, ink)
    for y in range(5, y1 - 1, 3):
        rect(px, 3, y, x1 - 2, y, ink if ink != 'k' else 'b')
    return px


def service_state(running):
    px = blank()
    disc(px, 7, 8, 6, 'k')
    disc(px, 7, 8, 5, 'G' if running else 'l')
    rect(px, 5, 5, 6, 6, 'w')
    return px


def strip(pictures):
    rows = len(pictures[0])
    return [sum((p[y] for p in pictures), []) for y in range(rows)]


def xpm(name, px):
    used = sorted({c for row in px for c in row})
    ident = 'x' + ''.join(ch if ch.isalnum() else '_' for ch in name)
    lines = ['/* XPM */', 'static const char* %s[] = {' % ident,
             '"%d %d %d 1",' % (len(px[0]), len(px), len(used))]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % ''.join(row) for row in px]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    return '\n'.join(lines) + '\n'


def pictures():
    tints = 'rGbcpoy'
    out = {'100': page('g'), '101': library('b')}
    for n, id_ in enumerate(range(110, 128)):
        out[str(id_)] = [folder('y'), folder('y', True), page(tints[n % len(tints)])][n % 3]
    for n, id_ in enumerate(range(130, 144)):
        out[str(id_)] = [users(True), users(False), magnifier(tints[n % len(tints)]),
                         library(tints[n % len(tints)])][n % 4]
    out['146'] = folder('o')
    out['147'] = folder('o', True)
    out['148'] = library('G')
    out['149'] = library('r')
    # Sort arrows of the document list's header, and its image strips.
    out['20010'] = splash()   # the designer program's splash picture
    out['105'] = arrow(True)
    out['106'] = arrow(False)
    out['9000'] = strip([check_state(s) for s in range(4)])
    out['9001'] = strip([page('b'), folder('y'), folder('y', True), library('b'), users(True), users(False)])
    # The desktop's toolbars: the main toolbar's picture and its hot form
    # (11 x 16), and the default picture of a command button (23 x 23).
    out['BITMAP_100'] = toolbar_page('g', 11, 16)
    out['BITMAP_101'] = toolbar_page('h', 11, 16)
    out['BITMAP_103'] = toolbar_page('k', 23, 23)
    # The service manager console's service list: a stopped and a running service.
    out['BITMAP_16101'] = strip([service_state(False), service_state(True)])
    # The message window's recipients: a person by status (offline, online,
    # away, busy, any other), a public and a private group, the unlisted ones.
    for id_, tint in ((15322, 'g'), (15321, 'G'), (15319, 'y'), (15320, 'r'), (15317, 'b')):
        out['BITMAP_%d' % id_] = users(True) if tint == 'b' else recolour(users(True), 'b', tint)
    out['BITMAP_15318'] = page('g')
    out['BITMAP_15324'] = recolour(users(False), 'b', 'G')
    out['BITMAP_15325'] = users(False)
    out['BITMAP_15326'] = folder('o')
    # Command images, by command id; an alternate image has the id + 100.
    commands = {
        4: page('G'), 8: cross('r'), 10: arrow_on_page('G', False), 11: arrow_on_page('r', True),
        12: arrow_on_page('r', True), 18: cross('k'), 23: key('o'), 24: key('g'), 28: printer(),
        30: page('b'), 38: magnifier('b'), 43: circle_arrows('G'), 46: page('p'),
        110: arrow_on_page('c', False),
    }
    for id_, px in commands.items():
        out['VYXDMCMD_ICON_%d' % id_] = px
    return out


def main():
    folder_ = sys.argv[1] if len(sys.argv) > 1 else 'resources/QanRscsENU.icons'
    os.makedirs(folder_, exist_ok=True)
    for name, px in pictures().items():
        with open(os.path.join(folder_, name + '.xpm'), 'w', newline='\n') as f:
            f.write(xpm(name, px))


if __name__ == '__main__':
    main()
