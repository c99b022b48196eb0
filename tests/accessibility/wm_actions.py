#!/usr/bin/python3
"""What openbox lets the user do with each window, read back from the window manager itself.
(What other desktops make of them: tests/desktop/desktops.py.)

Run inside xsession.sh --wm: wm_actions.py ZORVIX SETUP
_NET_WM_ALLOWED_ACTIONS is the manager's own list: its title-bar buttons and window menu offer
exactly these (minimise, maximise, close); _NET_FRAME_EXTENTS says whether it drew a title bar.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks  # noqa: E402
from checks import check, run_checks  # noqa: E402


def wait_for(probe, what, seconds=30):
    """As checks.wait_for, longer: the window manager may be slow to take a window under load."""
    return checks.wait_for(probe, what, seconds)


ZORVIX, SETUP = sys.argv[1], sys.argv[2]
BUTTONS = {"_NET_WM_ACTION_MINIMIZE": "minimise", "_NET_WM_ACTION_MAXIMIZE_HORZ": "maximise",
           "_NET_WM_ACTION_MAXIMIZE_VERT": "maximise", "_NET_WM_ACTION_FULLSCREEN": "full screen",
           "_NET_WM_ACTION_RESIZE": "resize", "_NET_WM_ACTION_CLOSE": "close"}


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def visible_windows(pid):
    return run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()


def prop(window, name):
    out = run("xprop", "-id", window, name)
    return out.split("=", 1)[1].strip() if "=" in out else None


def managed(window):
    """The window once the manager has taken it: it has said what it allows."""
    return prop(window, "_NET_WM_ALLOWED_ACTIONS") is not None and prop(window, "_NET_FRAME_EXTENTS") is not None


def offers(window):
    actions = {a.strip() for a in prop(window, "_NET_WM_ALLOWED_ACTIONS").split(",")}
    return sorted({label for atom, label in BUTTONS.items() if atom in actions})


def title_bar(window):
    left, right, top, bottom = (int(v) for v in prop(window, "_NET_FRAME_EXTENTS").split(","))
    return top > bottom


def report(name, window, want_offers, want_title_bar):
    got = offers(window)
    bar = title_bar(window)
    print(f"{name}: offers {got or 'nothing'}; title bar of the manager's: {'yes' if bar else 'no'}",
          flush=True)
    check(got == want_offers, f"{name}: offers {got}, expected {want_offers}")
    check(bar == want_title_bar, f"{name}: title bar {bar}, expected {want_title_bar}")


def start_zorvix():
    env = dict(os.environ, LANG="C.UTF-8")
    process = subprocess.Popen([ZORVIX], env=env, cwd=os.environ["HOME"])
    splash = wait_for(lambda: (visible_windows(process.pid) or [None])[0], "the splash")
    wait_for(lambda: managed(splash), "the splash managed")
    subprocess.run(["xdotool", "key", "space"], check=True)
    menu = wait_for(lambda: next((w for w in visible_windows(process.pid)
                                  if prop(w, "WM_NAME") == '"Зорвикс"' and managed(w)), None), "the main menu")
    wait_for(lambda: run("xdotool", "getwindowfocus").strip() == menu, "the main menu focused")
    return process, menu


# The main menu and the pack and unpack windows are normal windows, each with its task button:
# openbox offers minimise (and full screen from its menu) to every normal window whatever the
# window's hints say, and that stays its choice; it offers neither maximise nor resize to a
# fixed-size one. A manager that honours the hints offers only close (desktops.py).
NORMAL_FIXED = ["close", "full screen", "minimise"]


def work_window(tabs, name):
    process, menu = start_zorvix()
    try:
        subprocess.run(["xdotool", "key"] + ["Tab"] * tabs + ["Return"], check=True)
        window = wait_for(lambda: next((w for w in visible_windows(process.pid) if w != menu and managed(w)), None),
                          name)
        report(name, window, NORMAL_FIXED, True)
    finally:
        process.kill()
        process.wait()


def main():
    process, menu = start_zorvix()
    try:
        report("main menu", menu, NORMAL_FIXED, True)
        # About, from its button at the bottom: Shift+Tab from the first button wraps round.
        subprocess.run(["xdotool", "key", "shift+Tab", "Return"], check=True)
        about = wait_for(lambda: next((w for w in visible_windows(process.pid) if w != menu and managed(w)), None),
                         "About")
        report("About", about, ["close"], True)
    finally:
        process.kill()
        process.wait()
    # The editor keeps what its own pictures do (close, minimise, maximise by the title band); the
    # chooser it opens, which has no taskbar entry, may only be closed.
    process, menu = start_zorvix()
    try:
        subprocess.run(["xdotool", "key", "Return"], check=True)
        editor = wait_for(lambda: next((w for w in visible_windows(process.pid) if w != menu and managed(w)), None),
                          "the editor")
        wait_for(lambda: run("xdotool", "getwindowfocus").strip() == editor, "the editor focused")
        got = offers(editor)
        print(f"editor: offers {got}; title bar of the manager's: {'yes' if title_bar(editor) else 'no'}", flush=True)
        check({"close", "minimise", "maximise"} <= set(got), f"editor: offers {got}")
        subprocess.run(["xdotool", "key", "ctrl+o"], check=True)
        chooser = wait_for(lambda: next((w for w in visible_windows(process.pid)
                                         if w not in (menu, editor) and managed(w)), None), "the chooser")
        report("chooser", chooser, ["close"], False)
    finally:
        process.kill()
        process.wait()
    work_window(1, "pack window")
    work_window(2, "unpack window")

    setup = subprocess.Popen([SETUP], env=dict(os.environ, LANG="C.UTF-8"))
    try:
        launcher = wait_for(lambda: next((w for w in visible_windows(setup.pid) if managed(w)), None), "the launcher")
        report("launcher", launcher, [], False)
        # The launcher reveals the wizard after its ten seconds.
        wizard = wait_for(lambda: next((w for w in visible_windows(setup.pid) if w != launcher and managed(w)), None),
                          "the wizard", 40)
        report("wizard", wizard, [], False)
        check(prop(wizard, "WM_NAME") == '"Serup"', "wizard: its name for the window list")
        # It takes the keyboard all the same.
        wait_for(lambda: run("xdotool", "getwindowfocus").strip() == wizard, "the wizard focused")
    finally:
        setup.kill()
        setup.wait()


if __name__ == "__main__":
    run_checks(main, "openbox offers each window what it should")
