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
