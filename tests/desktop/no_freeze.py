#!/usr/bin/python3
"""The real program on a real window system while its work waits: the windows paint, take no
input, and closing them ends the program at once.

Run inside xsession.sh --wm: no_freeze.py ZORVIX SCREEN_REGION ACCESSIBILITY_FOLDER
A FIFO given as the source of the pack window, and a note file that is a FIFO into which a note
of 10 MB without a line break is written once the editor waits for it. While each waits, the
window is covered by another and uncovered, so that the server has lost its pixels: a grab then
shows the window painted again as it was before, not what covered it.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

ZORVIX, SCREEN_REGION, HELPERS = sys.argv[1:4]
sys.path.insert(0, HELPERS)
import pyatspi  # noqa: E402
from atspi_tree import Program, Timeout, check, conclude, find, keys, wait_for  # noqa: E402

NOTE = b"velmora " * (10 * 1024 * 1024 // 8)  # 10 MB, one line


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def click_at(region):
    x, y, w, h = region
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


# Regions are read from the accessibility bus before the work starts: a program that froze would
# not answer it.
def grab(region, out, reference=None):
    """(distinct colours, share of pixels equal to the reference) of what the screen shows there."""
    command = [SCREEN_REGION, "grab"] + [str(v) for v in region] + [out] + ([reference] if reference else [])
    words = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    return int(words[1]), float(words[3])


def cover(region):
    subprocess.run([SCREEN_REGION, "cover"] + [str(v) for v in region] + ["400"], check=True)
    time.sleep(0.5)  # the window's turn to paint, if it can


def repaints_while_waiting(program, region, reference, work, what):
    check(program.process.poll() is None, f"{what}: the program runs")
    cover(region)
    colours, same = grab(region, os.path.join(work, "waiting.png"), reference)
    print(f"{what}: {colours} colours, {same:.1%} as before", flush=True)
    check(colours > 20 and same > 0.9, f"{what}: the window is painted again ({colours} colours, {same:.1%})")


def fifo_source(work):
    fifo = os.path.join(work, "source")
    os.mkfifo(fifo)
    program = Program([fifo], work)
    try:
        window = wait_for(lambda: program.window("frame", "Зорвикс"), "the pack window")
        pack = extents(wait_for(lambda: find(window, "push button", "Упаковать"), "its button"))
        browse = extents(find(window, "push button", "Выбрать файл для упаковки"))
        region = extents(window)
        time.sleep(0.5)
        reference = os.path.join(work, "before.png")
        grab(region, reference)

        click_at(pack)
        time.sleep(0.5)
        repaints_while_waiting(program, region, reference, work, "pack window on a FIFO")
        # No input meanwhile: the dialog button opens no dialog.
        click_at(browse)
        time.sleep(1)
        colours, same = grab(region, os.path.join(work, "clicked.png"), reference)
        check(same > 0.9, f"the pack window changed after a click while the work waited ({same:.1%})")
        if program.process.poll() is None and same > 0.9:
            check(program.window("dialog") is None, "a dialog opened while the work waited")
        # The close box ends the program at once, the FIFO still without a writer.
        keys("alt+F4")
        program.ends_soon("closing the pack window")
    finally:
        program.end()


def fifo_note(work):
    fifo = os.path.join(work, "note.txt")
    os.mkfifo(fifo)
    program = Program(["note.txt"], work)
    try:
        editor = wait_for(lambda: program.window("frame", "Редактор заметок"), "the editor")
        chooser = wait_for(lambda: program.window("dialog", "Открытие файла..."), "the chooser")
        box = wait_for(lambda: find(editor, "text", "Заметка"), "the note box")
        act = extents(wait_for(lambda: find(chooser, "push button", "Открыть"), "the open button"))
        region = extents(editor)
        time.sleep(0.5)
        reference = os.path.join(work, "editor.png")
        grab(region, reference)

        click_at(act)
        time.sleep(0.5)
        repaints_while_waiting(program, region, reference, work, "editor on a FIFO note")

        def write():
            with open(fifo, "wb") as note:
                note.write(NOTE)
        writer = threading.Thread(target=write)
        writer.start()
        writer.join(60)
        wait_for(lambda: program.window("dialog", "Открытие файла...") is None, "the chooser closed", 60)
        text = box.queryText()
        check(text.getText(0, 16) == "velmora velmora ", "the note's start in the editor")
        check(text.characterCount >= len(NOTE), f"the note's length in the editor: {text.characterCount}")
        time.sleep(0.5)
        colours, same = grab(region, os.path.join(work, "loaded.png"), reference)
        check(colours > 20 and same < 0.9, f"the note shown ({colours} colours, {same:.1%} as before)")
        # Alt+F4 on the editor goes home; on the main menu it ends the program.
        keys("alt+F4")
        wait_for(lambda: program.window("frame", "Зорвикс"), "the main menu")
        time.sleep(0.3)
        keys("alt+F4")
        program.ends_soon("closing the main menu")
    finally:
        program.end()


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        for case in (fifo_source, fifo_note):
            try:
                case(work)
            except Timeout as missing:
                check(False, f"{case.__name__}: waited in vain for {missing}")
            except Exception as error:  # the accessibility bus of a program that does not answer
                check(False, f"{case.__name__}: {error}")
    conclude("the windows paint while their work waits, and close at once")
