#!/usr/bin/python3
"""Writes the fuzzer's seed corpus into fuzz/corpus/.

Each seed is one selector byte (font and scale, see plot_fuzzer.cpp) followed by
a plot file: the two examples, and one small file per record kind, truncated
records and vertex lists included. Deterministic: the same bytes on every run.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def word(value):
    return struct.pack("<H", value % 65536)


def header(units=3, editor=1):
    return bytes(4) + word(0) + word(0) + word(2000) + word(1500) + bytes([units, 0, editor]) + bytes(5)


def layers(*names):
    table = b"".join(name.encode("ascii").ljust(6, b" ") + bytes([n, 0])
                     for n, name in enumerate(names, start=1))
    return table + bytes(8) + b"\xa9\x80"


def select(layer):
    return b"\xa9\x80\x00" + bytes([layer])


def record(kind, width, *words):
    return bytes([kind, 0x80, 0, width]) + b"".join(word(w) for w in words)


def text(x, y, rotation, height, justification, chars, terminate=True):
    body = b"\xa2\x80\x00\x00" + word(x) + word(y) + bytes([rotation]) + struct.pack("<H", height)
    return body + bytes([justification]) + chars + (b"\x00" if terminate else b"")


def vertices(kind, width, points, end=b"\x80\x80"):
    return bytes([kind, 0x80, 0, width]) + b"".join(word(x) + word(y) for x, y in points) + end


def seeds():
    head = header() + layers("TOP", "BOTTOM", "SILK")
    yield "empty_header", header()
    yield "lines", head + select(1) + record(0xA8, 2, 0, 0, 100, 100) + record(0xA8, 0, 65535, 30001, 30000, 5)
    yield "circles", head + select(2) + record(0xA5, 0, 100, 100, 50) + record(0x7F, 3, 10, 10, 65535)
    yield "arcs", head + record(0x7A, 1, 0, 0, 100, 0, 0, 100) + record(0x7A, 0, 0, 0, 5, 5, 5, 5)
    yield "rectangles", head + select(3) + record(0xA7, 4, 10, 10, 90, 70) + record(0xA6, 0, 5, 5, 1, 1)
    yield "texts", head + select(1) + text(100, 200, 1, 40, 25, b"AB,\\\x80\xe0\xf0") + text(0, 0, 7, 65535, 43, b"")
    yield "polygons", head + select(9) + vertices(0xA3, 2, [(0, 0), (10, 0), (10, 10)], b"\x7f\x80")
    yield "polylines", head + vertices(0x7E, 1, [(0, 0), (5, 5)], b"") + vertices(0x7E, 0, [(1, 2), (3, 4)])
    yield "text_unterminated", head + text(1, 2, 2, 30, 34, b"xyz" * 10, terminate=False)
    yield "list_unterminated", head + vertices(0xA3, 1, [(i, i) for i in range(40)], b"")
    yield "truncated_line", head + record(0xA8, 1, 1, 2)[:9]
    yield "schematic_inch", header(units=2, editor=0) + layers("WIRE") + select(1) + record(0xA8, 1, 0, 0, 9, 9)
    for name in ("board", "schematic"):
        with open(os.path.join(HERE, "..", "examples", name + ".plt"), "rb") as f:
            yield "example_" + name, f.read()
    # Tags packed inside each other's data: each record's data are the tags
    # after it, and the document grows with the square of the file.
    yield "packed_polygons", head + b"\xa3\x80" * 1024
    yield "packed_texts", head + b"\xa2\x80" * 2048
    yield "packed_mix", head + b"\xa3\x80\xa2\x80\x7e\x80\xa8\x80" * 512
    yield "packed_texts_in_polygon", head + b"\xa3\x80" + b"\xa2\x80AB" * 1024 + b"\x7f\x80"


def main():
    folder = os.path.join(HERE, "corpus")
    os.makedirs(folder, exist_ok=True)
    for selector, (name, plot) in enumerate(seeds()):
        # Spread the selector over fonts and scales: low bits font, bits 5-7 scale.
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([(selector * 37) % 256]) + plot)


if __name__ == "__main__":
    main()
