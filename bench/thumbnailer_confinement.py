#!/usr/bin/python3
"""What the thumbnailer's confinement costs: the test build run with it and
without it (QUERNEL_BREACH=unconfined), in alternating pairs so that the
machine's load falls on both alike; the medians of wall and processor time.

  thumbnailer_confinement.py BREACH_THUMBNAILER PLOT... [--pairs N]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(program, plot, out, mode):
    env = dict(os.environ, QUERNEL_BREACH=mode)
    start = time.perf_counter()
    process = subprocess.Popen([program, "-s", "256", plot, out], env=env, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"{program} failed on {plot} ({mode})")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    args = sys.argv[1:]
    pairs = 30
    if "--pairs" in args:
        at = args.index("--pairs")
        pairs = int(args[at + 1])
        del args[at:at + 2]
    program, plots = args[0], args[1:]
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.png")
        for plot in plots:
            figures = {"none": [], "unconfined": []}
            for _ in range(pairs):
                for mode in figures:
                    figures[mode].append(run(program, plot, out, mode))
            def median(mode, k):
                return statistics.median(f[k] for f in figures[mode])
            confined, free = (median("none", 0), median("none", 1)), (median("unconfined", 0), median("unconfined", 1))
            print(f"{os.path.basename(plot)}: confined {confined[0] * 1000:.1f} ms wall, {confined[1] * 1000:.1f} ms "
                  f"processor; unconfined {free[0] * 1000:.1f} ms wall, {free[1] * 1000:.1f} ms processor; "
                  f"difference {(confined[0] - free[0]) * 1000:+.1f} ms wall, {(confined[1] - free[1]) * 1000:+.1f} ms "
                  f"processor (medians of {pairs} pairs)")


if __name__ == "__main__":
    main()
