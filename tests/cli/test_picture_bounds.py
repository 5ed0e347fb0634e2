"""plt2dxf's pictures held to the output limit by what they write, and small
hostile plots drawn as pictures in bounded memory and time (bench/memory.py
measures the large ones)."""
import os
import re
import resource
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from scratch_folder import ScratchFolderTest  # noqa: E402

PLT2DXF = None
MIB = 1 << 20
FORMATS = ("svg", "png", "pdf")


def header():
    """PC-CARDS in millimetres, extents 0..1000."""
    return bytes(4) + b"".join(v.to_bytes(2, "little") for v in (0, 0, 1000, 1000)) + bytes([3, 0, 1]) + bytes(5)


def line(x1, y1, x2, y2, width=0):
    return b"\xa8\x80\x00" + bytes([width]) + b"".join(v.to_bytes(2, "little") for v in (x1, y1, x2, y2))


def plot(*records, layers=b""):
    return header() + layers + bytes(8) + b"\xa9\x80\x00\x01" + b"".join(records)


def packed(tags, size):
    """Tags packed one after another, inside each other's data."""
    start = plot()
    return start + (tags * (size // len(tags) + 1))[:size - len(start)]


def sanitized():
    # AddressSanitizer reserves terabytes of address space at start.
    with open(PLT2DXF, "rb") as program:
        return b"__asan_init" in program.read()


def measured(args, address_limit=None):
    """Exit status, standard error, processor seconds and peak resident bytes of one run."""
    def limit():
        if address_limit:
            resource.setrlimit(resource.RLIMIT_AS, (address_limit, address_limit))

    process = subprocess.Popen([PLT2DXF, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=limit)
    errors = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    process.stderr.close()
    return (process.returncode, errors.decode("utf-8", "replace"),
            usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024)


def undated(data):
    """The file without a PDF's dates of making."""
    return re.sub(rb"\(D:[0-9]{14}[^)]*\)", b"(D:)", data)


class OutputLimitTest(ScratchFolderTest):
    def test_the_limit_holds_the_bytes_written_and_names_the_format(self):
        # 3000 wide lines: a drawing of some 100,000 points, whose PNG and PDF
        # are far smaller than their SVG.
        source = self.write("many.plt", plot(*[line(i % 900, i % 700, (7 * i) % 900, (3 * i) % 700, 4)
                                               for i in range(3000)]))
        for to in FORMATS:
            whole = self.path("whole." + to)
            self.assertEqual(measured(["--to", to, "-o", whole, source])[0], 0)
            size = os.path.getsize(whole)
            with open(whole, "rb") as f:
                written = f.read()
            target = self.path("out." + to)
            cases = [(size, 0, None),  # exactly the file: written
                     (size - 1, 1, "the %s would exceed %s" % (to.upper(), self.size_text(size - 1))),
                     (1024, 1, "the %s would exceed 1 KB" % to.upper())]
            for limit, status, message in cases:
                with self.subTest(to=to, limit=limit):
                    code, errors, _, _ = measured(["--max-output", str(limit), "-o", target, source])
                    self.assertEqual(code, status, errors)
                    if status == 0:
                        with open(target, "rb") as f:
                            again = f.read()
                        os.remove(target)
                        # A PDF holds the time it was made.
                        self.assertEqual(undated(again), undated(written))
                    else:
                        self.assertEqual(errors, "plt2dxf: %s: %s (--max-output); nothing written\n"
                                         % (source, message))
                        self.assertFalse(os.path.exists(target))
            os.remove(whole)

    @staticmethod
    def size_text(size):
        return "%d KB" % (size // 1024) if size >= 1024 else "%d bytes" % size

    def test_a_picture_streamed_past_the_limit_says_so_of_itself(self):
        # Into a pipe a picture is handed on as it is made: past the limit it
        # ends there, and says what was past it. 40,000 hairlines: 80,000
        # points, which an SVG writes in 4 bytes each at least, in fact in
        # some 6 MB.
        source = self.write("many.plt", plot(*[line(i % 900, i % 700, (7 * i) % 900, (3 * i) % 700)
                                               for i in range(40000)]))
        for limit, started in (("1M", True), ("300K", False)):
            with self.subTest(limit=limit):
                result = subprocess.run([PLT2DXF, "--to", "svg", "--max-output", limit, "-o", "-", source],
                                        capture_output=True)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "plt2dxf: %s: the SVG would exceed %s (--max-output); "
                                 "what was written is incomplete\n" % (source, limit.replace("K", " KB")
                                                                         .replace("M", " MB")))
                # Past 1 MB as it is written; past 300 KB before the first byte,
                # from its drawing alone.
                self.assertLessEqual(len(result.stdout), 1 << 20)
                self.assertEqual(result.stdout.startswith(b"<?xml"), started)
                self.assertEqual(len(result.stdout) > 0, started)


    def test_a_picture_past_the_disks_room_says_so_of_itself(self):
        # A tmpfs of 256 KiB: each picture of this plot takes more than its
        # room (its free space less a reserve of 5 %); the old file stays.
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs")
        disk = self.path("disk")
        os.mkdir(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk],
                          capture_output=True).returncode != 0:
            self.skipTest("tmpfs could not be mounted")
        try:
            self.check_the_disks_room(disk)
        finally:
            subprocess.run(["umount", "-l", disk], capture_output=True)

    def check_the_disks_room(self, disk):
        # Random wide lines, which a PNG and a PDF compress badly too.
        state = 7
        records = []
        for _ in range(12000):
            state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            records.append(line(*(((state >> shift) & 0x3FF) % 1000 for shift in (3, 13, 23, 33)),
                                width=(state >> 50) % 40))
        source = self.write("wide.plt", plot(*records))
        for to, args in (("svg", []), ("png", ["--size", "4000"]), ("pdf", [])):
            with self.subTest(to=to):
                target = os.path.join(disk, "old." + to)
                with open(target, "wb") as f:
                    f.write(b"the good picture")
                try:
                    code, errors, _, _ = measured([*args, "-o", target, source])
                    with open(target, "rb") as f:
                        kept = f.read()
                finally:
                    os.remove(target)
                self.assertEqual(code, 1, errors)
                # The room is asked again as the file grows: what it is then.
                self.assertRegex(errors, r"^plt2dxf: %s: the %s would exceed the free space of %s \(\d+ KB\); "
                                 r"nothing written\n$" % (re.escape(source), to.upper(), re.escape(disk)))
                self.assertEqual(kept, b"the good picture")
                self.assertEqual(os.listdir(disk), [])


@unittest.skipIf(sys.platform == "win32", "limits of a POSIX process")
class HostilePicturesTest(ScratchFolderTest):
    """Small cousins of the inputs that once made pictures grow without bound:
    an SVG and a PNG within the plot + 64 MiB + its raster, an SVG in at most
    3 times the DXF's processor time. (A PNG's time is its painter's, a
    PDF's memory its writer's: bench/memory.py shows them.)"""

    def test_hostile_plots_are_drawn_in_bounded_memory_and_time(self):
        layer_table = b"LAYER \x01\x00" * 100_000
        cases = [
            ("packed circles", packed(b"\xa5\x80", 400_000)),
            ("packed rectangles and lines", packed(b"\xa7\x80\xa8\x80", 60_000)),
            ("a layer table of 100,000 entries", plot(*[line(i % 1000, 0, i % 1000, 500) for i in range(50_000)],
                                                      layers=layer_table)),
            ("4 MB of 0xFF", b"\xff" * (4 * MIB)),
            ("16 MB of zero bytes", bytes(16 * MIB)),
        ]
        limit = None if sanitized() else 1 << 30
        for name, data in cases:
            source = self.write("hostile.plt", data)
            dxf = min(measured(["-o", os.devnull, source])[2] for _ in range(2))
            for to in FORMATS:
                with self.subTest(name, to=to):
                    target = self.path("hostile." + to)
                    code, errors, seconds, peak = measured(["--to", to, "-o", target, source], limit)
                    # Past the limit a picture ends with its message; nothing else may stop it.
                    self.assertTrue(code == 0 or (code == 1 and "would exceed" in errors), errors)
                    raster = 4 * 1024 * 1024 if to == "png" else 0
                    if limit and to != "pdf":
                        self.assertLessEqual(peak, len(data) + 64 * MIB + raster)
                    if to == "svg" and limit:
                        # With 0.1 s for a short run's noise; a sanitizer's build
                        # slows each part by its own factor.
                        self.assertLessEqual(seconds, 3 * dxf + 0.1, "DXF %.2f s" % dxf)
                    if os.path.exists(target):
                        os.remove(target)


if __name__ == "__main__":
    PLT2DXF = sys.argv.pop(1)
    unittest.main()
