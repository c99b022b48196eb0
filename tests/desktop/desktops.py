#!/usr/bin/python3
"""The programs' windows as other desktops than openbox alone show them, read back from the window
manager and the panel themselves, and driven as a user drives them.

Run inside xsession.sh: desktops.py panel ZORVIX SETUP     (openbox with tint2: --wm --panel)
                        desktops.py honoured ZORVIX SETUP  (a manager that honours the window's
                                                            hints: --wm=icewm)
panel: the main menu, the pack window, the unpack window and the editor are normal windows with a
  task button in tint2 (the panel says where by _NET_WM_ICON_GEOMETRY on each window it lists);
  the chooser, the splash, the launcher and the wizard have none.
honoured: the main menu, the pack and unpack windows, About and the chooser offer neither
  minimise nor maximise in _NET_WM_ALLOWED_ACTIONS, and still offer close.
Both: the wizard follows a drag of its caption, and Enter presses a focused button of the pack
  and unpack windows and of the wizard.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "accessibility"))
from checks import check, keys, run_checks, wait_for  # noqa: E402

MODE, ZORVIX, SETUP = sys.argv[1], sys.argv[2], sys.argv[3]
# Long enough for the panel to have taken a window that it lists.
PANEL_DELAY = 1.5


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def prop(window, name):
    out = run("xprop", "-id", window, name)
    return out.split("=", 1)[1].strip() if "=" in out else None


def visible_windows(pid):
    return run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()


def managed(window):
    return prop(window, "_NET_FRAME_EXTENTS") is not None


def new_window(pid, known, what, seconds=30):
    return wait_for(lambda: next((w for w in visible_windows(pid) if w not in known and managed(w)), None),
                    what, seconds)


def focused(window):
    return run("xdotool", "getwindowfocus").strip() == window


def geometry(window):
    out = run("xdotool", "getwindowgeometry", window)
    position = out.split("Position:", 1)[1].split()[0]
    x, y = (int(v) for v in position.split(","))
    return x, y


def in_task_list(window):
    return prop(window, "_NET_WM_ICON_GEOMETRY") is not None


def allowed(window):
    return {a.strip() for a in (prop(window, "_NET_WM_ALLOWED_ACTIONS") or "").split(",") if a.strip()}


def expect_window(name, window, listed):
    """What the desktop makes of one window, by the mode."""
    kind = prop(window, "_NET_WM_WINDOW_TYPE")
    if MODE == "panel":
        if listed:
            wait_for(lambda: in_task_list(window), f"{name} in the panel's task list", 10)
            types = {t.strip() for t in (kind or "").split(",")}
            check("_NET_WM_WINDOW_TYPE_NORMAL" in types and not types & {
                "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_UTILITY",
                "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_MENU"}, f"{name}: type {kind}")
        else:
            time.sleep(PANEL_DELAY)
            check(not in_task_list(window), f"{name}: listed by the panel")
        print(f"{name}: type {kind}; in the task list: {in_task_list(window)}", flush=True)
    else:
        actions = allowed(window)
        print(f"{name}: allows {sorted(a.replace('_NET_WM_ACTION_', '') for a in actions)}", flush=True)
        for action in ("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"):
            check(f"_NET_WM_ACTION_{action}" not in actions, f"{name}: offers {action}")
        check("_NET_WM_ACTION_CLOSE" in actions, f"{name}: cannot be closed")


def start_zorvix():
    process = subprocess.Popen([ZORVIX], env=dict(os.environ, LANG="C.UTF-8"), cwd=os.environ["HOME"])
    splash = new_window(process.pid, [], "the splash")
    if MODE == "panel":
        expect_window("splash", splash, listed=False)
    keys("space")
    menu = wait_for(lambda: next((w for w in visible_windows(process.pid)
                                  if prop(w, "WM_NAME") == '"Зорвикс"' and managed(w)), None), "the main menu")
    wait_for(lambda: focused(menu), "the main menu focused")
    return process, menu


def work_window(tabs, name, enter_tabs):
    """The pack or unpack window: how it is shown, and Enter on its first picture button, which
    opens the file dialog."""
    process, menu = start_zorvix()
    try:
        expect_window("main menu", menu, listed=True)
        keys(*(["Tab"] * tabs), "Return")
        window = new_window(process.pid, [menu], name)
        expect_window(name, window, listed=True)
        wait_for(lambda: focused(window), f"{name} focused")
        keys(*(["Tab"] * enter_tabs), "Return")
        dialog = new_window(process.pid, [menu, window], f"{name}: the file dialog opened by Enter")
        check(dialog is not None, f"{name}: Enter pressed nothing")
    finally:
        process.kill()
        process.wait()


def editor_and_chooser():
    process, menu = start_zorvix()
    try:
        keys("Return")
        editor = new_window(process.pid, [menu], "the editor")
        # The editor offers what its own pictures do: only its task button is checked.
        if MODE == "panel":
            expect_window("editor", editor, listed=True)
        wait_for(lambda: focused(editor), "the editor focused")
        keys("ctrl+o")
        chooser = new_window(process.pid, [menu, editor], "the chooser")
        expect_window("chooser", chooser, listed=False)
    finally:
        process.kill()
        process.wait()


def about():
    process, menu = start_zorvix()
    try:
        keys("shift+Tab", "Return")
        dialog = new_window(process.pid, [menu], "About")
        expect_window("About", dialog, listed=False)
    finally:
        process.kill()
        process.wait()


def wizard():
    setup = subprocess.Popen([SETUP], env=dict(os.environ, LANG="C.UTF-8"))
    try:
        launcher = new_window(setup.pid, [], "the launcher")
        if MODE == "panel":
            expect_window("launcher", launcher, listed=False)
        window = new_window(setup.pid, [launcher], "the wizard", 40)
        if MODE == "panel":
            expect_window("wizard", window, listed=False)
        wait_for(lambda: focused(window), "the wizard focused")
        # Its caption is the band along its top: pressed there and dragged, the window follows.
        before = geometry(window)
        subprocess.run(["xdotool", "mousemove", "--window", window, "60", "8"], check=True)
        subprocess.run(["xdotool", "mousedown", "1"], check=True)
        for step in range(1, 11):
            subprocess.run(["xdotool", "mousemove_relative", "--", "-12", "9"], check=True)
            time.sleep(0.03)
        subprocess.run(["xdotool", "mouseup", "1"], check=True)
        wait_for(lambda: geometry(window) != before, "the wizard moved by its caption", 5)
        after = geometry(window)
        print(f"wizard: dragged by (-120, 90) from {before} to {after}", flush=True)
        check((after[0] - before[0], after[1] - before[1]) == (-120, 90), f"wizard moved to {after} from {before}")
        # The focus starts on "Далее>": Enter turns to the terms page, and the focus goes on to
        # "Выход", where Enter ends the installer (the only button that ends it there).
        keys("Return")
        time.sleep(0.5)
        check(setup.poll() is None, "wizard: Enter on 'Далее>' ended the installer")
        keys("Return")
        try:
            status = setup.wait(10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"wizard: Enter on 'Выход' ended with {status}")
    finally:
        if setup.poll() is None:
            setup.kill()
        setup.wait()


def main():
    work_window(1, "pack window", 1)
    work_window(2, "unpack window", 1)
    editor_and_chooser()
    about()
    wizard()


if __name__ == "__main__":
    run_checks(main, f"the windows are shown as they should be ({MODE})")
