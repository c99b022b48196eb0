"""What the window-system test drivers share: failures gathered rather than raised, polling,
key presses, and the verdict at the end."""
import subprocess
import sys
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


class Timeout(Exception):
    pass


def wait_for(probe, what, seconds=20):
    """The probe's first true answer; the windows change as the program works, so poll them."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = probe()
        except Exception:  # a node that went away while it was read
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Timeout(what)
        time.sleep(0.05)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "30"] + list(names), check=True)


def conclude(success):
    """Exits 1 after listing the failures, or prints success."""
    if failures:
        print(f"{len(failures)} failure(s)")
        sys.exit(1)
    print(success)


def run_checks(body, success):
    """body() with a wait that never ended counted as a failure, then the verdict."""
    try:
        body()
    except Timeout as missing:
        check(False, f"waited in vain for {missing}")
    conclude(success)


def close_by_window_manager(window):
    """Asks the window manager to close an X window (a number or "0x..." string), as a panel's
    task menu does, whether the window is shown or minimised: the manager then asks the program."""
    import ctypes

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.send_event = 1
    event.message.window = int(window, 0) if isinstance(window, str) else window
    event.message.message_type = x11.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
    event.message.format = 32
    event.message.data[0] = 0  # no time stamp
    event.message.data[1] = 2  # from a pager or panel
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    # SubstructureRedirectMask | SubstructureNotifyMask
    x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
