#!/usr/bin/env python3
"""Draws the note editor's bitmaps into resources/bitmaps: the four picture buttons (1200 new,
11 open, 12 save, 12000 find) and the faces of its close and minimise pictures. Pixel art kept
as text grids, written as PNG with the standard library only; the results are committed."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bitmaps")

PALETTE = {
    ".": (0, 0, 0, 0),  # transparent
    "#": (0, 0, 0, 255),
    "w": (255, 255, 255, 255),
    "g": (192, 192, 192, 255),
    "d": (128, 128, 128, 255),
    "l": (223, 223, 223, 255),
    "y": (216, 168, 0, 255),  # folder back
    "o": (255, 230, 80, 255),  # folder flap
    "n": (24, 40, 104, 255),  # disk body
    "b": (96, 128, 208, 255),  # label lines
    "k": (40, 40, 40, 255),  # shutter slot, lens handle
    "c": (168, 224, 255, 255),  # lens glass
}


def write_png(name, rows):
    height = len(rows)
    width = len(rows[0])
    assert all(len(r) == width for r in rows), name
    raw = b"".join(b"\0" + b"".join(bytes(PALETTE[ch]) for ch in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def grid(width, height, fill="."):
    return [[fill] * width for _ in range(height)]


def put(rows, x, y, ch):
    rows[y][x] = ch


def strings(rows):
    return ["".join(r) for r in rows]


# 1200: a blank white page with a folded corner, 13 x 15.
NEW = [
    "#########....",
    "#wwwwwww##...",
    "#wwwwwww#g#..",
    "#wwwwwww#gg#.",
    "#wwwwwww#####",
] + ["#wwwwwwwwwww#"] * 9 + ["#############"]

# 11: an open yellow folder under a curved arrow, 18 x 15.
OPEN = [
    "...........###....",
    "..........#...#.#.",
    "..........#....##.",
    "..............###.",
    "..................",
    ".####.............",
    "#yyyy#######......",
    "#yyyyyyyyyyy#.....",
    "#yyyyyyyyyyy#.....",
    "#yyy##############",
    "#yy#oooooooooooo#.",
    "#y#oooooooooooo#..",
    "##oooooooooooo#...",
    "#oooooooooooo#....",
    "##############....",
]

# 12: a floppy disk, label at the top and shutter at the bottom, 15 x 15.
SAVE = [
    "##############.",
    "#nnwwwwwwwwwnn#",
    "#nnwbbbbbbbwnn#",
    "#nnwwwwwwwwwnn#",
    "#nnwbbbbbbbwnn#",
    "#nnwwwwwwwwwnn#",
    "#nnnnnnnnnnnnn#",
    "#nnnnnnnnnnnnn#",
    "#nnnggggggggnn#",
    "#nnngkkgggggnn#",
    "#nnngkkgggggnn#",
    "#nnngkkgggggnn#",
    "#nnnggggggggnn#",
    "#nnnggggggggnn#",
    "###############",
]


# 12000: a page with a magnifying glass over its lower right part, 15 x 16.
def find_picture():
    page = [
        "#######",
        "#wwwww##",
        "#wwwww#g#",
        "#wwwww#gg#",
        "#wwwww#####",
    ] + ["#wwwwwwwww#"] * 8 + ["###########"]
    rows = grid(15, 16)
    for y, line in enumerate(page):
        for x, ch in enumerate(line):
            put(rows, x, y, ch)
    ring = {6: (7, 8, 9), 7: (6, 10), 8: (5, 11), 9: (5, 11), 10: (5, 11), 11: (6, 10), 12: (7, 8, 9)}
    for y, xs in ring.items():
        for x in range(min(xs), max(xs) + 1):
            put(rows, x, y, "c")
        for x in xs:
            put(rows, x, y, "#")
    for y in (6, 12):
        for x in range(7, 10):
            put(rows, x, y, "#")
    for step in range(4):
        put(rows, 11 + step, 12 + step, "k")
        if 12 + step < 15:
            put(rows, 11 + step, 13 + step, "k")
    return strings(rows)


# The caption button faces, 16 x 14: grey, a raised or a sunken border, and the glyph, which
# moves one pixel right and down when the button is pressed.
CROSS = [
    "##....##",
    ".##..##.",
    "..####..",
    "...##...",
    "..####..",
    ".##..##.",
    "##....##",
]
BAR = ["######", "######"]


def face(glyph, gx, gy, pressed):
    width, height = 16, 14
    rows = grid(width, height, "g")
    outer_light, inner_light, inner_dark, outer_dark = ("w", "l", "d", "#") if not pressed else ("#", "d", "l", "w")
    for x in range(width):
        put(rows, x, 0, outer_light)
        put(rows, x, height - 1, outer_dark)
    for y in range(height):
        put(rows, 0, y, outer_light)
        put(rows, width - 1, y, outer_dark)
    for x in range(1, width - 1):
        put(rows, x, 1, inner_light)
        put(rows, x, height - 2, inner_dark)
    for y in range(1, height - 1):
        put(rows, 1, y, inner_light)
        put(rows, width - 2, y, inner_dark)
    put(rows, width - 1, 0, outer_dark)
    put(rows, 0, height - 1, outer_dark if not pressed else outer_light)
    shift = 1 if pressed else 0
    for y, line in enumerate(glyph):
        for x, ch in enumerate(line):
            if ch == "#":
                put(rows, gx + x + shift, gy + y + shift, "#")
    return strings(rows)


def main():
    write_png("1200.png", NEW)
    write_png("11.png", OPEN)
    write_png("12.png", SAVE)
    write_png("12000.png", find_picture())
    write_png("close.png", face(CROSS, 4, 3, False))
    write_png("close-pressed.png", face(CROSS, 4, 3, True))
    write_png("minimise.png", face(BAR, 4, 9, False))
    write_png("minimise-pressed.png", face(BAR, 4, 9, True))


if __name__ == "__main__":
    main()
