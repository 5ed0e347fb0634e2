#!/usr/bin/python3
"""Whole-process timings of plt2dxf against cp, the four ratios of the
performance table, peak memory, and a picture of time against plot size.

  bench/ratios.py PLT2DXF WORKDIR [PICTURE]

Every pair runs the two commands one after the other, alternately, and the
median of the per-pair ratios is quoted: a ratio holds when the machine's
speed drifts. Outputs are removed before each run, outside the timing, so
both commands always create new files.
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES_MB = [1, 5, 20, 80]
PAIRS = 7
BATCH_FILES = 1000


def run(command):
    """Wall seconds and peak resident memory (MiB) of one command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"ratios: {command[0]} failed")
    return wall, usage.ru_maxrss / 1024


def pairs(first, second, reset, count=PAIRS):
    """Median wall times and median ratio of alternating runs."""
    a, b, ratios = [], [], []
    for _ in range(count):
        reset()
        ta, _ = run(first)
        reset()
        tb, _ = run(second)
        a.append(ta)
        b.append(tb)
        ratios.append(ta / tb)
    return statistics.median(a), statistics.median(b), statistics.median(ratios)


def remove(*paths):
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)


def large_file(work, megabytes):
    path = os.path.join(work, f"large-{megabytes}.plt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(megabytes)], check=True)
    return path


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: ratios.py PLT2DXF WORKDIR [PICTURE]")
    plt2dxf, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    picture = sys.argv[3] if len(sys.argv) == 4 else None
    os.makedirs(work, exist_ok=True)
    rows = []

    print(f"{os.cpu_count()} processors; median of {PAIRS} alternating pairs, new output files")
    print(f"{'plot':>8} {'DXF':>9} {'plt2dxf':>9} {'cp':>8} {'ratio':>6} {'peak':>10}")
    curve = []
    for megabytes in SIZES_MB:
        plot = large_file(work, megabytes)
        reference = os.path.join(work, f"large-{megabytes}.dxf")
        subprocess.run([plt2dxf, "-q", "-o", reference, plot], check=True)
        out, copy = os.path.join(work, "out.dxf"), os.path.join(work, "copy.dxf")
        convert, cp, ratio = pairs([plt2dxf, "-q", "-o", out, plot], ["cp", reference, copy],
                                   lambda: remove(out, copy))
        remove(out)
        _, peak = run([plt2dxf, "-q", "-o", out, plot])
        remove(out, copy)
        plot_mib = os.path.getsize(plot) / 2**20
        curve.append((os.path.getsize(plot) / 1e6, convert, cp))
        rows.append((megabytes, ratio, peak, plot_mib))
        print(f"{megabytes:>5} MB {os.path.getsize(reference) / 1e6:>6.0f} MB {convert:>8.3f}s {cp:>7.3f}s "
              f"{ratio:>6.2f} {peak:>6.0f} MiB")

    batch = os.path.join(work, "batch")
    inputs = os.path.join(batch, "in")
    if not os.path.isdir(inputs):
        os.makedirs(inputs)
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), "--batch", inputs,
                        str(BATCH_FILES), "10", "50"], check=True)
    files = sorted(os.path.join(inputs, name) for name in os.listdir(inputs))
    reference = os.path.join(batch, "reference")
    remove(reference)
    os.makedirs(reference)
    subprocess.run([plt2dxf, "-q", "-O", reference, *files], check=True)
    out, copy = os.path.join(batch, "out"), os.path.join(batch, "copy")

    def fresh():
        remove(out, copy)
        os.makedirs(out)

    one = pairs([plt2dxf, "-q", "-j", "1", "-O", out, *files], ["cp", "-r", reference, copy], fresh)

    def fresh_both():
        fresh()
        os.makedirs(copy)

    copies = f"cd {reference} && ls | xargs -P 8 -n {BATCH_FILES // 8} cp -t {copy}"
    eight = pairs([plt2dxf, "-q", "-j", "8", "-O", out, *files], ["sh", "-c", copies], fresh_both)
    remove(out, copy)

    largest = rows[-1]
    print()
    print("the four ratios (target):")
    print(f"  large plots against cp of their DXF, 1 to 80 MB: "
          f"{min(r[1] for r in rows):.2f} to {max(r[1] for r in rows):.2f} (at most 1.5)")
    print(f"  peak memory, {largest[0]} MB plot: {largest[2]:.0f} MiB "
          f"(at most plot + 64 MiB = {largest[3] + 64:.0f} MiB)")
    print(f"  {BATCH_FILES} files of 10-50 KB, -j 1, against cp -r of the outputs: {one[2]:.2f} (at most 3)")
    print(f"  the same with -j 8, against xargs -P 8 cp: {eight[2]:.2f} (at most 1.5)")

    if picture:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        figure, axes = plt.subplots(figsize=(6, 3.6), dpi=100)
        sizes = [c[0] for c in curve]
        axes.plot(sizes, [c[1] for c in curve], "o-", label="plt2dxf PLOT -o DXF")
        axes.plot(sizes, [c[2] for c in curve], "s--", label="cp DXF COPY")
        axes.set_xlabel("plot file size, MB")
        axes.set_ylabel("wall time, s (median)")
        axes.set_title(f"Converting against copying the result ({os.cpu_count()} processors)")
        axes.grid(True, alpha=0.3)
        axes.legend()
        figure.tight_layout()
        figure.savefig(picture)
        print(f"picture: {picture}")


if __name__ == "__main__":
    main()
