#!/usr/bin/python3
"""Whole-process timings of plt2dxf's pictures, in alternating pairs on the
same files: a PNG against the DXF of the same plot, and ezdxf's drawing
add-on (`python3 -m ezdxf draw`) on that DXF against the PNG.

    pictures.py PLT2DXF WORK_DIR

Files: the example board, a 1 MB and a 20 MB plot of bench/make_large_plot.py.
ezdxf draws only the two smaller ones, the 1 MB plot once (it takes it about
17 minutes); the 20 MB file would take it hours. Exits non-zero where an aim
is missed: the 20 MB plot's PNG in at most twice its DXF's time, and ezdxf at
least 100 times the PNG's.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from ratios import pairs, remove  # noqa: E402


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
        if name.startswith("20 MB") and over_dxf > 2:
            missed.append(f"the 20 MB plot's PNG takes {over_dxf:.2f} times its DXF (at most 2)")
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
    remove(dxf, png, drawn)
    for miss in missed:
        print("missed:", miss)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
