#!/usr/bin/python3
"""Refuses include circles between the product's source files.

    check_include_circles.py [ROOT]

A unit is a header and the .cpp file of the same name beside it (or either
alone). A unit depends on another when one of its files includes the
other's header. The units' dependencies run one way: no two units
include each other, so that each file can be read
before the files that use it. Where two pieces need each other, the lower
one takes what it needs as a parameter or a small interface of its own.

The circles older than this check are listed in docs/ARCHITECTURE.md
("Include circles still to undo"); a circle not on the list is refused, and
so is a listed one that is gone, so that the list stays true.

Prints each circle with the include of each way, and exits 1; exits 0 when
there is none.
"""
import pathlib
import re
import sys

from product_sources import product_sources, run_check, without_comments

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def unit_of(rel):
    return rel.with_suffix("").as_posix()


def dependencies(root):
    """unit -> {unit it includes: (file, line, header)}, for every product unit."""
    root = pathlib.Path(root)
    files = {rel.as_posix() for rel, _ in product_sources(root)}
    graph = {}
    for rel, path in product_sources(root):
        unit = unit_of(rel)
        edges = graph.setdefault(unit, {})
        text = without_comments(path.read_text(encoding="utf-8", errors="replace"))
        for match in INCLUDE.finditer(text):
            header = match.group(1)
            target = header if header in files else (rel.parent / header).as_posix()
            if target not in files:
                continue  # a generated header, or none of the product's
            other = unit_of(pathlib.PurePosixPath(target))
            if other != unit and other not in edges:
                edges[other] = (rel.as_posix(), text.count("\n", 0, match.start()) + 1, header)
    return graph


ROW = re.compile(r"^- `([^`]+)` and `([^`]+)`")


def known(root):
    """The circles docs/ARCHITECTURE.md lists as still to undo, as sorted pairs."""
    pairs, in_list = set(), False
    doc = pathlib.Path(root) / "docs" / "ARCHITECTURE.md"
    for line in doc.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            in_list = line.strip().lower() == "## include circles still to undo"
            continue
        m = ROW.match(line) if in_list else None
        if m:
            pairs.add(tuple(sorted(m.groups())))
    return pairs


def circles(graph):
    """Each pair of units that include each other, with the include of each way."""
    for unit in sorted(graph):
        for other in sorted(graph[unit]):
            if unit < other and unit in graph.get(other, {}):
                yield unit, other, graph[unit][other], graph[other][unit]


def offences(root):
    listed = known(root)
    found = []
    seen = set()
    for unit, other, there, back in circles(dependencies(root)):
        seen.add((unit, other))
        if (unit, other) in listed:
            continue
        found.append(f'{there[0]}:{there[1]}: includes "{there[2]}", and {back[0]}:{back[1]} includes "{back[2]}":'
                     f" {unit} and {other} include each other")
    for unit, other in sorted(listed - seen):
        found.append(f"docs/ARCHITECTURE.md: {unit} and {other} no longer include each other; take them off the list")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
