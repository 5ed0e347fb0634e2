#!/usr/bin/python3
"""Writes plot files for the benchmarks.

  make_large_plot.py OUT [MEGABYTES]                     one large file
  make_large_plot.py --batch DIR COUNT MIN_KB MAX_KB     COUNT small files

About 20 MB by default, PC-CARDS in millimetres, every record kind on eight
layers, polygons of up to 300 listed vertices, polylines of up to 99 (every list ended by 80 80), texts of
up to 250 characters. The same bytes on every run (its own generator, no
library random numbers). Coordinates stay in -5000..29000 and widths below 7A,
texts avoid the byte 80, so that no pair inside a record's data looks like a
tag: the file converts as the records it was written with.
"""

import struct
import sys


class Lcg:
    """64-bit linear congruential generator (Knuth's MMIX constants)."""

    def __init__(self, seed):
        self.state = seed

    def next(self, bound):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.state >> 33) % bound

    def coord(self):
        return self.next(34001) - 5000


def word(value):
    return struct.pack("<H", value % 65536)


# Text characters: printable ASCII (comma and backslash included), CP866
# Cyrillic but 80, box drawing. Never 00 (the end) or 80 (a tag's second byte).
TEXT_BYTES = bytes(list(range(0x20, 0x7F)) + list(range(0x81, 0xB0)) + list(range(0xB0, 0xE0, 5))
                   + list(range(0xE0, 0xF2)))

LAYERS = ["TOP", "BOTTOM", "SILK", "PADS", "DRILL", "BOARD", "KEEP,1", "DOC"]


def header():
    return bytes(4) + word(-5000) + word(-5000) + word(29000) + word(29000) + bytes([3, 0, 1]) + bytes(5)


def layer_table():
    table = b"".join(name.encode("ascii").ljust(6, b" ") + bytes([n, 0])
                     for n, name in enumerate(LAYERS, start=1))
    return table + bytes(8) + b"\xa9\x80"


def records(rng):
    """Yields the byte strings of the records, forever."""
    while True:
        yield b"\xa9\x80\x00" + bytes([1 + rng.next(len(LAYERS))])
        for _ in range(40):
            kind = rng.next(100)
            width = rng.next(0x70)
            if kind < 30:  # line
                yield bytes([0xA8, 0x80, 0, width]) + b"".join(word(rng.coord()) for _ in range(4))
            elif kind < 42:  # circle, either tag, often without width
                tag = 0xA5 if rng.next(3) else 0x7F
                w = 0 if rng.next(2) else width
                yield bytes([tag, 0x80, 0, w]) + word(rng.coord()) + word(rng.coord()) + word(rng.next(3000))
            elif kind < 52:  # arc
                yield bytes([0x7A, 0x80, 0, width]) + b"".join(word(rng.coord()) for _ in range(6))
            elif kind < 60:  # rectangle
                yield bytes([0xA7, 0x80, 0, width]) + b"".join(word(rng.coord()) for _ in range(4))
            elif kind < 68:  # filled rectangle
                yield bytes([0xA6, 0x80, 0, width]) + b"".join(word(rng.coord()) for _ in range(4))
            elif kind < 72:  # point: counted, not converted
                yield b"\x95\x80\x00\x00" + word(rng.coord()) + word(rng.coord()) + bytes(4)
            elif kind < 84:  # text
                n = rng.next(251)
                chars = bytes(TEXT_BYTES[rng.next(len(TEXT_BYTES))] for _ in range(n))
                yield (b"\xa2\x80\x00\x00" + word(rng.coord()) + word(rng.coord())
                       + bytes([rng.next(5)]) + struct.pack("<H", 20 + rng.next(200))
                       + bytes([(25, 26, 27, 33, 34, 35, 41, 42, 43, 0)[rng.next(10)]]) + chars + b"\x00")
            elif kind < 92:  # polygon, up to 300 listed vertices
                n = 1 + rng.next(300)
                yield (bytes([0xA3, 0x80, 0, width])
                       + b"".join(word(rng.coord()) + word(rng.coord()) for _ in range(n + 1))
                       + b"\x80\x80")
            else:  # polyline, up to 99 listed vertices, ended by 80 80
                n = 1 + rng.next(99)
                yield (bytes([0x7E, 0x80, 0, width])
                       + b"".join(word(rng.coord()) + word(rng.coord()) for _ in range(n + 1))
                       + b"\x80\x80")


def plot_bytes(target, seed):
    parts = [header(), layer_table()]
    size = sum(map(len, parts))
    for record in records(Lcg(seed)):
        if size + len(record) > target:
            break
        parts.append(record)
        size += len(record)
    return b"".join(parts)


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--batch":
        folder, count, low, high = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
        sizes = Lcg(7)
        for i in range(count):
            target = (low + sizes.next(high - low + 1)) * 1000
            with open(f"{folder}/plot{i:04d}.plt", "wb") as f:
                f.write(plot_bytes(target, 1000 + i))
        return
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_large_plot.py OUT [MEGABYTES] | --batch DIR COUNT MIN_KB MAX_KB")
    target = int(float(sys.argv[2] if len(sys.argv) == 3 else 20) * 1000 * 1000)
    with open(sys.argv[1], "wb") as f:
        f.write(plot_bytes(target, 20240501))


if __name__ == "__main__":
    main()
