#!/usr/bin/env python3
"""Every include of the project's own headers runs down the layers, never up.

plot <- dxf <- convert <- save <- draw; io apart; cli and app on top. A file may
include its own room's headers and those of the rooms below it.
"""
import pathlib
import re
import sys

BELOW = {
    "io": set(),
    "plot": set(),
    "dxf": {"plot"},
    "convert": {"dxf", "plot"},
    "save": {"convert", "dxf", "plot"},
    "open": {"save", "convert", "dxf", "plot"},
    "draw": {"save", "convert", "dxf", "plot"},
    "cli": {"open", "draw", "save", "convert", "dxf", "plot", "io"},
    "app": {"open", "draw", "save", "convert", "dxf", "plot", "io"},
    "thumbnailer": {"open", "draw", "save", "convert", "dxf", "plot", "io"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)


def main(src: pathlib.Path) -> int:
    wrong = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        room = path.relative_to(src).parts[0]
        if room not in BELOW:
            wrong.append(f"{path}: in no known room")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target != room and target not in BELOW[room]:
                wrong.append(f"{path}: {room} includes {target}")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
