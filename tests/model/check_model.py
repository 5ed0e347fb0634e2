"""Holds plt2dxf against the plain model on generated plot files: structured
drawings with every record kind, tags inside data, truncated ends, random bytes,
layer names and texts with every odd byte. Each file is converted as it is, with
--declare and with --declare --utf8 (every seventh also with --utf8 alone), and
what plt2dxf says on standard error is held against the model's warnings."""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from plot_model import Model, summary, warnings  # noqa: E402

# (the argument, the name the document holds, the two factors). A name that is
# no UTF-8 is written as it stands; 98 has no character in 1251. A declared
# document's style takes the names of 1 to 31 letters, digits, $, - and _.
FONTS = [(b"romans", b"romans", 0.75, 1.0), (b"italict", b"italict", 0.655, 1.12),
         (b"Arial Cyr", b"Arial Cyr", 0.78, 0.75), (b"romand", b"romand", 0.746, 1.0), (b"mine", b"mine", 0.75, 1.0),
         (b"", b"", 0.75, 1.0), ("Шрифт,1".encode(), "Шрифт,1".encode("cp1251"), 0.75, 1.0),
         (b"f\x98\xc0\t", b"f\x98\xc0\t", 0.75, 1.0), (b"Gost-A_$" + b"9" * 23, b"Gost-A_$" + b"9" * 23, 0.75, 1.0),
         (b"Gost-A_$" + b"9" * 24, b"Gost-A_$" + b"9" * 24, 0.75, 1.0)]
MODES = [[], ["--declare"], ["--declare", "--utf8"]]
# Bytes of layer names: zero bytes, control bytes, what readers refuse, CP866
# letters and box signs, a comma.
NAME_BYTES = (b"AB ,\0\0\0\r\n\t\x01\x1f\x7f" + b'<>/\\":;?*|=`' + b"\x80\x8f\xa0\xaf\xe0\xef\xb3\xc4\xf1\xdb")
INTERESTING_WORDS = [0, 1, 30000, 30001, 32767, 32768, 65535, 65436, 12345, 0xA880, 0x80A9, 0x7E80, 0x807F]


def w(rng):
    v = rng.choice(INTERESTING_WORDS) if rng.random() < 0.2 else rng.randrange(65536)
    return bytes([v & 0xFF, v >> 8])


def record(rng):
    kind = rng.choice([0xA9, 0xA8, 0xA5, 0x7F, 0x7A, 0xA7, 0xA6, 0x95, 0xA2, 0xA3, 0x7E])
    out = bytes([kind, 0x80, rng.randrange(256), rng.choice([0, 1, 5, 255, rng.randrange(256)])])
    if kind == 0xA9:
        return out[:3] + bytes([rng.choice([0, 1, 2, 3, 7, 15, 16, 40, 255])])
    if kind == 0xA2:
        out = bytes([kind, 0x80, 0, 0]) + w(rng) + w(rng) + bytes([rng.choice([0, 1, 2, 3, 4, 9])])
        out += rng.randrange(300).to_bytes(2, "little") + bytes([rng.choice([25, 26, 27, 33, 34, 35, 41, 42, 43, 0, 28])])
        odd = rng.random() < 0.3  # control bytes and CP866 letters more often than at random
        chars = bytes(rng.choice(b"\t\x01\x1f\x7f\r\nAz \\\x80\xa5\xe3\xf1") if odd else rng.randrange(1, 256)
                      for _ in range(rng.randrange(12)))
        return out + chars + (b"\0" if rng.random() < 0.9 else b"")
    if kind in (0xA3, 0x7E):
        out += w(rng) + w(rng)
        for _ in range(rng.randrange(1, 8)):
            out += w(rng) + w(rng)
        return out + bytes([rng.choice([0x7E, 0x7F, 0x80]), 0x80])
    size = {0xA8: 12, 0xA5: 10, 0x7F: 10, 0x7A: 16, 0xA7: 12, 0xA6: 12, 0x95: 12}[kind]
    while len(out) < size:
        out += w(rng)
    return out[:size]


def plot_file(rng):
    style = rng.random()
    if style < 0.1:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(15, 400)))
    head = bytes(4) + b"".join(w(rng) for _ in range(4))
    head += bytes([rng.choice([0, 2, 3, 255]), 0, rng.choice([0, 1, 2]), 0, 0, 0, 0, 0])
    layers = b""
    for _ in range(rng.randrange(5)):
        style = rng.random()
        if style < 0.25:  # a plain name padded with zero bytes
            name = bytes(rng.choice(b"ABZ09_-") for _ in range(rng.randrange(7))).ljust(6, b"\0")
        elif style < 0.3:
            name = bytes(6)
        elif style < 0.4:
            name = bytes(rng.randrange(256) for _ in range(6))
        else:
            name = bytes(rng.choice(NAME_BYTES) for _ in range(6))
        layers += name + bytes([rng.choice([0, 1, 2, 3, 7, 15, 16, 50, 51]), 0])
    body = head + layers + bytes(8) + b"\xa9\x80"
    body += b"".join(record(rng) for _ in range(rng.randrange(1, 25)))
    cut = rng.random()
    if cut < 0.3:
        body = body[:rng.randrange(15, len(body) + 1)]
    elif cut < 0.5:  # the last record one byte short, or the last byte of it alone
        body = body[:-1] if rng.random() < 0.5 else body + record(rng)[:1]
    return body


def first_difference(got, want):
    at = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]), min(len(got), len(want)))
    return "at byte %d: got %r, want %r" % (at, got[max(0, at - 60):at + 60], want[max(0, at - 60):at + 60])


def check_file(plt2dxf, i, path, data):
    """None when plt2dxf agrees with the model on this file in every mode, else what differs."""
    name, font, hf, wf = FONTS[i % len(FONTS)]
    model = Model(data, font, hf, wf)
    said = warnings(data, path, name)
    for mode in MODES + [["--utf8"]] if i % 7 == 0 else MODES:
        result = subprocess.run([plt2dxf, *mode, "-f", name, "-o", "-", path], capture_output=True)
        where = "file %d (font %r, %s)" % (i, name, " ".join(mode) or "default")
        if result.returncode != 0:
            return "%s: exit %d" % (where, result.returncode)
        expected = model.document(declare="--declare" in mode, utf8="--utf8" in mode)
        if result.stdout != expected:
            return "%s: document differs %s" % (where, first_difference(result.stdout, expected))
        if result.stderr != said:
            return "%s: says %r, want %r" % (where, result.stderr, said)
    if i % 5 == 0:  # the summary too, with the C locale's point
        info = subprocess.run([plt2dxf, "-i", path], capture_output=True, env=dict(os.environ, LC_ALL="C"))
        if info.stdout != summary(data):
            return "file %d: summary differs %s" % (i, first_difference(info.stdout, summary(data)))
    return None


def main():
    plt2dxf, count = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 400
    rng = random.Random(20261218)
    failures = checked = 0
    with tempfile.TemporaryDirectory() as folder:
        for i in range(count):
            data = plot_file(rng)
            path = os.path.join(folder, "f%d.plt" % i)
            with open(path, "wb") as f:
                f.write(data)
            checked += 1
            fault = check_file(plt2dxf, i, path, data)
            if fault is None:
                continue
            failures += 1
            print("model: " + fault)
            with open(os.path.join(os.environ.get("MODEL_KEEP", folder), "failed%d.plt" % i), "wb") as f:
                f.write(data)
            if failures > 5:
                break
    print("model: %d passed, %d failed" % (checked - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
