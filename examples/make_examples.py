#!/usr/bin/python3
"""Writes the bundled plot files examples/board.plt and examples/schematic.plt.

Run from anywhere: `/usr/bin/python3 examples/make_examples.py`. The output is the
same byte for byte on every run, so the committed files can be checked against it.

The drawings are kept here as lists of records, not as bytes, so that the read-back
test can import this module and work out from the same definitions what a DXF reader
must find in the converted files. `Plot.image()` refuses a drawing whose bytes would
hold a tag-like pair anywhere but at its records' own tags, since a converter would
take such a pair as a record of its own.
"""

import os
import struct
import sys

# Kind bytes; a tag is a kind byte followed by 80.
LAYER_SELECT = 0xA9
LINE = 0xA8
CIRCLE = 0xA5
CIRCLE_2 = 0x7F
ARC = 0x7A
RECTANGLE = 0xA7
FILLED_RECTANGLE = 0xA6
POINT = 0x95
TEXT = 0xA2
POLYGON = 0xA3
POLYLINE = 0x7E
END_MARK = 0x80  # 80 80: no record, it only ends vertex lists
TAG_MARK = 0x80
TAG_KINDS = (LAYER_SELECT, LINE, CIRCLE, CIRCLE_2, ARC, RECTANGLE, FILLED_RECTANGLE, POINT,
             TEXT, POLYGON, POLYLINE)
END_MARKS = (POLYLINE, CIRCLE_2, END_MARK)

PC_CAPS = 0
PC_CARDS = 1
INCH = 2
MILLIMETRES = 3

LAYER_TABLE_OFFSET = 20
LAYER_ENTRY_SIZE = 8


def plot_word(value):
    """Plot word bytes of a signed value: words above 30000 stand for negative values."""
    if not -35535 <= value <= 30000:
        raise ValueError(f"{value} has no plot word")
    return struct.pack("<H", value % 65536)


class Record:
    """One drawing record: its kind byte, its fields and, once placed, its offset."""

    def __init__(self, kind, **fields):
        self.kind = kind
        self.fields = fields
        self.offset = None

    def __getattr__(self, name):
        try:
            return self.fields[name]
        except KeyError:
            raise AttributeError(name) from None

    def body(self):
        """The record's bytes after its tag."""
        f = self.fields
        k = self.kind
        if k == LAYER_SELECT:
            return bytes([0, f["layer"]])
        if k == LINE or k == RECTANGLE or k == FILLED_RECTANGLE:
            return bytes([0, f["width"]]) + b"".join(
                plot_word(v) for v in (f["x1"], f["y1"], f["x2"], f["y2"]))
        if k in (CIRCLE, CIRCLE_2):
            return bytes([0, f["width"]]) + b"".join(
                plot_word(v) for v in (f["cx"], f["cy"], f["r"]))
        if k == ARC:
            return bytes([0, f["width"]]) + b"".join(
                plot_word(v) for v in (f["cx"], f["cy"], f["x1"], f["y1"], f["x2"], f["y2"]))
        if k == POINT:
            return bytes([0, 0]) + plot_word(f["x"]) + plot_word(f["y"])
        if k == TEXT:
            return (bytes([0, 0]) + plot_word(f["x"]) + plot_word(f["y"]) +
                    bytes([f["rotation"]]) + struct.pack("<H", f["height"]) +
                    bytes([f["justification"]]) + f["chars"] + b"\0")
        if k in (POLYGON, POLYLINE):
            first, *listed = f["vertices"]
            data = bytes([0, f["width"]])
            for x, y in [first] + listed:
                data += plot_word(x) + plot_word(y)
            # 7E 80 and 7F 80 ends are the tags of the records that follow.
            return data + (bytes([END_MARK, TAG_MARK]) if f["end"] == END_MARK else b"")
        raise ValueError(f"unknown kind {k:02X}")


class Plot:
    """A plot file as a header, a layer table and a list of records.

    The first record must be a layer select: its tag is the A9 80 that closes the
    layer table, at the second 8-byte step after the last entry (the table ends at the
    entry whose next 8 bytes start with A9 80, and that entry is not read).
    """

    def __init__(self, name, editor, units, extents, layers):
        self.name = name
        self.editor = editor
        self.units = units
        self.extents = extents  # Xmin, Ymin, Xmax, Ymax in plot units
        self.layers = layers  # (six name bytes, layer number) in file order
        self.records = []

    @property
    def drawing_scale(self):
        inch = self.units <= 2
        if self.editor == PC_CARDS:
            return 0.025 if inch else 0.01
        return 0.25 if inch else 0.1

    def layer_names(self):
        """Layer name by number as the converters see it: the last entry of a number wins."""
        names = {}
        for name, number in self.layers:
            names[number] = name
        return names

    # Record builders, in plot units.
    def select(self, layer):
        return self._add(Record(LAYER_SELECT, layer=layer))

    def line(self, width, x1, y1, x2, y2):
        return self._add(Record(LINE, width=width, x1=x1, y1=y1, x2=x2, y2=y2))

    def circle(self, width, cx, cy, r, kind=CIRCLE):
        return self._add(Record(kind, width=width, cx=cx, cy=cy, r=r))

    def arc(self, width, centre, first, second):
        (cx, cy), (x1, y1), (x2, y2) = centre, first, second
        return self._add(Record(ARC, width=width, cx=cx, cy=cy, x1=x1, y1=y1, x2=x2, y2=y2))

    def rectangle(self, width, x1, y1, x2, y2):
        return self._add(Record(RECTANGLE, width=width, x1=x1, y1=y1, x2=x2, y2=y2))

    def filled_rectangle(self, x1, y1, x2, y2, width=0):
        return self._add(Record(FILLED_RECTANGLE, width=width, x1=x1, y1=y1, x2=x2, y2=y2))

    def point(self, x, y):
        return self._add(Record(POINT, x=x, y=y))

    def text(self, x, y, text, height, rotation=0, justification=34):
        chars = text if isinstance(text, bytes) else text.encode("cp866")
        return self._add(Record(TEXT, x=x, y=y, chars=chars, height=height, rotation=rotation,
                                justification=justification))

    def polygon(self, width, vertices, end=END_MARK):
        """vertices: the first vertex, then the listed ones (at least one)."""
        return self._add(Record(POLYGON, width=width, vertices=list(vertices), end=end))

    def polyline(self, width, vertices, end=END_MARK):
        return self._add(Record(POLYLINE, width=width, vertices=list(vertices), end=end))

    def _add(self, record):
        self.records.append(record)
        return record

    def image(self):
        """The file's bytes; places every record and checks the drawing for accidents."""
        xmin, ymin, xmax, ymax = self.extents
        data = bytearray(4)
        for v in (xmin, ymin, xmax, ymax):
            data += plot_word(v)
        data += bytes([self.units, 0, self.editor, 0, 0, 0, 0, 0])
        for name, number in self.layers:
            if len(name) != 6:
                raise ValueError(f"layer name {name!r} is not six bytes")
            data += name + bytes([number, 0])
        # The 8 bytes before the closing tag are not read as an entry.
        data += bytes(LAYER_ENTRY_SIZE)
        if not self.records or self.records[0].kind != LAYER_SELECT:
            raise ValueError("the first record must be the layer select that closes the table")
        pending_end = None
        for record in self.records:
            if pending_end is not None and record.kind != pending_end:
                raise ValueError(f"a vertex list waits for the tag {pending_end:02X} 80")
            pending_end = None
            record.offset = len(data)
            data += bytes([record.kind, TAG_MARK]) + record.body()
            if record.kind in (POLYGON, POLYLINE) and record.end != END_MARK:
                pending_end = record.end
        if pending_end is not None:
            raise ValueError("the last vertex list has no end")
        self._check(bytes(data))
        return bytes(data)

    def _check(self, data):
        tags = {r.offset for r in self.records}
        for p in range(len(data) - 1):
            if data[p + 1] == TAG_MARK and data[p] in TAG_KINDS and p not in tags:
                raise ValueError(f"{self.name}: stray tag {data[p]:02X} 80 at offset {p}")
        # The layer table must end at its closing tag and nowhere before.
        close = LAYER_TABLE_OFFSET + LAYER_ENTRY_SIZE * (len(self.layers) + 1)
        if self.records[0].offset != close:
            raise ValueError("the layer table does not end at its closing tag")
        # A vertex list must run to its own end mark: no end mark at an earlier 4-byte step.
        for r in self.records:
            if r.kind in (POLYGON, POLYLINE):
                count = len(r.vertices) - 1
                if count < 1:
                    raise ValueError("a vertex list has at least one listed vertex")
                for k in range(1, count + 1):
                    pair = data[r.offset + 8 + 4 * k:r.offset + 10 + 4 * k]
                    is_end = len(pair) == 2 and pair[1] == TAG_MARK and pair[0] in END_MARKS
                    if is_end != (k == count):
                        raise ValueError(f"{self.name}: vertex list at {r.offset} ends early")


# Board: PC-CARDS, millimetres, one plot unit is 0.01 mm.
BOARD_LAYERS = [(b"BOARD ", 1), (b"TOP   ", 2), (b"BOTTOM", 3), (b"SILK  ", 4), (b"HOLES ", 5)]
PITCH = 254  # 2.54 mm


def board():
    p = Plot("board", PC_CARDS, MILLIMETRES, (0, 0, 6000, 4000), BOARD_LAYERS)
    # Outline: 60 x 40 mm with rounded corners.
    p.select(1)
    p.line(20, 300, 0, 5700, 0)
    p.line(20, 6000, 300, 6000, 3700)
    p.line(20, 5700, 4000, 300, 4000)
    p.line(20, 0, 3700, 0, 300)
    for centre, first, second in (((300, 300), (0, 300), (300, 0)),
                                  ((5700, 300), (5700, 0), (6000, 300)),
                                  ((5700, 3700), (6000, 3700), (5700, 4000)),
                                  ((300, 3700), (300, 4000), (0, 3700))):
        p.arc(20, centre, first, second)
    # Mounting holes, 3.2 mm.
    p.select(5)
    p.circle(0, 400, 400, 160)
    p.circle(0, 5600, 400, 160)
    p.circle(0, 5600, 3600, 160, kind=CIRCLE_2)
    p.circle(0, 400, 3600, 160)
    # Fiducials.
    p.point(1000, 400)
    p.point(5000, 3600)

    # U1, a DIP-8: pins 1 to 4 along the bottom row, 5 to 8 back along the top row.
    p.select(2)
    pins = [(2500 + PITCH * i, 1500) for i in range(4)]
    pins += [(2500 + PITCH * (3 - i), 2262) for i in range(4)]
    p.filled_rectangle(2425, 1425, 2575, 1575)  # square pad marks pin 1
    for i, (x, y) in enumerate(pins):
        p.circle(40, x, y, 55, kind=CIRCLE if i % 2 == 0 else CIRCLE_2)
    # R1 and C1, 0805 pads.
    r1 = [(4200, 2000), (4390, 2000)]
    c1 = [(4200, 1300), (4390, 1300)]
    for x, y in r1 + c1:
        p.filled_rectangle(x - 50, y - 65, x + 50, y + 65, width=4)
    # J1, three pins at the left edge.
    j1 = [(800, 1500), (800, 1500 + PITCH), (800, 1500 + 2 * PITCH)]
    for x, y in j1:
        p.circle(50, x, y, 60)

    # Tracks on the top: signals 0.3 mm, the supply 0.6 mm.
    def track(width, *points):
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            p.line(width, x1, y1, x2, y2)

    track(30, j1[0], pins[0])
    track(30, j1[1], (1400, j1[1][1]), (1400, 2600), (2500, 2600), pins[7])
    track(60, j1[2], (1200, j1[2][1]), (1200, 3000), (5200, 3000), (5200, 2800))
    track(30, pins[4], (3800, 2262), (3800, 2000), r1[0])
    track(30, pins[3], (4000, 1500), (4000, 1300), c1[0])
    track(30, r1[1], (4800, 2000), (4800, 1300), c1[1])
    # Tracks and the ground pour on the bottom.
    p.select(3)
    track(30, pins[1], (2754, 900), (4600, 900), (4600, 1300), c1[1])
    track(30, pins[6], (2754, 2800), (4390, 2800), r1[1])
    p.polygon(30, [(1200, 300), (5300, 300), (5300, 700), (1200, 700)])

    # Silkscreen.
    p.select(4)
    p.rectangle(12, 2400, 1600, 3362, 2162)  # U1 body
    p.arc(12, (2400, 1881), (2400, 1781), (2400, 1981))  # its notch
    p.rectangle(10, 4080, 1880, 4510, 2120)  # R1
    p.rectangle(10, 4080, 1180, 4510, 1420)  # C1
    p.polygon(0, [(420, 1440), (540, 1500), (420, 1560)], end=POLYLINE)  # J1 pin 1
    p.polyline(12, [(600, 1320), (1000, 1320), (1000, 2188), (600, 2188)], end=POLYLINE)  # J1
    octagon = [(5150, 2680), (5250, 2680), (5320, 2750), (5320, 2850), (5250, 2920),
               (5150, 2920), (5080, 2850), (5080, 2750)]
    p.polyline(10, octagon, end=CIRCLE_2)  # test point TP1
    p.circle(50, 5200, 2800, 60, kind=CIRCLE_2)

    p.text(3000, 3500, "Плата управления", 250, 0, 27)
    p.text(2881, 1881, "U1", 150, 0, 27)
    p.text(4295, 2200, "R1", 120, 0, 26)
    p.text(4295, 1130, "C1", 120, 2, 26)
    p.text(800, 2350, "J1", 120, 0, 26)
    p.text(350, 1754, "Вход", 120, 1, 27)
    p.text(2380, 1400, "1", 100, 0, 41)
    p.text(2380, 2262, "8", 100, 0, 43)
    p.text(5400, 2800, "КТ1", 120, 0, 35)
    p.text(5400, 3100, "+5В", 120, 0, 34)
    p.text(1500, 3900, "Рев. 1.0", 100, 0, 33)
    p.text(5880, 2000, "Сторона А", 120, 3, 25)
    p.text(5200, 150, "ООО Кернел", 100, 0, 42)
    return p


# Schematic: PC-CAPS, inches; one plot unit is 0.25 drawing units.
SCHEMATIC_LAYERS = [(b"WIRE  ", 1), (b"DEVICE", 2), (b"PINS  ", 3), (b"FRAME ", 4)]


def schematic():
    p = Plot("schematic", PC_CAPS, INCH, (0, 0, 6400, 4480), SCHEMATIC_LAYERS)
    p.select(4)
    p.rectangle(8, 100, 100, 6300, 4380)  # sheet frame
    p.line(8, 400, 100, 400, 4380)  # binding margin

    # Wires: input, R1, L1, the node with C1, the follower's output and its feedback.
    p.select(1)
    wires = [((840, 3000), (1600, 3000)), ((2000, 3000), (2400, 3000)),
             ((3000, 3000), (3800, 3000)), ((3400, 3000), (3400, 2640)),
             ((3400, 2560), (3400, 2200)), ((840, 2200), (5600, 2200)),
             ((4400, 2900), (5600, 2900)), ((4800, 2900), (4800, 2400)),
             ((4800, 2400), (3700, 2400)), ((3700, 2400), (3700, 2800)),
             ((3700, 2800), (3800, 2800)), ((3400, 2200), (3400, 2100))]
    for (x1, y1), (x2, y2) in wires:
        p.line(4, x1, y1, x2, y2)
    p.circle(24, 3400, 3000, 12)  # junction dots
    p.circle(24, 4800, 2900, 12, kind=CIRCLE_2)
    p.point(1600, 3000)
    p.point(2000, 3000)

    p.select(3)
    for x, y, kind in ((800, 3000, CIRCLE), (800, 2200, CIRCLE), (5640, 2900, CIRCLE_2),
                       (5640, 2200, CIRCLE_2)):
        p.circle(0, x, y, 40, kind=kind)  # terminals

    p.select(2)
    p.rectangle(6, 1600, 2920, 2000, 3080)  # R1
    for i in range(3):  # L1: three turns, each drawn from its right end to its left
        left = 2400 + 200 * i
        p.arc(6, (left + 100, 3000), (left + 200, 3000), (left, 3000))
    p.filled_rectangle(3250, 2630, 3550, 2650)  # C1 plates
    p.filled_rectangle(3250, 2550, 3550, 2570)
    p.polygon(6, [(3800, 2600), (4400, 2900), (3800, 3200)], end=POLYLINE)  # DA1, the follower
    p.polyline(6, [(3300, 2100), (3500, 2100), (3400, 1980)], end=CIRCLE_2)  # ground
    p.circle(24, 3400, 2200, 12, kind=CIRCLE_2)

    p.select(4)
    p.polyline(8, [(3400, 100), (6300, 100), (6300, 900), (3400, 900)])  # title block
    p.line(6, 3400, 400, 6300, 400)
    p.line(6, 5600, 100, 5600, 400)

    p.text(1800, 3160, "R1", 100, 0, 26)
    p.text(1800, 2840, "1к", 100, 0, 25)
    p.text(2700, 3160, "L1", 100, 0, 26)
    p.text(2700, 2900, "10мкГн", 100, 0, 25)
    p.text(3220, 2640, "C1", 100, 0, 43)
    p.text(3220, 2520, "100н", 100, 0, 41)
    p.text(3900, 3300, "DA1", 100, 0, 34)
    p.text(3840, 3000, "+", 100, 0, 35)
    p.text(3840, 2800, "-", 100, 0, 35)
    p.text(800, 3100, "Вход", 100, 0, 26)
    p.text(5640, 3000, "Выход", 100, 0, 26)
    p.text(800, 2100, "Общ", 100, 0, 25)
    p.text(4250, 2420, "ОС", 100, 2, 25)
    p.text(250, 2240, "Подп. и дата", 100, 1, 27)
    p.text(6150, 2240, "Лист 1", 100, 3, 27)
    p.text(4850, 650, "Фильтр нижних частот", 140, 0, 27)
    p.text(5550, 250, "ФНЧ.001 Э3", 100, 0, 43)
    p.text(6250, 370, "Лист 1", 100, 0, 41)
    p.text(3500, 140, "Кернел", 100, 0, 34)
    return p


def every_record():
    """A small file for the read-back test: every kind of record and the layer and text
    rules that a drawing seldom shows (numbers 0 and 20, a number listed twice, an
    empty entry, a comma in a name, negative words, box-drawing bytes, an empty text,
    a line break among a text's characters)."""
    layers = [(b"A,B   ", 2), (b"SECOND", 2), (b"HIGH  ", 20), (b"ZERO  ", 0)]
    p = Plot("every_record", PC_CAPS, MILLIMETRES, (-100, -100, 1000, 1000), layers)
    p.select(0)  # leaves the layer at "0"
    p.line(0, -100, -200, 300, 400)
    p.select(2)  # the last entry of number 2 names it
    p.line(255, 10, 20, 30, 40)
    p.circle(0, 100, 100, 50)
    p.select(20)  # above 15: the layer stays
    p.circle(3, 200, 100, 25, kind=CIRCLE_2)
    p.select(7)  # no entry: layer "0"
    p.arc(2, (0, 0), (100, 0), (59, 81))
    p.arc(0, (0, 0), (100, 0), (-100, 0))
    p.select(2)
    p.rectangle(1, 500, 500, 400, 450)
    p.filled_rectangle(-10, -20, 10, 20, width=9)
    p.point(5, 5)
    p.text(100, 200, "Ёлка, ёж\\А", 50, 0, 27)
    p.text(100, 300, "╔═╗", 40000, 1, 41)
    p.text(100, 400, "", 50, 2, 43)
    p.text(100, 500, "A\rB", 50, 3, 25)
    p.text(100, 600, "Щи", 50, 7, 28)
    p.text(-100, -100, "Яя", 50, 1, 0)
    p.polygon(5, [(0, 0), (10, 10)])
    p.polygon(0, [(0, 0), (100, 0), (100, 100)], end=CIRCLE_2)
    p.circle(0, 50, 50, 10, kind=CIRCLE_2)
    p.polyline(4, [(0, 0), (-50, 0), (-50, -50)], end=POLYLINE)
    p.polyline(6, [(1, 1), (2, 2)])
    return p


def odd_names():
    """A small file for the read-back test: layer names with every kind of byte that
    readers refuse or misread (zero bytes at the end and inside, control bytes, the
    characters < > / \\ " : ; ? * | = `, CP866 letters and box signs, line breaks,
    nothing but zeros or blanks), each with a line of its own, and a text of control
    bytes."""
    layers = [(b"PAD\0\0\0", 1), (bytes(6), 2), (b"A\0B\0\0\0", 3), (b"\tT\x01\x1f\x7fX", 4),
              (b"a<b>c/", 5), (b'\\"d:;e', 6), (b"?*|=`f", 7), ("Слой 1".encode("cp866"), 8),
              (b"\xb3\xc4\xc9\xf0\xdb\\", 9), (b"\r\n,\0 Z", 10), (b"      ", 11),
              ("АБВ".encode("cp866") + b"\0\0\0", 12), (b"HI<\0\0\0", 20), (b"N0\x07\0\0\0", 0)]
    p = Plot("odd_names", PC_CARDS, MILLIMETRES, (0, 0, 1000, 1000), layers)
    for n in range(1, 13):
        p.select(n)
        p.line(10, 10 * n, 0, 10 * n, 100)
    p.text(100, 200, b"\tTab\x01\x1f\x7f|\x1b", 50, 0, 34)
    return p


EXAMPLES = (board, schematic)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for make in EXAMPLES:
        plot = make()
        path = os.path.join(folder, plot.name + ".plt")
        with open(path, "wb") as out:
            out.write(plot.image())
        print(f"{path}: {os.path.getsize(path)} bytes, {len(plot.records)} records")
    return 0


if __name__ == "__main__":
    sys.exit(main())
