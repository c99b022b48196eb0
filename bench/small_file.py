#!/usr/bin/env python3
"""Whole-process cost of packing and unpacking a file of a few bytes, beside zstd.

Also `zorvix --version` beside `zstd -1` packing the same file: the cost of starting the program
at all; and unpacking 1 MiB of real text (the system's documentation), on every core, on one
and on two, where starting threads that the input cannot use would show.

Paired runs, zorvix and the peer in turn, each writing a new output (removed again between runs,
outside the timing), so that neither pays for replacing a file. Prints the medians of wall and
CPU time (user + system, from the kernel's accounting of the finished child), the median of the
pairwise ratios, and how many shared libraries each process loads.

    python3 bench/small_file.py build/release/bin/zorvix [--runs 200] [--folder DIR]
"""
import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    """Wall and CPU seconds of one whole process, its output thrown away."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                       (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed: {status}")
    return wall, usage.ru_utime + usage.ru_stime


def libraries(argv):
    """The shared libraries the process loads: the loader reports each one it initialises."""
    env = dict(os.environ, LD_DEBUG="libs")
    out = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return sum(1 for line in out.stderr.splitlines() if "calling init:" in line)


def real_text(size):
    """size bytes of the system's documentation, as bench/memory.sh makes its text."""
    out = bytearray()
    for root in ("/usr/share/doc", "/usr/share/man"):
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                try:
                    with (gzip.open if name.endswith(".gz") else open)(path, "rb") as f:
                        out += f.read()
                except (OSError, EOFError):
                    continue
                if len(out) >= size:
                    return bytes(out[:size])
    return bytes(out)


def paired(name, ours, peer, output_a, output_b, runs):
    times = {"a": [], "b": []}
    for i in range(runs + 2):  # two warm-up pairs, not counted
        for key, argv, output in (("a", ours, output_a), ("b", peer, output_b)):
            if output and os.path.exists(output):
                os.unlink(output)
            measured = run(argv)
            if i >= 2:
                times[key].append(measured)
    a, b = times["a"], times["b"]
    print(f"{name}:")
    for label, index in (("wall", 0), ("cpu", 1)):
        med_a = statistics.median(t[index] for t in a) * 1000
        med_b = statistics.median(t[index] for t in b) * 1000
        ratios = [x[index] / y[index] for x, y in zip(a, b) if y[index] > 0]
        print(f"  {label:4}  zorvix {med_a:6.2f} ms   {os.path.basename(peer[0])} {med_b:6.2f} ms"
              f"   ratio (median of pairs) {statistics.median(ratios):.2f}")
    print(f"  libraries loaded: zorvix {libraries(ours)}, {os.path.basename(peer[0])} {libraries(peer)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zorvix")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--folder", help="where the files go (default: a new folder in /tmp)")
    parser.add_argument("--zstd", default="/usr/bin/zstd")
    args = parser.parse_args()
    zorvix = os.path.abspath(args.zorvix)
    with tempfile.TemporaryDirectory(dir=args.folder) as folder:
        source = os.path.join(folder, "small.txt")
        with open(source, "wb") as f:
            f.write(b"hello world\n")  # 12 bytes
        packed, zpacked = os.path.join(folder, "small.pqz"), os.path.join(folder, "small.zst")
        back, zback = os.path.join(folder, "back.txt"), os.path.join(folder, "zback.txt")
        print(f"{args.runs} pairs, new outputs in {folder}")
        paired("pack 12 bytes", [zorvix, "pack", source, packed],
               [args.zstd, "-1", "-q", source, "-o", zpacked], packed, zpacked, args.runs)
        paired("unpack 12 bytes", [zorvix, "unpack", packed, back],
               [args.zstd, "-d", "-q", zpacked, "-o", zback], back, zback, args.runs)
        paired("unpack 12 bytes, --threads 1", [zorvix, "unpack", "--threads", "1", packed, back],
               [args.zstd, "-d", "-q", zpacked, "-o", zback], back, zback, args.runs)
        paired("--version", [zorvix, "--version"],
               [args.zstd, "-1", "-q", source, "-o", zpacked], None, zpacked, args.runs)
        mib = os.path.join(folder, "mib.txt")
        with open(mib, "wb") as f:
            f.write(real_text(1 << 20))
        mpacked, mzpacked = os.path.join(folder, "mib.pqz"), os.path.join(folder, "mib.zst")
        subprocess.run([zorvix, "pack", mib, mpacked], stdout=subprocess.DEVNULL, check=True)
        subprocess.run([args.zstd, "-1", "-q", mib, "-o", mzpacked], check=True)
        for threads in (None, "1", "2"):
            flags = ["--threads", threads] if threads else []
            paired("unpack 1 MiB of text" + (f", --threads {threads}" if threads else ""),
                   [zorvix, "unpack", *flags, mpacked, back],
                   [args.zstd, "-d", "-q", mzpacked, "-o", zback], back, zback, args.runs)


if __name__ == "__main__":
    main()
