#!/usr/bin/env python3
"""The layers of the core, held against the build and the sources.

  check_layers.py SRC LAYER_GRAPH

FLOORS is the one list of the layers. The build's link graph (LAYER_GRAPH:
each target of src/, its folder and the targets it links, written by CMake)
must link only down the floors, and io only from the faces. Every include of
a file under SRC, in any spelling (quotes or angle brackets, paths relative
to the file, blanks after the #), is resolved to the file it names; a header
of another room may be included only where the including room's targets
link that room's. A room that this configuration does not build is not
read. Inside a room, no include runs back: the units (a header with its
source) include each other without a cycle.
"""
import pathlib
import re
import sys

# Floor by floor, from the bottom; a room may link the rooms of the floors below it.
FLOORS = [
    ["plot"],
    ["dxf"],
    ["convert"],
    ["save", "draw"],
    ["gerber"],
    ["open", "export"],
    ["cli", "app", "thumbnailer", "web"],
]
# Rooms beside the floors: only the top floor, the faces, may link them.
APART = ["io"]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.MULTILINE)


def floor_of(room):
    for number, rooms in enumerate(FLOORS):
        if room in rooms:
            return number
    return None


def may_link(room, other):
    if other == room:
        return True
    if other in APART:
        return room in FLOORS[-1]
    if room in APART:
        return False
    low, high = floor_of(other), floor_of(room)
    return low is not None and high is not None and low < high


def read_graph(path):
    """Targets by name: (room, linked target names). The room is the first
    folder under src/; a target of src/ itself belongs to no room."""
    targets = {}
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        if not line.strip():
            continue
        name, folder, links = (line.split("\t") + ["", ""])[:3]
        room = pathlib.PurePosixPath(folder).parts[0] if folder else None
        targets[name] = (room, {link for link in links.split(";") if link})
    return targets


def reachable_rooms(targets):
    """For each room, the rooms its targets link, directly or through others."""
    reach = {}
    for name, (room, _) in targets.items():
        if room is None:
            continue
        seen, todo = set(), [name]
        while todo:
            current = todo.pop()
            for link in targets.get(current, (None, set()))[1]:
                if link in targets and link not in seen:
                    seen.add(link)
                    todo.append(link)
        reach.setdefault(room, set()).update(targets[t][0] for t in seen if targets[t][0] is not None)
    return reach


def included_file(src, path, bracket, spelled):
    """The file under src/ that an include names, or None for one outside it."""
    candidates = [path.parent / spelled] if bracket == '"' else []
    candidates.append(src / spelled)
    for candidate in candidates:
        resolved = candidate.resolve()
        if resolved.is_file():
            try:
                resolved.relative_to(src)
            except ValueError:
                return None
            return resolved
    return None


def unit_cycles(units):
    """Cycles of the graph {unit: units it includes}, each as a list of units."""
    cycles, state = [], {}

    def visit(unit, trail):
        state[unit] = "open"
        for other in sorted(units.get(unit, ())):
            if state.get(other) == "open":
                cycles.append(trail[trail.index(other):] + [other])
            elif other not in state:
                visit(other, trail + [other])
        state[unit] = "done"

    for unit in sorted(units):
        if unit not in state:
            visit(unit, [unit])
    return cycles


def main(src, graph_path):
    src = src.resolve()
    targets = read_graph(graph_path)
    wrong = []
    for name, (room, links) in sorted(targets.items()):
        for link in sorted(links):
            other = targets.get(link, (None,))[0]
            if room is not None and other is not None and not may_link(room, other):
                wrong.append(f"the build links {name} ({room}) to {link} ({other}), against the floors")
    reach = reachable_rooms(targets)
    units = {}
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        room = path.relative_to(src).parts[0]
        if floor_of(room) is None and room not in APART:
            wrong.append(f"{path}: in no room of the floors")
            continue
        if room not in reach:
            continue  # not built in this configuration (the window without Qt, say)
        unit = path.relative_to(src).with_suffix("")
        for bracket, spelled in INCLUDE.findall(path.read_text(encoding="utf-8")):
            included = included_file(src, path, bracket, spelled.strip())
            if included is None:
                continue
            other = included.relative_to(src).parts[0]
            if other == room:
                included_unit = included.relative_to(src).with_suffix("")
                if included_unit != unit:
                    units.setdefault(unit, set()).add(included_unit)
                continue
            if other not in reach.get(room, set()):
                wrong.append(f"{path}: {room} includes {spelled.strip()} of {other}, which its targets do not link")
    for cycle in unit_cycles(units):
        wrong.append("an include runs back: " + " -> ".join(str(unit) for unit in cycle))
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]), sys.argv[2]))
