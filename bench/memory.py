#!/usr/bin/python3
"""Peak memory of plt2dxf for inputs that once made it grow: the whole
conversion (into /dev/null, so that no disk fills) and the summary (-i),
each measured by GNU time as the process's peak resident set.

  bench/memory.py PLT2DXF WORKDIR
  bench/memory.py --pictures PLT2DXF WORKDIR [NAME...]
                                  the pictures' table alone, of the inputs
                                  whose names start with a NAME given, and
                                  the batch (where no NAME or "batch" is given)

QUERNEL_PICTURE_SECONDS ends a picture's run after that many seconds
(300 unless set): past its bound of time anyway.

The bound is the plot's size and 64 MiB more, for every input; a run past it
is named and the script fails. Pictures (SVG, PNG, PDF) and Gerber of the inputs
that once made them grow are held to the same bound plus the PNG's raster (4 bytes
a pixel), each under an address-space limit of 4 GiB; a picture's processor time
to at most 3 times the DXF's of the same file, plus filling the raster (the
PNG of a plot of one line at the same size) and 0.05 s for the noise of a
short run. Then a batch of fifteen 5 MB plots on 15 jobs, as SVG and as PNG,
under the same address-space limit: no file may fail. Inputs: zeros and 0xFF bytes of 100 MB and
1 GiB (a layer table that runs over the whole file), ten megabytes of packed
tags of every record kind (records inside records, stopped by the output
limit), and the generated large plots (also in UTF-8).
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20
SLACK = 64 * MIB
# Every kind that a converter or the summary knows, the layer select record included.
RECORD_KINDS = [0xA9, 0xA8, 0xA5, 0x7F, 0x7A, 0xA7, 0xA6, 0x95, 0xA2, 0xA3, 0x7E]
PACKED_BYTES = 10 * MIB
LARGE_MB = [20, 80]


def header():
    """PC-CARDS in millimetres, extents 0..1000."""
    return struct.pack("<4xHHHHBxBx", 0, 0, 1000, 1000, 3, 1)


def write_repeated(path, head, unit, size):
    with open(path, "wb") as out:
        out.write(head)
        block = unit * (MIB // len(unit))
        left = size - len(head)
        while left > 0:
            out.write(block[:left])
            left -= len(block)


def inputs(work):
    """(name, path) of every input, made where missing."""
    made = []
    for label, size in (("100M", 100 * 10**6), ("1G", 1 << 30)):
        path = os.path.join(work, f"zeros-{label}.plt")
        if not os.path.exists(path):
            with open(path, "wb") as out:
                out.truncate(size)
        made.append((f"zeros {label}", path))
        path = os.path.join(work, f"ff-{label}.plt")
        if not os.path.exists(path):
            write_repeated(path, b"", b"\xff", size)
        made.append((f"0xFF {label}", path))
    for kind in RECORD_KINDS:
        path = os.path.join(work, f"packed-{kind:02X}.plt")
        if not os.path.exists(path):
            write_repeated(path, header(), bytes([kind, 0x80]), PACKED_BYTES)
        made.append((f"packed {kind:02X} 80", path))
    for megabytes in LARGE_MB:
        path = os.path.join(work, f"large-{megabytes}.plt")
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(megabytes)],
                           check=True)
        made.append((f"large {megabytes} MB", path))
    return made


def peak(command):
    """Peak resident set in bytes, wall seconds and exit code, by GNU time."""
    with tempfile.NamedTemporaryFile("r") as report:
        process = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M %e", *command],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        kilobytes, seconds = report.read().split()[-2:]
    return int(kilobytes) * 1024, float(seconds), process.returncode, process.stderr


PICTURES = ["svg", "png", "pdf", "gerber"]
# Formats whose rows are shown, not held to the bound: none now that the PDF
# is written as it is drawn.
UNBOUNDED = set()
PNG_SIDE = 1024
ADDRESS_LIMIT = 4 << 30
TIMES_DXF = 3
NOISE_SECONDS = 0.05
BATCH_FILES = 15
BATCH_MB = 5
# A picture still drawing after this long has failed its bound of time anyway.
RUN_SECONDS = int(os.environ.get("QUERNEL_PICTURE_SECONDS", "300"))


def picture_inputs(work):
    """(name, path) of the inputs the pictures once grew on, made where missing."""
    made = []

    def make(name, stem, write):
        path = os.path.join(work, stem + ".plt")
        if not os.path.exists(path):
            with open(path, "wb") as out:
                write(out)
        made.append((name, path))

    for label, size in (("1M", MIB), ("400K", 400 * 1024)):
        make(f"circles {label}", f"packed-circles-{label}",
             lambda out, size=size: out.write(header() + b"\xa5\x80" * ((size - 16) // 2)))
    make("texts 10K", "packed-texts-10K", lambda out: out.write(header() + b"\xa2\x80" * 5000))

    def layers(out):
        # 1 M layer table entries, then 500 k lines side by side.
        out.write(header()[:20])
        out.write((b"LAYER " + bytes([1, 0])) * 1_000_000)
        out.write(bytes(8) + b"\xa9\x80\x00\x01")
        out.write(b"".join(b"\xa8\x80\x00\x01" + struct.pack("<HHHH", i % 1000, 0, i % 1000, 500)
                           for i in range(500_000)))
    make("layers 14M", "layers-14M", layers)
    for label, size in (("100M", 100 * 10**6), ("1G", 1 << 30)):
        make(f"zeros {label}", f"zeros-{label}", lambda out, size=size: out.truncate(size))
    path = os.path.join(work, "ff-10M.plt")
    if not os.path.exists(path):
        write_repeated(path, b"", b"\xff", 10 * MIB)
    made.append(("0xFF 10M", path))
    path = os.path.join(work, "large-20.plt")
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, "20"], check=True)
    made.append(("large 20 MB", path))
    return made


def measured(command):
    """Peak resident set in bytes, processor seconds and exit code, by GNU time,
    under the address-space limit."""
    with tempfile.NamedTemporaryFile("r") as report:
        process = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M %U %S",
                                  "prlimit", f"--as={ADDRESS_LIMIT}", "timeout", str(RUN_SECONDS), *command],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        kilobytes, user, system = report.read().split()[-3:]
    return int(kilobytes) * 1024, float(user) + float(system), process.returncode, process.stderr


def raster_fill(plt2dxf, work):
    """Processor seconds of a PNG of one line at PNG_SIDE: the cost of its raster."""
    path = os.path.join(work, "one-line.plt")
    with open(path, "wb") as out:
        out.write(header() + bytes(8) + b"\xa9\x80\x00\x01" + b"\xa8\x80\x00\x01" +
                  struct.pack("<HHHH", 0, 0, 1000, 1000))
    out = os.path.join(work, "one-line.png")
    seconds = min(measured([plt2dxf, "-q", "--size", str(PNG_SIDE), "-o", out, path])[1] for _ in range(3))
    os.remove(out)
    return seconds


def pictures(plt2dxf, work, only=()):
    """The pictures' table; the runs past their bound."""
    fill = raster_fill(plt2dxf, work)
    print(f"filling a {PNG_SIDE}-pixel raster: {fill:.2f} s of processor time")
    print(f"{'input':<13} {'to':<4} {'plot MiB':>9} {'peak MiB':>9} {'bound MiB':>10} {'cpu s':>7} "
          f"{'DXF cpu s':>9} {'cpu bound':>9}  result")
    over = []
    for name, path in picture_inputs(work):
        if only and not any(name.startswith(prefix) for prefix in only):
            continue
        size = os.path.getsize(path)
        _, dxf_seconds, _, _ = measured([plt2dxf, "-q", "-o", os.devnull, path])
        for to in PICTURES:
            out = os.path.join(work, "picture." + to)
            used, seconds, code, errors = measured([plt2dxf, "-q", "--to", to, "-o", out, path])
            raster = 4 * PNG_SIDE * PNG_SIDE if to == "png" else 0
            bound = size + SLACK + raster
            cpu_bound = TIMES_DXF * dxf_seconds + (fill if to == "png" else 0) + NOISE_SECONDS
            result = ("written" if code == 0 else "timed out" if code == 124
                      else (errors.strip().splitlines() or ["exit %d" % code])[-1].replace(path + ": ", "")[:60])
            print(f"{name:<13} {to:<4} {size / MIB:9.1f} {used / MIB:9.1f} {bound / MIB:10.1f} {seconds:7.2f} "
                  f"{dxf_seconds:9.2f} {cpu_bound:9.2f}  {result}", flush=True)
            if seconds > cpu_bound and to not in UNBOUNDED and to != "gerber":
                over.append(f"{name} {to}: {seconds:.2f} s of processor time, bound {cpu_bound:.2f} s")
            # A picture past the output limit ends with its message; nothing else may fail.
            if code != 0 and "would exceed" not in errors and to not in UNBOUNDED:
                over.append(f"{name} {to} failed: {result}")
            if used > bound and to not in UNBOUNDED:
                over.append(f"{name} {to}: {used / MIB:.1f} MiB, bound {bound / MIB:.1f} MiB")
            if os.path.exists(out):
                os.remove(out)
    return over


def batch(plt2dxf, work):
    """Fifteen 5 MB plots on 15 jobs, as SVG and as PNG: the files that failed."""
    folder = os.path.join(work, "batch-5mb")
    os.makedirs(folder, exist_ok=True)
    plots = []
    for k in range(BATCH_FILES):
        path = os.path.join(folder, f"plot-{k:02d}.plt")
        if not os.path.exists(path):
            if k == 0:
                subprocess.run([sys.executable, os.path.join(HERE, "make_large_plot.py"), path, str(BATCH_MB)],
                               check=True)
            else:
                os.link(plots[0], path)
        plots.append(path)
    over = []
    for to in ("svg", "png"):
        out = os.path.join(work, "batch-" + to)
        os.makedirs(out, exist_ok=True)
        used, seconds, code, errors = measured([plt2dxf, "-q", "-j", str(BATCH_FILES), "--to", to, "-O", out,
                                                *plots])
        written = sum(1 for name in os.listdir(out) if name.endswith("." + to))
        print(f"batch of {BATCH_FILES} x {BATCH_MB} MB, -j {BATCH_FILES} --to {to}: {written} written, "
              f"peak {used / MIB:.1f} MiB, {seconds:.2f} s of processor time", flush=True)
        if code != 0 or written != BATCH_FILES:
            over.append(f"batch --to {to}: {BATCH_FILES - written} failed: {errors.strip()[:200]}")
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
    return over


def main():
    if sys.argv[1] == "--pictures":
        work = os.path.join(sys.argv[3], "memory")
        os.makedirs(work, exist_ok=True)
        over = pictures(sys.argv[2], work, sys.argv[4:])
        if not sys.argv[4:] or "batch" in sys.argv[4:]:
            over += batch(sys.argv[2], work)
        for line in over:
            print(f"memory: {line}")
        return 1 if over else 0
    plt2dxf, work = sys.argv[1], os.path.join(sys.argv[2], "memory")
    os.makedirs(work, exist_ok=True)
    print(f"{'input':<16} {'run':<8} {'plot MiB':>9} {'peak MiB':>9} {'bound MiB':>10} {'seconds':>8}")
    over = []
    for name, path in inputs(work):
        size = os.path.getsize(path)
        runs = [("convert", [plt2dxf, "-q", "-o", os.devnull, path]), ("-i", [plt2dxf, "-i", path])]
        if name.startswith("large"):
            # Each piece finished into UTF-8 beside it, on the converting threads.
            runs.append(("--utf8", [plt2dxf, "-q", "--utf8", "-o", os.devnull, path]))
        for run, command in runs:
            used, seconds, code, errors = peak(command)
            # Packed tags stop at the output limit (exit 1 with its message); nothing else may fail.
            if code != 0 and not (code == 1 and "would exceed" in errors):
                sys.exit(f"memory: {name} {run} failed: {errors.strip()}")
            bound = size + SLACK
            print(f"{name:<16} {run:<8} {size / MIB:9.1f} {used / MIB:9.1f} {bound / MIB:10.1f} {seconds:8.2f}")
            if used > bound:
                over.append(f"{name} {run}: {used / MIB:.1f} MiB, bound {bound / MIB:.1f} MiB")
    over += pictures(plt2dxf, work)
    over += batch(plt2dxf, work)
    for line in over:
        print(f"memory: over the bound: {line}")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
