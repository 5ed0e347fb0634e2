"""The plt2dxf command line, run as a user runs it: exit status, messages, files."""
import os
import random
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PLT2DXF = None
# Set by CTest when PLT2DXF runs plt2dxf.exe under Wine.
WINDOWS = os.environ.get("QUERNEL_TARGET") == "windows"


def header(units=3, editor=1, extents=(0, 0, 1000, 800)):
    data = bytes(4) + b"".join(v.to_bytes(2, "little") for v in extents)
    return data + bytes([units, 0, editor]) + bytes(5)


def plot(*records, layers=()):
    data = header()
    for name, number in layers:
        data += name.ljust(6, b"\0")[:6] + bytes([number, 0])
    data += bytes(8) + b"\xa9\x80"
    return data + b"".join(records)


def line(width, x1, y1, x2, y2):
    return b"\xa8\x80\x00" + bytes([width]) + b"".join(v.to_bytes(2, "little") for v in (x1, y1, x2, y2))


def run(*args, cwd=None, timeout=60, **kwargs):
    if "stdout" not in kwargs:
        kwargs["capture_output"] = True
    return subprocess.run([PLT2DXF, *args], cwd=cwd, timeout=timeout, **kwargs)


def packed(tags, size):
    """Tags packed one after another, inside each other's data, as no editor writes them."""
    data = plot()
    return data + (tags * (size // len(tags) + 1))[:size - len(data)]


def is_root():
    return os.geteuid() == 0


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True).returncode == 0


def unmount(path):
    subprocess.run(["umount", "-l", path], capture_output=True)


def room_on(disk):
    """The room that plt2dxf leaves a DXF on disk: its free space less the
    reserve (5 % of the disk)."""
    space = os.statvfs(disk)
    return space.f_bavail * space.f_frsize - space.f_blocks * space.f_frsize // 20


def read_fifo(path, timeout=10):
    """Opens a pipe for reading before its writer, and reads it to the end;
    None if no writer comes within the timeout."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    data, seen = b"", False
    deadline = time.monotonic() + timeout
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            try:
                chunk = os.read(fd, 1 << 16)
            except BlockingIOError:
                continue
            if chunk:
                data, seen = data + chunk, True
                deadline = time.monotonic() + timeout
            elif seen:
                return data
            else:
                time.sleep(0.01)  # no writer yet
    finally:
        os.close(fd)


class ScratchFolderTest(unittest.TestCase):
    """A test with a folder of its own, removed afterwards."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        self.addCleanup(self.folder.cleanup)  # after the cleanups added later, such as unmounting

    def small_disk(self):
        """A tmpfs of 256 KiB in the folder, unmounted at the test's end."""
        if not is_root():
            self.skipTest("needs root to mount a small tmpfs")
        disk = os.path.join(self.dir, "disk")
        os.mkdir(disk)
        if not mount("-t", "tmpfs", "-o", "size=256k", "tmpfs", disk):
            self.skipTest("tmpfs could not be mounted")
        self.addCleanup(unmount, disk)
        return disk

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()


class Plt2dxfTest(ScratchFolderTest):

    def test_writes_next_to_the_input_and_replaces(self):
        source = self.write("board.PLT", plot(line(1, 0, 0, 100, 100)))
        self.write("board.dxf", b"old")
        result = run(source)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        document = self.read("board.dxf")
        self.assertTrue(document.startswith(b"0\r\nSECTION\r\n2\r\nHEADER\r\n"))
        self.assertTrue(document.endswith(b"0\r\nEOF\r\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["board.PLT", "board.dxf"])

    def test_output_to_a_file_and_to_standard_output_are_the_same(self):
        source = self.write("a.plt", plot(line(2, 10, 20, 30, 40), layers=[(b"TOP", 1)]))
        self.assertEqual(run("-o", os.path.join(self.dir, "x.dxf"), source).returncode, 0)
        result = run("-o", "-", source)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, self.read("x.dxf"))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "a.dxf")))

    def test_output_dir(self):
        os.mkdir(os.path.join(self.dir, "out"))
        a = self.write("a.plt", plot())
        b = self.write("b.tmp.plt", plot())
        result = run("-q", "-O", os.path.join(self.dir, "out"), a, b)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "out"))), ["a.dxf", "b.tmp.dxf"])

    def test_font_name_and_factors(self):
        source = self.write("a.plt", plot())
        # A UTF-8 document carries the name as typed; a 1251 one as far as 1251 spells it.
        cases = [([], b"romans"), (["-f", "italict"], b"italict"), (["-f", ""], b""),
                 (["-f", "Шрифт,1"], "Шрифт.1".encode("cp1251")),
                 (["-f", "Grüße"], b"Gr??e"), (["-f", "Grüße", "--declare"], b"Gr??e"),
                 (["-f", "Grüße", "--utf8"], "Grüße".encode()),
                 (["-f", "Grüße", "--declare", "--utf8"], "Grüße".encode()),
                 (["-f", "Шрифт", "--utf8"], "Шрифт".encode())]
        for args, name in cases:
            with self.subTest(args=args):
                result = run(*args, "-o", "-", source)
                self.assertEqual(result.returncode, 0)
                self.assertIn(b"\r\n3\r\n" + name + b"\r\n0\r\nENDTAB\r\n", result.stdout)

    def test_info_prints_the_fourteen_texts(self):
        source = self.write("a.plt", plot(line(1, 0, 0, 1, 1), line(1, 0, 0, 1, 1)))
        result = run("-i", source)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[:4], ['Редактор "PC-CARDS"', "Размер файла  %d Байт" % os.path.getsize(source),
                                     "Xmin = 0   mm", "Ymin = 0   mm"])
        self.assertEqual(lines[4:7], ["Xmax = 10   mm", "Ymax = 8   mm", "Число линий = 2"])
        self.assertEqual(len(lines), 15)  # fourteen lines and the final line end
        self.assertFalse(os.path.exists(os.path.join(self.dir, "a.dxf")))

    def test_info_of_several_files_names_each(self):
        a = self.write("a.plt", plot())
        b = self.write("b.plt", plot(line(1, 0, 0, 1, 1)))
        result = run("-i", "-j", "2", a, b)
        text = result.stdout.decode("utf-8")
        self.assertTrue(text.startswith(a + "\nРедактор"))
        self.assertIn("\n" + b + "\nРедактор", text)
        self.assertLess(text.index(a), text.index(b))

    def test_bad_inputs_fail_alone(self):
        good = self.write("good.plt", plot())
        short = self.write("short.plt", b"\xa8\x80\x00")
        missing = os.path.join(self.dir, "missing.plt")
        result = run("-q", missing, short, good, self.dir)
        self.assertEqual(result.returncode, 1)
        errors = result.stderr.decode().splitlines()
        self.assertEqual(len(errors), 3, errors)
        self.assertIn("plt2dxf: %s: No such file or directory" % missing, errors)
        self.assertIn("plt2dxf: %s: Is a directory" % self.dir, errors)
        self.assertTrue(any(e.startswith("plt2dxf: %s: not a plot file: 3 bytes" % short) for e in errors))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "good.dxf")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "short.dxf")))

    def test_outputs_that_cannot_be_written(self):
        source = self.write("a.plt", plot())
        dxf_input = self.write("b.dxf", plot())
        same_a = self.write("sub.plt", plot())
        os.mkdir(os.path.join(self.dir, "o"))
        same_b = self.write("o/sub.plt", plot())
        # The input under other names: a link is known by the file it names.
        os.symlink(source, os.path.join(self.dir, "soft.dxf"))
        os.link(source, os.path.join(self.dir, "hard.dxf"))
        cases = [
            (["-o", os.path.join(self.dir, "soft.dxf"), source], "would replace the input"),
            (["-o", os.path.join(self.dir, "hard.dxf"), source], "would replace the input"),
            (["-O", os.path.join(source, "sub"), source], "output folder"),
            (["-o", os.path.join(self.dir, "none", "x.dxf"), source], "output folder"),
            ([dxf_input], "would replace the input"),
            (["--to", "dxf", "-o", source, source], "would replace the input"),
            (["-O", self.dir, same_a, same_b], "writes the same output"),
        ]
        for args, reason in cases:
            with self.subTest(args=args):
                result = run("-q", *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr.decode())
        self.assertEqual(self.read("b.dxf"), plot())
        self.assertEqual(self.read("a.plt"), plot())

    def test_usage_errors(self):
        source = self.write("a.plt", plot())
        for args in ([], ["-o", "x.dxf", source, source], ["-o", "x", "-O", self.dir, source],
                     ["-o", source, source], ["--no-such-option", source], ["-i", "-o", "x", source]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)
        self.assertFalse(os.path.exists("x.dxf"))

    def test_warns_of_files_without_records(self):
        no_records = "plt2dxf: %s: warning: no drawing records; is this a plot file of PC-CARDS or PC-CAPS?"
        hpgl = self.write("hpgl.plt", b"IN;SP1;PU0,0;PD1000,0,1000,1000;PU;SP0;\n")
        binary = self.write("binary.plt", bytes(range(0x80)) * 3 + b"\x00\x80\x80\xa4\x80")
        point = self.write("point.plt", header() + b"\x95\x80" + bytes(10))  # one tag is enough
        plain = self.write("plain.plt", plot())  # the A9 80 that ends the layer table
        missing = os.path.join(self.dir, "missing.plt")
        result = run("-q", "-j", "1", hpgl, binary, point, plain, missing)
        self.assertEqual(result.returncode, 1)  # for the missing file alone
        self.assertEqual(result.stderr.decode().splitlines(),
                         [no_records % hpgl, no_records % binary, "plt2dxf: %s: No such file or directory" % missing])
        for name in ("hpgl.dxf", "binary.dxf", "point.dxf", "plain.dxf"):
            self.assertTrue(os.path.exists(os.path.join(self.dir, name)), name)
        result = run("-o", "-", hpgl)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(), no_records % hpgl + "\n")
        self.assertTrue(result.stdout.endswith(b"0\r\nEOF\r\n"))

    def test_warns_of_fonts_outside_the_list(self):
        a, b = self.write("a.plt", plot()), self.write("b.plt", plot())
        warning = ('plt2dxf: warning: font "%s" is not in the font list; written as given with the factors 0.75 '
                   "and 1\n")
        cases = [(["-f", "romns"], warning % "romns"), (["-f", "Romans"], warning % "Romans"),
                 (["-f", "Шрифт"], warning % "Шрифт"), (["-f", "italict"], ""), (["-f", ""], ""), ([], ""),
                 (["-i", "-f", "romns"], "")]  # a summary writes no font
        for args, said in cases:
            with self.subTest(args=args):
                result = run("-q", *args, a, b)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), said, "once for all files")

    def test_declare_and_utf8(self):
        source = self.write("a.plt", plot(line(1, 0, 0, 10, 10)))
        plain = run("-f", "Шрифт", "-o", "-", source).stdout
        start = b"0\r\nSECTION\r\n2\r\nHEADER\r\n"
        declared = (b"9\r\n$ACADVER\r\n1\r\nAC1009\r\n9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1251\r\n"
                    b"9\r\n$INSUNITS\r\n70\r\n4\r\n9\r\n$MEASUREMENT\r\n70\r\n1\r\n")
        utf8 = declared.replace(b"9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1251\r\n", b"")
        cases = [(["--declare"], start + declared + plain[len(start):]),
                 (["--declare", "--utf8"], (start + utf8 + plain[len(start):]).decode("cp1251").encode()),
                 (["--utf8"], plain.decode("cp1251").encode())]
        for args, expected in cases:
            with self.subTest(args=args):
                target = os.path.join(self.dir, "a.dxf")
                self.assertEqual(run(*args, "-f", "Шрифт", "-o", "-", source).stdout, expected)
                self.assertEqual(run(*args, "-f", "Шрифт", "-o", target, source).returncode, 0)
                self.assertEqual(self.read("a.dxf"), expected, "a file holds the same bytes")
        self.assertIn("\r\n3\r\nШрифт\r\n".encode(), cases[1][1])

    def test_help_version_and_font_list(self):
        help_text = run("--help").stdout.decode()
        for option in ("--declare", "--utf8", "plt2dxf --declare board.plt", "plt2dxf --declare --utf8 board.plt"):
            self.assertIn(option, help_text)
        self.assertEqual(run("--help").returncode, 0)
        self.assertEqual(run("--version").returncode, 0)
        fonts = run("--list-fonts").stdout.decode().splitlines()
        self.assertEqual(len(fonts), 24)
        self.assertEqual(fonts[17].split(), ['"italict"', "0.655", "1.12"])
        self.assertEqual(fonts[23].split(), ['""', "0.75", "1"])

    def test_version_is_the_project_version(self):
        result = run("--version")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"plt2dxf 1.0.0.9\nCopyright (C) 2026 the Quernel developers; MIT licence\n")
        self.assertEqual(result.stderr, b"")

    def test_many_files_in_parallel(self):
        names = [self.write("f%03d.plt" % i, plot(line(i % 256, i, i, 2 * i, 3 * i))) for i in range(60)]
        result = run("-j", "8", *names)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"", "no progress line without a terminal")
        for i in range(60):
            single = run("-o", "-", names[i]).stdout
            self.assertEqual(self.read("f%03d.dxf" % i), single)


    def test_progress_line_on_a_terminal(self):
        import pty
        names = [self.write("p%d.plt" % i, plot()) for i in range(3)]
        for args, shown in (([], True), (["-q"], False)):
            with self.subTest(args=args):
                main, terminal = pty.openpty()
                result = subprocess.run([PLT2DXF, *args, *names], stderr=terminal, stdout=subprocess.DEVNULL)
                os.close(terminal)
                output = read_terminal(main)
                os.close(main)
                self.assertEqual(result.returncode, 0)
                if shown:
                    self.assertIn(b"\rplt2dxf: 3 of 3 files", output)
                    self.assertEqual(output.count(b"\n"), 1, "one line, updated in place")
                else:
                    self.assertEqual(output, b"", "no progress line with -q")


@unittest.skipIf(WINDOWS, "devices, pipes, signals, /dev/zero and mounts are POSIX's")
class HostileInputTest(ScratchFolderTest):
    """Hostile input and odd targets: packed tags, endless inputs, standard
    input, devices, pipes, full disks, closed pipes, the longest names."""

    def test_packed_tags_stop_at_the_output_limit(self):
        # Each tag starts a record whose data are the tags after it: the
        # document grows with the square of the file (10 KB would give 282 MB).
        cases = [(b"\xa3\x80", 10240, "65"), (b"\xa2\x80", 102400, "73.8"),
                 (b"\xa3\x80\xa2\x80\x7e\x80", 65536, "70.3")]
        for tags, size, megabytes in cases:
            with self.subTest(tags=tags, size=size):
                source = self.write("packed.plt", packed(tags, size))
                target = os.path.join(self.dir, "out.dxf")
                started = time.monotonic()
                result = run("-o", target, source, timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "plt2dxf: %s: the DXF would exceed %s MB (--max-output); "
                                 "nothing written\n" % (source, megabytes))
                self.assertLess(time.monotonic() - started, 10)
                self.assertEqual(os.listdir(self.dir), ["packed.plt"])

    def test_max_output(self):
        source = self.write("a.plt", plot(*[line(1, i, i, 2 * i, 3 * i) for i in range(200)]))
        document = run("-o", "-", source).stdout
        small = self.write("small.plt", packed(b"\xa3\x80", 2048))
        target = os.path.join(self.dir, "out.dxf")
        cases = [(["--max-output", str(len(document))], source, 0),  # exactly the document: written
                 (["--max-output", str(len(document) - 1)], source, 1),
                 (["--max-output", "1K"], source, 1), (["--max-output", "1k"], source, 1),
                 (["--max-output", "1M"], source, 0), (["--max-output", "1G"], source, 0),
                 (["--max-output", "none"], small, 0), (["--max-output", "1M"], small, 1)]
        for args, plot_file, status in cases:
            with self.subTest(args=args, plot=plot_file):
                result = run(*args, "-o", target, plot_file)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(os.path.exists(target), status == 0)
                if status == 0:
                    os.remove(target)
        for size, text in (("1K", "1 KB"), ("1", "1 byte"), ("1000", "1000 bytes"), ("1025", "1 KB"),
                           ("1048575", "1023 KB"), ("1048576", "1 MB")):
            self.assertEqual(run("--max-output", size, "-o", "-", small).stderr.decode(),
                             "plt2dxf: %s: the DXF would exceed %s (--max-output); what was written is incomplete\n"
                             % (small, text))
        self.assertGreater(os.path.getsize(small), 2000)
        self.assertGreater(len(run("--max-output", "none", "-o", "-", small).stdout), 8 << 20,
                           "the packed file makes more than the limit would let through")

    def test_messages_say_what_is_wrong_in_one_line(self):
        source = self.write("a.plt", plot())
        usage = [
            ([], "no plot file given"),
            (["-j", "1025", source], '--jobs: N is a whole number from 0 to 1024, not "1025"'),
            (["-j", "abc", source], '--jobs: N is a whole number from 0 to 1024, not "abc"'),
            (["--max-output", "0", source], '--max-output: SIZE is a whole number above 0'),
            (["--max-output", "", source], '--max-output: SIZE is a whole number above 0, with K, M or G, or none; not ""'),
            (["--max-output", "12X", source], '--max-output: SIZE is a whole number above 0'),
            (["--max-output", "99999999999999999999", source], '--max-output: SIZE is a whole number above 0'),
            (["--no-such-option", source], "--no-such-option"),
            (["-o", "x", "-O", self.dir, source], "--output excludes --output-dir"),
            (["-", "-", "-O", self.dir], 'standard input ("-") can be read only once'),
            (["/dev/stdin"], "/dev/stdin: not a regular file; name its DXF with -o FILE or -O DIR"),
            (["-"], "standard input: not a regular file; name its DXF with -o FILE or -O DIR"),
            (["/dev/zero"], "/dev/zero: not a regular file"),
        ]
        for args, reason in usage:
            with self.subTest(args=args):
                with open(source, "rb") as stdin:
                    result = run(*args, stdin=stdin, capture_output=True)
                self.assertEqual(result.returncode, 2)
                text = result.stderr.decode()
                self.assertTrue(text.startswith("plt2dxf: ") and text.count("\n") == 1, text)
                self.assertIn(reason, text)
                self.assertLess(len(text), 200)
        os.mkdir(os.path.join(self.dir, "sub"))
        failures = [
            (["-o", os.path.join(self.dir, "sub") + "/", source], "the output %s/sub/ is a folder" % self.dir),
            (["-o", os.path.join(self.dir, "sub"), source], "cannot write %s/sub: Is a directory" % self.dir),
            (["-O", source, source], "the output folder %s is not a folder" % source),
        ]
        for args, reason in failures:
            with self.subTest(args=args):
                result = run("-q", *args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().count("\n"), 1)
                self.assertIn("plt2dxf: %s: %s" % (source, reason), result.stderr.decode())
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.plt", "sub"])

    def test_standard_input(self):
        source = self.write("a.plt", plot(line(2, 10, 20, 30, 40), layers=[(b"TOP", 1)]))
        expected = run("-o", "-", source).stdout
        os.mkdir(os.path.join(self.dir, "out"))
        for args in (["-o", "-", "-"], ["-o", "-", "/dev/stdin"]):
            with self.subTest(args=args), open(source, "rb") as stdin:
                self.assertEqual(run(*args, stdin=stdin, capture_output=True).stdout, expected)
        with open(source, "rb") as stdin:  # through a pipe, not a file
            feeder = subprocess.Popen(["cat"], stdin=stdin, stdout=subprocess.PIPE)
            result = run("-O", os.path.join(self.dir, "out"), "-", stdin=feeder.stdout, capture_output=True)
            feeder.stdout.close()
            feeder.wait()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("out/stdin.dxf"), expected)
        with open(source, "rb") as stdin:
            self.assertIn("Размер файла  %d Байт" % len(plot(line(2, 10, 20, 30, 40), layers=[(b"TOP", 1)])),
                          run("-i", "-", stdin=stdin, capture_output=True).stdout.decode())
        with open(os.devnull, "rb") as stdin:
            result = run("-o", "-", "-", stdin=stdin, capture_output=True)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (1, "plt2dxf: standard input: not a plot file: 0 bytes, a plot file has at least 15\n"))

    def test_an_endless_input_is_refused(self):
        import resource
        for args, name in ((["/dev/zero"], "/dev/zero"), (["-"], "standard input")):
            with self.subTest(input=name), open("/dev/zero", "rb") as zeros:
                started = time.monotonic()
                result = run("-o", os.path.join(self.dir, "zero.dxf"), *args, stdin=zeros, capture_output=True,
                             timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "plt2dxf: %s: larger than 1 GiB: not a plot file\n" % name)
                self.assertLess(time.monotonic() - started, 20)
                self.assertEqual(os.listdir(self.dir), [])
        # What it read before it refused, once: not a copy of it besides (kilobytes).
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, 1600 << 10)

    @unittest.skipIf(WINDOWS, "PDF is not in the Windows build")
    def test_packed_text_tags_make_a_whole_pdf_in_bounded_memory(self):
        # 10 KB of text tags inside each other: each text runs to the end of the file.
        source = self.write("texts.plt", packed(b"\xa2\x80", 10240))
        with open(PLT2DXF, "rb") as program:
            sanitized = b"__asan_init" in program.read()
        for name, target in (("file", os.path.join(self.dir, "texts.pdf")), ("standard output", "-")):
            with self.subTest(name):
                received = os.path.join(self.dir, "received.pdf")
                with open(received, "wb") as out:
                    process = subprocess.Popen([PLT2DXF, "--to", "pdf", "-o", target, source], stdout=out,
                                               stderr=subprocess.PIPE)
                    _, status, usage = os.wait4(process.pid, 0)
                said = process.stderr.read().decode(errors="replace")
                process.stderr.close()
                process.returncode = os.waitstatus_to_exitcode(status)
                self.assertEqual(process.returncode, 0, said)
                if not sanitized:
                    self.assertLess(usage.ru_maxrss << 10, os.path.getsize(source) + (64 << 20))
                # The table's offsets hold from the first byte written, into a file or a pipe.
                check = subprocess.run(["qpdf", "--check", target if target != "-" else received],
                                       capture_output=True, text=True, timeout=60)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_a_pipe_as_output_gets_the_document(self):
        source = self.write("a.plt", plot(*[line(1, i, i, 2 * i, 3 * i) for i in range(5000)]))
        expected = run("-o", "-", source).stdout
        fifo = os.path.join(self.dir, "pipe.dxf")
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(read_fifo(fifo)))
        reader.start()
        time.sleep(0.1)  # the reader first, as a reader waiting on the pipe
        result = run("-o", fifo, source, timeout=30)
        reader.join()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(received, [expected])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.plt", "pipe.dxf"])

    def test_a_device_as_output_is_written_never_replaced(self):
        if not is_root():
            self.skipTest("needs root to make device nodes")
        source = self.write("a.plt", plot(*[line(1, i, i, 2 * i, 3 * i) for i in range(5000)]))
        for name, minor, status, reason in (("null", 3, 0, ""), ("full", 7, 1, "No space left on device")):
            with self.subTest(device=name):
                node = os.path.join(self.dir, name)
                os.mknod(node, 0o600 | stat.S_IFCHR, os.makedev(1, minor))
                result = run("-o", node, source)
                self.assertEqual(result.returncode, status)
                if reason:
                    self.assertEqual(result.stderr.decode(), "plt2dxf: %s: cannot write %s: %s\n"
                                     % (source, node, reason))
                info = os.lstat(node)
                self.assertTrue(stat.S_ISCHR(info.st_mode))
                self.assertEqual(info.st_rdev, os.makedev(1, minor))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.plt", "full", "null"])

    def test_a_full_disk_keeps_the_old_file(self):
        # The DXF would take more than the disk has left, less its reserve (5 %
        # of the disk here): refused before the disk is full, the old file kept.
        disk = self.small_disk()
        source = self.write("a.plt", plot(*[line(1, i, i, 2 * i, 3 * i) for i in range(5000)]))
        target = os.path.join(disk, "out.dxf")
        with open(target, "wb") as f:
            f.write(b"the good drawing")
        room = room_on(disk)
        result = run("-o", target, source)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), "plt2dxf: %s: the DXF would exceed the free space of %s (%d KB); "
                         "nothing written\n" % (source, disk, room // 1024))
        self.assertEqual(os.listdir(disk), ["out.dxf"])
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"the good drawing")
        # What fits the room is written.
        small = self.write("small.plt", plot(line(1, 0, 0, 1, 1)))
        self.assertEqual(run("-o", target, small).returncode, 0)

    def test_a_full_standard_output_stops_the_conversion(self):
        # Less than a megabyte of packed polygon tags (converted on one thread)
        # would write for hours without the limit.
        source = self.write("packed.plt", packed(b"\xa3\x80", 900 * 1024))
        with open("/dev/full", "wb") as full:
            started = time.monotonic()
            result = run("--max-output", "none", "-o", "-", source, stdout=full, stderr=subprocess.PIPE,
                         timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "plt2dxf: %s: cannot write to standard output: No space left on device\n" % source)
        self.assertLess(time.monotonic() - started, 10)

    def test_a_closed_standard_output_ends_as_filters_end(self):
        source = self.write("packed.plt", packed(b"\xa3\x80", 900 * 1024))
        for restore, status, message in ((True, -signal.SIGPIPE, ""),
                                         (False, 1, "cannot write to standard output: Broken pipe")):
            with self.subTest(sigpipe="default" if restore else "ignored"):
                read_end, write_end = os.pipe()
                os.close(read_end)
                # restore_signals=False keeps Python's ignored SIGPIPE in the child.
                result = run("--max-output", "none", "-o", "-", source, stdout=write_end, stderr=subprocess.PIPE,
                             restore_signals=restore, timeout=30)
                os.close(write_end)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr.decode(), "plt2dxf: %s: %s\n" % (source, message) if message else "")

    def test_odd_targets(self):
        """Links, the process's own streams, files the user set up: each row
        makes its target, runs, and looks at what became of it."""
        source = self.write("a.plt", plot(line(1, 0, 0, 10, 10)))
        dxf = run("-o", "-", source).stdout
        join = lambda *names: os.path.join(self.dir, *names)

        def content(name):
            with open(join(name), "rb") as f:
                return f.read()

        def old_file(name, mode=0o644):
            with open(join(name), "wb") as f:
                f.write(b"old")
            os.chmod(join(name), mode)
            return join(name)

        def dangling():
            os.mkdir(join("sub"))
            os.symlink("sub/new.dxf", join("out.dxf"))
            return join("out.dxf")

        def chain():
            os.symlink("second", join("first"))
            os.symlink(join("end.dxf"), join("second"))
            return join("first")

        def loop():
            os.symlink("l2", join("l1"))
            os.symlink("l1", join("l2"))
            return join("l1")

        def hard_link():
            old_file("one.dxf")
            os.link(join("one.dxf"), join("two.dxf"))
            return join("one.dxf")

        def owned():
            old_file("owned.dxf", 0o600)
            os.chown(join("owned.dxf"), 65534, 65534)
            return join("owned.dxf")

        def attributes():
            target = old_file("attr.dxf", 0o640)
            try:
                os.setxattr(target, "user.origin", b"scanned 1994")
            except OSError as error:
                self.skipTest("no user attributes here: %s" % error)
            if shutil.which("setfacl") is None:
                self.skipTest("needs setfacl (scripts/install-deps installs acl)")
            if subprocess.run(["setfacl", "-m", "u:daemon:rw", target], capture_output=True).returncode != 0:
                self.skipTest("no ACLs here")
            return target

        def acl(name):
            return subprocess.run(["getfacl", "-cp", join(name)], capture_output=True).stdout

        done = "DXF"  # the expected content: the document
        cases = [
            # (what, make the target, extra arguments, status, message after "plt2dxf: a.plt: ", check)
            ("a dangling link is written through", dangling, [], 0, "",
             lambda: (os.path.islink(join("out.dxf")) and content("sub/new.dxf") == dxf)),
            ("a chain of links that ends nowhere", chain, [], 0, "",
             lambda: (os.path.islink(join("first")) and os.path.islink(join("second")) and content("end.dxf") == dxf)),
            ("a loop of links", loop, [], 1, "cannot write {t}: Too many levels of symbolic links",
             lambda: os.path.islink(join("l1")) and os.path.islink(join("l2"))),
            ("a read-only file is kept", lambda: old_file("ro.dxf", 0o444), [], 1, "{t} is read-only; nothing written",
             lambda: content("ro.dxf") == b"old"),
            ("--force replaces it, read-only still", lambda: old_file("ro.dxf", 0o444), ["--force"], 0, "",
             lambda: content("ro.dxf") == dxf and stat.S_IMODE(os.stat(join("ro.dxf")).st_mode) == 0o444),
            ("the mode is kept", lambda: old_file("private.dxf", 0o600), [], 0, "",
             lambda: stat.S_IMODE(os.stat(join("private.dxf")).st_mode) == 0o600),
            ("the other names of a hard link keep the old content", hard_link, [], 0, "",
             lambda: content("one.dxf") == dxf and content("two.dxf") == b"old"),
        ]
        if is_root():
            cases += [
                ("owner and group are kept", owned, [], 0, "",
                 lambda: (os.stat(join("owned.dxf")).st_uid, os.stat(join("owned.dxf")).st_gid) == (65534, 65534)),
            ]
        cases += [
            ("attributes and ACLs are kept", attributes, [], 0, "",
             lambda: (os.getxattr(join("attr.dxf"), "user.origin") == b"scanned 1994"
                      and b"user:daemon:rw-" in acl("attr.dxf") and content("attr.dxf") == dxf)),
        ]
        for what, make, extra, status, message, check in cases:
            with self.subTest(what):
                for name in os.listdir(self.dir):
                    if name != "a.plt":
                        path = join(name)
                        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
                try:
                    target = make()
                except unittest.SkipTest as skip:
                    print("skipped: %s: %s" % (what, skip), file=sys.stderr)
                    continue
                result = run(*extra, "-o", target, source)
                self.assertEqual(result.returncode, status, result.stderr)
                expected = "plt2dxf: %s: %s\n" % (source, message.format(t=target)) if message else ""
                self.assertEqual(result.stderr.decode(), expected)
                self.assertTrue(check(), what)
                self.assertFalse([n for n in os.listdir(self.dir) if n.startswith(".")], "no hidden file left")

    def test_the_processs_own_streams_are_written_in_place(self):
        source = self.write("a.plt", plot(line(1, 0, 0, 10, 10)))
        dxf = run("-o", "-", source).stdout
        log = os.path.join(self.dir, "log.txt")
        for name, stream in (("/dev/stdout", "stdout"), ("/dev/fd/1", "stdout"), ("/proc/self/fd/1", "stdout"),
                             ("/dev/stderr", "stderr"), ("/dev/fd/2", "stderr"), ("/proc/self/fd/2", "stderr")):
            with self.subTest(name=name):
                with open(log, "wb") as f:
                    f.write(b"kept\n")
                inode = os.stat(log).st_ino
                with open(log, "ab") as appended:
                    result = run("-o", name, source, **{stream: appended},
                                 **({"stderr": subprocess.DEVNULL} if stream == "stdout" else {"stdout": subprocess.DEVNULL}))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(os.stat(log).st_ino, inode, "the log itself, not a new file")
                with open(log, "rb") as f:
                    self.assertEqual(f.read(), b"kept\n" + dxf)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.plt", "log.txt"])

    def test_text_that_cannot_be_written_fails(self):
        source = self.write("a.plt", plot())
        for args in (["-i", source], ["--list-fonts"], ["--help"], ["--version"]):
            for target in ("/dev/full", "closed"):
                with self.subTest(args=args, target=target):
                    if target == "closed":
                        result = subprocess.run([PLT2DXF, *args], stdout=None, stderr=subprocess.PIPE,
                                                preexec_fn=lambda: os.close(1), timeout=60)
                        reason = "Bad file descriptor"
                    else:
                        with open("/dev/full", "wb") as full:
                            result = run(*args, stdout=full, stderr=subprocess.PIPE)
                        reason = "No space left on device"
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(), "plt2dxf: cannot write to standard output: %s\n" % reason)

    def test_hostile_inputs(self):
        """Standard input in odd states, a read that fails, names that would
        split a message or steer the terminal."""
        source = self.write("a.plt", plot(line(1, 0, 0, 10, 10)))
        big = self.write("big.plt", plot(*[line(1, i % 30000, i, 2 * i % 30000, 3 * i % 30000) for i in range(60000)]))
        out = os.path.join(self.dir, "out.dxf")
        written_only = os.path.join(self.dir, "w")
        strace = shutil.which("strace")

        def stdin_from(opener):
            return lambda: (os.dup2(opener(), 0), None)[1]

        cases = [
            # (what, arguments, how standard input is set up in the child, status, message)
            ("a closed standard input", ["-o", out, "-"], lambda: os.close(0), 1,
             "plt2dxf: standard input: is closed\n"),
            ("a folder as standard input", ["-o", out, "-"], stdin_from(lambda: os.open(self.dir, os.O_RDONLY)), 1,
             "plt2dxf: standard input: is a folder\n"),
            ("standard input open for writing only", ["-o", out, "-"],
             stdin_from(lambda: os.open(written_only, os.O_WRONLY | os.O_CREAT)), 1,
             "plt2dxf: standard input: is open for writing only\n"),
            ("a name with an escape and a line end", [source + "\033[2J\n.plt"], None, 1,
             "plt2dxf: %s\\033[2J\\n.plt: No such file or directory\n" % source),
            ("a name of invalid UTF-8 and a C1 control", [source + "\udcff\x9b.plt"], None, 1,
             "plt2dxf: %s\\xff\\xc2\\x9b.plt: No such file or directory\n" % source),
            ("an output folder with a tab", ["-o", os.path.join(self.dir, "a\tb", "x.dxf"), source], None, 1,
             "plt2dxf: %s: output folder %s/a\\tb does not exist\n" % (source, self.dir)),
            ("a usage error echoes escaped", ["--max-output", "1\033", source], None, 2,
             'plt2dxf: --max-output: SIZE is a whole number above 0, with K, M or G, or none; not "1\\033" '
             "(see plt2dxf --help)\n"),
        ]
        for what, args, prepare, status, message in cases:
            with self.subTest(what):
                with open(source, "rb") as stdin:
                    result = subprocess.run([PLT2DXF, *args], stdin=stdin, capture_output=True, preexec_fn=prepare,
                                            timeout=60)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stderr.decode("utf-8"), message)
                self.assertFalse(os.path.exists(out))
        # A read of standard input that fails: through a pipe the first and the
        # second; from a file, whose reads do not hang on timing, also one in
        # the middle and the last (the end). Which reads those are is seen
        # first: before them the program reads its own files.
        if strace is None:
            self.skipTest("needs strace (scripts/install-deps installs it)")

        def traced(through_pipe, *options):
            # A leak check would trace the program itself, which strace does already.
            quiet = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
            command = [strace, "-qq", "-e", "trace=read", *options, PLT2DXF, "-o", out, "-"]
            with open(big, "rb") as data:
                if not through_pipe:
                    return subprocess.run(command, stdin=data, capture_output=True, timeout=60, env=quiet)
                feeder = subprocess.Popen(["cat"], stdin=data, stdout=subprocess.PIPE)
                result = subprocess.run(command, stdin=feeder.stdout, capture_output=True, timeout=60, env=quiet)
                feeder.stdout.close()
                feeder.wait()
            return result

        for through_pipe in (True, False):
            reads = [text for text in traced(through_pipe).stderr.decode().splitlines() if text.startswith("read(")]
            of_input = [n for n, text in enumerate(reads, 1) if text.startswith("read(0,")]
            self.assertGreater(len(of_input), 2, reads)
            os.remove(out)
            chosen = of_input[:2] if through_pipe else [of_input[0], of_input[len(of_input) // 2], of_input[-1]]
            for when in chosen:
                with self.subTest(pipe=through_pipe, read=when):
                    result = traced(through_pipe, "-o", "/dev/null", "-e", "inject=read:error=EIO:when=%d" % when)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(result.stderr.decode(), "plt2dxf: standard input: Input/output error\n")
                    self.assertFalse(os.path.exists(out))

    def test_long_paths_give_that_reason(self):
        # A working folder of 4,000 bytes, made a part at a time: the folder
        # under it has a path longer than the system resolves.
        fd, length = os.open(self.dir, os.O_RDONLY), len(self.dir)
        try:
            while length < 4000:
                part = "d" * min(200, 4000 - length - 1)
                os.mkdir(part, dir_fd=fd)
                inner = os.open(part, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd, length = inner, length + 1 + len(part)
            sub = "s" * 200
            os.mkdir(sub, dir_fd=fd)
            for name in ("a.plt", sub + "/b.plt"):
                written = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(written, plot())
                os.close(written)
            cases = [(["-o", sub + "/x.dxf", "a.plt"], "plt2dxf: a.plt: the output folder %s: File name too long\n" % sub),
                     (["-O", sub, "a.plt"], "plt2dxf: a.plt: the output folder %s: File name too long\n" % sub),
                     ([sub + "/b.plt"], "plt2dxf: %s/b.plt: the output folder %s: File name too long\n" % (sub, sub))]
            for args, message in cases:
                with self.subTest(args=args[0]):
                    result = subprocess.run([PLT2DXF, *args], capture_output=True, timeout=60,
                                            preexec_fn=lambda: os.fchdir(fd))
                    self.assertEqual((result.returncode, result.stderr.decode()), (1, message))
            result = subprocess.run([PLT2DXF, "-o", "x.dxf", "a.plt"], capture_output=True, timeout=60,
                                    preexec_fn=lambda: os.fchdir(fd))
            self.assertEqual(result.returncode, 0, "a name the system resolves is written")
            # A link to a file whose whole path is too long: the file is kept
            # as it was, never written over in place.
            os.symlink(sub + "/b.plt", "link.dxf", dir_fd=fd)
            result = subprocess.run([PLT2DXF, "-o", "link.dxf", "a.plt"], capture_output=True, timeout=60,
                                    preexec_fn=lambda: os.fchdir(fd))
            self.assertEqual((result.returncode, result.stderr.decode()),
                             (1, "plt2dxf: a.plt: cannot write link.dxf: File name too long\n"))
            kept = os.open(sub + "/b.plt", os.O_RDONLY, dir_fd=fd)
            self.assertEqual(os.read(kept, 1 << 16), plot())
            os.close(kept)
        finally:
            os.close(fd)

    def test_the_longest_names_are_written_and_replaced(self):
        source = self.write("a.plt", plot(line(1, 0, 0, 1, 1)))
        for length in (243, 244, 255):
            with self.subTest(length=length):
                name = "n" * (length - 4) + ".dxf"
                target = os.path.join(self.dir, name)
                self.assertEqual(run("-o", target, source).returncode, 0)
                result = run("-o", target, source)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(["a.plt", name]))
                os.remove(target)


def windows_path(path):
    """The path as a Windows user spells it; under Wine drive Z: is the Unix root."""
    return "Z:" + path.replace("/", "\\")


def read_terminal(main):
    output = b""
    while True:  # to the end: a read may return the lines one at a time
        try:
            chunk = os.read(main, 4096)
        except OSError:  # the terminal's other side is closed
            break
        if not chunk:
            break
        output += chunk
    return output


@unittest.skipUnless(WINDOWS, "conventions of plt2dxf.exe on Windows")
class WindowsConventionsTest(ScratchFolderTest):
    def write(self, name, data=None):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(plot(line(1, 0, 0, 100, 100)) if data is None else data)
        return path

    def test_cyrillic_folder_and_file_names(self):
        source = self.write("Платы/плата №1.plt")
        os.mkdir(os.path.join(self.dir, "Чертежи"))
        result = run(windows_path(source))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "Платы"))), ["плата №1.dxf", "плата №1.plt"])
        result = run("-O", windows_path(os.path.join(self.dir, "Чертежи")), windows_path(source))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(os.path.join(self.dir, "Чертежи")), ["плата №1.dxf"])

        missing = windows_path(os.path.join(self.dir, "Платы", "нет.plt"))
        result = run("-i", windows_path(source), missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode("utf-8"), "plt2dxf: %s: No such file or directory\n" % missing)
        self.assertTrue(result.stdout.decode("utf-8").startswith(windows_path(source) + "\nРедактор"))

    def test_wildcards_in_file_arguments(self):
        for name in ("a.plt", "B.PLT", "ab.plt", "c.txt", "sub/d.plt"):
            self.write(name)
        os.mkdir(os.path.join(self.dir, "out"))
        folder = windows_path(self.dir)
        cases = [
            ([folder + "\\*.plt"], ["B.dxf", "a.dxf", "ab.dxf"]),
            ([folder + "\\?.plt", folder + "/c.*"], ["B.dxf", "a.dxf", "c.dxf"]),
            ([folder + "\\sub\\*"], ["d.dxf"]),
        ]
        for args, outputs in cases:
            with self.subTest(args=args):
                for name in os.listdir(os.path.join(self.dir, "out")):
                    os.remove(os.path.join(self.dir, "out", name))
                result = run("-q", "-O", folder + "\\out", *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "out"))), outputs)

        # Without a folder, in the current one; the summaries follow the name order.
        result = run("-i", "*.PLT", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        headings = [text for text in result.stdout.decode("utf-8").split("\n") if text.endswith(".plt") or
                    text.endswith(".PLT")]
        self.assertEqual(headings, ["a.plt", "ab.plt", "B.PLT"])

        pattern = folder + "\\none*.plt"
        result = run("-q", pattern, folder + "\\a.plt")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode("utf-8"), "plt2dxf: %s: No such file or directory\n" % pattern)
        self.assertEqual(run("-o", "x.dxf", "*.plt", cwd=self.dir).returncode, 2, "a pattern of three files")
        # Option values are no file arguments.
        result = run("-f", "*", "-o", "-", "a.plt", cwd=self.dir)
        self.assertIn(b"\r\n3\r\n*\r\n0\r\nENDTAB\r\n", result.stdout)

    def test_both_separators(self):
        source = self.write("in/a.plt")
        os.mkdir(os.path.join(self.dir, "out"))
        cases = [
            (["-O", windows_path(os.path.join(self.dir, "out")), windows_path(source)], "out/a.dxf"),
            (["-O", windows_path(os.path.join(self.dir, "out")) + "\\", source.replace("/", "\\")], "out/a.dxf"),
            (["-o", "Z:" + os.path.join(self.dir, "out", "b.dxf"), source], "out/b.dxf"),
            (["-o", "out\\c.dxf", "in/a.plt"], "out/c.dxf"),
            (["in\\a.plt"], "in/a.dxf"),
        ]
        for args, output in cases:
            with self.subTest(args=args):
                result = run(*args, cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.isfile(os.path.join(self.dir, output)))
        result = run("--to", "dxf", "-o", windows_path(source), windows_path(source))
        self.assertIn("would replace the input", result.stderr.decode())

    def test_info_into_a_pipe_is_plain_utf8(self):
        source = self.write("a.plt")
        result = run("-i", windows_path(source))
        self.assertEqual(result.returncode, 0)
        self.assertNotIn(b"\r", result.stdout)
        self.assertTrue(result.stdout.decode("utf-8").startswith('Редактор "PC-CARDS"\nРазмер файла'))

    def test_info_on_a_console_is_readable(self):
        import pty
        source = self.write("a.plt")
        main, terminal = pty.openpty()
        result = subprocess.run([PLT2DXF, "-i", windows_path(source)], stdout=terminal, stderr=subprocess.DEVNULL)
        os.close(terminal)
        output = read_terminal(main)
        os.close(main)
        self.assertEqual(result.returncode, 0)
        self.assertIn("Число линий = 1".encode("utf-8"), output)

    def test_regional_settings_of_a_russian_windows(self):
        # Wine takes the user's language and number format from LC_ALL: system
        # messages in Russian, and the decimal comma.
        source = self.write("a.plt", plot())
        data = plot()
        data = data[:4] + (0).to_bytes(2, "little") * 2 + (1005).to_bytes(2, "little") + data[10:]
        wide = self.write("wide.plt", data)
        russian = dict(os.environ, LC_ALL="ru_RU.UTF-8")
        result = subprocess.run([PLT2DXF, "-i", windows_path(wide)], capture_output=True, env=russian)
        self.assertIn("Xmax = 10,05   mm\n", result.stdout.decode("utf-8"))
        os.mkdir(os.path.join(self.dir, "a.dxf"))
        result = subprocess.run([PLT2DXF, windows_path(source)], capture_output=True, env=russian)
        self.assertEqual(result.returncode, 1)
        message = result.stderr.decode("utf-8")
        self.assertTrue(message.startswith("plt2dxf: %s: cannot write " % windows_path(source)), message)
        self.assertTrue(any("а" <= c <= "я" for c in message), message)

    def test_devices_as_output_are_written_in_place(self):
        source = self.write("a.plt")
        for device in ("NUL", "nul", windows_path(self.dir) + "\\NUL", "sub\\..\\Nul"):
            with self.subTest(device=device):
                result = run("-o", device, "a.plt", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.listdir(self.dir), ["a.plt"], "no file of that name, nothing hidden")
        large = self.write("large.plt", plot(*[line(1, i, 0, i, 100) for i in range(200)]))
        result = run("--max-output", "1K", "-o", "NUL", windows_path(large))
        self.assertEqual(result.returncode, 1)
        self.assertIn("what was written is incomplete", result.stderr.decode())

        # The console shows the DXF; no file takes its name.
        import pty
        main, terminal = pty.openpty()
        result = subprocess.run([PLT2DXF, "-o", "CON", "a.plt"], cwd=self.dir, stdout=terminal,
                                stderr=subprocess.DEVNULL, timeout=60)
        os.close(terminal)
        output = read_terminal(main)
        os.close(main)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"ENTITIES", output)
        self.assertIn(b"EOF", output)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.plt", "large.plt"])

    def test_paths_beyond_max_path(self):
        deep = os.path.join(self.dir, "Платы" + "_" * 100, "глубже" + "_" * 100, "ещё глубже" + "_" * 100)
        long_name = "n" * 246  # with ".plt", as long as a name may be
        source = self.write(os.path.join(deep, "a.plt"))
        self.write(os.path.join(deep, long_name + ".plt"))
        plain = windows_path(deep)
        prefixed = "\\\\?\\" + plain
        self.assertGreater(len(plain), 300)
        os.mkdir(os.path.join(deep, "out"))
        cases = [
            ([plain + "\\a.plt"], "a.dxf"),
            ([prefixed + "\\a.plt"], "a.dxf"),
            (["-o", prefixed + "\\b.dxf", prefixed + "\\a.plt"], "b.dxf"),
            (["-O", prefixed + "\\out", prefixed + "\\a.plt"], "out/a.dxf"),
            (["-O", prefixed + "\\out", prefixed + "\\*.plt"], "out/%s.dxf" % long_name),
            ([prefixed + "\\" + long_name + ".plt"], long_name + ".dxf"),
        ]
        expected = run("-o", "-", source).stdout
        for args, output in cases:
            for attempt in ("new", "replaced"):
                with self.subTest(args=args, attempt=attempt):
                    result = run("-q", *args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(self.read(os.path.join(deep, output))[:200], expected[:200])
        self.assertEqual(sorted(os.listdir(deep)), sorted(["a.plt", "a.dxf", "b.dxf", "out", long_name + ".plt",
                                                           long_name + ".dxf"]))
        result = run("-i", prefixed + "\\a.plt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Число линий = 1", result.stdout.decode("utf-8"))

    def test_a_replaced_file_is_flushed_before_it_takes_the_name(self):
        # Wine's trace of the calls into its system libraries: a replace
        # flushes the hidden file's handle before ReplaceFileW; a new file is
        # moved into place unflushed, as the POSIX side syncs only a replace.
        source = windows_path(self.write("a.plt"))
        target = windows_path(self.dir) + "\\a.dxf"
        traced = dict(os.environ, QUERNEL_WINEDEBUG="+relay")
        for replacing in (False, True):
            with self.subTest(replacing=replacing):
                result = subprocess.run([PLT2DXF, "-o", target, source], capture_output=True, env=traced, timeout=120)
                self.assertEqual(result.returncode, 0)
                hidden_handles, creating, events = set(), {}, []
                for text in result.stderr.decode("utf-8", "replace").splitlines():
                    thread, _, rest = text.partition(":")
                    if rest.startswith("Call KERNEL32.CreateFileW(") and "\\\\.q" in rest:
                        creating[thread] = True
                    elif rest.startswith("Ret  KERNEL32.CreateFileW()") and creating.pop(thread, False):
                        hidden_handles.add(rest.split("retval=")[1].split()[0])
                    elif rest.startswith("Call KERNEL32.FlushFileBuffers("):
                        if rest.split("(")[1].split(")")[0] in hidden_handles:
                            events.append("flush")
                    elif rest.startswith("Call KERNEL32.ReplaceFileW(") or rest.startswith("Call KERNEL32.MoveFileExW("):
                        events.append(rest.split(".")[1].split("(")[0])
                self.assertEqual(len(hidden_handles), 1)
                self.assertEqual(events, ["flush", "ReplaceFileW"] if replacing else ["MoveFileExW"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.dxf", "a.plt"])

    def test_outputs_that_differ_only_in_letter_case_clash(self):
        first = self.write("one/board.plt")
        second = self.write("two/BOARD.plt", plot(line(1, 0, 0, 5, 5), line(1, 5, 5, 9, 9)))
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        for folder in (out, os.path.join(out, "new")):  # one that -O makes too
            with self.subTest(folder=folder):
                result = run("-q", "-O", windows_path(folder), windows_path(first), windows_path(second))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode("utf-8").splitlines(), [
                    "plt2dxf: %s: writes the same output %s\\BOARD.dxf as %s"
                    % (windows_path(second), windows_path(folder), windows_path(first)),
                    "plt2dxf: nothing converted, since two inputs would write the same output"])
                self.assertEqual(os.listdir(out), [], "nothing written, no folder made")
        # Nor may an output replace its input under another case.
        result = run("--to", "dxf", "-o", windows_path(first).upper(), windows_path(first))
        self.assertIn("would replace the input", result.stderr.decode())

    def test_the_free_space_of_the_disk_limits_the_dxf(self):
        # As on Linux: refused before the disk is full, whichever way the
        # folder is spelt.
        disk = self.small_disk()
        room = room_on(disk)
        source = windows_path(self.write("a.plt", plot(*[line(1, i, i, 2 * i, 3 * i) for i in range(5000)])))
        for folder in (windows_path(disk), "\\\\?\\" + windows_path(disk)):
            with self.subTest(folder=folder):
                result = run("-o", folder + "\\out.dxf", source)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "plt2dxf: %s: the DXF would exceed the free space of %s "
                                 "(%d KB); nothing written\n" % (source, folder, room // 1024))
                self.assertEqual(os.listdir(disk), [])
        small = windows_path(self.write("small.plt", plot(line(1, 0, 0, 1, 1))))
        self.assertEqual(run("-o", windows_path(disk) + "\\out.dxf", small).returncode, 0)

    def test_manifest_asks_for_long_paths_and_utf8(self):
        import xml.etree.ElementTree as ElementTree
        with open(os.environ["QUERNEL_PLT2DXF_EXE"], "rb") as f:
            program = f.read()
        start = program.index(b'<assembly xmlns="urn:schemas-microsoft-com:asm.v1"')
        manifest = ElementTree.fromstring(program[start:program.index(b"</assembly>", start) + 11])
        settings = {element.tag.split("}")[1]: element.text for element in manifest.iter()
                    if element.tag.endswith("}longPathAware") or element.tag.endswith("}activeCodePage")}
        self.assertEqual(settings, {"longPathAware": "true", "activeCodePage": "UTF-8"})


class HabitsTest(ScratchFolderTest):
    """Command lines typed as users of GNU tools, ImageMagick and pandoc type
    them, run in a folder holding a.plt, b.plt and -v.plt."""

    def setUp(self):
        super().setUp()
        for name in ("a.plt", "b.plt", "-v.plt"):
            self.write(name, plot(line(2, 10, 20, 30, 40), layers=[(b"TOP", 1)]))

    def typed(self, command):
        words = shlex.split(command)
        self.assertEqual(words[0], "plt2dxf")
        return run(*words[1:], cwd=self.dir)

    def made(self):
        return sorted(set(os.listdir(self.dir)) - {"a.plt", "b.plt", "-v.plt"})

    def test_command_lines(self):
        cases = [
            # (typed, exit status, a text of standard error or "" for none, the files made)
            ("plt2dxf -q --font= a.plt b.plt", 0, "", ["a.dxf", "b.dxf"]),
            ("plt2dxf -q -f '' a.plt b.plt", 0, "", ["a.dxf", "b.dxf"]),
            ("plt2dxf --to= a.plt b.plt", 2, 'plt2dxf: --to: one of dxf, svg, png, pdf, gerber, not ""', []),
            ("plt2dxf --output= a.plt", 2, "plt2dxf: --output: PATH is empty", []),
            ("plt2dxf --max-output= a.plt", 2, 'SIZE is a whole number above 0, with K, M or G, or none; not ""', []),
            ("plt2dxf --to SVG a.plt", 0, "", ["a.svg"]),
            ("plt2dxf --to=Svg --background=BLACK a.plt", 0, "", ["a.svg"]),
            ("plt2dxf --to DXF -o out.dxf a.plt", 0, "", ["out.dxf"]),
            ("plt2dxf -o OUT.SVG a.plt", 0, "", ["OUT.SVG"]),
            ("plt2dxf --to gif a.plt", 2, 'plt2dxf: --to: one of dxf, svg, png, pdf, gerber, not "gif"', []),
            ("plt2dxf -q -j 1 -j 2 a.plt b.plt", 0, "", ["a.dxf", "b.dxf"]),
            ("plt2dxf -q -j 0 a.plt b.plt", 0, "", ["a.dxf", "b.dxf"]),
            ("plt2dxf -qj0 a.plt b.plt", 0, "", ["a.dxf", "b.dxf"]),
            ("plt2dxf -o x.dxf -o y.dxf a.plt", 0, "", ["y.dxf"]),
            ("plt2dxf -o out.jpg a.plt", 2, "plt2dxf: --output: .jpg is none of the formats written", []),
            ("plt2dxf -o out.svgz a.plt", 2, "plt2dxf: --output: .svgz is none of the formats written", []),
            ("plt2dxf --to svg -o out.txt a.plt", 0, "", ["out.txt"]),
            ("plt2dxf a.plt out.dxf", 2, "plt2dxf: out.dxf is no plot file; to name the output, use -o out.dxf", []),
            ("plt2dxf a.plt b.plt OUT.Svg", 2, "use -o OUT.Svg", []),
            ("plt2dxf a.plt -o", 2, "plt2dxf: --output needs a value (PATH)", []),
            ("plt2dxf --fo x a.plt", 2, "plt2dxf: --fo is ambiguous: --font, --force", []),
            ("plt2dxf --quiet=yes a.plt", 2, "plt2dxf: --quiet takes no value", []),
            ("plt2dxf --no-such-option a.plt", 2, "plt2dxf: unknown option --no-such-option", []),
            ("plt2dxf -qx a.plt", 2, "plt2dxf: unknown option -x", []),
            ("plt2dxf --verb --quie a.plt", 0, "a.plt -> a.dxf (", ["a.dxf"]),  # unique beginnings
            ("plt2dxf -q -- -v.plt", 0, "", ["-v.dxf"]),
            ("plt2dxf a.plt -q --to svg", 0, "", ["a.svg"]),  # options after the files
        ]
        for command, status, said, made in cases:
            with self.subTest(command):
                for name in self.made():
                    os.remove(os.path.join(self.dir, name))
                result = self.typed(command)
                errors = result.stderr.decode()
                self.assertEqual(result.returncode, status, errors)
                if said:
                    self.assertIn(said, errors)
                    self.assertEqual(errors.count("\n"), 1, errors)
                else:
                    self.assertEqual(errors, "")
                self.assertEqual(self.made(), made)

    def test_the_last_font_counts(self):
        both = self.typed("plt2dxf --declare -f romans -f italict -o - a.plt").stdout
        self.assertEqual(both, self.typed("plt2dxf --declare -f italict -o - a.plt").stdout)
        self.assertNotEqual(both, self.typed("plt2dxf --declare -f romans -o - a.plt").stdout)

    def test_verbose_tells_each_file_written(self):
        result = self.typed("plt2dxf -v -j 2 a.plt b.plt")
        self.assertEqual(result.returncode, 0)
        lines = sorted(result.stderr.decode().splitlines())
        self.assertEqual(lines, ["a.plt -> a.dxf (%d bytes)" % len(self.read("a.dxf")),
                                 "b.plt -> b.dxf (%d bytes)" % len(self.read("b.dxf"))])
        result = self.typed("plt2dxf --verbose --to svg -o - a.plt")
        self.assertEqual(result.stderr.decode(), "a.plt -> standard output (%d bytes)\n" % len(result.stdout))
        result = self.typed("plt2dxf -v -n a.plt")  # left alone: said so, not written
        self.assertEqual(result.stderr.decode(), "plt2dxf: a.dxf: exists; left alone (--no-clobber)\n")

    def test_help_fits_80_columns(self):
        result = self.typed("plt2dxf --help")
        self.assertEqual(result.returncode, 0)
        text = result.stdout.decode()
        self.assertTrue(text.startswith("Usage: plt2dxf [OPTION]... FILE...\n"))
        for help_line in text.splitlines():
            self.assertLessEqual(len(help_line), 80, help_line)
        for option in ("  -v, --verbose ", "  -j, --jobs N ", "      --to FORMAT "):
            self.assertIn(option, text)


@unittest.skipIf(WINDOWS, "signals and FUSE mounts are POSIX's")
class HiddenFilesTest(unittest.TestCase):
    """A folder without unnamed files (a FUSE mount, as NFS and SMB are too):
    plt2dxf killed at random moments leaves the old file or the new one, and
    no hidden file."""

    def setUp(self):
        if not is_root():
            self.skipTest("needs root to mount a FUSE file system")
        if shutil.which("bindfs") is None:
            self.skipTest("needs bindfs (scripts/install-deps installs it)")
        self.scratch = tempfile.TemporaryDirectory()
        self.under = os.path.join(self.scratch.name, "under")
        self.dir = os.path.join(self.scratch.name, "mount")
        os.mkdir(self.under)
        os.mkdir(self.dir)
        if subprocess.run(["bindfs", self.under, self.dir], capture_output=True).returncode != 0:
            self.scratch.cleanup()
            self.skipTest("bindfs could not mount (no /dev/fuse?)")
        try:
            os.close(os.open(self.dir, os.O_TMPFILE | os.O_WRONLY, 0o600))
            self.tearDown()
            self.skipTest("this FUSE folder has unnamed files")
        except OSError:
            pass

    def tearDown(self):
        unmount(self.dir)
        self.scratch.cleanup()

    def test_killed_at_random_moments(self):
        source = os.path.join(self.under, "big.plt")
        with open(source, "wb") as f:
            f.write(plot(*[line(i % 7, i % 30000, i % 20000, (3 * i) % 30000, (7 * i) % 20000)
                           for i in range(150000)]))
        target = os.path.join(self.dir, "out.dxf")
        started = time.monotonic()
        self.assertEqual(run("-o", target, source).returncode, 0)
        duration = time.monotonic() - started
        with open(target, "rb") as f:
            new = f.read()
        rng = random.Random(7)
        deadline = time.monotonic() + 60
        killed = 0
        for round in range(30):
            if time.monotonic() > deadline:
                break
            with open(target, "wb") as f:
                f.write(b"old")
            process = subprocess.Popen([PLT2DXF, "-o", target, source], stderr=subprocess.PIPE)
            time.sleep(rng.uniform(0, duration))
            kill = signal.SIGTERM if round % 2 else signal.SIGINT
            process.send_signal(kill)
            process.wait(timeout=30)
            process.stderr.close()
            self.assertIn(process.returncode, (0, -kill))
            killed += process.returncode == -kill
            self.assertEqual(sorted(os.listdir(self.dir)), ["big.plt", "out.dxf"], "round %d" % round)
            with open(target, "rb") as f:
                self.assertIn(f.read(), (b"old", new), "round %d" % round)
        self.assertGreaterEqual(killed, 10, "most kills came while it ran (%.3f s)" % duration)


if __name__ == "__main__":
    PLT2DXF = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
