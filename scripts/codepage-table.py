#!/usr/bin/python3
"""Remakes the tables of platform/CodePage.cpp from the Unicode data of the Python that runs it.

    python3 scripts/codepage-table.py [platform/CodePage.cpp]

kHighHalf: the characters of codes 0x80 to 0xFF of Windows-1251, by Python's cp1251 codec
(0x98, which the page leaves unassigned, stands for U+0098 both ways).
kNearest: each character of the Basic Multilingual Plane outside the page whose decomposition
(canonical or compatibility, one step, as the Unicode data gives it) is a character of the page
followed only by combining marks, with that character's code; those whose code would be "?"
are left out, as "?" is what an unlisted character becomes anyway.
The file is rewritten in place and formatted with clang-format; the note above each table names
the Unicode version it came from.
"""
import re
import subprocess
import sys
import unicodedata

path = sys.argv[1] if len(sys.argv) > 1 else "platform/CodePage.cpp"
UNMAPPABLE = ord("?")


def character(code):
    return chr(0x98) if code == 0x98 else bytes([code]).decode("cp1251")


page = {character(code): code for code in range(256)}
high = [ord(character(code)) for code in range(0x80, 0x100)]

nearest = []
for value in range(0x80, 0x10000):
    ch = chr(value)
    if ch in page or 0xD800 <= value < 0xE000:
        continue
    parts = unicodedata.decomposition(ch).split()
    if parts and parts[0].startswith("<"):
        parts = parts[1:]
    if not parts:
        continue
    base, *marks = (chr(int(p, 16)) for p in parts)
    if base in page and page[base] != UNMAPPABLE and all(unicodedata.combining(m) for m in marks):
        nearest.append((value, page[base]))

high_rows = "\n".join(
    "    " + " ".join(f"0x{c:04X}," for c in high[row:row + 8]) + f" // {0x80 + row:02X}" for row in range(0, 128, 8))
nearest_rows = " ".join(f"{{0x{a:04X}, 0x{b:02X}}}," for a, b in nearest)
source = open(path, encoding="utf-8").read()
note = (f"// Made by scripts/codepage-table.py: Python {sys.version_info.major}.{sys.version_info.minor}'s cp1251 codec, "
        f"Unicode {unicodedata.unidata_version}.\n")
source, found_high = re.subn(r"(?:// Made by scripts/codepage-table\.py[^\n]*\n)?"
                             r"(constexpr std::array<char16_t, 128> kHighHalf = \{\n).*?(\n\};)",
                             lambda m: note + m.group(1) + high_rows + m.group(2), source, flags=re.S)
source, found_nearest = re.subn(r"(?:// Made by scripts/codepage-table\.py[^\n]*\n)?"
                                r"(constexpr Nearest kNearest\[\] = \{\n).*?(\n\};)",
                                lambda m: note + m.group(1) + "    " + nearest_rows + m.group(2), source,
                                flags=re.S)
if found_high != 1 or found_nearest != 1:
    sys.exit(f"{path}: the tables kHighHalf and kNearest were not found")
open(path, "w", encoding="utf-8").write(source)
subprocess.run(["clang-format", "-i", path], check=True)
print(f"{path}: {len(high)} codes, {len(nearest)} nearest equivalents (Unicode {unicodedata.unidata_version})")
