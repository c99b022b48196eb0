#!/usr/bin/python3
"""A note of one long line, read through the accessibility bus as a screen reader reads it.

Run inside xsession.sh --wm: long_line.py ZORVIX
zorvix opens a 10 MB note without a line break, given on its command line. The note box's length
and text, its caret and the rows a screen reader reads are those of the note: no line break but
the one loading adds at its end, at the note's own positions, however the editor holds the line.
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_tree import Program, check, find, keys, run_checks, text_of, wait_for  # noqa: E402

ZORVIX = sys.argv[1]
WORDS = ["velmora", "zorvix", "packed", "tree", "of", "codes", "and", "bits", "1999"]


def long_line(size):
    parts = []
    length = 0
    i = 0
    while length < size:
        word = WORDS[(i * 7 + i // 3) % len(WORDS)] + " "
        parts.append(word)
        length += len(word)
        i += 1
    return "".join(parts)[:size]


def read(work):
    line = long_line(10 * 1000 * 1000)
    with open(os.path.join(work, "long.txt"), "w", encoding="ascii") as note:
        note.write(line)
    program = Program(["long.txt"], work)
    try:
        editor = wait_for(lambda: program.window("frame", "Редактор заметок"), "the editor")
        chooser = wait_for(lambda: program.window("dialog", "Открытие файла..."), "the chooser")
        box = wait_for(lambda: find(editor, "text", "Заметка"), "the note box")
        find(chooser, "push button", "Открыть").queryAction().doAction(0)
        wait_for(lambda: program.window("dialog", "Открытие файла...") is None, "the note loaded", 120)

        text = box.queryText()
        check(text.characterCount == len(line) + 1, f"the note's length: {text.characterCount}")
        check(text_of(box) == line + "\n", "the note's text, one line")
        deep = len(line) - 12345
        text.setCaretOffset(deep)
        check(text.caretOffset == deep, f"the caret where it was put: {text.caretOffset}")
        check(text.getText(deep, deep + 20) == line[deep:deep + 20], "the text at the caret")
        # Rows over the line's first 200 000 characters, where the editor holds it in a dozen
        # pieces, and near its end: each is the note's text where it stands, and none ends in a
        # line break.
        for offset in [*range(0, 200000, 997), *range(len(line) - 50000, len(line), 997)]:
            row, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
            if row != line[start:end] or "\n" in row or not start <= offset < end:
                check(False, f"the row at {offset}: {start}..{end} {row[:40]!r}")
                break
        keys("alt+F4")
        wait_for(lambda: program.window("frame", "Зорвикс"), "the main menu")
    finally:
        program.end()


if __name__ == "__main__":
    work = os.path.join(os.environ["HOME"], "long-line")
    os.makedirs(work, exist_ok=True)
    run_checks(lambda: read(work), "a long line read as one")
