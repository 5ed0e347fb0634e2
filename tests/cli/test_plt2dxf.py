"""The plt2dxf command line, run as a user runs it: exit status, messages, files."""
import os
import subprocess
import sys
import tempfile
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


def run(*args, cwd=None):
    return subprocess.run([PLT2DXF, *args], capture_output=True, cwd=cwd)


class Plt2dxfTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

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
        cases = [([], b"romans"), (["-f", "italict"], b"italict"), (["-f", ""], b""),
                 (["-f", "Шрифт,1"], "Шрифт.1".encode("cp1251"))]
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
        cases = [
            (["-O", os.path.join(self.dir, "none"), source], "output folder"),
            (["-o", os.path.join(self.dir, "none", "x.dxf"), source], "output folder"),
            ([dxf_input], "would replace the input"),
            (["-o", source, source], "would replace the input"),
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
                     ["-j", "0", source], ["--no-such-option", source], ["-i", "-o", "x", source]):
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
        self.assertEqual(result.stdout, b"plt2dxf 1.0.0.9\n")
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
                output = b""
                while True:  # to the end: a read may return the lines one at a time
                    try:
                        chunk = os.read(main, 4096)
                    except OSError:  # the terminal's other side is closed
                        break
                    if not chunk:
                        break
                    output += chunk
                os.close(main)
                self.assertEqual(result.returncode, 0)
                if shown:
                    self.assertIn(b"\rplt2dxf: 3 of 3 files", output)
                    self.assertEqual(output.count(b"\n"), 1, "one line, updated in place")
                else:
                    self.assertEqual(output, b"", "no progress line with -q")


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
class WindowsConventionsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name

    def tearDown(self):
        self.folder.cleanup()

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
        result = run("-o", windows_path(source), windows_path(source))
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


if __name__ == "__main__":
    PLT2DXF = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
