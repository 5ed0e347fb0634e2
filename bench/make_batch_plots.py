#!/usr/bin/python3
"""Writes a batch of small plot files, unlike those of make_large_plot.py.

  make_batch_plots.py DIR COUNT [MIN_KB MAX_KB]

COUNT files of about MIN_KB to MAX_KB KiB (default 10 to 50), named
bNNNN.plt. Boards and schematics, inches and millimetres, one to sixteen
layers with names of every length; each file leans towards some record kinds
(a schematic of texts and lines, a board of pads and tracks, an outline of
polylines and arcs), so that the batch is not one file three hundred times.
Deterministic: its own xorshift generator, seeded by the file's number.
No word inside a record's data has 80 as its high byte, and texts avoid the
byte 80, so that no tag stands inside a record's data; but polylines end
with any of the three end marks, and 7E 80 and 7F 80 are tags as well, which
the converters take as such.
"""

import os
import struct
import sys


class XorShift:
    """xorshift64*: small, fast and the same on every Python."""

    def __init__(self, seed):
        self.x = (seed * 0x9E3779B97F4A7C15 + 1) % (1 << 64) or 1

    def below(self, bound):
        x = self.x
        x ^= x >> 12
        x ^= (x << 25) % (1 << 64)
        x ^= x >> 27
        self.x = x
        return ((x * 0x2545F4914F6CDD1D) % (1 << 64) >> 32) % bound

    def pick(self, items):
        return items[self.below(len(items))]


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


# The shapes of a batch: relative weights of line, circle (A5), circle (7F),
# arc, rectangle, filled rectangle, point, text, polygon, polyline.
STYLES = [
    ("schematic", (30, 4, 0, 2, 6, 0, 2, 40, 0, 16)),
    ("board", (35, 12, 6, 4, 4, 12, 4, 6, 10, 7)),
    ("outline", (10, 2, 2, 30, 6, 2, 0, 4, 4, 40)),
    ("mixed", (10, 10, 10, 10, 10, 10, 10, 10, 10, 10)),
]

# Text bytes: ASCII and CP866 Cyrillic, never 00 or 80.
TEXT = bytes(range(0x20, 0x7F)) + bytes(range(0x81, 0xB0)) + bytes(range(0xE0, 0xF0))


class Plot:
    def __init__(self, rng):
        self.rng = rng
        self.editor = 1 if rng.below(2) else 0  # PC-CARDS or PC-CAPS
        self.units = rng.pick((0, 1, 2, 3, 4, 200))
        self.span = rng.pick((3000, 12000, 29000))
        self.layers = 1 + rng.below(16)

    def coord(self):
        # Low negative words stay far from the high byte 80 (30001..32767 and
        # 32768..33023 would put 75..80 or 80 there).
        value = self.rng.below(self.span + 2000) - 2000
        return u16(value)

    def point(self):
        return self.coord() + self.coord()

    def width(self):
        return self.rng.pick((0, 0, 1, 5, 12, 40, 0x60))

    def header(self):
        return (b"PLT\x01" + u16(-2000) + u16(-2000) + u16(self.span) + u16(self.span)
                + bytes([self.units, 0, self.editor]) + bytes(5))

    def layer_table(self):
        entries = b""
        for number in range(1, self.layers + 1):
            length = self.rng.below(7)
            name = bytes(self.rng.pick(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") for _ in range(length))
            entries += name.ljust(6, self.rng.pick((b" ", b"\x00"))) + bytes([number, 0])
        return entries + bytes(8) + b"\xa9\x80"

    def vertices(self, most):
        return b"".join(self.point() for _ in range(2 + self.rng.below(most)))

    def record(self, kind):
        r, w = self.rng, self.width()
        if kind == 0:
            return bytes([0xA8, 0x80, 0, w]) + self.point() + self.point()
        if kind == 1:
            return bytes([0xA5, 0x80, 0, w]) + self.point() + u16(r.below(2500))
        if kind == 2:
            return bytes([0x7F, 0x80, 0, w]) + self.point() + u16(r.below(2500))
        if kind == 3:
            return bytes([0x7A, 0x80, 0, w]) + self.point() + self.point() + self.point()
        if kind == 4:
            return bytes([0xA7, 0x80, 0, w]) + self.point() + self.point()
        if kind == 5:
            return bytes([0xA6, 0x80, 0, w]) + self.point() + self.point()
        if kind == 6:
            return b"\x95\x80\x00\x00" + self.point() + bytes(4)
        if kind == 7:
            chars = bytes(r.pick(TEXT) for _ in range(r.below(40)))
            return (b"\xa2\x80\x00\x00" + self.point() + bytes([r.below(4)]) + u16(10 + r.below(300))
                    + bytes([r.pick((25, 26, 33, 34, 41, 42, 0))]) + chars + b"\x00")
        if kind == 8:
            return bytes([0xA3, 0x80, 0, w]) + self.vertices(40) + b"\x80\x80"
        return bytes([0x7E, 0x80, 0, w]) + self.vertices(25) + r.pick((b"\x80\x80", b"\x7e\x80", b"\x7f\x80"))

    def bytes(self, target, weights):
        total = sum(weights)
        parts = [self.header(), self.layer_table()]
        size = sum(map(len, parts))
        while True:
            records = [b"\xa9\x80\x00" + bytes([1 + self.rng.below(self.layers)])]
            for _ in range(1 + self.rng.below(60)):
                roll, kind = self.rng.below(total), 0
                while roll >= weights[kind]:
                    roll -= weights[kind]
                    kind += 1
                records.append(self.record(kind))
            for record in records:
                if size + len(record) > target:
                    return b"".join(parts)
                parts.append(record)
                size += len(record)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit("usage: make_batch_plots.py DIR COUNT [MIN_KB MAX_KB]")
    folder, count = sys.argv[1], int(sys.argv[2])
    low, high = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (10, 50)
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        rng = XorShift(31337 + i)
        _, weights = STYLES[rng.below(len(STYLES))]
        target = low * 1024 + rng.below((high - low) * 1024 + 1)
        with open(os.path.join(folder, f"b{i:04d}.plt"), "wb") as out:
            out.write(Plot(rng).bytes(target, weights))


if __name__ == "__main__":
    main()
