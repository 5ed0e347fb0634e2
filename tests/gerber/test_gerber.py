"""plt2dxf --to gerber as a user runs it, and its files read back by real
readers: gerbv draws each layer file at our PNG's scale and its picture must
agree with our PNG of the same plot (whose drawing lies on that one layer),
both ways; gerber-to-svg (gerber-parser and gerber-plotter, from npm) reads
each file and its SVG must agree with ours; the job file is JSON naming every
layer file.

  test_gerber.py PLT2DXF NPM_DIR
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "examples"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "draw"))
import make_examples as ex  # noqa: E402
from scratch_folder import ScratchFolderTest  # noqa: E402
from test_pictures import ink, ink_mismatch, read_png, view_of  # noqa: E402

PLT2DXF = None
NPM_DIR = None
# The one gerber-to-svg release the test is written for.
GERBER_TO_SVG = "gerber-to-svg@4.2.8"
# Our PNG's longest side: 40 pixels a millimetre for the fixtures below, so
# that the thinnest track (0.1 mm) is four pixels wide.
SIZE = "2600"


def run(*args, **kwargs):
    kwargs.setdefault("capture_output", True)
    return subprocess.run([PLT2DXF, *args], timeout=120, **kwargs)


def tracks_plot():
    """Every kind of drawing but text, on TOP alone: tracks of several widths,
    a hairline, an arc, a ring, a hairline circle, pads, an outline and a polyline."""
    p = ex.Plot("tracks", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 6000, 4000), [(b"TOP   ", 1)])
    p.select(1)
    p.line(20, 500, 500, 5500, 500)
    p.line(100, 500, 1000, 3000, 3500)
    p.line(0, 3500, 1000, 5500, 1000)
    p.arc(40, (4000, 2500), (4800, 2500), (4000, 3300))
    p.circle(60, 1500, 3000, 300)
    p.circle(0, 2500, 1500, 200)
    p.filled_rectangle(4500, 3000, 5500, 3600)
    p.filled_rectangle(1000, 1500, 1300, 1800)
    p.rectangle(30, 200, 200, 5800, 3800)
    p.polyline(40, [(3200, 1500), (3800, 1800), (3200, 2100)], end=ex.END_MARK)
    return p.image()


def texts_plot():
    """Texts alone (their layer is Text): letters with holes, Cyrillic, a turned text."""
    p = ex.Plot("texts", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 6000, 3000), [(b"SILK  ", 1)])
    p.select(1)
    p.text(300, 300, "Плата 8 BOB", 500, 0, 27)
    p.text(5000, 500, "R1 Ф", 400, 90, 27)
    return p.image()


def schematic_plot():
    p = ex.Plot("wires", ex.PC_CAPS, ex.MILLIMETRES, (0, 0, 2000, 2000), [(b"WIRE  ", 1)])
    p.select(1)
    p.line(10, 100, 100, 1900, 100)
    return p.image()


def unzipped(path):
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None
        return {name: archive.read(name) for name in archive.namelist()}


def gerbv_messages(errors):
    """gerbv's complaints, less the one it makes of every X2 attribute: Debian's
    gerbv (2.9) knows no %TF, which the file must carry all the same."""
    return [line for line in errors.splitlines()
            if line.strip() and "Unknown RS-274X extension found %TF%" not in line]



def address_space(size):
    """prlimit held to size bytes of address space; none under a sanitizer,
    whose shadow memory alone is terabytes of it."""
    return [] if os.environ.get("QUERNEL_SANITIZED") else ["prlimit", "--as=%d" % size]

class GerberTest(ScratchFolderTest):
    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def convert(self, source, output, *args):
        result = run(*args, "-o", output, source)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return output

    def ours(self, name, plot):
        """Our PNG of the plot, its view (drawing millimetres) and the layer files."""
        source = self.write(name + ".plt", plot)
        png = read_png(self.convert(source, self.path(name + ".png"), "--size", SIZE))
        view = view_of(self.convert(source, self.path(name + ".svg")))
        files = unzipped(self.convert(source, self.path(name + ".zip")))
        layers = {}
        for file_name, data in files.items():
            if file_name.endswith(".gbr"):
                layers[file_name] = self.write(file_name, data)
        return png, view, layers

    def gerbv_picture(self, layer, view, shape):
        """gerbv's PNG of the layer file, the window and scale of ours."""
        minx, miny, maxx, maxy = view
        per_mm = shape[1] / (maxx - minx)
        dpi = per_mm * 25.4
        out = self.path(os.path.basename(layer) + "-gerbv.png")
        result = subprocess.run(["gerbv", "-x", "png", "-B", "0", "-D", "%.6f" % dpi, "-O", "%.6fx%.6f" % (minx / 25.4, miny / 25.4),
                                 "-W", "%.6fx%.6f" % (shape[1] / dpi, shape[0] / dpi), "-b", "#ffffff",
                                 "-f", "#000000ff", "-o", out, layer], capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(gerbv_messages(result.stderr.decode()), [])
        return read_png(out)

    def test_gerbv_draws_each_layer_as_our_png_shows_it(self):
        for name, plot in (("tracks", tracks_plot()), ("texts", texts_plot())):
            with self.subTest(name):
                png, view, layers = self.ours(name, plot)
                self.assertEqual(len(layers), 1, layers)  # the drawing lies on one layer
                theirs = self.gerbv_picture(next(iter(layers.values())), view, png.shape)
                # gerbv may give a pixel more or less on a side.
                rows, cols = min(png.shape[0], theirs.shape[0]), min(png.shape[1], theirs.shape[1])
                self.assertLessEqual(abs(png.shape[0] - theirs.shape[0]), 1)
                self.assertLessEqual(abs(png.shape[1] - theirs.shape[1]), 1)
                ours_, theirs_ = png[:rows, :cols], theirs[:rows, :cols]
                # Both ways: what either inks, the other inks within a pixel.
                self.assertLess(ink_mismatch(theirs_, ours_), 0.02)
                self.assertLess(ink_mismatch(ours_, theirs_), 0.02)
                # And about as much of it: a hole cleared or a pad left open shows here.
                self.assertAlmostEqual(ink(theirs_).sum() / ink(ours_).sum(), 1.0, delta=0.05)

    def test_gerber_to_svg_reads_every_file_and_draws_it_as_our_svg(self):
        modules = npm_modules()
        for name, plot in (("tracks", tracks_plot()), ("texts", texts_plot())):
            with self.subTest(name):
                png, view, layers = self.ours(name, plot)
                minx, miny, maxx, maxy = view
                for layer in layers.values():
                    svg = layer + ".svg"
                    result = subprocess.run(["node", os.path.join(HERE, "gerber_svg.js"), modules, layer, svg],
                                            capture_output=True, timeout=120, text=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    report = json.loads(result.stdout)
                    self.assertEqual(report["units"], "mm")
                    # gerber-parser 4 knows no X2 attributes: it names each %TF block it skips, and
                    # nothing else may it warn of.
                    others = [w for w in report["warnings"] if not w.startswith('block "%TF.')]
                    self.assertEqual(others, [])
                    # Its drawing in our view: its y is flipped about T, in micrometres.
                    root = ElementTree.parse(svg).getroot()
                    x0, y0, w, h = report["viewBox"]
                    flip = 2 * y0 + h
                    root.set("viewBox", "%f %f %f %f" % (minx * 1000, flip - maxy * 1000, (maxx - minx) * 1000,
                                                         (maxy - miny) * 1000))
                    root.set("width", str(png.shape[1]))
                    root.set("height", str(png.shape[0]))
                    root.set("color", "#000000")
                    ElementTree.ElementTree(root).write(svg)
                    drawn = svg + ".png"
                    subprocess.run(["rsvg-convert", "-b", "white", "-o", drawn, svg], check=True, timeout=120)
                    theirs = read_png(drawn)
                    self.assertEqual(theirs.shape, png.shape)
                    self.assertLess(ink_mismatch(theirs, png), 0.02)
                    self.assertLess(ink_mismatch(png, theirs), 0.02)

    def test_the_job_file_is_json_naming_every_layer_file(self):
        board = os.path.join(ROOT, "examples", "board.plt")
        files = unzipped(self.convert(board, self.path("out.zip")))
        job = json.loads(files.pop("board.gbrjob").decode("utf-8"))
        listed = [entry["Path"] for entry in job["FilesAttributes"]]
        self.assertEqual(sorted(listed), sorted(files))
        self.assertEqual(len(files), 7)  # BOARD, TOP, BOTTOM, HOLES, SILK, Text, Poligon
        functions = {entry["Path"]: entry["FileFunction"] for entry in job["FilesAttributes"]}
        self.assertEqual(functions["board-TOP.gbr"], "Copper,L1,Top")
        self.assertEqual(functions["board-HOLES.gbr"], "Other,HOLES")
        for path, data in files.items():
            self.assertIn(b"%TF.FileFunction," + functions[path].encode() + b"*%", data)
        self.assertEqual(job["Header"]["GenerationSoftware"]["Application"], "plt2dxf")

    def test_outputs_batches_and_streams(self):
        tracks = self.write("tracks.plt", tracks_plot())
        texts = self.write("texts.plt", texts_plot())
        # -O DIR, a batch on two jobs, --to in any case: DIR/NAME.zip each.
        result = run("-q", "-j", "2", "--to", "Gerber", "-O", self.path("out"), tracks, texts)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["texts.zip", "tracks.zip"])
        self.assertIn("tracks-TOP.gbr", unzipped(self.path("out/tracks.zip")))
        # Beside the input, as a DXF would be.
        self.assertEqual(run("-q", "--to", "gerber", tracks).returncode, 0)
        self.assertIn("tracks-TOP.gbr", unzipped(self.path("tracks.zip")))
        # -o NAME.ZIP picks the format by its extension; the files are named after the plot.
        self.convert(tracks, self.path("Other.ZIP"))
        self.assertEqual(sorted(unzipped(self.path("Other.ZIP"))), ["tracks-TOP.gbr", "tracks.gbrjob"])
        # Standard output, and standard input (named "plot" there), give the same zip as a file.
        stream = run("--to", "gerber", "-o", "-", tracks).stdout
        self.assertEqual(stream, self.read("Other.ZIP"))
        with open(tracks, "rb") as stdin:
            piped = run("--to", "gerber", "-o", "-", "-", stdin=stdin).stdout
        with open(self.write("piped.zip", piped), "rb"):
            self.assertEqual(sorted(unzipped(self.path("piped.zip"))), ["plot-TOP.gbr", "plot.gbrjob"])

    def test_the_limit_and_a_failure_leave_what_was_there(self):
        texts = self.write("texts.plt", texts_plot())
        target = self.write("texts.zip", b"what the user had")
        result = run("--max-output", "2K", "-o", target, texts)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(),
                         "plt2dxf: %s: the Gerber would exceed 2 KB (--max-output); nothing written\n" % texts)
        self.assertEqual(self.read("texts.zip"), b"what the user had")
        self.assertEqual(sorted(os.listdir(self.dir)), ["texts.plt", "texts.zip"])  # no temporary left
        # Replaced once whole, keeping the file's mode.
        os.chmod(target, 0o640)
        self.assertEqual(run("-o", target, texts).returncode, 0)
        self.assertIn("texts-Text.gbr", unzipped(target))
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)

    def test_a_schematic_converts_with_one_warning(self):
        source = self.write("wires.plt", schematic_plot())
        result = run("-q", "--to", "gerber", source)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr.decode(),
                         "plt2dxf: %s: warning: a PC-CAPS schematic: Gerber is for boards; converted all the same\n"
                         % source)
        self.assertEqual(sorted(unzipped(self.path("wires.zip"))), ["wires-WIRE.gbr", "wires.gbrjob"])
        # Only Gerber warns so.
        self.assertEqual(run("-q", "--to", "svg", source).stderr, b"")

    def test_packed_tags_stop_at_the_output_limit(self):
        # Each tag starts a record whose data are the tags after it; the texts'
        # letters are the heaviest of it.
        for tags, size in ((b"\xa2\x80", 102400), (b"\xa3\x80\xa2\x80\x7e\x80", 65536)):
            with self.subTest(tags=tags):
                plot = ex.Plot("packed", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 1000, 1000), [(b"TOP   ", 1)])
                plot.select(1)
                data = bytearray(plot.image())
                data += (tags * (size // len(tags) + 1))[:size - len(data)]
                source = self.write("packed.plt", bytes(data))
                result = subprocess.run([*address_space(1 << 30), PLT2DXF, "-q", "-o", self.path("p.zip"),
                                         source], capture_output=True, timeout=60)
                self.assertIn(result.returncode, (0, 1), result.stderr)
                if result.returncode == 1:
                    self.assertIn(b"the Gerber would exceed", result.stderr)

    def test_a_large_gerber_is_held_in_bounded_memory(self):
        # 2 MB of every record kind and long texts make a zip of about 70 MB: the
        # compressed files and the zip go through temporary files past 16 MiB
        # each, so 160 MiB of address space do.
        source = self.path("large.plt")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_large_plot.py"), source, "2"], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        target = self.path("large.zip")
        result = subprocess.run([*address_space(160 << 20), PLT2DXF, "-q", "--max-output", "none", "-o", target,
                                 source], capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertGreater(os.path.getsize(target), 48 << 20)
        files = unzipped(target)  # every CRC checked
        self.assertGreater(len(files["large-Text.gbr"]), 100 << 20)  # the letters, most of it
        self.assertTrue(all(data.endswith(b"M02*\n") for name, data in files.items() if name.endswith(".gbr")))
        # The same bytes through a stream.
        stream = run("-q", "--max-output", "none", "--to", "gerber", "-o", "-", source).stdout
        self.assertEqual(stream, self.read("large.zip"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["large.plt", "large.zip"])


def npm_modules():
    """gerber-to-svg, installed into the build folder where it is missing."""
    if not os.path.isdir(os.path.join(NPM_DIR, "node_modules", "gerber-to-svg")):
        os.makedirs(NPM_DIR, exist_ok=True)
        result = subprocess.run(["npm", "install", "--prefix", NPM_DIR, "--no-audit", "--no-fund", GERBER_TO_SVG],
                                timeout=600, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            # The reader comes from the npm registry: where the registry
            # cannot be reached or trusted, the test says so and is skipped.
            codes = [line for line in result.stderr.splitlines() if "ERR! code" in line]
            raise unittest.SkipTest("gerber-to-svg could not be installed from the npm registry: %s"
                                    % (codes[0].strip() if codes else result.stderr.strip()[-200:]))
    return NPM_DIR


if __name__ == "__main__":
    PLT2DXF, NPM_DIR = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
