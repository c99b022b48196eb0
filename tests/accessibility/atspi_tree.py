#!/usr/bin/python3
"""The windows of zorvix as a screen reader reads them, through the real accessibility bus.

Run inside xsession.sh, under a window manager: sh xsession.sh --wm /usr/bin/python3 atspi_tree.py ZORVIX
For each window it checks the names, roles and actions of what a screen reader reaches, and
presses each picture button through its action to see it do what a click does.
"""
import os
import subprocess
import sys

import pyatspi

from checks import Timeout, check, close_by_window_manager, conclude, failures, keys, run_checks, wait_for  # noqa: F401,E501

ZORVIX = sys.argv[1] if len(sys.argv) > 1 else None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(node, role, name):
    for child in descendants(node):
        if child.getRoleName() == role and child.name == name:
            return child
    return None


def press(node, ends_program=False):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    try:
        action.doAction(names.index("Press"))
    except Exception as error:
        # A press that ends the program may end it before its answer is sent; whether it did end
        # is checked by the caller.
        if not (ends_program and "disconnected" in str(error)):
            raise


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def describe(window):
    """The window as a screen reader lists it: role, name and actions of every named node."""
    lines = [f"{window.getRoleName()} '{window.name}'"]
    for node in descendants(window):
        if not showing(node) or (not node.name and node.getRoleName() in ("filler", "panel")):
            continue
        acts = [a for a in actions(node) if a != "SetFocus"]
        extra = f" [{', '.join(acts)}]" if acts else ""
        state = "" if enabled(node) else " (disabled)"
        lines.append(f"  {node.getRoleName()} '{node.name}'{extra}{state}")
    return "\n".join(lines)


class Program:
    """One run of zorvix past its splash: on the main menu, or with arguments on what they open."""

    def __init__(self, arguments=(), cwd=None):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8")
        self.process = subprocess.Popen([ZORVIX, *arguments], env=env, cwd=cwd)
        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            for app in desktop:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                    return app
            return None

        self.app = wait_for(application, "zorvix on the accessibility bus")
        splash = wait_for(lambda: self.window("dialog", "Загрузка"), "the splash")
        check(find(splash, "label", "Загрузка.......") is not None, "splash heading")
        # Where a screen reader (or a magnifier) is told the splash is: centred on the 1280 x 1024
        # screen of xsession.sh, as it is shown.
        def centred():
            box = splash.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return (box.width > 0 and abs(box.x + box.width / 2 - 640) <= 2
                    and abs(box.y + box.height / 2 - 512) <= 2)
        try:
            wait_for(centred, "the splash's position", 5)
        except Timeout:
            check(False, f"splash reported at {tuple(splash.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))}")
        # Any key that types a character closes the splash.
        keys("space")
        if arguments:
            wait_for(lambda: self.window("dialog", "Загрузка") is None, "the splash closed")
        else:
            self.menu = wait_for(lambda: self.window("frame", "Зорвикс"), "the main menu")

    def window(self, role, name=None):
        for window in self.app:
            if window is not None and window.getRoleName() == role and (name is None or window.name == name) \
                    and showing(window):
                return window
        return None

    def gone(self, role, name):
        return wait_for(lambda: self.window(role, name) is None, f"{role} '{name}' closed")

    def window_states(self):
        """The ICCCM state of each of the program's X windows that has one, by window."""
        found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid)], capture_output=True,
                               text=True).stdout.split()
        return {window: subprocess.run(["xprop", "-id", window, "WM_STATE"], capture_output=True,
                                       text=True).stdout for window in found}

    def iconic_windows(self):
        """How many of the program's X windows the window manager holds minimised."""
        return sum("window state: Iconic" in state for state in self.window_states().values())

    def iconic_window(self):
        return next(window for window, state in self.window_states().items() if "window state: Iconic" in state)

    def viewable_windows(self):
        """How many of the program's X windows are shown (mapped: the ICCCM normal state)."""
        return sum("window state: Normal" in state for state in self.window_states().values())

    def ends_soon(self, what):
        """The process is gone within a few seconds, with status 0."""
        try:
            status = self.process.wait(10)
        except subprocess.TimeoutExpired:
            check(False, f"{what}: the program still runs")
            return
        check(status == 0, f"{what}: exit status {status}")

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def expect_nodes(window, wanted, where):
    """wanted: (role, name, must have Press) in any order; each must be there and showing."""
    for role, name, pressable in wanted:
        node = find(window, role, name)
        if not check(node is not None and showing(node), f"{where}: {role} '{name}'"):
            continue
        if pressable:
            check("Press" in actions(node), f"{where}: {role} '{name}' has no Press action")


def main_menu_and_editor():
    program = Program()
    try:
        menu = program.menu
        print(describe(menu), flush=True)
        buttons = ["Редактор заметок", "Упаковка", "Распаковка", "Выход", "О программе"]
        expect_nodes(menu, [("push button", b, True) for b in buttons] + [("label", "velmora", False)],
                     "main menu")

        press(find(menu, "push button", "Редактор заметок"))
        editor = wait_for(lambda: program.window("frame", "Редактор заметок"), "the editor")
        program.gone("frame", "Зорвикс")
        pictures = {"Создать": "Ctrl+N", "Открыть": "Ctrl+O", "Сохранить": "Ctrl+S", "Найти": "Ctrl+F",
                    "Свернуть": None, "Закрыть": None}
        expect_nodes(editor, [("push button", p, True) for p in pictures] + [("text", "Заметка", False)],
                     "editor")
        for picture, keys in pictures.items():
            if keys:
                node = find(editor, "push button", picture)
                check(node is not None and keys in node.description, f"editor: '{picture}' names {keys}")
        note = find(editor, "text", "Заметка")
        check(find(editor, "text", "Текст для поиска") is None or
              not showing(find(editor, "text", "Текст для поиска")), "search row hidden at first")

        # Find shows the search row; a search selects what it found in the note.
        note.queryEditableText().setTextContents("abc abc")
        press(find(editor, "push button", "Найти"))
        box = wait_for(lambda: (lambda b: b if b and showing(b) else None)(find(editor, "text", "Текст для поиска")),
                       "the search box")
        print(describe(editor), flush=True)
        expect_nodes(editor, [("push button", "Искать", True), ("push button", "Скрыть", True)], "search row")
        box.queryEditableText().setTextContents("abc")
        press(find(editor, "push button", "Искать"))
        wait_for(lambda: note.queryText().getNSelections() == 1, "the found text selected")
        check(tuple(note.queryText().getSelection(0)) == (0, 3), "first 'abc' selected")
        press(find(editor, "push button", "Искать"))
        wait_for(lambda: tuple(note.queryText().getSelection(0)) == (4, 7), "second 'abc' selected")
        press(find(editor, "push button", "Скрыть"))
        wait_for(lambda: not showing(box), "search row hidden")

        # New empties the note.
        press(find(editor, "push button", "Создать"))
        wait_for(lambda: text_of(note) == "", "the note emptied")

        # Save opens the chooser in save mode.
        press(find(editor, "push button", "Сохранить"))
        chooser = wait_for(lambda: program.window("dialog", "Сохранение файла..."), "the chooser, saving")
        print(describe(chooser), flush=True)
        expect_nodes(chooser, [("text", "Имя файла:", False), ("text", "Ключ:", False), ("text", "Полный:", False),
                               ("list", "Файлы", False), ("list", "Папки", False),
                               ("radio button", "Зашифрованный файл", False),
                               ("radio button", "Текстовый файл", False), ("push button", "Сохранить", True),
                               ("push button", "Отмена", True), ("push button", "Удалить файл", True)],
                     "chooser")
        # The drive box is named by its label's word, not by the drive it shows, which is its value;
        # its label comes by the labelled-by relation as well.
        drive = next((node for node in descendants(chooser) if node.getRoleName() == "combo box"), None)
        if check(drive is not None, "chooser: the drive box"):
            check(drive.name == "Диск", f"chooser: the drive box is named '{drive.name}'")
            labels = [target.name for relation in drive.getRelationSet()
                      if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                      for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
            check(labels[:1] == ["Диск"], f"chooser: the drive box labelled by {labels}")
        press(find(chooser, "push button", "Отмена"))
        program.gone("dialog", "Сохранение файла...")

        # Open opens it in open mode; opening a file that is not there reports error 75.
        press(find(editor, "push button", "Открыть"))
        chooser = wait_for(lambda: program.window("dialog", "Открытие файла..."), "the chooser, opening")
        find(chooser, "text", "Имя файла:").queryEditableText().setTextContents("nothing.kvr")
        find(chooser, "text", "Ключ:").queryEditableText().setTextContents("5")
        press(find(chooser, "push button", "Открыть"))
        alert = wait_for(lambda: program.window("alert", "Зорвикс - Произошла ошибка"), "the error dialog")
        print(describe(alert), flush=True)
        expect_nodes(alert, [("text", "Ошибка:", False), ("text", "Номер ошибки:", False),
                             ("push button", "Продолжить работу", True),
                             ("push button", "Завершить работу", False)], "error dialog")
        check(text_of(find(alert, "text", "Ошибка:")) == "Файл не существует.", "error description")
        check(text_of(find(alert, "text", "Номер ошибки:")) == "75", "error number")
        check(not enabled(find(alert, "push button", "Завершить работу")), "end button disabled")
        press(find(alert, "push button", "Продолжить работу"))
        program.gone("alert", "Зорвикс - Произошла ошибка")
        press(find(chooser, "push button", "Отмена"))
        program.gone("dialog", "Открытие файла...")

        # Minimise hands the window to the window manager, which hides it.
        press(find(editor, "push button", "Свернуть"))
        wait_for(lambda: program.iconic_windows() == 1, "the editor minimised")
        # Closed by the window manager while minimised (as a panel's task menu closes it), the
        # editor hides and the menu comes back; opened again, the editor is shown, not minimised.
        close_by_window_manager(program.iconic_window())
        menu = wait_for(lambda: program.window("frame", "Зорвикс"), "the menu back after the manager's close")
        program.gone("frame", "Редактор заметок")
        press(find(menu, "push button", "Редактор заметок"))
        editor = wait_for(lambda: program.window("frame", "Редактор заметок"), "the editor again")
        wait_for(lambda: program.viewable_windows() == 1 and program.iconic_windows() == 0,
                 "the editor shown again, not minimised")
        press(find(editor, "push button", "Свернуть"))
        wait_for(lambda: program.iconic_windows() == 1, "the editor minimised again")
        # Close hides the editor, minimised or not, and brings the menu back.
        press(find(editor, "push button", "Закрыть"))
        menu = wait_for(lambda: program.window("frame", "Зорвикс"), "the menu back")
        program.gone("frame", "Редактор заметок")

        # About, modal over the menu, and its close picture.
        press(find(menu, "push button", "О программе"))
        about = wait_for(lambda: program.window("dialog", "О программе"), "the About dialog")
        print(describe(about), flush=True)
        expect_nodes(about, [("push button", "Закрыть", True)], "About")
        press(find(about, "push button", "Закрыть"))
        program.gone("dialog", "О программе")

        # Exit ends the program.
        press(find(menu, "push button", "Выход"), ends_program=True)
        try:
            status = program.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"exit button: the program ended with {status}")
    finally:
        program.end()


def work_window(button, wanted):
    program = Program()
    try:
        press(find(program.menu, "push button", button))
        window = wait_for(lambda: program.window("frame", "Зорвикс"), f"the window of '{button}'")
        wait_for(lambda: find(window, "push button", wanted[-1][1]) is not None, "its buttons")
        print(describe(window), flush=True)
        expect_nodes(window, wanted, button)
    finally:
        program.end()


def run():
    main_menu_and_editor()
    work_window("Упаковка", [("text", "Путь открытия", False), ("text", "Путь сохранения", False),
                             ("push button", "Выбрать файл для упаковки", True),
                             ("push button", "Выбрать, куда упаковать", True), ("push button", "Упаковать", True)])
    work_window("Распаковка", [("text", "Путь сохранения", False), ("text", "Путь открытия", False),
                               ("push button", "Выбрать, куда распаковать", True),
                               ("push button", "Выбрать упакованный файл", True),
                               ("push button", "Распокавать", True)])


if __name__ == "__main__":
    run_checks(run, "the accessible tree reads as it should")
