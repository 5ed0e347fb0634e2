#!/usr/bin/python3
"""Peak memory of the window's open and save of 100 MB of zeros (a layer
table that runs over the whole file), over the window's own start, each
measured by GNU time as the process's peak resident set.

  bench/window_memory.py QUERNEL_WINDOW_RUN WORKDIR

The bound is the plot's size and 64 MiB more; past it the script fails.
"""

import os
import subprocess
import sys

MIB = 1 << 20
SIZE = 100 * 1000 * 1000


def peak(command):
    """The peak resident set of command, in bytes."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if result.returncode != 0:
        sys.exit(f"window_memory: {' '.join(command)} failed:\n{result.stderr}")
    return int(result.stderr.strip().splitlines()[-1]) * 1024


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    plot = os.path.join(work, "window-zeros.plt")
    dxf = os.path.join(work, "window-zeros.dxf")
    with open(plot, "wb") as out:
        out.truncate(SIZE)
    try:
        start = peak([program])
        used = peak([program, plot, dxf])
    finally:
        for path in (plot, dxf):
            if os.path.exists(path):
                os.remove(path)
    grown = used - start
    bound = SIZE + 64 * MIB
    print(f"window, 100 MB of zeros opened and saved: {grown / MIB:.0f} MiB over its start "
          f"({start / MIB:.0f} MiB), bound {bound / MIB:.0f} MiB")
    if grown > bound:
        sys.exit("window_memory: past the bound")


if __name__ == "__main__":
    main()
