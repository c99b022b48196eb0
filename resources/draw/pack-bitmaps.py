#!/usr/bin/env python3
"""Draws the pack windows' button bitmaps, 32 x 32 pixel art, into resources/bitmaps:
101.png, a folder with an OPEN sign hanging on it, and 102.png, a floppy disk.
Plain Python (zlib and struct only); the results are committed."""

import os
import struct
import zlib

SIZE = 32
CLEAR = (0, 0, 0, 0)


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)


class Canvas:
    def __init__(self):
        self.pixels = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        """Fills the rectangle from (left, top) to (right, bottom), both corners included."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.put(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        for x in range(left, right + 1):
            self.put(x, top, colour)
            self.put(x, bottom, colour)
        for y in range(top, bottom + 1):
            self.put(left, y, colour)
            self.put(right, y, colour)

    def save(self, path):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Capital letters 5 pixels high, one string per row, "#" for ink.
LETTERS = {
    "O": ["###", "#.#", "#.#", "#.#", "###"],
    "P": ["###", "#.#", "###", "#..", "#.."],
    "E": ["###", "#..", "##.", "#..", "###"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
}


def letters(canvas, text, left, top, colour):
    for letter in text:
        for dy, row in enumerate(LETTERS[letter]):
            for dx, cell in enumerate(row):
                if cell == "#":
                    canvas.put(left + dx, top + dy, colour)
        left += len(LETTERS[letter][0]) + 1


def folder():
    c = Canvas()
    outline, back, front, light = rgb("#7a4b00"), rgb("#e0a21e"), rgb("#f7c948"), rgb("#fde9a0")
    # The tab and the back of the folder.
    c.fill(2, 4, 12, 7, back)
    c.frame(2, 4, 12, 7, outline)
    c.fill(1, 7, 30, 28, back)
    c.frame(1, 7, 30, 28, outline)
    # The front flap, a little lower than the back, with a light top edge.
    c.fill(1, 11, 30, 28, front)
    c.frame(1, 11, 30, 28, outline)
    c.fill(2, 12, 29, 12, light)
    # The sign's two cords and the sign itself: red with white letters.
    cord, sign, border, ink = rgb("#3a3a3a"), rgb("#d7263d"), rgb("#6e0d19"), rgb("#ffffff")
    for x in (9, 22):
        c.fill(x, 13, x, 15, cord)
    c.fill(5, 16, 26, 24, sign)
    c.frame(5, 16, 26, 24, border)
    letters(c, "OPEN", 8, 18, ink)
    return c


def floppy():
    c = Canvas()
    outline, body, shade = rgb("#0d1a36"), rgb("#2f5597"), rgb("#23457d")
    c.fill(2, 2, 29, 29, body)
    # The cut corner at the top right: nothing above the diagonal from (26, 2) to (29, 5).
    for y in range(2, 6):
        for x in range(27, 30):
            if x - 26 > y - 2:
                c.put(x, y, CLEAR)
    for x in range(2, 27):
        c.put(x, 2, outline)
    for i in range(4):
        c.put(26 + i, 2 + i, outline)
    for y in range(5, 30):
        c.put(29, y, outline)
    for x in range(2, 30):
        c.put(x, 29, outline)
    for y in range(2, 30):
        c.put(2, y, outline)
    c.fill(3, 26, 28, 28, shade)
    # The metal shutter with its window.
    metal, metal_edge, slot = rgb("#c9ced6"), rgb("#6b7380"), rgb("#1c2230")
    c.fill(8, 2, 22, 11, metal)
    c.frame(8, 2, 22, 11, metal_edge)
    c.fill(17, 4, 20, 9, slot)
    # The paper label with its lines.
    paper, paper_edge, line = rgb("#f6f4ee"), rgb("#8c8a84"), rgb("#a9b8d6")
    c.fill(6, 15, 25, 28, paper)
    c.frame(6, 15, 25, 28, paper_edge)
    for y in (18, 21, 24):
        c.fill(8, y, 23, y, line)
    # The write-protect notch.
    c.fill(3, 25, 4, 26, outline)
    return c


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bitmaps")
    folder().save(os.path.join(out, "101.png"))
    floppy().save(os.path.join(out, "102.png"))


if __name__ == "__main__":
    main()
