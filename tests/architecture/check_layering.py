#!/usr/bin/python3
"""Checks every #include of the product folders against the allowed-dependency
table of docs/ARCHITECTURE.md.

    check_layering.py [ROOT]

A folder may include its own headers, the headers of the folders its row
names and, through them, of the folders those rows name in turn (a layer
stands on everything below it). A header under a `detail/` subfolder is
private to the folder that holds it. Libraries are not inherited: a folder
includes only the libraries its own row names. Every product folder needs a
row, so a new folder is a decision written in the table, not an accident.

Prints one line per offending include and exits 1; exits 0 when the tree
keeps to the table.
"""
import pathlib
import re
import sys

from product_sources import product_sources

# Headers that CMake writes into the build tree.
GENERATED = {"Version.h"}

# A system include belongs to a library when it matches one of these.
LIBRARIES = [
    ("zlib", re.compile(r"^zlib\.h$")),
    ("libxml2", re.compile(r"^libxml/")),
    ("OpenSSL", re.compile(r"^openssl/")),
    ("SQLite", re.compile(r"^sqlite3\.h$")),
    ("iconv", re.compile(r"^iconv\.h$")),
    ("Qt", re.compile(r"^Q[A-Za-z]*(/|$)")),
    ("libcups", re.compile(r"^cups/")),
    ("PKCS#11", re.compile(r"^p11-kit/")),
    ("test frameworks", re.compile(r"^(gtest|gmock|benchmark)/")),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROW = re.compile(r"^\|(.*)\|\s*$")
NAME = re.compile(r"`([^`]+)`")


class Table:
    """The rows of the allowed-dependency table: folder -> (folders, libraries)."""

    def __init__(self, rows):
        self.rows = rows

    @classmethod
    def read(cls, markdown_path):
        rows = {}
        in_table = False
        for line in pathlib.Path(markdown_path).read_text(encoding="utf-8").splitlines():
            if line.startswith("#"):
                in_table = line.strip().lower() == "## allowed dependencies"
                continue
            m = ROW.match(line) if in_table else None
            if not m:
                continue
            cells = [c.strip() for c in m.group(1).split("|")]
            if len(cells) < 3 or set(cells[0]) <= set("-: "):
                continue
            folder = NAME.findall(cells[0])
            if len(folder) != 1:
                continue  # the header row
            rows[folder[0].rstrip("/")] = (
                {f.rstrip("/") for f in NAME.findall(cells[1])},
                set(NAME.findall(cells[2])),
            )
        if not rows:
            raise SystemExit(f"{markdown_path}: no '## Allowed dependencies' table")
        return cls(rows)

    def reachable(self, folder):
        """The folders a folder may include: its row's, and theirs, and so on."""
        seen, todo = set(), [folder]
        while todo:
            for dep in self.rows.get(todo.pop(), (set(), set()))[0]:
                if dep not in seen:
                    seen.add(dep)
                    todo.append(dep)
        return seen

    def errors(self):
        """Rows that name a folder with no row of its own, or lead back to themselves."""
        out = []
        for folder, (deps, _) in sorted(self.rows.items()):
            out += [f"table: {folder} names {dep}, which has no row" for dep in sorted(deps - self.rows.keys())]
            if folder in self.reachable(folder):
                out.append(f"table: {folder} depends on itself through its row")
        return out


def owner(path):
    """The folder a file belongs to: its own folder, or the one above detail/."""
    parts = pathlib.PurePosixPath(path).parent.parts
    if "detail" in parts:
        parts = parts[: parts.index("detail")]
    return "/".join(parts)


def library_of(header):
    for name, pattern in LIBRARIES:
        if pattern.search(header):
            return name
    return None


def check(root, table):
    root = pathlib.Path(root)
    problems = table.errors()
    for rel, _ in product_sources(root):
        folder = owner(rel)
        if folder not in table.rows:
            problems.append(f"{rel}: folder {folder}/ has no row in the table")
            continue
        allowed = table.reachable(folder)
        libraries = table.rows[folder][1]
        text = (root / rel).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            where = f"{rel}:{number}"
            kind, header = m.groups()
            if kind == "<":
                library = library_of(header)
                if library and library not in libraries:
                    problems.append(f"{where}: includes <{header}>, but {folder}/ may not use {library}")
                continue
            if header in GENERATED:
                continue
            target = pathlib.PurePosixPath(header if "/" in header else str(rel.parent / header))
            if not (root / target).is_file():
                problems.append(f'{where}: includes "{header}", which is no file of the tree')
                continue
            to = owner(target)
            if to == folder:
                continue
            if "detail" in target.parts:
                problems.append(f'{where}: includes "{header}", a private header of {to}/')
            elif to not in allowed:
                problems.append(f'{where}: includes "{header}", but {folder}/ may not include {to}/')
    return problems


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    problems = check(root, Table.read(root / "docs" / "ARCHITECTURE.md"))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the allowed-dependency table of docs/ARCHITECTURE.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
