"""A second, deliberately plain model of the conversion, written from the rules
position by position, to hold plt2dxf's output against on generated files."""
import math
import os
import re
import sys
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from text_characters import text_byte  # noqa: E402

KIND_LAYER, KIND_LINE, KIND_CIRCLE, KIND_CIRCLE2 = 0xA9, 0xA8, 0xA5, 0x7F
KIND_ARC, KIND_RECT, KIND_FILLED, KIND_TEXT = 0x7A, 0xA7, 0xA6, 0xA2
KIND_POLYGON, KIND_POLYLINE = 0xA3, 0x7E
END_MARKS = (0x7E, 0x7F, 0x80)
COLOURS = {1: "90", 2: "10", 3: "50", 4: "180", 5: "140", 6: "210", 7: "253", 8: "82",
           9: "41", 10: "52", 11: "130", 12: "241", 13: "212", 14: "254", 15: "101"}


def number_text(v):
    if v == 0:
        return "0"
    digits, exp = ("%.17e" % abs(v)).split("e")
    digits = digits.replace(".", "")
    e = int(exp) + 1
    d = [int(c) for c in digits[:15]]
    if int(digits[15]) >= 5:
        i = 14
        while i >= 0 and d[i] == 9:
            d[i] = 0
            i -= 1
        if i >= 0:
            d[i] += 1
        else:
            d = [1] + [0] * 14
            e += 1
    s = "".join(map(str, d)).rstrip("0") or "0"
    k = len(s)
    sign = "-" if v < 0 else ""
    if -3 <= e <= 15:
        if e >= 1:
            body = s.ljust(e, "0") if k <= e else s[:e] + "." + s[e:]
        else:
            body = "0." + "0" * (-e) + s
        return sign + body
    body = s[0] + ("." + s[1:] if k > 1 else "")
    return sign + body + "E" + ("-" if e - 1 < 0 else "") + str(abs(e - 1))


def word(img, p):
    u = img[p] | (img[p + 1] << 8)
    return u - 65536 if u > 30000 else u


def pair(code, value):
    if isinstance(value, str):
        value = value.encode("latin-1")
    return str(code).encode() + b"\r\n" + value + b"\r\n"


def safe(name):
    """The font name: only line breaks are written as blanks."""
    return name.replace(b"\r", b" ").replace(b"\n", b" ")


REFUSED_IN_NAMES = b'<>/\\":;?*|=`'


def layer_name(six):
    """A layer table entry's six bytes as every layer name is written."""
    kept = six
    while kept.endswith(b"\0"):  # 1. trailing zero bytes go
        kept = kept[:-1]
    if kept == b"":  # 4. nothing left
        return b"_"
    name = b""
    for b in kept:
        c = ord("_") if b == 0 else text_byte(b)  # 2. the text characters; an inner zero is _
        if c in REFUSED_IN_NAMES:  # 3. what readers refuse
            c = ord("_")
        name += bytes([c])
    return name


# Named with --declare, in this order, at the very start of the HEADER section.
DECLARED = [("$ACADVER", 1, "AC1009"), ("$DWGCODEPAGE", 3, "ANSI_1251"), ("$INSUNITS", 70, "4"),
            ("$MEASUREMENT", 70, "1")]
FONT_NAMES = ["romans", "complex", "txt", "Arial Cyr", "Courier New Cyr", "Times New Roman Cyr", "MS Sans Serif",
              "MS Serif", "spdswin", "romanc", "romand", "romant", "scripts", "scriptc", "simplex", "italic",
              "italicc", "italict", "monotxt", "System", "Fixedsys", "Small Fonts", "PROMT Helv Cyr", ""]
TAG_KINDS = (0xA9, 0xA8, 0xA5, 0x7F, 0x7A, 0xA7, 0xA6, 0x95, 0xA2, 0xA3, 0x7E)


def escaped(text):
    """text (bytes) as plt2dxf's messages show it: control characters as \\n or
    \\033, bytes of invalid UTF-8 and of C1 controls as \\xNN."""
    out = ""
    for c in text.decode("utf-8", errors="surrogateescape"):
        code = ord(c)
        if 0xDC80 <= code <= 0xDCFF:
            out += "\\x%02x" % (code - 0xDC00)
        elif 0x80 <= code <= 0x9F:
            out += "\\xc2\\x%02x" % code
        elif 7 <= code <= 13:
            out += "\\" + "abtnvfr"[code - 7]
        elif code < 0x20 or code == 0x7F:
            out += "\\%03o" % code
        else:
            out += c
    return out.encode("utf-8")


def warnings(img, path, font_argument):
    """What plt2dxf says on standard error when it converts img under the font argument (bytes)."""
    out = b""
    if font_argument not in [name.encode("utf-8") for name in FONT_NAMES]:
        out += (b'plt2dxf: warning: font "' + escaped(font_argument) +
                b'" is not in the font list; written as given with the factors 0.75 and 1\n')
    if not any(img[p + 1] == 0x80 and img[p] in TAG_KINDS for p in range(len(img) - 1)):
        out += (b"plt2dxf: " + path.encode() +
                b": warning: no drawing records; is this a plot file of PC-CARDS or PC-CAPS?\n")
    return out


class Model:
    def __init__(self, img, font=b"romans", hf=0.75, wf=1.0):
        self.img = img
        self.font, self.hf, self.wf = font, hf, wf
        cards = img[14] == 1
        inch = img[12] <= 2
        self.scale = (0.025 if inch else 0.01) if cards else (0.25 if inch else 0.1)
        self.names = {}
        self.layer_text = b""
        p = 20
        while p + 9 < len(img) and not (img[p + 8] == 0xA9 and img[p + 9] == 0x80):
            n = img[p + 6]
            name = layer_name(img[p:p + 6])
            colour = COLOURS.get(n, "7")
            if 1 <= n <= 50:
                self.names[n] = name
            self.layer_text += pair(0, "LAYER") + pair(2, name) + pair(70, "0") + pair(62, colour) + pair(6, "CONTINUOUS")
            p += 8

    def walk(self, kinds, last, rule, start=0):
        img, layer = self.img, b"0"
        for p in range(start, len(img) - 1):
            if img[p + 1] != 0x80:
                continue
            if img[p] == KIND_LAYER and p + 3 < len(img):
                if rule == "common":
                    n = img[p + 3]
                    if 1 <= n <= 15:
                        layer = self.names.get(n, b"") or b"0"
                else:
                    layer = rule
            if img[p] in kinds and p + last < len(img):
                yield p, layer

    def s(self, v):
        return number_text(v * self.scale)

    def wide_start(self, layer, width):
        w = number_text(width * self.scale)
        return pair(0, "POLYLINE") + pair(8, layer) + pair(66, "1") + pair(40, w) + pair(41, w)

    def vertex(self, layer, x, y, bulge=None):
        t = pair(0, "VERTEX") + pair(8, layer) + pair(10, x) + pair(20, y)
        return t + (pair(42, bulge) if bulge is not None else b"")

    def lines(self):
        out, img = b"", self.img
        for p, L in self.walk((KIND_LINE,), 11, "common"):
            out += self.wide_start(L, img[p + 3]) + self.vertex(L, self.s(word(img, p + 4)), self.s(word(img, p + 6)))
            out += self.vertex(L, self.s(word(img, p + 8)), self.s(word(img, p + 10))) + pair(0, "SEQEND")
        return out

    def circles(self):
        out, img = b"", self.img
        for p, L in self.walk((KIND_CIRCLE, KIND_CIRCLE2), 9, "common"):
            w = img[p + 3] * self.scale
            cx, cy, r = (word(img, p + k) * self.scale for k in (4, 6, 8))
            if w > 0:
                a, b, y = number_text(cx - r), number_text(cx + r), number_text(cy)
                out += self.wide_start(L, img[p + 3]) + self.vertex(L, a, y, "1.0") + self.vertex(L, b, y, "1.0")
                out += self.vertex(L, a, y, "-1.0") + self.vertex(L, b, y, "-1.0") + pair(0, "SEQEND")
            else:
                out += pair(0, "CIRCLE") + pair(8, L) + pair(62, "7") + pair(10, number_text(cx))
                out += pair(20, number_text(cy)) + pair(40, number_text(r))
        return out

    @staticmethod
    def bulge(cx, cy, x1, y1, x2, y2):
        dx1, dy1, dx2, dy2 = (x1 - cx) + 0.0001, (y1 - cy) + 0.0001, (x2 - cx) + 0.0001, (y2 - cy) + 0.0001
        c = (dx1 * dx2 + dy1 * dy2) / (math.sqrt(dx1 * dx1 + dy1 * dy1) * math.sqrt(dx2 * dx2 + dy2 * dy2))
        c = min(1.0, max(-1.0, c))
        n = round(math.acos(c) * 57.29)
        q = n / 180
        whole = math.floor(q)
        h = math.floor(100 * (Fraction(q) - whole))
        return "%d.%02d" % (whole, h)

    def arcs(self):
        out, img = b"", self.img
        for p, L in self.walk((KIND_ARC,), 15, "common"):
            v = [word(img, p + k) for k in range(4, 16, 2)]
            b = self.bulge(*map(float, v))
            out += self.wide_start(L, img[p + 3]) + self.vertex(L, self.s(v[2]), self.s(v[3]), b)
            out += self.vertex(L, self.s(v[4]), self.s(v[5]), b) + pair(0, "SEQEND")
        return out

    def rectangles(self):
        out, img = b"", self.img
        for p, L in self.walk((KIND_RECT,), 11, "common"):
            x1, y1, x2, y2 = (self.s(word(img, p + k)) for k in (4, 6, 8, 10))
            for (ax, ay), (bx, by) in (((x1, y1), (x1, y2)), ((x1, y2), (x2, y2)), ((x2, y2), (x2, y1)), ((x2, y1), (x1, y1))):
                out += self.wide_start(L, img[p + 3]) + self.vertex(L, ax, ay) + self.vertex(L, bx, by) + pair(0, "SEQEND")
        return out

    def filled(self):
        out, img = b"", self.img
        for p, L in self.walk((KIND_FILLED,), 11, "common"):
            x1, y1, x2, y2 = (self.s(word(img, p + k)) for k in (4, 6, 8, 10))
            out += pair(0, "SOLID") + pair(8, L) + pair(10, x1) + pair(20, y1) + pair(11, x2) + pair(21, y1)
            out += pair(12, x1) + pair(22, y2) + pair(13, x2) + pair(23, y2)
        return out

    def style(self, declare):
        """The text style's name: a declared document's is the font's, where that can be a table name."""
        return self.font if declare and re.fullmatch(rb"[A-Za-z0-9$_-]{1,31}", self.font) else b"ANT08"

    def texts(self, style=b"ANT08"):
        out, img = b"", self.img
        for p, L in self.walk((KIND_TEXT,), 11, b"Text", start=29):
            X, Y, rot = word(img, p + 4), word(img, p + 6), img[p + 8]
            hw, just = img[p + 9] | (img[p + 10] << 8), img[p + 11]
            end = p + 12
            while end < len(img) and img[end] != 0:
                end += 1
            chars = bytes(text_byte(b) for b in img[p + 12:end])
            H = hw * self.hf
            H = H * self.scale
            W = len(chars) * H
            W = W * self.wf
            H2, W2 = H / 2, W / 2
            a = {25: W2, 26: W2, 27: W2, 33: 0, 34: 0, 35: 0, 41: W, 42: W, 43: W}.get(just)
            c = {25: H, 26: 0, 27: H2, 33: H, 34: 0, 35: H2, 41: H, 42: 0, 43: H2}.get(just)
            r = {1: "90", 2: "180", 3: "270"}.get(rot, "0")
            dx = dy = 0.0
            if a is not None:
                b, u = {"0": ((1, 0), (0, 1)), "90": ((0, 1), (-1, 0)), "180": ((-1, 0), (0, -1)), "270": ((0, -1), (1, 0))}[r]
                dx = -a * b[0] - c * u[0]
                dy = -a * b[1] - c * u[1]
            x = X * self.scale + dx
            y = Y * self.scale + dy
            out += pair(0, "TEXT") + pair(8, L) + pair(10, number_text(x)) + pair(20, number_text(y)) + pair(30, "0")
            out += pair(40, number_text(H)) + pair(1, chars) + pair(50, r) + pair(7, style)
        return out

    def vertex_records(self, kind, rule):
        out, img = b"", self.img
        for p, L in self.walk((kind,), 11, rule):
            first = (self.s(word(img, p + 4)), self.s(word(img, p + 6)))
            verts, k = [], 1
            while True:
                o = p + 8 + 4 * (k - 1)
                if o + 3 >= len(img):
                    break
                verts.append((self.s(word(img, o)), self.s(word(img, o + 2))))
                m = p + 8 + 4 * k
                if m + 1 < len(img) and img[m + 1] == 0x80 and img[m] in END_MARKS:
                    break
                k += 1
            out += self.wide_start(L, img[p + 3]) + self.vertex(L, *first)
            for v in verts:
                out += self.vertex(L, *v)
            out += self.vertex(L, *first) + pair(0, "SEQEND")
        return out

    def document(self, declare=False, utf8=False):
        style = self.style(declare)
        head = [(0, "SECTION"), (2, "HEADER"), (9, "$TEXTSTYLE"), (7, style), (9, "$CELTYPE"), (6, "BYLAYER"),
                (9, "$CECOLOR"), (62, "256"), (0, "ENDSEC"), (0, "SECTION"), (2, "TABLES"), (0, "TABLE"),
                (2, "LTYPE"), (70, "1"), (0, "LTYPE"), (2, "CONTINUOUS"), (70, "64"), (3, "Solid Line"),
                (72, "65"), (73, "0"), (40, "0.0"), (0, "ENDTAB"), (0, "TABLE"), (2, "LAYER"), (70, "8")]
        mid = [(0, "LAYER"), (2, "Text"), (70, "0"), (62, "7"), (6, "CONTINUOUS"), (0, "LAYER"), (2, "Poligon"),
               (70, "0"), (62, "101"), (6, "CONTINUOUS"), (0, "ENDTAB"), (0, "TABLE"), (2, "STYLE"), (70, "15"),
               (0, "STYLE"), (2, style), (70, "0"), (40, "0.0"), (41, "1.0"), (50, "0.0"), (71, "0"), (42, "3.0")]
        declared = [v for v in DECLARED if declare and not (utf8 and v[0] == "$DWGCODEPAGE")]
        head = head[:2] + [p for name, code, value in declared for p in ((9, name), (code, value))] + head[2:]
        doc = b"".join(pair(c, v) for c, v in head) + self.layer_text + b"".join(pair(c, v) for c, v in mid)
        doc += pair(3, safe(self.font)) + pair(0, "ENDTAB") + pair(0, "ENDSEC") + pair(0, "SECTION") + pair(2, "ENTITIES")
        doc += self.lines() + self.circles() + self.rectangles() + self.texts(style) + self.filled() + self.arcs()
        doc += self.vertex_records(KIND_POLYGON, b"Poligon") + self.vertex_records(KIND_POLYLINE, "common")
        doc += pair(0, "ENDSEC") + pair(0, "EOF")
        doc = doc.replace(b",", b".")
        # Python's own code page table: 98 is the one byte it has no character for.
        return doc.decode("cp1251", errors="replace").encode("utf-8") if utf8 else doc


def summary(img):
    """The fourteen information texts, as plt2dxf --info prints them."""
    cards, inch = img[14] == 1, img[12] <= 2
    extents = 1 if inch else (0.01 if cards else 0.1)
    units = "inch" if inch else " mm"
    counts = [0] * 8
    kinds = [0xA8, 0xA5, 0x7A, 0xA7, 0xA6, 0x95, 0xA2, 0xA3]
    for q, b in zip(img, img[1:]):
        if b == 0x80 and q in kinds:
            counts[kinds.index(q)] += 1
    lines = ['Редактор "PC-CARDS"' if cards else 'Редактор "PC-CAPS"', "Размер файла  %d Байт" % len(img)]
    for name, offset in (("Xmin", 4), ("Ymin", 6), ("Xmax", 8), ("Ymax", 10)):
        lines.append("%s = %s  %s" % (name, number_text(word(img, offset) * extents), units))
    prefixes = ["Число линий = ", "Число окружностей = ", "Число  дуг = ", "Число прямоугольников = ",
                "Число прямоуг. с заполнением = ", "Число точек = ", "Число текстовых записей = ", "Число полигонов = "]
    lines += [p + str(c) for p, c in zip(prefixes, counts)]
    return "".join(line + "\n" for line in lines).encode("utf-8")
