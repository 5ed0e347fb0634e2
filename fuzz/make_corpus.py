#!/usr/bin/python3
"""Writes the fuzzers' seed corpora: fuzz/corpus/ for plot_fuzzer,
fuzz/corpus-pictures/ for the picture fuzzers, fuzz/corpus-thumbnail/ for
thumbnail_fuzzer.

Each seed is the target's option bytes (plot_fuzzer.cpp: one selector byte for
the font and scale; picture_fuzzer.cpp: two, for the font, the texts, the paper
and the size; thumbnail_fuzzer.cpp: one, the size) followed by a plot file: the
two examples, one small file per record kind, truncated records and vertex
lists, and hostile files of every kind: packed tags, a large layer table,
extreme coordinates, zero and the largest widths, long texts, arcs of every
angle and width. Deterministic: the same bytes on every run.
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
    yield from hostile(head)


def hostile(head):
    """Files that no editor writes, each at the edge of one bound."""
    edges = (0, 1, 29999, 30000, 30001, 32767, 32768, 65535)
    yield "packed_circles", head + b"\xa5\x80" * 3000
    yield "packed_lines_wide", head + b"\xa8\x80\x00\xff" * 1500
    yield "packed_arcs", head + b"\x7a\x80" * 3000
    yield "packed_solids", head + b"\xa6\x80" * 3000
    yield "packed_layer_selects", head + b"\xa9\x80" * 3000
    names = ["L%05d" % n for n in range(900)]
    table = b"".join(name.encode("ascii") + bytes([n % 256, 0]) for n, name in enumerate(names))
    yield "large_layer_table", header() + table + bytes(8) + b"\xa9\x80" + select(255) + record(0xA8, 1, 0, 0, 9, 9)
    yield "layer_table_unended", header() + table
    yield "extreme_coordinates", head + b"".join(
        record(0xA8, w, a, b, b, a) + record(0xA5, w, a, b, b) + record(0xA7, w, a, a, b, b)
        for a in edges for b in edges for w in (0, 255) if (a + b) % 3 == 0)
    yield "extreme_extents", bytes(4) + word(65535) + word(32768) + word(30000) + word(30001) + bytes([3, 0, 1]) + \
        bytes(5) + layers("X") + record(0xA8, 1, 65535, 32768, 30000, 30001)
    yield "widths", head + b"".join(record(kind, w, 10, 10, 200, 20, 40, 40) for kind in (0xA8, 0xA5, 0xA7, 0x7A, 0x7F)
                                    for w in (0, 1, 127, 128, 255))
    yield "polygon_widths", head + b"".join(vertices(0xA3, w, [(0, 0), (65535, 0), (0, 30001), (5, 5)], b"\x7f\x80")
                                            for w in (0, 255))
    yield "long_text", head + text(0, 0, 3, 65535, 0, bytes(range(1, 256)) * 28)
    yield "long_text_unterminated", head + text(100, 100, 0, 1, 99, b"\xd0\x90\xe0\xff," * 1500, terminate=False)
    yield "texts_every_rotation", head + b"".join(text(50, 50, r, 30, r, b"R") for r in range(256))
    # One arc for each whole degree from 0 to 180, the bulge's every value,
    # and one for each width byte.
    import math
    yield "arcs_every_angle", head + b"".join(
        record(0x7A, n % 4, 1000, 1000, 1500, 1000,
               1000 + round(500 * math.cos(math.radians(n))), 1000 + round(500 * math.sin(math.radians(n))))
        for n in range(181))
    yield "arcs_every_width", head + b"".join(record(0x7A, w, 0, 0, 100, 0, 0, 100) for w in range(256))
    yield "zeros", bytes(8000)
    yield "ones", b"\xff" * 8000


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def main():
    for selector, (name, plot) in enumerate(seeds()):
        # Spread the selector over fonts and scales: low bits font, bits 5-7 scale.
        write("corpus", name, bytes([(selector * 37) % 256]) + plot)
        # Fonts and texts; paper, size and transparency.
        write("corpus-pictures", name, bytes([(selector * 37) % 256, (selector * 53) % 256]) + plot)
        # Sizes from 1 to 256 pixels.
        write("corpus-thumbnail", name, bytes([(selector * 29) % 256]) + plot)


if __name__ == "__main__":
    main()
