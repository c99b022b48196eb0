#!/usr/bin/python3
"""An interrupt while a window writes under a hidden name leaves nothing behind.

Run inside xsession.sh --wm: interrupt.py ZORVIX ACCESSIBILITY_FOLDER   (as root, for bindfs)
The program and its window library each hold a copy of the file layer, with its own table of
the temporary names to remove on SIGINT, SIGTERM and SIGHUP; only one copy's handlers can be
installed. In window mode the library's copy writes, so its handlers must be the ones in place:
the unpack window writes onto a file system without unnamed temporary files (bindfs), the
program gets SIGTERM while the hidden file exists, and nothing but the target may be left.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ZORVIX, HELPERS = sys.argv[1:3]
sys.path.insert(0, HELPERS)
from atspi_tree import Program, find, press  # noqa: E402
from checks import check, run_checks, wait_for  # noqa: E402


def hidden(folder):
    return [name for name in os.listdir(folder) if name.startswith(".zv-")]


def interrupted_while_writing(work):
    backing, named = os.path.join(work, "backing"), os.path.join(work, "named")
    os.mkdir(backing)
    os.mkdir(named)
    if os.geteuid() != 0 or not shutil.which("bindfs") or \
            subprocess.run(["bindfs", backing, named], capture_output=True).returncode != 0:
        print("skipped: no file system without unnamed temporary files can be mounted here")
        return
    try:
        text = os.path.join(work, "long")
        with open(text, "w") as f:
            for i in range(1500000):
                f.write(f"line {i} of a long text {i * 7919 % 1000}\n")
        subprocess.run([ZORVIX, "pack", text, os.path.join(work, "long.pqz")], check=True, capture_output=True)
        target = os.path.join(named, "out")
        with open(target, "w") as f:
            f.write("the old file")
        # The unpack window's target comes from the setting; the packed file from the command line.
        settings = os.path.join(os.environ["HOME"], ".config", "zorvix")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "zorvix.ini"), "w") as f:
            f.write(f"[Setting]\nTe={target}\n")

        program = Program([os.path.join(work, "long.pqz")], work)
        try:
            window = wait_for(lambda: program.window("frame", "Зорвикс"), "the unpack window")
            press(wait_for(lambda: find(window, "push button", "Распокавать"), "its unpack button"))
            seen = wait_for(lambda: hidden(backing), "the hidden file of the output", 30)
            program.process.send_signal(signal.SIGTERM)
            status = program.process.wait(10)
            print(f"SIGTERM while {seen} existed: status {status}", flush=True)
            check(status == -signal.SIGTERM or status == 0, f"the program ended as SIGTERM ends it ({status})")
            # A file removed while still open stays under .fuse_hidden until the dead process's
            # descriptors are released, a moment later.
            for _ in range(200):
                if not any(name.startswith(".fuse_hidden") for name in os.listdir(backing)):
                    break
                time.sleep(0.01)
            left = sorted(set(os.listdir(backing)) - {"out"})
            check(not left, f"nothing left beside the target, not {left}")
            with open(target, "rb") as f:
                content = f.read()
            check(content == b"the old file" or status == 0, "the old file kept")
        finally:
            program.end()
    finally:
        subprocess.run(["umount", "-l", named])


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as work:
        run_checks(lambda: interrupted_while_writing(work),
                   "an interrupt of a window's write leaves nothing behind")
