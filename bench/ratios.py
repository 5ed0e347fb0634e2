#!/usr/bin/python3
"""Whole-process timings of plt2dxf against cp, the ratios of the
performance table, peak memory, and a picture of time against plot size.

  bench/ratios.py PLT2DXF WORKDIR [PICTURE]

Every pair runs the two commands one after the other, alternately, and the
median of the per-pair ratios is quoted: a ratio holds when the machine's
speed drifts. Outputs are removed before each run, outside the timing, so
both commands always create new files. Both run on the same eight
processors (fewer where the machine has fewer). The batch is 300 plots of
10 to 50 KB from bench/make_batch_plots.py. Exits with 1 where an aim is
missed, after the whole table.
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
BATCH_PAIRS = 15  # the batches are short: more pairs for a steady median
BATCH_FILES = 300
PINNED = 8
# The aims: the 20 MB plot against cp of its DXF; the batch with -j 1
# against cp -r of its outputs (stretch 2), with -j 8 against xargs -P 8 cp.
LARGE_AIM_MB, LARGE_AIM = 20, 1.5
ONE_JOB_AIM, ONE_JOB_STRETCH = 2.5, 2.0
EIGHT_JOBS_AIM = 1.0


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
    plt2dxf, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])  # the copies run in another folder
    picture = sys.argv[3] if len(sys.argv) == 4 else None
    os.makedirs(work, exist_ok=True)
    rows = []
    processors = sorted(os.sched_getaffinity(0))[:PINNED]
    os.sched_setaffinity(0, processors)  # the children inherit it

    print(f"{len(processors)} of {os.cpu_count()} processors; median of {PAIRS} alternating pairs "
          f"({BATCH_PAIRS} for the batches), new output files")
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
    inputs = os.path.join(batch, f"in-{BATCH_FILES}")
    if not os.path.isdir(inputs):
        subprocess.run([sys.executable, os.path.join(HERE, "make_batch_plots.py"), inputs,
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

    one = pairs([plt2dxf, "-q", "-j", "1", "-O", out, *files], ["cp", "-r", reference, copy], fresh,
                BATCH_PAIRS)

    def fresh_both():
        fresh()
        os.makedirs(copy)

    copies = f"cd {reference} && ls | xargs -P 8 -n {-(-BATCH_FILES // 8)} cp -t {copy}"
    eight = pairs([plt2dxf, "-q", "-j", "8", "-O", out, *files], ["sh", "-c", copies], fresh_both,
                  BATCH_PAIRS)
    remove(out, copy)
    print(f"{BATCH_FILES} plots, {sum(map(os.path.getsize, files)) / 1e6:.1f} MB, "
          f"DXF {sum(os.path.getsize(os.path.join(reference, n)) for n in os.listdir(reference)) / 1e6:.0f} MB:")
    print(f"  -j 1 {one[0]:.3f}s, cp -r {one[1]:.3f}s; -j 8 {eight[0]:.3f}s, xargs -P 8 cp {eight[1]:.3f}s")

    largest = rows[-1]
    large = next(r for r in rows if r[0] == LARGE_AIM_MB)
    checks = [
        (f"{LARGE_AIM_MB} MB plot against cp of its DXF", large[1], LARGE_AIM),
        (f"{BATCH_FILES} files of 10-50 KB, -j 1, against cp -r of the outputs", one[2], ONE_JOB_AIM),
        ("the same with -j 8, against xargs -P 8 cp", eight[2], EIGHT_JOBS_AIM),
        (f"peak memory of the {largest[0]} MB plot, MiB (plot + 64 MiB)", largest[2], largest[3] + 64),
    ]
    print()
    print("the ratios (aim):")
    print(f"  large plots against cp of their DXF, 1 to 80 MB: "
          f"{min(r[1] for r in rows):.2f} to {max(r[1] for r in rows):.2f}")
    missed = []
    for name, value, aim in checks:
        verdict = "met" if value <= aim else "MISSED"
        print(f"  {name}: {value:.2f} (at most {aim:.2f}) {verdict}")
        if value > aim:
            missed.append(name)
    print(f"  stretch: -j 1 at most {ONE_JOB_STRETCH:.1f} times cp -r: "
          f"{'met' if one[2] <= ONE_JOB_STRETCH else 'not met'}")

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
    if missed:
        sys.exit("ratios: aim missed: " + "; ".join(missed))


if __name__ == "__main__":
    main()
