#!/usr/bin/python3
"""Whole-process timings of plt2dxf's pictures, in alternating pairs on the
same files: a PNG against the DXF of the same plot, and ezdxf's drawing
add-on (`python3 -m ezdxf draw`) on that DXF against the PNG.

    pictures.py PLT2DXF WORK_DIR

Files: the example board, a 1 MB and a 20 MB plot of bench/make_large_plot.py.
ezdxf draws only the two smaller ones, the 1 MB plot once (it takes it about
17 minutes); the 20 MB file would take it hours. Then the 20 MB plot's PNG
(1024 pixels) against its DXF as the work it costs: processor time, both on
one thread; wall time, both with -j 8 on eight processors; and its PNG of
16 pixels against that of 1024. Exits non-zero where an aim is missed: the
PNG in at most 3 times the DXF's processor time on one thread and 1.5 times
its wall time on eight, and ezdxf at least 100 times the PNG's.
"""
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from ratios import pairs, remove  # noqa: E402


def processor_seconds(command):
    """The user and system time of one run of a command."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"pictures: {command[0]} failed")
    return usage.ru_utime + usage.ru_stime


def processor_pairs(first, second, reset, count):
    """Median processor times and their median ratio, in alternating runs."""
    a, b = [], []
    for _ in range(count):
        reset()
        a.append(processor_seconds(first))
        reset()
        b.append(processor_seconds(second))
    return statistics.median(a), statistics.median(b), statistics.median(x / y for x, y in zip(a, b))


def on_eight(command):
    """The command held to eight processors, where taskset and as many are there."""
    if shutil.which("taskset") and len(os.sched_getaffinity(0)) >= 8:
        return ["taskset", "-c", ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:8]), *command]
    return command


def main(plt2dxf, work):
    os.makedirs(work, exist_ok=True)
    files = [("board", os.path.join(ROOT, "examples", "board.plt"), 9, 5)]
    for megabytes, ezdxf_pairs in ((1, 1), (20, 0)):
        path = os.path.join(work, f"pictures-{megabytes}mb.plt")
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(megabytes)], check=True)
        files.append((f"{megabytes} MB plot", path, 5, ezdxf_pairs))
    dxf = os.path.join(work, "pictures.dxf")
    png = os.path.join(work, "pictures.png")
    drawn = os.path.join(work, "ezdxf.png")
    print("medians of alternating pairs, new output files")
    print(f"{'file':<12} {'DXF s':>8} {'PNG s':>8} {'PNG/DXF':>8} {'ezdxf s':>9} {'ezdxf/PNG':>10}")
    missed = []
    for name, path, count, ezdxf_pairs in files:
        t_png, t_dxf, over_dxf = pairs([plt2dxf, "-q", "-o", png, path], [plt2dxf, "-q", "--declare", "-o", dxf, path],
                                       lambda: remove(dxf, png), count)
        line = f"{name:<12} {t_dxf:8.3f} {t_png:8.3f} {over_dxf:8.2f}"
        if ezdxf_pairs:
            subprocess.run([plt2dxf, "-q", "--declare", "-o", dxf, path], check=True)
            # Its drawing add-on warns on standard error of every text's font.
            quiet = f'exec "{sys.executable}" -m ezdxf draw -o "{drawn}" "{dxf}" 2>/dev/null'
            t_ezdxf, _, over_png = pairs(["sh", "-c", quiet],
                                         [plt2dxf, "-q", "-o", png, path], lambda: remove(drawn, png), ezdxf_pairs)
            line += f" {t_ezdxf:9.2f} {over_png:10.0f}"
            if over_png < 100:
                missed.append(f"ezdxf takes {over_png:.0f} times the PNG of {name} (at least 100)")
        print(line, flush=True)
    large = files[-1][1]
    small = os.path.join(work, "pictures-16.png")
    print("the 20 MB plot: medians of 5 alternating pairs")
    p_png, p_dxf, p_over = processor_pairs([plt2dxf, "-q", "-j", "1", "-o", png, large],
                                           [plt2dxf, "-q", "-j", "1", "--declare", "-o", dxf, large],
                                           lambda: remove(dxf, png), 5)
    print(f"  processor s, -j 1:  PNG {p_png:.3f}, DXF {p_dxf:.3f}, {p_over:.2f} times (at most 3)")
    if p_over > 3:
        missed.append(f"the 20 MB plot's PNG takes {p_over:.2f} times its DXF's processor time on one thread")
    w_png, w_dxf, w_over = pairs(on_eight([plt2dxf, "-q", "-j", "8", "-o", png, large]),
                                 on_eight([plt2dxf, "-q", "-j", "8", "--declare", "-o", dxf, large]),
                                 lambda: remove(dxf, png), 5)
    print(f"  wall s, -j 8:       PNG {w_png:.3f}, DXF {w_dxf:.3f}, {w_over:.2f} times (at most 1.5)")
    if w_over > 1.5:
        missed.append(f"the 20 MB plot's PNG takes {w_over:.2f} times its DXF's wall time on eight processors")
    p_small, p_large, p_ratio = processor_pairs([plt2dxf, "-q", "-j", "1", "--size", "16", "-o", small, large],
                                                [plt2dxf, "-q", "-j", "1", "-o", png, large],
                                                lambda: remove(small, png), 3)
    print(f"  processor s, -j 1:  PNG of 16 pixels {p_small:.3f}, of 1024 {p_large:.3f}, {p_ratio:.2f} times")
    remove(dxf, png, drawn, small)
    for miss in missed:
        print("missed:", miss)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
