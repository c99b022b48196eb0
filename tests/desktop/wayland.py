#!/usr/bin/python3
"""The real program on a Wayland desktop: a headless compositor with its X server.

Run under dbus-run-session: wayland.py ZORVIX SETUP ACCESSIBILITY_FOLDER
With no display at all both programs say so in one line and end with status 1. With an X server in the session (and no window system chosen) the main menu is an X window that
offers neither minimise nor maximise; without one the program runs on Wayland itself: the main
menu shows, the editor opens and closes, and "Выход" ends the program.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ZORVIX, SETUP, HELPERS = sys.argv[1:4]
sys.path.insert(0, HELPERS)
import pyatspi  # noqa: E402
from atspi_tree import find, press, showing  # noqa: E402
from checks import check, run_checks, wait_for  # noqa: E402

# _MOTIF_WM_HINTS: flags, functions, decorations, ...
MOTIF_FUNCTIONS, MOTIF_DECORATIONS = 1, 2
FUNCTION_ALL, FUNCTION_MINIMISE, FUNCTION_MAXIMISE = 1, 8, 16
DECORATION_ALL, DECORATION_MINIMISE, DECORATION_MAXIMISE = 1, 32, 64


class Compositor:
    def __init__(self, work):
        self.work = work
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.log = open(os.path.join(work, "weston.log"), "w+")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY="zorvix-test",
                        XDG_SESSION_TYPE="wayland", LANG="C.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for name in ("DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            self.env.pop(name, None)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=zorvix-test", "--use-pixman", "--debug",
             "--xwayland", "--width=1024", "--height=768", "--idle-time=0"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, cwd=work)
        self.x_display = wait_for(self.x_server, "the compositor's X server")

    def x_server(self):
        self.log.seek(0)
        found = re.search(r"xserver listening on display (:\d+)", self.log.read())
        return found.group(1) if found else None

    def screenshot(self, name):
        """The screen as (width, height, rows of RGB bytes)."""
        folder = os.path.join(self.work, name)
        os.mkdir(folder)
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, check=True, timeout=20)
        (picture,) = os.listdir(folder)
        return read_png(os.path.join(folder, picture))

    def end(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: what the compositor writes."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, channels, rows


def changed_share(before, after):
    """The share of the screen's pixels whose colour differs, on every other row and column."""
    width, height, channels_a, a = before
    _, _, channels_b, b = after
    changed = 0
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            changed += a[y][x * channels_a:x * channels_a + 3] != b[y][x * channels_b:x * channels_b + 3]
    return changed / (((height + 1) // 2) * ((width + 1) // 2))


def application(process):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == process.pid and app.childCount:
            return app
    return None


def window(app, role, name):
    for node in app:
        if node is not None and node.getRoleName() == role and node.name == name and showing(node):
            return node
    return None


def motif_hints(display, window_id):
    out = subprocess.run(["xprop", "-display", display, "-id", window_id, "_MOTIF_WM_HINTS"],
                         capture_output=True, text=True).stdout
    values = [int(v, 0) for v in re.findall(r"(?:0x)?[0-9a-f]+", out.split("=", 1)[1])] if "=" in out else []
    return values


def through_x(compositor):
    env = dict(compositor.env, DISPLAY=compositor.x_display)
    program = subprocess.Popen([ZORVIX], env=env)
    try:
        def menu():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Зорвикс$"], env=env,
                                   capture_output=True, text=True).stdout.split()
            return found[0] if found else None

        # The splash goes after its ten seconds.
        menu_window = wait_for(menu, "the main menu as an X window", 30)
        hints = motif_hints(compositor.x_display, menu_window)
        print("X11: main menu", menu_window, "_MOTIF_WM_HINTS", hints, flush=True)
        if check(len(hints) >= 3, "the main menu says which buttons its frame has"):
            flags, functions, decorations = hints[:3]
            check(flags & MOTIF_FUNCTIONS and not functions & (FUNCTION_ALL | FUNCTION_MINIMISE | FUNCTION_MAXIMISE),
                  f"neither minimise nor maximise offered (functions {functions:#x})")
            check(flags & MOTIF_DECORATIONS and
                  not decorations & (DECORATION_ALL | DECORATION_MINIMISE | DECORATION_MAXIMISE),
                  f"neither minimise nor maximise drawn (decorations {decorations:#x})")
    finally:
        program.kill()
        program.wait()
        time.sleep(1)  # its windows gone from the screen


def on_wayland(compositor):
    program = subprocess.Popen([ZORVIX], env=compositor.env, stderr=subprocess.PIPE, text=True)
    try:
        app = wait_for(lambda: application(program), "zorvix on the accessibility bus")
        menu = wait_for(lambda: window(app, "frame", "Зорвикс"), "the main menu", 30)
        time.sleep(0.5)  # its first frame on the screen
        shown = compositor.screenshot("menu")

        press(find(menu, "push button", "Редактор заметок"))
        editor = wait_for(lambda: window(app, "frame", "Редактор заметок"), "the editor")
        wait_for(lambda: window(app, "frame", "Зорвикс") is None, "the main menu hidden")
        press(find(editor, "push button", "Закрыть"))
        menu = wait_for(lambda: window(app, "frame", "Зорвикс"), "the main menu again")
        press(find(menu, "push button", "Выход"), ends_program=True)
        try:
            status = program.wait(10)
        except subprocess.TimeoutExpired:
            status = None
        check(status == 0, f"'Выход' ends the program with status 0 (status {status})")
        errors = program.stderr.read()
        check("QFATAL" not in errors.upper() and "abort" not in errors, f"nothing fatal said: {errors!r}")
        # The desktop once the program has gone, against the one with its main menu.
        time.sleep(1)
        share = changed_share(compositor.screenshot("ended"), shown)
        print(f"Wayland: the main menu covered {share:.1%} of the screen", flush=True)
        check(share > 0.05, f"the main menu was on the screen ({share:.1%} of it differs without it)")
    finally:
        if program.poll() is None:
            program.kill()
        program.wait()


def no_display():
    """Neither X nor Wayland, or the one the user chose is not there: one line, status 1."""
    runtime = tempfile.mkdtemp()
    quiet = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    quiet.update(XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8")
    cases = [
        ("zorvix, nothing set", [ZORVIX], {}, ["DISPLAY не задана", "WAYLAND_DISPLAY не задана", "pack, unpack"]),
        ("setup, nothing set", [SETUP], {}, ["DISPLAY не задана", "WAYLAND_DISPLAY не задана"]),
        ("zorvix, a display that is gone", [ZORVIX], {"DISPLAY": ":93", "WAYLAND_DISPLAY": "gone"},
         ["DISPLAY=:93 не отвечает", "WAYLAND_DISPLAY=gone не отвечает"]),
        ("zorvix, X chosen and not there", [ZORVIX], {"DISPLAY": ":93", "QT_QPA_PLATFORM": "xcb"},
         ["DISPLAY=:93 не отвечает"]),
        ("setup, Wayland chosen and not there", [SETUP, "-platform", "wayland"], {},
         ["WAYLAND_DISPLAY не задана"]),
    ]
    try:
        for what, command, extra, words in cases:
            done = subprocess.run(command, env=dict(quiet, **extra), capture_output=True, text=True, timeout=20)
            lines = done.stderr.splitlines()
            print(f"{what}: {done.returncode} {lines}", flush=True)
            check(done.returncode == 1, f"{what}: status {done.returncode}, not 1")
            check(len(lines) == 1 and "дисплей не найден" in lines[0] and all(w in lines[0] for w in words),
                  f"{what}: one line that names what was looked at, not {lines}")
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    for tool in ("weston", "weston-screenshooter", "Xwayland", "xdotool", "xprop"):
        if not shutil.which(tool):
            print(f"missing: {tool} (scripts/deps.sh installs it)")
            sys.exit(1)
    work = tempfile.mkdtemp()
    compositor = Compositor(work)
    try:
        run_checks(lambda: (no_display(), on_wayland(compositor), through_x(compositor)),
                   "no display said plainly; Wayland without an X server; X11 through the compositor's one")
    finally:
        compositor.end()
        if not os.environ.get("ZORVIX_KEEP"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)


main()
