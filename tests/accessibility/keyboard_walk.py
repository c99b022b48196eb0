#!/usr/bin/python3
"""A user with a keyboard and no mouse, under a window manager: every step is a key press.

Run inside xsession.sh --wm: keyboard_walk.py ZORVIX
Open the editor from the main menu, type a note, save it as a .kvr through the chooser, search
it, leave the editor back to the main menu and end the program; Alt+F4 on the editor brings the
main menu back. The accessibility bus only watches where the focus is and what is shown.
"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_tree import Program, Timeout, check, find, keys, run_checks, showing, text_of, wait_for  # noqa: E402

ZORVIX = sys.argv[1]
NOTE = "hello note"


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


def active(window):
    return window.getState().contains(pyatspi.STATE_ACTIVE)


def focused(node):
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def tab_to(window, role, name, key="Tab", most=20):
    """Tab until the named control has the focus, as a user would, looking where it is."""
    target = find(window, role, name)
    for _ in range(most):
        if focused(target):
            return
        keys(key)
        try:
            wait_for(lambda: focused(target), "", 0.3)
        except Timeout:
            pass  # not there yet: one more Tab
    wait_for(lambda: focused(target), f"the focus on {role} '{name}'", 2)


def walk(work):
    program = Program(cwd=work)
    try:
        menu = program.menu
        wait_for(lambda: active(menu), "the main menu active")
        # The focus starts on the first button: the editor.
        wait_for(lambda: focused(find(menu, "push button", "Редактор заметок")), "the focus on the editor button")
        keys("Return")
        editor = wait_for(lambda: program.window("frame", "Редактор заметок"), "the editor")
        wait_for(lambda: active(editor), "the editor active")
        note = find(editor, "text", "Заметка")
        wait_for(lambda: focused(note), "the focus in the note")
        type_text(NOTE)
        wait_for(lambda: text_of(note) == NOTE, "the note typed")

        # Ctrl+S: the chooser, saving; name, key, then the save button.
        keys("ctrl+s")
        chooser = wait_for(lambda: program.window("dialog", "Сохранение файла..."), "the chooser")
        wait_for(lambda: active(chooser), "the chooser active")
        tab_to(chooser, "text", "Имя файла:")
        type_text("walk")
        tab_to(chooser, "text", "Ключ:")
        type_text("300")
        tab_to(chooser, "push button", "Сохранить")
        keys("space")
        program.gone("dialog", "Сохранение файла...")
        saved = os.path.join(work, "walk.kvr")
        wait_for(lambda: os.path.exists(saved), "walk.kvr written")
        back = subprocess.run([ZORVIX, "decrypt", "300", saved], capture_output=True, text=True)
        check(back.returncode == 0 and back.stdout == NOTE, f"walk.kvr holds the note: {back.stdout!r}")

        # Ctrl+F, the search text, Enter: the note's word selected; Escape hides the row.
        wait_for(lambda: active(editor), "the editor active again")
        keys("ctrl+f")
        box = find(editor, "text", "Текст для поиска")
        wait_for(lambda: focused(box), "the focus in the search box")
        type_text("note")
        keys("Return")
        wait_for(lambda: focused(note) and note.queryText().getNSelections() == 1, "the found word selected")
        check(tuple(note.queryText().getSelection(0)) == (6, 10), "'note' selected in the note")
        keys("Escape")
        wait_for(lambda: not showing(box), "the search row hidden")
        check(text_of(note) == NOTE, "the note unchanged by the search")

        # Ctrl+Tab leaves the note; Tab to the close picture, Enter: the main menu again.
        keys("ctrl+Tab")
        wait_for(lambda: focused(find(editor, "push button", "Создать")), "the focus on 'Создать'")
        tab_to(editor, "push button", "Закрыть")
        keys("Return")
        menu = wait_for(lambda: program.window("frame", "Зорвикс"), "the main menu back")
        program.gone("frame", "Редактор заметок")
        wait_for(lambda: active(menu), "the main menu active again")

        # Alt+F4 on the editor brings the menu back too, and the note is kept.
        keys("Return")
        editor = wait_for(lambda: program.window("frame", "Редактор заметок"), "the editor again")
        wait_for(lambda: active(editor), "the editor active again")
        check(text_of(find(editor, "text", "Заметка")) == NOTE, "the note kept")
        keys("alt+F4")
        menu = wait_for(lambda: program.window("frame", "Зорвикс"), "the main menu after Alt+F4")
        program.gone("frame", "Редактор заметок")
        check(program.process.poll() is None, "the program still runs after Alt+F4 on the editor")
        wait_for(lambda: active(menu), "the main menu active after Alt+F4")

        # The exit button, from the keyboard, ends the program.
        tab_to(menu, "push button", "Выход")
        keys("Return")
        try:
            status = program.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"the exit button ended the program with {status}")
    finally:
        program.end()


if __name__ == "__main__":
    work = os.path.join(os.environ["HOME"], "walk")
    os.makedirs(work, exist_ok=True)
    run_checks(lambda: walk(work), "the keyboard alone does it all")
