"""plt2dxf in batches as a user runs it: -n, -O into a missing folder, -r on
trees, outputs that clash, --files-from, --info --json against its schema,
and what --help tells."""
import json
import os
import subprocess
import sys

import jsonschema

import test_plt2dxf as base
from test_plt2dxf import ScratchFolderTest, line, plot, run

SCHEMA_FILE = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "plt2dxf-info.schema.json")
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def tree(root, names, data=None):
    """Files below root, each a small plot unless data says otherwise."""
    for name in names:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(plot(line(1, 0, 0, len(name), 5)) if data is None else data)


def files_below(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


class NoClobberTest(ScratchFolderTest):
    def test_existing_outputs_are_left_alone(self):
        cases = [
            # (outputs there before, inputs, outputs converted)
            (["a.dxf"], ["a.plt"], []),
            ([], ["a.plt"], ["a.dxf"]),
            (["a.dxf"], ["a.plt", "b.plt"], ["b.dxf"]),
        ]
        for before, inputs, converted in cases:
            with self.subTest(before=before, inputs=inputs):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                tree(self.dir, inputs)
                tree(self.dir, before, data=b"old")
                result = run("-q", "-n", *inputs, cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 ["plt2dxf: %s: exists; left alone (--no-clobber)" % n for n in before])
                for name in before:
                    self.assertEqual(self.read(name), b"old")
                for name in converted:
                    self.assertTrue(self.read(name).endswith(b"0\r\nEOF\r\n"), name)

    def test_a_dangling_link_is_left_alone_too(self):
        source = self.write("a.plt", plot())
        os.symlink("nowhere.dxf", os.path.join(self.dir, "a.dxf"))
        result = run("-n", source)
        self.assertEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "nowhere.dxf")))

    def test_without_n_the_output_is_replaced(self):
        source = self.write("a.plt", plot())
        self.write("a.dxf", b"old")
        self.assertEqual(run(source).returncode, 0)
        self.assertNotEqual(self.read("a.dxf"), b"old")


class OutputFolderTest(ScratchFolderTest):
    def test_the_folder_and_its_parents_are_made(self):
        tree(self.dir, ["a.plt", "b.plt"])
        result = run("-q", "-O", "new/deep/", "a.plt", "b.plt", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(files_below(os.path.join(self.dir, "new")), ["deep/a.dxf", "deep/b.dxf"])

    def test_a_folder_that_cannot_be_made_is_told_once(self):
        tree(self.dir, ["a.plt", "b.plt", "c.plt", "plots/d/e.plt", "plots/f/g.plt"])
        cases = [
            (["-O", "a.plt", "b.plt", "c.plt"], "plt2dxf: the output folder a.plt is not a folder"),
            (["-O", "a.plt/sub", "b.plt", "c.plt"], "plt2dxf: cannot make the output folder a.plt/sub: "),
            (["-r", "-O", "a.plt/sub", "plots"], "plt2dxf: cannot make the output folder a.plt/sub: "),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run("-q", *args, cwd=self.dir)
                self.assertEqual(result.returncode, 1)
                errors = result.stderr.decode().splitlines()
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(message), errors)
        self.assertEqual(files_below(self.dir), ["a.plt", "b.plt", "c.plt", "plots/d/e.plt", "plots/f/g.plt"])


class RecursiveTest(ScratchFolderTest):
    PLOTS = ["plots/a/x.plt", "plots/b/x.plt", "plots/b/sub/Y.PLT", "plots/c.Plt"]

    def setUp(self):
        super().setUp()
        tree(self.dir, self.PLOTS)
        tree(self.dir, ["plots/b/notes.txt", "plots/b/x.dxf.bak"], data=b"not a plot")
        os.makedirs(os.path.join(self.dir, "plots", "empty"))
        os.symlink("..", os.path.join(self.dir, "plots", "b", "up"))  # a loop, not followed

    def test_trees(self):
        cases = [
            # (arguments, folder run in, DXF files written below the scratch folder)
            (["-r", "-O", "out", "plots"], ".",
             ["out/plots/a/x.dxf", "out/plots/b/sub/Y.dxf", "out/plots/b/x.dxf", "out/plots/c.dxf"]),
            (["-r", "-O", "out", "plots/a", "plots/b/"], ".", ["out/a/x.dxf", "out/b/sub/Y.dxf", "out/b/x.dxf"]),
            (["-r", "-O", "../out", "."], "plots",
             ["out/a/x.dxf", "out/b/sub/Y.dxf", "out/b/x.dxf", "out/c.dxf"]),
            (["-r", "plots"], ".", ["plots/a/x.dxf", "plots/b/sub/Y.dxf", "plots/b/x.dxf", "plots/c.dxf"]),
            (["-r", "-O", "out", "plots/a/x.plt"], ".", ["out/x.dxf"]),
        ]
        for args, where, written in cases:
            with self.subTest(args=args):
                result = run("-q", *args, cwd=os.path.join(self.dir, where))
                self.assertEqual(result.returncode, 0, result.stderr)
                dxf = [p for p in files_below(self.dir) if p.endswith(".dxf")]
                self.assertEqual(dxf, written)
                for path in written:
                    with open(os.path.join(self.dir, path), "rb") as f:
                        self.assertTrue(f.read().endswith(b"0\r\nEOF\r\n"))
                    os.remove(os.path.join(self.dir, path))

    def test_each_dxf_is_that_of_its_own_plot(self):
        self.assertEqual(run("-q", "-r", "-O", "out", "plots", cwd=self.dir).returncode, 0)
        for source in self.PLOTS:
            alone = run("-o", "-", os.path.join(self.dir, source)).stdout
            with open(os.path.join(self.dir, "out", os.path.splitext(source)[0] + ".dxf"), "rb") as f:
                self.assertEqual(f.read(), alone, source)

    def test_a_folder_without_plot_files_is_a_warning(self):
        result = run("-r", "plots/empty", cwd=self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(),
                         "plt2dxf: plots/empty: warning: no plot files (*.plt) in this folder\n")

    def test_info_walks_the_tree_too(self):
        result = run("-i", "--json", "-r", "plots", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        files = [json.loads(text)["file"] for text in result.stdout.decode().splitlines()]
        self.assertEqual(files, ["plots/a/x.plt", "plots/b/sub/Y.PLT", "plots/b/x.plt", "plots/c.Plt"])


class ClashTest(ScratchFolderTest):
    def test_two_inputs_for_one_output_leave_everything_undone(self):
        tree(self.dir, ["p/x.plt", "q/x.plt", "r.plt", "s/r.plt"])
        cases = [
            (["-O", "out", "p/x.plt", "r.plt", "q/x.plt"], ["q/x.plt: writes the same output out/x.dxf as p/x.plt"]),
            (["-O", "out", "p/x.plt", "q/x.plt", "r.plt", "s/r.plt"],
             ["q/x.plt: writes the same output out/x.dxf as p/x.plt",
              "s/r.plt: writes the same output out/r.dxf as r.plt"]),
            (["-O", ".", "r.plt", "s/r.plt"], ["s/r.plt: writes the same output ./r.dxf as r.plt"]),
        ]
        for args, clashes in cases:
            with self.subTest(args=args):
                result = run("-q", *args, cwd=self.dir)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 ["plt2dxf: " + c for c in clashes] +
                                 ["plt2dxf: nothing converted, since two inputs would write the same output"])
                self.assertEqual(files_below(self.dir), ["p/x.plt", "q/x.plt", "r.plt", "s/r.plt"])


class FilesFromTest(ScratchFolderTest):
    NAMES = ["a b.plt", "new\nline.plt", " lead.plt", "c.plt"]

    def setUp(self):
        super().setUp()
        tree(self.dir, self.NAMES)

    def test_lists(self):
        cases = [
            # (list, options, standard input, DXF files written)
            (b"a b.plt\n\nc.plt\n", [], None, ["a b.dxf", "c.dxf"]),
            (b"c.plt", [], None, ["c.dxf"]),
            (b"a b.plt\0new\nline.plt\0 lead.plt\0\0", ["-0"], None, [" lead.dxf", "a b.dxf", "new\nline.dxf"]),
            (None, ["-0"], b"new\nline.plt\0c.plt", ["c.dxf", "new\nline.dxf"]),
            (None, [], b"", []),
        ]
        for listed, options, stdin, written in cases:
            with self.subTest(listed=listed, stdin=stdin):
                if listed is not None:
                    self.write("list", listed)
                source = "list" if listed is not None else "-"
                result = run("-q", "-O", "out", "--files-from", source, *options, cwd=self.dir,
                             input=stdin if stdin is not None else b"")
                self.assertEqual(result.returncode, 0, result.stderr)
                out = os.path.join(self.dir, "out")
                self.assertEqual(sorted(os.listdir(out)) if os.path.isdir(out) else [], sorted(written))
                if os.path.isdir(out):
                    for name in os.listdir(out):
                        os.remove(os.path.join(out, name))

    def test_together_with_file_arguments(self):
        self.write("list", b"c.plt\n")
        result = run("-q", "-O", "out", "--files-from", "list", "a b.plt", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "out"))), ["a b.dxf", "c.dxf"])

    def test_usage_errors(self):
        cases = [
            (["--files-from", "missing"], "plt2dxf: --files-from: missing: No such file or directory"),
            (["--files-from", "-", "-"], "plt2dxf: standard input (\"-\") can be read only once"),
            (["-0", "c.plt"], "plt2dxf: --null requires --files-from"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(*args, cwd=self.dir, input=b"")
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.decode().startswith(message), result.stderr)
                self.assertEqual(result.stderr.decode().count("\n"), 1)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(self.NAMES))


class InfoJsonTest(ScratchFolderTest):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA_FILE, encoding="utf-8") as f:
            cls.validator = jsonschema.Draft202012Validator(json.load(f))

    def summaries(self, *args, **kwargs):
        result = run("-i", "--json", *args, **kwargs)
        self.assertEqual(result.returncode, 0, result.stderr)
        objects = [json.loads(text) for text in result.stdout.decode("utf-8").split("\n")[:-1]]
        for value in objects:
            self.validator.validate(value)
        return objects

    def test_every_example_against_the_schema(self):
        examples = sorted(os.path.join(EXAMPLES, n) for n in os.listdir(EXAMPLES) if n.endswith(".plt"))
        objects = self.summaries(*examples)
        self.assertEqual([o["file"] for o in objects], examples)
        board = objects[[os.path.basename(e) for e in examples].index("board.plt")]
        self.assertEqual((board["editor"], board["units"], board["size"]),
                         ("PC-CARDS", "mm", os.path.getsize(os.path.join(EXAMPLES, "board.plt"))))
        self.assertEqual(board["layers"][0], {"number": 1, "name": "BOARD ", "colour": 90})

    def test_fields(self):
        cyrillic = "СЛОЙ".encode("cp866")
        source = self.write("a.plt", plot(line(1, 0, 0, 1, 1), line(1, 0, 0, 1, 1),
                                          layers=[(b"TOP", 1), (cyrillic, 2), (b'a"b\x01', 16)]))
        [value] = self.summaries(source)
        self.assertEqual(value["counts"], {"lines": 2, "circles": 0, "arcs": 0, "rectangles": 0,
                                           "filled_rectangles": 0, "points": 0, "texts": 0, "polygons": 0})
        self.assertEqual(value["extents"], {"xmin": 0, "ymin": 0, "xmax": 10, "ymax": 8})
        self.assertEqual(value["layers"], [{"number": 1, "name": "TOP", "colour": 90},
                                           {"number": 2, "name": "СЛОЙ", "colour": 10},
                                           {"number": 16, "name": "a_b ", "colour": 7}])
        text = run("-i", source).stdout.decode("utf-8").splitlines()
        self.assertIn("Число линий = %d" % value["counts"]["lines"], text)
        self.assertIn("Число прямоугольников = %d" % value["counts"]["rectangles"], text)

    def test_names_that_need_escapes(self):
        names = ['quote"back\\slash.plt', "new\nline.plt", "tab\t.plt"]
        for name in names:
            self.write(name, plot())
        objects = self.summaries(*names, cwd=self.dir)
        self.assertEqual([o["file"] for o in objects], names)
        [value] = self.summaries("-", input=plot())
        self.assertEqual(value["file"], "-")

    def test_a_failed_file_has_no_object(self):
        good = self.write("good.plt", plot())
        result = run("-i", "--json", os.path.join(self.dir, "missing.plt"), good)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stdout.decode().splitlines()), 1)
        self.assertEqual(json.loads(result.stdout)["file"], good)


NO_RECORDS = "no drawing records; is this a plot file of PC-CARDS or PC-CAPS?"


def without_overrides(*args):
    """args as a command run without root's power over permissions, so that
    a folder's mode bars root as it bars anyone."""
    return (["setpriv", "--bounding-set=-dac_override,-dac_read_search"] if os.geteuid() == 0 else []) + list(args)


class InputBoundsTest(ScratchFolderTest):
    def test_lists_that_are_no_lists_are_refused(self):
        big = self.write("big.list", b"")
        os.truncate(big, (64 << 20) + 1)  # sparse: past the bound before a byte is read
        many = self.write("many.list", b"a\n" * ((1 << 20) + 1))
        cases = [
            # (arguments, standard input, what is said)
            (["--files-from", "/dev/zero"], None, "plt2dxf: --files-from: /dev/zero: longer than 64 MiB"),
            (["-0", "--files-from", "/dev/zero"], None, "plt2dxf: --files-from: /dev/zero: longer than 64 MiB"),
            (["--files-from", "-"], "/dev/zero", "plt2dxf: --files-from: standard input: longer than 64 MiB"),
            (["--files-from", big], None, "plt2dxf: --files-from: %s: longer than 64 MiB" % big),
            (["--files-from", many], None, "plt2dxf: --files-from: %s: more than 1048576 names" % many),
            (["--files-from", self.dir], None, "plt2dxf: --files-from: %s: is a folder" % self.dir),
            (["--files-from", "-"], self.dir, "plt2dxf: --files-from: standard input is a folder"),
        ]
        for args, stdin, said in cases:
            with self.subTest(args=args, stdin=stdin):
                source = os.open(stdin or os.devnull, os.O_RDONLY)  # a folder too
                self.addCleanup(os.close, source)
                # Within 1 GiB of address space: a list read whole before its
                # size is known would not fit.
                result = subprocess.run(["prlimit", "--as=%d" % (1 << 30), base.PLT2DXF, *args],
                                        stdin=source, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.decode().startswith(said), result.stderr)
                self.assertEqual(result.stderr.decode().count("\n"), 1)

    def test_recursion_tells_what_it_cannot_reach(self):
        tree(self.dir, ["top/ok.plt", "top/locked/x.plt", "top/closed/y.plt"])
        os.chmod(os.path.join(self.dir, "top", "locked"), 0o600)  # may be listed, not searched
        os.chmod(os.path.join(self.dir, "top", "closed"), 0o300)  # may be searched, not listed
        self.addCleanup(os.chmod, os.path.join(self.dir, "top", "locked"), 0o700)
        self.addCleanup(os.chmod, os.path.join(self.dir, "top", "closed"), 0o700)
        # A plot file whose path is longer than the system takes, below
        # folders that each are not.
        deep = os.path.join(self.dir, "top", "deep")
        os.mkdir(deep)
        folder = os.open(deep, os.O_RDONLY)
        length = len(deep)
        while length < 4000:
            os.mkdir("d" * 200, dir_fd=folder)
            inner = os.open("d" * 200, os.O_RDONLY, dir_fd=folder)
            os.close(folder)
            folder, length = inner, length + 201
        with open(os.open("x" * 200 + ".plt", os.O_WRONLY | os.O_CREAT, dir_fd=folder), "wb") as f:
            f.write(plot())
        os.close(folder)

        result = subprocess.run(without_overrides(base.PLT2DXF, "-r", "-i", "--json", "top"), cwd=self.dir,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual([json.loads(text)["file"] for text in result.stdout.decode().splitlines()],
                         ["top/ok.plt"])
        errors = result.stderr.decode().splitlines()
        self.assertEqual(len(errors), 3, errors)
        self.assertIn("plt2dxf: top/closed: Permission denied", errors)
        self.assertIn("plt2dxf: top/locked: cannot search this folder: Permission denied", errors)
        [long_one] = [e for e in errors if e.startswith("plt2dxf: top/deep/")]
        self.assertTrue(long_one.endswith("x.plt: File name too long"), long_one[-80:])


class InfoWarningsTest(ScratchFolderTest):
    def test_a_file_without_records_is_said_to_be_no_plot(self):
        hpgl = self.write("x.plt", b"IN;SP1;PU0,0;PD1000,0,1000,1000;PU;SP0;\n")
        good = self.write("good.plt", plot(line(1, 0, 0, 10, 10)))
        with open(SCHEMA_FILE, encoding="utf-8") as f:
            validator = jsonschema.Draft202012Validator(json.load(f))
        for args in (["-i", "--json"], ["-i"], ["--info", "-q"]):
            with self.subTest(args=args):
                result = run(*args, hpgl, good)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), "plt2dxf: %s: warning: %s\n" % (hpgl, NO_RECORDS))
                if "--json" in args:
                    objects = [json.loads(text) for text in result.stdout.decode().splitlines()]
                    for value in objects:
                        validator.validate(value)
                    self.assertEqual([(o["file"], o["warnings"]) for o in objects],
                                     [(hpgl, [NO_RECORDS]), (good, [])])

    def test_names_that_are_not_utf8_are_kept_apart(self):
        # The byte E9 and the four letters that show it in a message.
        names = [b"caf\xe9.plt", b"caf\\xe9.plt", b"caf\xc3\xa9.plt"]
        for name in names:
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(plot())
        result = subprocess.run([base.PLT2DXF, "-i", "--json", *names], cwd=self.dir, capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        objects = [json.loads(text) for text in result.stdout.decode("utf-8").splitlines()]
        self.assertEqual([(o["file"], o.get("file_bytes")) for o in objects],
                         [("caf\\xe9.plt", "636166e92e706c74"), ("caf\\xe9.plt", None), ("café.plt", None)])
        self.assertEqual([bytes.fromhex(o["file_bytes"]) for o in objects if "file_bytes" in o], [names[0]])
        missing = subprocess.run([base.PLT2DXF, b"gone\xe9.plt"], cwd=self.dir, capture_output=True)
        self.assertEqual(missing.stderr, b"plt2dxf: gone\\xe9.plt: No such file or directory\n",
                         "the messages show the name as the JSON does")


class HelpTest(ScratchFolderTest):
    def test_help_tells_outputs_exit_codes_and_ends_with_the_examples(self):
        text = run("--help").stdout.decode()
        self.assertNotIn("Excludes:", text)
        self.assertNotIn("Needs:", text)
        self.assertIn("otherwise each DXF next to its input", text)
        self.assertIn("Exit status: 0 when every file was converted", text)
        self.assertIn("1 when any failed", text)
        self.assertIn("2 for a usage error", text)
        lines = text.rstrip("\n").split("\n")
        self.assertIn("Examples:", lines)
        examples = lines[len(lines) - lines[::-1].index("Examples:"):]
        self.assertEqual(len(examples), 3)
        for example in examples:
            self.assertTrue(example.startswith("  plt2dxf "), example)
        for option in ("-n, --no-clobber", "-r, --recursive", "--files-from FILE", "-0, --null", "--json"):
            self.assertIn("  " + option + " ", text)


if __name__ == "__main__":
    base.PLT2DXF = os.path.abspath(sys.argv.pop(1))
    import unittest
    unittest.main(verbosity=2)
