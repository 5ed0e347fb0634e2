#!/usr/bin/python3
"""Converts the bundled examples, a fixture of every record kind and one of layer names
with every odd byte with plt2dxf and reads the DXF back: as raw group pairs, and with two
real DXF readers, ezdxf and GDAL's ogrinfo.

    check_readback.py PLT2DXF SCRATCH_DIR

What the files must hold is worked out here from the drawing definitions in
examples/make_examples.py and the conversion rules, never from the converter's output:

- the document, group by group: the fixed frame, the layer entries, every entity with
  its group codes, its fixed texts and its numbers (to 1e-9), the end;
- a few records as whole group text, worked out by hand;
- what ezdxf reads (its audit passes such files silently, so the counts are the check):
  the entity counts by type and layer, the decoded Cyrillic texts, the geometry; told
  the code page for the plain document, untold for one converted with --declare (whose
  version, code page and units it must find), and told UTF-8 for --declare --utf8;
- what ogrinfo reads: it must open the file (it refuses a whole file at a zero or
  control byte), and find the features by layer and the texts, in its default code page
  (1252) for the plain document and in 1251 for --declare.

Exits 1 on any mismatch, after a line "readback: N passed, M failed".
"""

import collections
import fractions
import math
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples"))
import make_examples as mx  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "support"))
from text_characters import text_byte  # noqa: E402

import ezdxf  # noqa: E402

FONT = "romans"  # the font plt2dxf takes by default
FONT_HEIGHT_FACTOR = 0.75  # its factors
FONT_WIDTH_FACTOR = 1.0
LAYER_COLOURS = {1: "90", 2: "10", 3: "50", 4: "180", 5: "140", 6: "210", 7: "253", 8: "82",
                 9: "41", 10: "52", 11: "130", 12: "241", 13: "212", 14: "254", 15: "101"}
TEXT_SCAN_START = 29  # the text converter does not see tags before this offset

FRAME_HEAD = [(0, "SECTION"), (2, "HEADER"), (9, "$TEXTSTYLE"), (7, "ANT08"), (9, "$CELTYPE"),
              (6, "BYLAYER"), (9, "$CECOLOR"), (62, "256"), (0, "ENDSEC"), (0, "SECTION"),
              (2, "TABLES"), (0, "TABLE"), (2, "LTYPE"), (70, "1"), (0, "LTYPE"),
              (2, "CONTINUOUS"), (70, "64"), (3, "Solid Line"), (72, "65"), (73, "0"),
              (40, "0.0"), (0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (70, "8")]
FRAME_MIDDLE = [(0, "LAYER"), (2, "Text"), (70, "0"), (62, "7"), (6, "CONTINUOUS"),
                (0, "LAYER"), (2, "Poligon"), (70, "0"), (62, "101"), (6, "CONTINUOUS"),
                (0, "ENDTAB"), (0, "TABLE"), (2, "STYLE"), (70, "15"), (0, "STYLE"),
                (2, "ANT08"), (70, "0"), (40, "0.0"), (41, "1.0"), (50, "0.0"), (71, "0"),
                (42, "3.0"), (3, "romans"), (0, "ENDTAB"), (0, "ENDSEC"), (0, "SECTION"),
                (2, "ENTITIES")]
FRAME_TAIL = [(0, "ENDSEC"), (0, "EOF")]

# Records worked out by hand, as the exact group text of the document. "First" means the
# entity must open the ENTITIES section.
HAND_WORKED = {
    "board": [
        # The first line record: the outline's bottom edge, (300, 0) to (5700, 0), width 20,
        # on BOARD; 0.01 mm per unit.
        ("first", "first line record (outline)",
         "0|POLYLINE|8|BOARD |66|1|40|0.2|41|0.2|0|VERTEX|8|BOARD |10|3|20|0|"
         "0|VERTEX|8|BOARD |10|57|20|0|0|SEQEND"),
        # A mounting hole: width 0 at (400, 400), radius 160.
        ("any", "mounting hole circle",
         "0|CIRCLE|8|HOLES |62|7|10|4|20|4|40|1.6"),
        # U1 pin 1 ring: width 40 at (2500, 1500), radius 55; 25 - 0.55 and 25 + 0.55.
        ("any", "pin ring polyline",
         "0|POLYLINE|8|TOP   |66|1|40|0.4|41|0.4|"
         "0|VERTEX|8|TOP   |10|24.45|20|15|42|1.0|0|VERTEX|8|TOP   |10|25.55|20|15|42|1.0|"
         "0|VERTEX|8|TOP   |10|24.45|20|15|42|-1.0|0|VERTEX|8|TOP   |10|25.55|20|15|42|-1.0|"
         "0|SEQEND"),
        # The lower left corner: a quarter circle, so n = 90 and the bulge 0.50.
        ("any", "corner arc",
         "0|POLYLINE|8|BOARD |66|1|40|0.2|41|0.2|0|VERTEX|8|BOARD |10|0|20|3|42|0.50|"
         "0|VERTEX|8|BOARD |10|3|20|0|42|0.50|0|SEQEND"),
        # "J1" at (800, 2350), height 120, baseline centre: H = 0.9, W = 1.8, x = 8 - 0.9.
        ("any", "text J1", "0|TEXT|8|Text|10|7.1|20|23.5|30|0|40|0.9|1|J1|50|0|7|ANT08"),
        # "Вход" at (350, 1754), rotation 1, middle centre: dx = H/2 = 0.45, dy = -W/2 = -1.8.
        ("any", "text Вход",
         "0|TEXT|8|Text|10|3.95|20|15.74|30|0|40|0.9|1|Вход|50|90|7|ANT08"),
    ],
    "schematic": [
        # The binding margin, (400, 100) to (400, 4380), width 8 on FRAME; 0.25 per unit.
        ("first", "first line record (margin)",
         "0|POLYLINE|8|FRAME |66|1|40|2|41|2|0|VERTEX|8|FRAME |10|100|20|25|"
         "0|VERTEX|8|FRAME |10|100|20|1095|0|SEQEND"),
        # The sheet frame's first side, (100, 100) to (100, 4380).
        ("any", "frame rectangle, first side",
         "0|POLYLINE|8|FRAME |66|1|40|2|41|2|0|VERTEX|8|FRAME |10|25|20|25|"
         "0|VERTEX|8|FRAME |10|25|20|1095|0|SEQEND"),
        # The first turn of L1, a half circle: bulge 1.00.
        ("any", "inductor turn",
         "0|POLYLINE|8|DEVICE|66|1|40|1.5|41|1.5|0|VERTEX|8|DEVICE|10|650|20|750|42|1.00|"
         "0|VERTEX|8|DEVICE|10|600|20|750|42|1.00|0|SEQEND"),
        # The follower's triangle, closed by its first vertex, on Poligon.
        ("any", "polygon DA1",
         "0|POLYLINE|8|Poligon|66|1|40|1.5|41|1.5|0|VERTEX|8|Poligon|10|950|20|650|"
         "0|VERTEX|8|Poligon|10|1100|20|725|0|VERTEX|8|Poligon|10|950|20|800|"
         "0|VERTEX|8|Poligon|10|950|20|650|0|SEQEND"),
        # "1к" at (1800, 2840), height 100, top centre: H = 18.75, W = 37.5.
        ("any", "text 1к", "0|TEXT|8|Text|10|431.25|20|691.25|30|0|40|18.75|1|1к|50|0|7|ANT08"),
        # A terminal: width 0 at (800, 3000), radius 40.
        ("any", "terminal circle", "0|CIRCLE|8|PINS  |62|7|10|200|20|750|40|10"),
    ],
}


def dxf_name(raw):
    """A layer table entry's six bytes as the document writes the name: trailing zeros
    dropped, each byte as in texts, an inner zero and each character that readers refuse
    as "_", "_" for nothing left, commas as points."""
    raw = raw.rstrip(b"\0")
    name = bytes(ord("_") if b == 0 else text_byte(b) for b in raw) or b"_"
    for refused in b'<>/\\":;?*|=`':
        name = name.replace(bytes([refused]), b"_")
    return name.replace(b",", b".")


def bulge_text(cx, cy, x1, y1, x2, y2):
    """Whole degrees of the angle between the two radius vectors, over 180, as d.dd."""
    dx1, dy1 = (x1 - cx) + 0.0001, (y1 - cy) + 0.0001
    dx2, dy2 = (x2 - cx) + 0.0001, (y2 - cy) + 0.0001
    c = (dx1 * dx2 + dy1 * dy2) / (math.sqrt(dx1 * dx1 + dy1 * dy1) *
                                    math.sqrt(dx2 * dx2 + dy2 * dy2))
    d = math.acos(max(-1.0, min(1.0, c))) * 57.29
    n = round(d)  # ties to even
    q = fractions.Fraction(n / 180)  # the stored double, exactly: no rounding in 100 * q
    whole = math.floor(q)
    return f"{whole}.{math.floor(100 * (q - whole)):02d}"


JUSTIFICATION = {25: (0.5, 1.0), 26: (0.5, 0.0), 27: (0.5, 0.5), 33: (0.0, 1.0), 34: (0.0, 0.0),
                 35: (0.0, 0.5), 41: (1.0, 1.0), 42: (1.0, 0.0), 43: (1.0, 0.5)}
ROTATION = {1: ("90", (0, 1), (-1, 0)), 2: ("180", (-1, 0), (0, -1)),
            3: ("270", (0, -1), (1, 0))}


class Entity:
    """One expected DXF entity: type, layer bytes and its values in group order."""

    def __init__(self, kind, layer, **values):
        self.kind = kind
        self.layer = layer
        self.values = values

    def pairs(self):
        """(code, value): value is bytes where exact, a float where a number."""
        v = self.values
        L = self.layer
        if self.kind == "POLYLINE":
            out = [(0, b"POLYLINE"), (8, L), (66, b"1"), (40, v["width"]), (41, v["width"])]
            for x, y, bulge in v["vertices"]:
                out += [(0, b"VERTEX"), (8, L), (10, x), (20, y)]
                if bulge is not None:
                    out.append((42, bulge.encode()))
            return out + [(0, b"SEQEND")]
        if self.kind == "CIRCLE":
            return [(0, b"CIRCLE"), (8, L), (62, b"7"), (10, v["cx"]), (20, v["cy"]),
                    (40, v["r"])]
        if self.kind == "SOLID":
            (x1, y1), (x2, y2) = v["corners"]
            return [(0, b"SOLID"), (8, L), (10, x1), (20, y1), (11, x2), (21, y1), (12, x1),
                    (22, y2), (13, x2), (23, y2)]
        if self.kind == "TEXT":
            return [(0, b"TEXT"), (8, L), (10, v["x"]), (20, v["y"]), (30, b"0"),
                    (40, v["height"]), (1, v["chars"]), (50, v["rotation"].encode()),
                    (7, b"ANT08")]
        raise ValueError(self.kind)


def expected_entities(plot):
    """The entities of the plot's DXF, in document order, by the conversion rules."""
    plot.image()  # places the records
    s = plot.drawing_scale
    names = plot.layer_names()
    by_kind = collections.defaultdict(list)
    common = text_layer = polygon_layer = b"0"
    for r in plot.records:
        k = r.kind
        if k == mx.LAYER_SELECT:
            if 1 <= r.layer <= 15:
                common = names.get(r.layer, b"") or b"0"
            if r.offset >= TEXT_SCAN_START:
                text_layer = b"Text"
            polygon_layer = b"Poligon"
            continue
        L = dxf_name(common)
        if k == mx.LINE:
            by_kind[mx.LINE].append(Entity("POLYLINE", L, width=r.width * s, vertices=[
                (r.x1 * s, r.y1 * s, None), (r.x2 * s, r.y2 * s, None)]))
        elif k in (mx.CIRCLE, mx.CIRCLE_2):
            cx, cy, rad = r.cx * s, r.cy * s, r.r * s
            if r.width:
                left, right = cx - rad, cx + rad
                by_kind[mx.CIRCLE].append(Entity("POLYLINE", L, width=r.width * s, vertices=[
                    (left, cy, "1.0"), (right, cy, "1.0"), (left, cy, "-1.0"),
                    (right, cy, "-1.0")]))
            else:
                by_kind[mx.CIRCLE].append(Entity("CIRCLE", L, cx=cx, cy=cy, r=rad))
        elif k == mx.ARC:
            b = bulge_text(r.cx, r.cy, r.x1, r.y1, r.x2, r.y2)
            by_kind[mx.ARC].append(Entity("POLYLINE", L, width=r.width * s, vertices=[
                (r.x1 * s, r.y1 * s, b), (r.x2 * s, r.y2 * s, b)]))
        elif k == mx.RECTANGLE:
            x1, y1, x2, y2 = r.x1 * s, r.y1 * s, r.x2 * s, r.y2 * s
            corners = [(x1, y1), (x1, y2), (x2, y2), (x2, y1), (x1, y1)]
            for a, b in zip(corners, corners[1:]):
                by_kind[mx.RECTANGLE].append(Entity("POLYLINE", L, width=r.width * s, vertices=[
                    (a[0], a[1], None), (b[0], b[1], None)]))
        elif k == mx.FILLED_RECTANGLE:
            by_kind[mx.FILLED_RECTANGLE].append(Entity("SOLID", L, corners=[
                (r.x1 * s, r.y1 * s), (r.x2 * s, r.y2 * s)]))
        elif k == mx.TEXT:
            chars = bytes(text_byte(b) for b in r.chars).replace(b",", b".")
            h = r.height * FONT_HEIGHT_FACTOR * s
            w = len(r.chars) * h * FONT_WIDTH_FACTOR
            rotation, base, up = ROTATION.get(r.rotation, ("0", (1, 0), (0, 1)))
            a, c = JUSTIFICATION.get(r.justification, (0.0, 0.0))
            dx = -a * w * base[0] - c * h * up[0]
            dy = -a * w * base[1] - c * h * up[1]
            by_kind[mx.TEXT].append(Entity("TEXT", b"Text" if text_layer == b"Text" else b"0",
                                           x=r.x * s + dx, y=r.y * s + dy, height=h,
                                           chars=chars, rotation=rotation))
        elif k in (mx.POLYGON, mx.POLYLINE):
            layer = polygon_layer if k == mx.POLYGON else L
            points = r.vertices + r.vertices[:1]
            by_kind[k].append(Entity("POLYLINE", layer, width=r.width * s, vertices=[
                (x * s, y * s, None) for x, y in points]))
    order = (mx.LINE, mx.CIRCLE, mx.RECTANGLE, mx.TEXT, mx.FILLED_RECTANGLE, mx.ARC, mx.POLYGON,
             mx.POLYLINE)
    return [e for kind in order for e in by_kind[kind]]


def expected_document(plot, entities):
    """All group pairs of the document; the frame's values as bytes."""
    head = [(c, v.encode()) for c, v in FRAME_HEAD]
    for name, number in plot.layers:
        head += [(0, b"LAYER"), (2, dxf_name(name)), (70, b"0"),
                 (62, LAYER_COLOURS.get(number, "7").encode()), (6, b"CONTINUOUS")]
    head += [(c, v.encode()) for c, v in FRAME_MIDDLE]
    body = [p for e in entities for p in e.pairs()]
    return head + body + [(c, v.encode()) for c, v in FRAME_TAIL]


NUMBER_TEXT = re.compile(rb"-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?(E-?[1-9][0-9]*)?")


def number_text_fault(text):
    """Why text is no number text of at most 15 significant digits, or None."""
    if not NUMBER_TEXT.fullmatch(text):
        return "not a number text"
    mantissa = re.split(rb"E", text.lstrip(b"-"))[0].replace(b".", b"").lstrip(b"0")
    if len(mantissa.rstrip(b"0")) > 15:
        return "more than 15 significant digits"
    return None


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


def split_pairs(data):
    """The document's group pairs, or a fault: every line ends with CR LF."""
    if not data.endswith(b"\r\n"):
        return None, "the document does not end with CR LF"
    lines = data[:-2].split(b"\r\n")
    for i, line in enumerate(lines):
        if b"\r" in line or b"\n" in line:
            return None, f"line {i + 1} holds a bare CR or LF"
    if len(lines) % 2:
        return None, "an odd number of lines"
    pairs = []
    for i in range(0, len(lines), 2):
        if not re.fullmatch(rb"0|[1-9][0-9]*", lines[i]):
            return None, f"line {i + 1} is no group code: {lines[i]!r}"
        pairs.append((int(lines[i]), lines[i + 1]))
    return pairs, None


def check_document(data, plot, entities):
    """Compares the whole document with the expected one, pair by pair."""
    pairs, fault = split_pairs(data)
    if fault:
        return [fault]
    expected = expected_document(plot, entities)
    faults = []
    if len(pairs) != len(expected):
        faults.append(f"{len(pairs)} group pairs, expected {len(expected)}")
    for i, ((code, value), (want_code, want)) in enumerate(zip(pairs, expected)):
        where = f"pair {i + 1} (expected {want_code} {want!r})"
        if code != want_code:
            faults.append(f"{where}: code {code}")
        elif isinstance(want, bytes):
            if value != want:
                faults.append(f"{where}: {value!r}")
        else:
            fault = number_text_fault(value)
            if fault:
                faults.append(f"{where}: {value!r} is {fault}")
            elif not close(float(value), want):
                faults.append(f"{where}: {value!r}")
        if len(faults) >= 10:
            faults.append("...")
            break
    return faults


def check_hand_worked(data, name):
    faults = []
    marker = b"0\r\nSECTION\r\n2\r\nENTITIES\r\n"
    entities = data.split(marker, 1)[-1]
    for where, label, text in HAND_WORKED.get(name, []):
        want = ("\r\n".join(text.split("|")) + "\r\n").encode("cp1251")
        found = entities.startswith(want) if where == "first" else want in entities
        if not found:
            faults.append(f"{label}: not found{' at the start' if where == 'first' else ''}")
    return faults


def read_with_ezdxf(path, encoding):
    """ezdxf's strict reader, told the encoding unless it is None."""
    try:
        return (ezdxf.readfile(path, encoding=encoding) if encoding else ezdxf.readfile(path)), None
    except ezdxf.DXFStructureError as error:
        from ezdxf import recover
        doc, _ = recover.readfile(path)
        return doc, f"readfile refused the file ({error}); read with recover"


def point_faults(label, got, want):
    return [] if all(close(g, w) for g, w in zip(got, want)) else [f"{label}: {got} != {want}"]


def entity_faults(i, e, want, style):
    """What ezdxf read for one entity against the expected one."""
    label = f"entity {i + 1} ({want.kind} on {want.layer!r})"
    layer = want.layer.decode("cp1251")
    if e.dxftype() != want.kind or e.dxf.layer != layer:
        return [f"{label}: read {e.dxftype()} on {e.dxf.layer!r}"]
    v = want.values
    if want.kind == "POLYLINE":
        faults = point_faults(f"{label} widths",
                              (e.dxf.default_start_width, e.dxf.default_end_width),
                              (v["width"], v["width"]))
        vertices = list(e.vertices)
        if len(vertices) != len(v["vertices"]):
            return faults + [f"{label}: {len(vertices)} vertices, expected {len(v['vertices'])}"]
        for vertex, (x, y, bulge) in zip(vertices, v["vertices"]):
            faults += point_faults(f"{label} vertex", (*vertex.dxf.location, vertex.dxf.bulge),
                                   (x, y, 0.0, float(bulge or 0)))
            if vertex.dxf.layer != layer:
                faults.append(f"{label}: vertex on {vertex.dxf.layer!r}")
        return faults
    if want.kind == "CIRCLE":
        return point_faults(label, (*e.dxf.center, e.dxf.radius, e.dxf.color),
                            (v["cx"], v["cy"], 0.0, v["r"], 7))
    if want.kind == "SOLID":
        (x1, y1), (x2, y2) = v["corners"]
        got = [c for n in range(4) for c in tuple(e.dxf.get(f"vtx{n}"))[:2]]
        return point_faults(label, got, (x1, y1, x2, y1, x1, y2, x2, y2))
    if want.kind == "TEXT":
        faults = point_faults(label, (*e.dxf.insert, e.dxf.height, e.dxf.rotation),
                              (v["x"], v["y"], 0.0, v["height"], float(v["rotation"])))
        if e.dxf.style != style:
            faults.append(f"{label}: style {e.dxf.style!r}, expected {style!r}")
        return faults
    return [f"{label}: unknown kind"]


def check_ezdxf(path, plot, entities, encoding="cp1251", declared=False, style="ANT08"):
    """Counts by type and layer, the layer table, the texts, their style and the
    geometry; for a declared document also the version, code page and units that ezdxf
    found."""
    doc, note = read_with_ezdxf(path, encoding)
    faults = [note] if note else []
    if declared:
        found = (doc.dxfversion, doc.encoding, doc.header.get("$INSUNITS"), doc.header.get("$MEASUREMENT"))
        if found != ("AC1009", "cp1251", 4, 1):
            faults.append(f"version, code page, units and measurement read as {found}")
    styles = [(s.dxf.name, s.dxf.font) for s in doc.styles if s.dxf.name != "Standard"]
    if styles != [(style, FONT)] or doc.header.get("$TEXTSTYLE") != style:
        faults.append(f"text styles {styles}, current {doc.header.get('$TEXTSTYLE')!r}, "
                      f"expected {style!r} with the font {FONT!r}")
    got = list(doc.modelspace())
    counts = collections.Counter((e.dxftype(), e.dxf.layer) for e in got)
    want_counts = collections.Counter((e.kind, e.layer.decode("cp1251")) for e in entities)
    for key in sorted(set(counts) | set(want_counts)):
        if counts[key] != want_counts[key]:
            faults.append(f"{key[0]} on {key[1]!r}: read {counts[key]}, expected "
                          f"{want_counts[key]}")
    want_layers = {dxf_name(n).decode("cp1251") for n, _ in plot.layers} | {"Text", "Poligon"}
    layers = {layer.dxf.name for layer in doc.layers} - {"0", "Defpoints"}
    if layers != want_layers:
        faults.append(f"layer table {sorted(layers)}, expected {sorted(want_layers)}")
    texts = [e.dxf.text for e in got if e.dxftype() == "TEXT"]
    want_texts = [e.values["chars"].decode("cp1251") for e in entities if e.kind == "TEXT"]
    if texts != want_texts:
        faults.append(f"texts {texts}, expected {want_texts}")
    if not faults:
        for i, (e, want) in enumerate(zip(got, entities)):
            faults += entity_faults(i, e, want, style)
    return faults


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, label, check, *args):
        """Runs check(*args), which returns a list of faults; an exception is a fault too."""
        try:
            faults = check(*args)
        except Exception as error:  # a reader that chokes on the file is a finding, not a crash
            faults = [f"{type(error).__name__}: {error}"]
        if faults:
            self.failed += 1
            print(f"FAIL {label}")
            for fault in faults[:12]:
                print(f"    {fault}")
        else:
            self.passed += 1
            print(f"ok   {label}")


def ogr_features(path):
    """Layer names and texts of the features that ogrinfo reads, in file order, as it
    decodes them (its output is UTF-8); or the fault."""
    run = subprocess.run(["ogrinfo", "-ro", "-q", "-al", path], capture_output=True)
    if run.returncode != 0 or b"ERROR" in run.stderr:
        return None, f"ogrinfo refused the file: exit {run.returncode}, {run.stderr.decode(errors='replace')}"
    layers, texts = [], []
    for line in run.stdout.decode("utf-8").split("\n"):
        if line.startswith("  Layer (String) = "):
            layers.append(line[len("  Layer (String) = "):])
        elif line.startswith("  Text (String) = "):
            texts.append(line[len("  Text (String) = "):])
    return (layers, texts), None


def check_ogr(path, entities, code_page):
    """ogrinfo opens the file and finds one feature per entity on its layer, and the texts,
    the names and texts decoded in code_page (its default, 1252, when nothing is declared)."""
    read, fault = ogr_features(path)
    if fault:
        return [fault]
    layers, texts = read
    faults = []
    counts = collections.Counter(layers)
    want_counts = collections.Counter(e.layer.decode(code_page) for e in entities)
    for key in sorted(set(counts) | set(want_counts)):
        if counts[key] != want_counts[key]:
            faults.append(f"features on {key!r}: read {counts[key]}, expected {want_counts[key]}")
    want_texts = [e.values["chars"].decode(code_page) for e in entities if e.kind == "TEXT"]
    if texts != want_texts:
        faults.append(f"texts {texts}, expected {want_texts}")
    return faults


def convert(plt2dxf, source, target, *options):
    if os.path.exists(target):
        os.remove(target)
    run = subprocess.run([plt2dxf, "-q", *options, "-o", target, source], capture_output=True)
    if run.returncode == 0 and os.path.exists(target):
        return []
    return [f"exit {run.returncode}: {run.stderr.decode(errors='replace')}"]


def check_plain(results, plt2dxf, source, target, plot, entities, have_ogr):
    """The document as it stands: group by group, and read by both readers."""
    faults = convert(plt2dxf, source, target)
    results.check(f"{plot.name}: plt2dxf converts it", lambda: faults)
    if faults:
        return
    with open(target, "rb") as f:
        data = f.read()
    results.check(f"{plot.name}: document, pair by pair", check_document, data, plot, entities)
    if plot.name in HAND_WORKED:
        results.check(f"{plot.name}: records worked out by hand", check_hand_worked, data, plot.name)
    results.check(f"{plot.name}: ezdxf reads the entities and texts told 1251",
                  check_ezdxf, target, plot, entities)
    if have_ogr:
        results.check(f"{plot.name}: ogrinfo reads the features and texts in its default 1252",
                      check_ogr, target, entities, "cp1252")


def check_declared(results, plt2dxf, source, scratch, plot, entities, have_ogr):
    """With --declare the readers need not be told the code page; with --utf8 too, ezdxf
    is told UTF-8. The style is named after the font, as LibreCAD picks its font by the
    style's name."""
    for suffix, options in (("-declare", ["--declare"]), ("-utf8", ["--declare", "--utf8"])):
        path = os.path.join(scratch, plot.name + suffix + ".dxf")
        label = f"{plot.name} {' '.join(options)}"
        faults = convert(plt2dxf, source, path, *options)
        results.check(f"{label}: plt2dxf converts it", lambda: faults)
        if faults:
            continue
        if "--utf8" in options:
            results.check(f"{label}: ezdxf reads the entities and texts told UTF-8",
                          check_ezdxf, path, plot, entities, "utf-8", False, FONT)
            continue
        results.check(f"{label}: ezdxf reads the entities and texts told nothing",
                      check_ezdxf, path, plot, entities, None, True, FONT)
        if have_ogr:
            results.check(f"{label}: ogrinfo reads the features and texts in 1251 told nothing",
                          check_ogr, path, entities, "cp1251")


def main(argv):
    if len(argv) != 3:
        print("usage: check_readback.py PLT2DXF SCRATCH_DIR", file=sys.stderr)
        return 2
    plt2dxf, scratch = argv[1], argv[2]
    os.makedirs(scratch, exist_ok=True)
    results = Results()
    examples_dir = os.path.join(HERE, "..", "..", "examples")
    have_ogr = shutil.which("ogrinfo") is not None
    results.check("ogrinfo is there", lambda: [] if have_ogr else [
        "ogrinfo not found: scripts/install-deps installs gdal-bin"])
    for make in mx.EXAMPLES + (mx.every_record, mx.odd_names):
        plot = make()
        image = plot.image()
        source = os.path.join(examples_dir, plot.name + ".plt")
        if make not in mx.EXAMPLES:
            source = os.path.join(scratch, plot.name + ".plt")
            with open(source, "wb") as out:
                out.write(image)
        else:
            with open(source, "rb") as f:
                committed = f.read()
            results.check(f"{plot.name}: committed file matches make_examples.py", lambda: (
                [] if committed == image else ["run examples/make_examples.py"]))
        entities = expected_entities(plot)
        check_plain(results, plt2dxf, source, os.path.join(scratch, plot.name + ".dxf"), plot, entities,
                    have_ogr)
        check_declared(results, plt2dxf, source, scratch, plot, entities, have_ogr)
    print(f"readback: {results.passed} passed, {results.failed} failed")
    return 1 if results.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
