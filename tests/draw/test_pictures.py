"""plt2dxf's pictures, read back by other programs: the SVG by an XML parser and
rsvg-convert, the PDF by poppler, the PNG held against ezdxf's drawing of our
own DXF, and a few pixels probed where a track must be and must not be."""
import math
import os
import random
import re
import resource
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "examples"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import make_examples as ex  # noqa: E402
from scratch_folder import ScratchFolderTest  # noqa: E402

PLT2DXF = None
# Set by CTest when PLT2DXF runs plt2dxf.exe under Wine: SVG and PNG only there.
WINDOWS = os.environ.get("QUERNEL_TARGET") == "windows"
PICTURES = ["svg", "png", "pdf"]
BOARD = os.path.join(ROOT, "examples", "board.plt")
SVG = "{http://www.w3.org/2000/svg}"

# The colour of layer 2 (TOP): ACI 10.
RED = (255, 0, 0)


def run(*args, **kwargs):
    kwargs.setdefault("capture_output", True)
    return subprocess.run([PLT2DXF, *args], timeout=120, **kwargs)


def read_png(path):
    """The picture as rows of (r, g, b) bytes, through matplotlib's reader."""
    import matplotlib.image
    import numpy
    pixels = matplotlib.image.imread(path)
    if pixels.dtype != numpy.uint8:
        pixels = (pixels * 255 + 0.5).astype(numpy.uint8)
    if pixels.shape[2] == 4:  # on white paper, as a viewer shows it
        alpha = pixels[:, :, 3:4].astype(numpy.float64) / 255
        pixels = (pixels[:, :, :3] * alpha + 255 * (1 - alpha) + 0.5).astype(numpy.uint8)
    return pixels[:, :, :3]


def ink(pixels):
    """Where a picture on white paper is drawn on: any channel well below white."""
    return pixels.min(axis=2) < 160


def near(mask):
    """The mask grown by a pixel each way: edges that two painters place a pixel apart still meet."""
    grown = mask.copy()
    grown[1:, :] |= mask[:-1, :]
    grown[:-1, :] |= mask[1:, :]
    grown[:, 1:] |= mask[:, :-1]
    grown[:, :-1] |= mask[:, 1:]
    return grown


def ink_mismatch(a, b):
    """The pixels inked in one picture with no ink within a pixel in the other,
    as a share of the ink of b."""
    import numpy
    ia, ib = ink(a), ink(b)
    alone = numpy.count_nonzero(ia & ~near(ib)) + numpy.count_nonzero(ib & ~near(ia))
    return alone / max(1, numpy.count_nonzero(ib))


def view_of(svg_path):
    """The view box of a picture, in drawing millimetres: from the SVG's size and its y flip."""
    root = ElementTree.parse(svg_path).getroot()
    _, _, width, height = map(float, root.get("viewBox").split())
    group = root.find(SVG + "g")
    tx, ty = map(float, re.fullmatch(r"matrix\(1 0 0 -1 (\S+) (\S+)\)", group.get("transform")).groups())
    return -tx, ty - height, -tx + width, ty


def plot_without_texts(name, seed):
    """A board of wide tracks, arcs, rings and pads, no texts and no hairlines."""
    rng = random.Random(seed)
    p = ex.Plot(name, ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 8000, 6000),
                [(b"BOARD ", 1), (b"TOP   ", 2), (b"BOTTOM", 3)])
    p.select(1)
    p.rectangle(40, 0, 0, 8000, 6000)
    for layer in (2, 3):
        p.select(layer)
        for _ in range(12):
            x1, y1, x2, y2 = (rng.randrange(300, 7700, 10) for _ in range(4))
            p.line(rng.choice((20, 30, 60, 100)), x1, y1, x2, y1 if rng.random() < 0.5 else y2)
        for _ in range(6):
            cx, cy, r = rng.randrange(800, 7200, 10), rng.randrange(800, 5200, 10), rng.randrange(100, 700, 10)
            p.arc(rng.choice((20, 40, 80)), (cx, cy), (cx + r, cy), (cx, cy + r))
        for _ in range(10):
            p.circle(rng.choice((30, 50, 60)), rng.randrange(300, 7700, 10), rng.randrange(300, 5700, 10),
                     rng.randrange(40, 120, 10))
        for _ in range(8):
            x, y = rng.randrange(300, 7600, 10), rng.randrange(300, 5600, 10)
            p.filled_rectangle(x, y, x + rng.randrange(60, 300, 10), y + rng.randrange(60, 300, 10))
        points = [(rng.randrange(300, 7700, 10), rng.randrange(300, 5700, 10)) for _ in range(5)]
        p.polyline(rng.choice((20, 40)), points, end=ex.END_MARK)
    return p.image()


def one_track_plot():
    """A 2 mm track on TOP from (10, 10) to (50, 10) mm, and the board's outline around it."""
    p = ex.Plot("track", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 6000, 2000), [(b"BOARD ", 1), (b"TOP   ", 2)])
    p.select(1)
    p.rectangle(10, 0, 0, 6000, 2000)
    p.select(2)
    p.line(200, 1000, 1000, 5000, 1000)
    return p.image()


def text_plot():
    p = ex.Plot("text", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 6000, 1000), [(b"SILK  ", 1)])
    p.select(1)
    p.text(200, 300, "Плата управления", 500, 0, 27)
    return p.image()


def hairline_arcs_plot():
    """Hairline circles and arcs that turn either way, on a sheet of 40 by 30 mm."""
    p = ex.Plot("arcs", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 4000, 3000), [(b"TOP   ", 2)])
    p.select(2)
    p.circle(0, 1000, 1000, 500)
    p.circle(0, 3000, 2300, 350)
    p.arc(0, (2500, 1200), (3000, 1200), (2500, 1700))
    p.arc(0, (1200, 2200), (900, 2200), (1200, 1900))
    p.arc(0, (2000, 2400), (2000, 2000), (1600, 2400))
    return p.image()


# Wide arcs: (width, degrees from the first point to the second, ccw about the
# centre, radius), plot units of 0.01 mm. The arc's bulge is its angle in
# degrees over 180: a tiny one, a quarter turn, a half turn.
WIDE_ARCS = [(20, 2, 600), (40, 10, 500), (80, 90, 400), (150, 180, 300), (255, 120, 100)]
# Wide circles: (width, radius); the last two are as wide as their diameter and wider.
WIDE_CIRCLES = [(10, 300), (60, 250), (150, 200), (200, 100), (255, 100)]


def wide_arcs_plot():
    """The cases above on a sheet of 60 by 30 mm: arcs in the upper row, circles below."""
    p = ex.Plot("wide", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 6000, 3000), [(b"TOP   ", 2)])
    p.select(2)
    for k, (width, degrees, r) in enumerate(WIDE_ARCS):
        cx, cy = 600 + 1200 * k, 2000
        a0, a1 = math.radians(-90), math.radians(-90 + degrees)
        p.arc(width, (cx, cy), (cx + round(r * math.cos(a0)), cy + round(r * math.sin(a0))),
              (cx + round(r * math.cos(a1)), cy + round(r * math.sin(a1))))
    for k, (width, r) in enumerate(WIDE_CIRCLES):
        p.circle(width, 600 + 1200 * k, 700, r)
    return p.image()


def path_commands(d):
    """An SVG path's commands, each as its letter and its numbers."""
    return [(letter, [float(n) for n in numbers.split()])
            for letter, numbers in re.findall(r"([A-Za-z])([^A-Za-z]*)", d.replace("-", " -"))]


def rsvg_hairlines(svg_text, width_mm):
    """rsvg 2.54 knows no vector-effect: its hairlines are given a pixel of
    its picture in the drawing's units, as the effect would."""
    return svg_text.replace('stroke-width="1" vector-effect="non-scaling-stroke"', 'stroke-width="%g"' % width_mm)


class Pictures(ScratchFolderTest):
    def convert(self, source, output, *args):
        result = run(*args, "-o", output, source)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return output

    def test_svg_is_well_formed_sized_to_the_board_and_keeps_its_texts(self):
        svg = self.convert(BOARD, self.path("board.svg"))
        root = ElementTree.parse(svg).getroot()
        width = float(root.get("width").removesuffix("mm"))
        height = float(root.get("height").removesuffix("mm"))
        # 60 x 40 mm, the outline's width and a margin of 2 % of the longer side around.
        self.assertAlmostEqual(width - 0.2, 60 * 1.04, delta=0.1)
        self.assertAlmostEqual(height - 0.2, 40 + 60 * 0.04, delta=0.1)
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertIn("Плата управления", texts)
        self.assertIn("ООО Кернел", texts)

    def test_rsvg_draws_the_svg_like_our_png(self):
        cases = [("board", BOARD), ("no texts", self.write("tracks.plt", plot_without_texts("tracks", 1))),
                 ("Cyrillic text", self.write("text.plt", text_plot()))]
        for name, source in cases:
            with self.subTest(name):
                svg = self.convert(source, self.path(name + ".svg"))
                png = read_png(self.convert(source, self.path(name + ".png")))
                drawn = self.path(name + "-rsvg.png")
                minx, _, maxx, _ = view_of(svg)
                with open(svg, encoding="utf-8") as f:
                    text = rsvg_hairlines(f.read(), (maxx - minx) / png.shape[1])
                svg = self.write(name + "-rsvg.svg", text.encode("utf-8"))
                subprocess.run(["rsvg-convert", "-w", str(png.shape[1]), "-h", str(png.shape[0]), "-o", drawn, svg],
                               check=True, timeout=60)
                self.assertLess(ink_mismatch(read_png(drawn), png), 0.02)

    def test_svg_draws_the_dxfs_circles_and_arcs_as_true_arcs(self):
        import ezdxf
        from ezdxf.math import bulge_to_arc
        source = self.write("arcs.plt", hairline_arcs_plot())
        doc = ezdxf.readfile(self.convert(source, self.path("arcs.dxf"), "--declare"))
        root = ElementTree.parse(self.convert(source, self.path("arcs.svg"))).getroot()
        circles = sorted((float(c.get("cx")), float(c.get("cy")), float(c.get("r"))) for c in root.iter(SVG + "circle"))
        wanted = sorted((e.dxf.center.x, e.dxf.center.y, e.dxf.radius) for e in doc.modelspace().query("CIRCLE"))
        self.assertEqual(len(circles), 2)
        self.assertEqual(len(circles), len(wanted))
        for got, want in zip(circles, wanted):
            for g, w in zip(got, want):
                self.assertAlmostEqual(g, w, delta=0.001)
        paths = [path_commands(p.get("d")) for p in root.iter(SVG + "path") if p.get("fill") == "none"]
        polylines = list(doc.modelspace().query("POLYLINE"))
        self.assertEqual(len(polylines), 3)
        self.assertEqual(len(paths), len(polylines))
        for commands, polyline in zip(paths, polylines):
            vertices = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in polyline.vertices]
            self.assertEqual(len(vertices), 2)
            (x1, y1, bulge), (x2, y2, _) = vertices
            self.assertNotEqual(bulge, 0)
            centre, _, _, radius = bulge_to_arc((x1, y1), (x2, y2), bulge)
            # From the first vertex, by arcs of the circle alone, to the second.
            self.assertEqual(commands[0][0], "M")
            self.assertAlmostEqual(commands[0][1][0], x1, delta=0.001)
            self.assertAlmostEqual(commands[0][1][1], y1, delta=0.001)
            arcs = commands[1:]
            self.assertTrue(1 <= len(arcs) <= 4, commands)
            for letter, (rx, ry, rotation, large, sweep, x, y) in arcs:
                self.assertEqual(letter, "A")
                self.assertAlmostEqual(rx, radius, delta=0.001)
                self.assertAlmostEqual(ry, radius, delta=0.001)
                self.assertEqual((rotation, large), (0, 0))
                # Counterclockwise (a positive bulge) is the positive sweep in y-up units.
                self.assertEqual(sweep, 1 if bulge > 0 else 0)
                self.assertAlmostEqual(((x - centre.x) ** 2 + (y - centre.y) ** 2) ** 0.5, radius, delta=0.002)
            self.assertAlmostEqual(arcs[-1][1][5], x2, delta=0.001)
            self.assertAlmostEqual(arcs[-1][1][6], y2, delta=0.001)
        if WINDOWS:
            return
        # Drawn by rsvg, the arcs lie on ezdxf's drawing of the same DXF.
        png = read_png(self.convert(source, self.path("arcs.png"), "--size", "800"))
        minx, miny, maxx, maxy = view = view_of(self.path("arcs.svg"))
        with open(self.path("arcs.svg"), encoding="utf-8") as f:
            svg = self.write("arcs-rsvg.svg", rsvg_hairlines(f.read(), (maxx - minx) / png.shape[1]).encode())
        drawn = self.path("arcs-rsvg.png")
        subprocess.run(["rsvg-convert", "-w", str(png.shape[1]), "-h", str(png.shape[0]), "-o", drawn, svg],
                       check=True, timeout=60)
        theirs = self.path("arcs-ezdxf.png")
        subprocess.run([sys.executable, os.path.join(HERE, "ezdxf_picture.py"), self.path("arcs.dxf"), theirs,
                        *map(str, view), str(png.shape[1]), str(png.shape[0])], check=True, timeout=300)
        ours, ezdxfs = read_png(drawn), read_png(theirs)
        self.assertGreater(ink(ours).sum(), 1000)
        self.assertLess(ink_mismatch(ours, ezdxfs), 0.03)

    def test_svg_draws_wide_arcs_and_circles_as_bands_of_true_arcs(self):
        import ezdxf
        from ezdxf.math import bulge_to_arc
        source = self.write("wide.plt", wide_arcs_plot())
        doc = ezdxf.readfile(self.convert(source, self.path("wide.dxf"), "--declare"))
        root = ElementTree.parse(self.convert(source, self.path("wide.svg"))).getroot()
        paths = [path_commands(p.get("d")) for p in root.iter(SVG + "path") if p.get("fill") != "none"]
        polylines = list(doc.modelspace().query("POLYLINE"))
        self.assertEqual(len(polylines), len(WIDE_ARCS) + len(WIDE_CIRCLES))
        self.assertEqual(len(paths), len(polylines))
        for commands, polyline in zip(paths, polylines):
            vertices = [(v.dxf.location.x, v.dxf.location.y, v.dxf.bulge) for v in polyline.vertices]
            half = polyline.dxf.default_start_width / 2
            circles = {bulge_to_arc(a[:2], b[:2], a[2])[0].round(6) for a, b in zip(vertices, vertices[1:]) if a[2]}
            self.assertEqual(len(circles), 1, vertices)  # every piece on one circle
            (cx, cy), radius = circles.pop(), bulge_to_arc(vertices[0][:2], vertices[1][:2], vertices[0][2])[3]
            radii = {round(abs(radius + side), 3) for side in (half, -half)}
            with self.subTest(vertices=vertices, width=2 * half):
                # The sides by arcs alone, each through its straight ends at most; no facets.
                letters = "".join(letter for letter, _ in commands)
                self.assertLessEqual(set(letters), set("MALZ"), letters)
                self.assertLessEqual(letters.count("L"), letters.count("M"), letters)
                for letter, numbers in commands:
                    if letter == "A":
                        rx, ry, rotation, large, sweep, x, y = numbers
                        self.assertEqual((rx, rotation, large), (ry, 0, 0))
                        self.assertIn(round(rx, 3), radii)
                        self.assertAlmostEqual(math.hypot(x - cx, y - cy), rx, delta=0.002)
                if len(vertices) == 4 and half < radius:  # a ring: its two circles, once each
                    self.assertEqual(letters, "MAAAAZMAAAAZ" if half < radius - 0.0005 else "MAAAAZ")
        if WINDOWS:
            return
        # Drawn by rsvg, the bands cover ezdxf's drawing of the same DXF.
        png = read_png(self.convert(source, self.path("wide.png"), "--size", "1200"))
        view = view_of(self.path("wide.svg"))
        drawn = self.path("wide-rsvg.png")
        subprocess.run(["rsvg-convert", "-w", str(png.shape[1]), "-h", str(png.shape[0]), "-o", drawn,
                        self.path("wide.svg")], check=True, timeout=60)
        theirs = self.path("wide-ezdxf.png")
        subprocess.run([sys.executable, os.path.join(HERE, "ezdxf_picture.py"), self.path("wide.dxf"), theirs,
                        *map(str, view), str(png.shape[1]), str(png.shape[0])], check=True, timeout=300)
        ours, ezdxfs = read_png(drawn), read_png(theirs)
        self.assertGreater(ink(ours).sum(), 20000)
        self.assertLess(ink_mismatch(ours, ezdxfs), 0.03)
        self.assertLess(ink_mismatch(ours, png), 0.01)

    def test_svg_hairlines_stay_a_pixel_wide_when_chromium_zooms_in(self):
        import base64
        import numpy
        sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
        from devtools import Browser, Page
        # A hairline and a 1 mm track across a sheet of 100 by 20 mm.
        p = ex.Plot("hair", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 1000, 200), [(b"TOP   ", 2)])
        p.select(2)
        p.line(0, 0, 50, 1000, 50)
        p.line(10, 0, 150, 1000, 150)
        svg = self.convert(self.write("hair.plt", p.image()), self.path("hair.svg"))
        browser = Browser()
        try:
            page = Page(browser)
            widths = {}
            for zoom in (1, 4):
                # The sheet some 400 pixels wide, then four times as wide.
                html = self.write(f"hair{zoom}.html", f'<body style="margin:0;background:#fff">'
                                  f'<img src="hair.svg" style="width:{400 * zoom}px"></body>'.encode())
                page.navigate("file://" + html)
                page.evaluate("document.images[0].decode().then(() => new Promise(r => requestAnimationFrame("
                              "() => requestAnimationFrame(r))))")
                shot = page.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                 "clip": {"x": 0, "y": 0, "width": 200, "height": 120 * zoom, "scale": 1}})
                pixels = read_png(self.write(f"hair{zoom}.png", base64.b64decode(shot["data"])))
                column = ink(pixels)[:, 150]
                rows = numpy.flatnonzero(column)
                # Runs of inked rows down the column: the track, then the hairline below it.
                runs = numpy.split(rows, numpy.flatnonzero(numpy.diff(rows) > 1) + 1)
                widths[zoom] = [len(r) for r in runs if len(r)]
        finally:
            browser.close()
        self.assertEqual([len(w) for w in widths.values()], [2, 2], widths)
        track, hairline = (widths[1][0], widths[4][0]), (widths[1][1], widths[4][1])
        self.assertGreaterEqual(track[1], 3 * track[0])  # the track grows with the zoom
        self.assertLessEqual(max(hairline), 2)  # the hairline does not

    def test_png_covers_the_pixels_of_ezdxfs_drawing_of_our_dxf(self):
        import numpy
        cases = [(f"board{seed}", self.write(f"board{seed}.plt", plot_without_texts(f"board{seed}", seed)))
                 for seed in (1, 2, 3)]
        cases.append(("example", BOARD))  # texts and circles of colour 7
        for name, source in cases:
            with self.subTest(name):
                dxf = self.convert(source, self.path(f"{name}.dxf"), "--declare")
                view = view_of(self.convert(source, self.path(f"{name}.svg")))
                ours = read_png(self.convert(source, self.path(f"{name}.png")))
                theirs = self.path(f"{name}-ezdxf.png")
                subprocess.run([sys.executable, os.path.join(HERE, "ezdxf_picture.py"), dxf, theirs,
                                *map(str, view), str(ours.shape[1]), str(ours.shape[0])], check=True, timeout=300,
                               stderr=subprocess.DEVNULL)  # its warnings of every text's font
                drawn = read_png(theirs)
                if name == "example":
                    # Colour 7 black on the white paper, in both: ezdxf sees the texts too.
                    dark = [numpy.count_nonzero(p.max(axis=2) < 60) for p in (ours, drawn)]
                    self.assertGreater(min(dark), 2000, dark)
                self.assertLess(ink_mismatch(ours, drawn), 0.03)

    def test_pixels_in_a_track_have_its_layers_colour_and_paper_just_outside(self):
        source = self.write("track.plt", one_track_plot())
        for background, paper in (("white", (255, 255, 255)), ("black", (0, 0, 0))):
            with self.subTest(background=background):
                png = self.path(background + ".png")
                self.convert(source, png, "--size", "1000", "--background", background)
                pixels = read_png(png)
                minx, miny, maxx, maxy = view_of(self.convert(source, self.path(background + ".svg")))
                per_mm = 1000 / max(maxx - minx, maxy - miny)

                def at(x, y):
                    return tuple(int(v) for v in pixels[int((maxy - y) * per_mm), int((x - minx) * per_mm)])

                self.assertEqual(at(30, 10), RED, "the track's middle")
                self.assertEqual(at(30, 10.9), RED, "inside its 2 mm")
                self.assertEqual(at(30, 11.2), paper, "just outside its width")
                self.assertEqual(at(30, 8.8), paper, "just outside, below")

    def test_pdf_page_is_the_drawing_at_full_size_with_searchable_cyrillic(self):
        pdf = self.convert(BOARD, self.path("board.pdf"))
        svg = ElementTree.parse(self.convert(BOARD, self.path("board.svg"))).getroot()
        width, height = (float(svg.get(k).removesuffix("mm")) * 72 / 25.4 for k in ("width", "height"))
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
        self.assertAlmostEqual(float(size.group(1)), width, delta=0.5)
        self.assertAlmostEqual(float(size.group(2)), height, delta=0.5)
        self.assertRegex(info, r"Subject:\s+Scale 1:1 ")
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout.decode()
        self.assertIn("Плата управления", text)
        # One pixel a millimetre: the page drawn is the drawing's size.
        subprocess.run(["pdftoppm", "-r", "25.4", "-png", "-singlefile", pdf, self.path("page")], check=True)
        page = read_png(self.path("page.png"))
        self.assertEqual((page.shape[1], page.shape[0]), (round(width / 72 * 25.4), round(height / 72 * 25.4)))

    def test_poppler_draws_the_pdfs_hairlines_like_our_png(self):
        # The board's mounting holes and outline are hairlines: without them
        # the PDF's ink misses some 2 % of the PNG's.
        png = read_png(self.convert(BOARD, self.path("board.png")))
        pdf = self.convert(BOARD, self.path("board.pdf"))
        subprocess.run(["pdftoppm", "-scale-to-x", str(png.shape[1]), "-scale-to-y", str(png.shape[0]), "-png",
                        "-singlefile", pdf, self.path("board-page")], check=True)
        self.assertLess(ink_mismatch(read_png(self.path("board-page.png")), png), 0.006)
        # A hairline circle alone, on a sheet scaled to fit A0: a tenth of a millimetre on the page still shows.
        p = ex.Plot("ring", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 30000, 30000), [(b"BOARD ", 1)])
        p.select(1)
        p.circle(0, 15000, 15000, 10000)
        pdf = self.convert(self.write("ring.plt", p.image()), self.path("ring.pdf"))
        subprocess.run(["pdftoppm", "-r", "150", "-png", "-singlefile", pdf, self.path("ring")], check=True)
        self.assertGreater(ink(read_png(self.path("ring.png"))).sum(), 2000)  # some 5,000 pixels round

    @unittest.skipIf(WINDOWS, "a Windows file name is UTF-16: it holds no bytes that are not characters")
    def test_a_file_name_that_is_no_utf8_makes_a_pdf_titled_as_messages_show_it(self):
        name = self.path("").encode() + b"\xcf\xeb\xe0\xf2\xe0.plt"  # "Плата" in CP1251
        with open(BOARD, "rb") as f, open(name, "wb") as out:
            out.write(f.read())
        pdf = self.path("named.pdf")
        result = subprocess.run([PLT2DXF, "-o", pdf, name], capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        self.assertRegex(info, r"Title:\s+\S*/\\xcf\\xeb\\xe0\\xf2\\xe0\.plt")

    def test_texts_longer_than_64_kib_stay_whole_characters(self):
        formats = [".svg", ".pdf"]
        # 80 KB of letters of two and three bytes in UTF-8, after one to three
        # of one byte: a cut at 64 KiB falls inside a letter in some of them.
        for lead in (1, 2, 3):
            p = ex.Plot("long", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 6000, 1000), [(b"SILK  ", 1)])
            p.select(1)
            p.text(200, 300, b"!" * lead + "Жё".encode("utf-8") * 20000, 500)
            source = self.write("long.plt", p.image())
            for mode in ([], ["--utf8"]):
                for extension in formats:
                    with self.subTest(lead=lead, mode=mode, format=extension):
                        out = self.convert(source, self.path("long" + extension), *mode)
                        if extension == ".svg":
                            texts = [t.text for t in ElementTree.parse(out).getroot().iter(SVG + "text")]
                            self.assertEqual(len(texts), 1)
                            self.assertNotIn("\ufffd", texts[0])
                        else:
                            text = subprocess.run(["pdftotext", out, "-"], capture_output=True, check=True).stdout
                            self.assertNotIn("\ufffd", text.decode("utf-8"))
                            self.assertGreater(len(text), 1000)

    def test_pdf_of_a_drawing_larger_than_a0_is_scaled_down_and_says_so(self):
        p = ex.Plot("wide", ex.PC_CAPS, ex.MILLIMETRES, (0, 0, 25000, 100), [(b"WIRE  ", 1)])
        p.select(1)
        p.line(4, 0, 0, 25000, 0)  # 2500 mm at 0.1 mm a unit
        pdf = self.convert(self.write("wide.plt", p.image()), self.path("wide.pdf"))
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        width = float(re.search(r"Page size:\s+([\d.]+) x", info).group(1))
        self.assertAlmostEqual(width, 1189 * 72 / 25.4, delta=0.5)
        self.assertRegex(info, r"Subject:\s+Scale 1:2\.1\d* ")

    def test_png_size_is_its_longest_side(self):
        for size in ("1024", "200", "1"):
            with self.subTest(size=size):
                png = read_png(self.convert(BOARD, self.path(size + ".png"), "--size", size))
                self.assertEqual(max(png.shape[:2]), int(size))

    def test_batches_name_their_pictures_and_streams_carry_them(self):
        formats = PICTURES
        out = self.path("out")
        os.mkdir(out)
        second = self.write("second.plt", one_track_plot())
        signatures = {"svg": b"<?xml", "png": b"\x89PNG", "pdf": b"%PDF"}
        for name in formats:
            with self.subTest(name):
                result = run("-O", out, "--to", name, "-j", "2", BOARD, second)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                for stem in ("board", "second"):
                    with open(os.path.join(out, stem + "." + name), "rb") as f:
                        self.assertTrue(f.read().startswith(signatures[name]))
                with open(BOARD, "rb") as plot:
                    piped = run("--to", name, "-o", "-", "-", stdin=plot)
                self.assertEqual(piped.returncode, 0, piped.stderr.decode())
                self.assertTrue(piped.stdout.startswith(signatures[name]))

    def test_a_picture_past_the_output_limit_leaves_the_old_file(self):
        # The message names what is past the limit.
        said = {name: b"the %s would exceed 4 KB (--max-output)" % name.upper().encode()
                for name in ("svg", "png", "pdf")}
        for name in PICTURES:
            with self.subTest(name):
                target = self.path("board." + name)
                with open(target, "wb") as f:
                    f.write(b"old")
                result = run("--max-output", "4K", "-o", target, BOARD)
                self.assertEqual(result.returncode, 1)
                self.assertIn(said[name], result.stderr)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"old")

    def test_extension_and_to_must_agree(self):
        result = run("--to", "png", "-o", self.path("x.svg"), BOARD)
        self.assertEqual(result.returncode, 2)
        self.assertFalse(os.path.exists(self.path("x.svg")))

    @unittest.skipIf(WINDOWS, "limits of a POSIX process")
    def test_hostile_files_end_in_bounded_memory(self):
        header = ex.Plot("h", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 100, 100), [])
        header.select(1)
        start = header.image()
        cases = [("packed lines", start + b"\xa8\x80" * 100_000),
                 ("packed polylines", start + b"\x7e\x80" * 100_000),
                 ("packed texts", start + b"\xa2\x80" * 100_000)]

        # AddressSanitizer reserves terabytes of shadow address space at start,
        # so there only the ending is checked, not the memory.
        with open(PLT2DXF, "rb") as program:
            sanitized = b"__asan_init" in program.read()

        def limit_memory():
            if not sanitized:
                resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        for name, data in cases:
            for to in ("svg", "png"):
                with self.subTest(name, to=to):
                    source = self.write("hostile.plt", data)
                    result = run("--to", to, "-o", self.path("hostile." + to), source, preexec_fn=limit_memory)
                    self.assertIn(result.returncode, (0, 1), result.stderr.decode())
                    if result.returncode == 1:
                        self.assertIn(b"--max-output", result.stderr)


def qpdf_check(path):
    """qpdf's check of a PDF: (status, what it said)."""
    result = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout + result.stderr


def peak_memory(args):
    """Runs args; its status and peak resident memory in bytes."""
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    said = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024, said


@unittest.skipIf(WINDOWS, "a process's peak memory under Wine is Wine's")
class PdfFiles(ScratchFolderTest):
    """The PDF as other readers take it: qpdf's check of its structure, poppler's drawing."""
    LARGE_MB = 5

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.TemporaryDirectory()
        cls.large = os.path.join(cls.shared.name, "large.plt")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_large_plot.py"), cls.large,
                        str(cls.LARGE_MB)], check=True, timeout=300, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def convert(self, source, output, *args):
        result = run(*args, "-o", output, source)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return output

    def test_poppler_draws_the_boards_four_mounting_holes(self):
        # Hairline circles of 1.6 mm about (4, 4), (56, 4), (56, 36) and (4, 36) mm.
        pdf = self.convert(BOARD, self.path("board.pdf"))
        minx, _, _, maxy = view_of(self.convert(BOARD, self.path("board.svg")))
        per_mm = 20
        subprocess.run(["pdftoppm", "-r", str(25.4 * per_mm), "-png", "-singlefile", pdf, self.path("page")],
                       check=True)
        inked = near(ink(read_png(self.path("page.png"))))
        for cx, cy in ((4, 4), (56, 4), (56, 36), (4, 36)):
            with self.subTest(hole=(cx, cy)):
                def at(x, y):
                    return bool(inked[int(round((maxy - y) * per_mm)), int(round((x - minx) * per_mm))])
                for step in range(16):
                    angle = step * math.pi / 8
                    self.assertTrue(at(cx + 1.6 * math.cos(angle), cy + 1.6 * math.sin(angle)), step)
                self.assertFalse(at(cx, cy), "the hole's middle")
                self.assertFalse(at(cx + 0.8, cy), "inside the circle")

    def test_qpdf_finds_no_fault_in_the_board_an_empty_plot_or_a_large_one(self):
        empty = ex.Plot("empty", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 1000, 1000), [(b"BOARD ", 1)])
        empty.select(1)
        for name, source in (("board", BOARD), ("empty", self.write("empty.plt", empty.image())), ("large", self.large)):
            with self.subTest(name):
                pdf = self.convert(source, self.path(name + ".pdf"), "--max-output", "none")
                status, said = qpdf_check(pdf)
                self.assertEqual(status, 0, said)
                self.assertIn("No syntax or stream encoding errors found", said)
                info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
                self.assertRegex(info, r"Pages:\s+1\n")

    def test_a_large_plots_pdf_stays_within_the_plot_and_64_mib(self):
        with open(PLT2DXF, "rb") as program:
            if b"__asan_init" in program.read():
                self.skipTest("a sanitizer's build holds more memory")
        pdf = self.path("large.pdf")
        status, peak, said = peak_memory([PLT2DXF, "--max-output", "none", "-o", pdf, self.large])
        self.assertEqual(status, 0, said)
        bound = os.path.getsize(self.large) + (64 << 20)
        self.assertLess(peak, bound, "%.1f MiB" % (peak / (1 << 20)))
        # Far more than the memory held: what was written went out as it was made.
        self.assertGreater(os.path.getsize(pdf), 16 << 20)

    def test_letters_are_glyphs_of_our_own_font_and_are_found_by_search(self):
        letters = "".join(map(chr, [*range(0x41, 0x5B), *range(0x61, 0x7B), *range(0x30, 0x3A),
                                    *range(0x410, 0x450)]))
        p = ex.Plot("letters", ex.PC_CARDS, ex.MILLIMETRES, (0, 0, 30000, 1000), [(b"SILK  ", 1)])
        p.select(1)
        p.text(200, 300, letters, 100)
        pdf = self.convert(self.write("letters.plt", p.image()), self.path("letters.pdf"))
        # No font of the reader's: the page's own, of glyphs that are outlines.
        fonts = subprocess.run(["pdffonts", pdf], capture_output=True, text=True, check=True).stdout
        self.assertEqual([line.split()[1:3] for line in fonts.splitlines()[2:]], [["Type", "3"]], fonts)
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout.decode()
        self.assertEqual(text.strip(), letters)

if __name__ == "__main__":
    PLT2DXF = sys.argv.pop(1)
    unittest.main()
