#!/usr/bin/python3
"""Whole-process timings of plt2dxf's pictures, in pairs on the same files:
a PNG against the DXF of the same plot, and against ezdxf's drawing add-on
(`python3 -m ezdxf draw`) on that DXF.

    pictures.py PLT2DXF WORK_DIR

Files: the example board, a 1 MB and a 20 MB plot of bench/make_large_plot.py.
ezdxf draws only the two smaller ones: the 20 MB file takes it far too long.
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def seconds(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main(plt2dxf, work):
    os.makedirs(work, exist_ok=True)
    files = [("board", os.path.join(ROOT, "examples", "board.plt"), True)]
    for megabytes, ezdxf in ((1, True), (20, False)):
        path = os.path.join(work, f"pictures-{megabytes}mb.plt")
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(megabytes)], check=True)
        files.append((f"{megabytes} MB plot", path, ezdxf))
    print(f"{'file':<12} {'DXF s':>8} {'PNG s':>8} {'PNG/DXF':>8} {'ezdxf s':>9} {'ezdxf/PNG':>10}")
    for name, path, ezdxf in files:
        dxf = os.path.join(work, "pictures.dxf")
        png = os.path.join(work, "pictures.png")
        t_dxf = seconds([plt2dxf, "-q", "--declare", "-o", dxf, path])
        t_png = seconds([plt2dxf, "-q", "-o", png, path])
        line = f"{name:<12} {t_dxf:8.2f} {t_png:8.2f} {t_png / t_dxf:8.1f}"
        if ezdxf:
            t_ezdxf = seconds([sys.executable, "-m", "ezdxf", "draw", "-o", os.path.join(work, "ezdxf.png"), dxf])
            line += f" {t_ezdxf:9.2f} {t_ezdxf / t_png:10.1f}"
        print(line, flush=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
