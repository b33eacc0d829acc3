#!/usr/bin/python3
"""The layering check on small trees of its own: what it lets through and what
it stops, and the project's own tree, which keeps to its table."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layering  # noqa: E402

TABLE = """# Architecture

## Allowed dependencies

| folder | may include | libraries |
|---|---|---|
| `base/` | — | — |
| `codec/` | `base/` | `zlib` |
| `net/` | `codec/` | — |
| `doc/` | `codec/` | — |
| `ui/` | `base/` | `Qt` |
| `app/` | `net/`, `doc/`, `ui/` | — |

## Next heading

| `ignored/` | `app/` | — |
"""

# Files every tree has; each case adds one file with one include.
FILES = {
    "base/Types.h": "",
    "base/detail/Private.h": "",
    "base/Types.cpp": '#include "base/Types.h"\n#include "base/detail/Private.h"\n#include <string>\n',
    "codec/Codec.h": '#include "base/Types.h"\n',
    "codec/Codec.cpp": '#include "Codec.h"\n#include <zlib.h>\n',
    "net/Socket.h": "",
    "doc/Model.h": "",
    "ui/Forms.h": "",
    "app/Main.h": "",
    "tests/base/Anything.cpp": '#include "app/Main.h"\n#include <QWidget>\n',
}


def check(extra=None, table=TABLE):
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        for name, text in {**FILES, **(extra or {})}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        (root / "docs").mkdir()
        (root / "docs" / "ARCHITECTURE.md").write_text(table)
        return check_layering.check(root, check_layering.Table.read(root / "docs" / "ARCHITECTURE.md"))


class Allowed(unittest.TestCase):
    def test_base_tree_keeps_to_its_table(self):
        self.assertEqual(check(), [])

    def test_folders_below_the_named_ones_are_reachable(self):
        for name, include in [
            ("app/A.cpp", '#include "base/Types.h"'),  # app -> net -> codec -> base
            ("app/B.cpp", '#include "codec/Codec.h"'),
            ("doc/C.cpp", '#include "base/Types.h"'),
            ("base/detail/D.cpp", '#include "base/detail/Private.h"'),
        ]:
            with self.subTest(name=name):
                self.assertEqual(check({name: include + "\n"}), [])

    def test_tests_and_rows_under_other_headings_are_not_the_table(self):
        self.assertEqual(check({"tests/app/T.cpp": '#include "base/detail/Private.h"\n'}), [])
        table = check_layering.Table.read
        with tempfile.NamedTemporaryFile("w", suffix=".md") as f:
            f.write(TABLE)
            f.flush()
            self.assertNotIn("ignored", table(f.name).rows)


class Refused(unittest.TestCase):
    CASES = [
        ("a layer including one above it", "base/X.cpp", '#include "codec/Codec.h"', "base/ may not include codec/"),
        ("a sibling it does not name", "net/X.cpp", '#include "doc/Model.h"', "net/ may not include doc/"),
        ("a private header of another folder", "codec/X.cpp", '#include "base/detail/Private.h"', "private header"),
        ("a library of another row", "app/X.cpp", "#include <QWidget>", "may not use Qt"),
        ("a library not inherited", "net/X.cpp", "#include <zlib.h>", "may not use zlib"),
        ("a test framework in the product", "base/X.cpp", "#include <gtest/gtest.h>", "test frameworks"),
        ("a file that is not there", "app/X.cpp", '#include "doc/Missing.h"', "no file of the tree"),
        ("a folder without a row", "report/X.cpp", '#include "base/Types.h"', "has no row"),
        ("a subfolder without a row", "app/sub/X.cpp", "", "app/sub/ has no row"),
    ]

    def test_each_wrong_edge_is_named_with_its_line(self):
        for what, name, include, message in self.CASES:
            with self.subTest(what):
                problems = check({name: "// a file\n" + include + "\n"})
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(message, problems[0])
                # An include is named by its line; a folder without a row by its file.
                where = name if "has no row" in message else name + ":2:"
                self.assertTrue(problems[0].startswith(where), problems[0])

    def test_table_faults(self):
        problems = check(table=TABLE.replace("| `base/` | — |", "| `base/` | `app/`, `gone/` |"))
        self.assertIn("table: base names gone, which has no row", problems)
        self.assertIn("table: base depends on itself through its row", problems)


class ProjectTree(unittest.TestCase):
    def test_the_project_keeps_to_its_table(self):
        root = pathlib.Path(__file__).resolve().parents[2]
        table = check_layering.Table.read(root / "docs" / "ARCHITECTURE.md")
        self.assertEqual(check_layering.check(root, table), [])
        # The rules the table exists for.
        self.assertNotIn("nfe/model", table.reachable("net/http"))
        self.assertNotIn("Qt", table.rows["report/engine"][1])
        # The engine's core draws and reads without Qt, and without libxml2.
        for include, library in [("<QFont>", "Qt"), ("<QtGui/QFont>", "Qt"), ("<libxml/tree.h>", "libxml2")]:
            with tempfile.TemporaryDirectory() as tree:
                tree = pathlib.Path(tree)
                (tree / "report/engine/core").mkdir(parents=True)
                (tree / "report/engine/core/Font.cpp").write_text(f"#include {include}\n")
                problems = check_layering.check(tree, table)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(f"report/engine/core/ may not use {library}", problems[0])
        self.assertEqual([f for f, (_, libs) in table.rows.items() if "zlib" in libs], ["foundation/codecs"])
        # CUPS is the printing layer's alone.
        self.assertEqual(check_layering.library_of("cups/cups.h"), "libcups")
        self.assertEqual([f for f, (_, libs) in table.rows.items() if "libcups" in libs], ["platform/print"])


if __name__ == "__main__":
    unittest.main()
