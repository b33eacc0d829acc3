#!/usr/bin/python3
"""The include-circle check on small trees of its own: what it lets through
and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_include_circles  # noqa: E402
from product_sources import written_tree  # noqa: E402

DOC = "# Architecture\n\n## Include circles still to undo\n\n{rows}\n\n## Next\n\n- `a/X` and `a/Y`\n"


def check(files, listed=()):
    rows = "\n".join(f"- `{a}` and `{b}`" for a, b in listed)
    with written_tree({"docs/ARCHITECTURE.md": DOC.format(rows=rows), **files}) as root:
        return check_include_circles.offences(root)


# The two circles this check came with, as they stood, and each undone.
COLLECTION = {
    "nfe/component/NotaFiscal.h": '#pragma once\n#include "nfe/model/NFe.h"\nclass TNotasFiscais;\n',
    "nfe/component/NotaFiscal.cpp": '#include "nfe/component/NotaFiscal.h"\n#include "nfe/component/NotasFiscais.h"\n',
    "nfe/component/NotasFiscais.h": '#pragma once\n#include "nfe/component/NotaFiscal.h"\n',
    "nfe/component/NotasFiscais.cpp": '#include "nfe/component/NotasFiscais.h"\n',
    "nfe/model/NFe.h": "#pragma once\n",
}
SEAM = {
    "platform/ui/Dialogs.h": "#pragma once\n",
    "platform/ui/Dialogs.cpp": '#include "platform/ui/Dialogs.h"\n\n#include "platform/ui/detail/HeldInput.h"\n',
    "platform/ui/detail/HeldInput.h": '#pragma once\n#include "platform/ui/Dialogs.h"\n',
    "platform/ui/RunBeside.cpp": '#include "platform/ui/detail/HeldInput.h"\n',
}


class IncludeCirclesTest(unittest.TestCase):
    def test_each_circle_is_named_by_its_two_includes(self):
        cases = [
            (COLLECTION, 'nfe/component/NotaFiscal.cpp:2: includes "nfe/component/NotasFiscais.h", and '
             'nfe/component/NotasFiscais.h:2 includes "nfe/component/NotaFiscal.h": '
             "nfe/component/NotaFiscal and nfe/component/NotasFiscais include each other"),
            # A header alone is a unit: the private header and the dialogs.
            (SEAM, 'platform/ui/Dialogs.cpp:3: includes "platform/ui/detail/HeldInput.h", and '
             'platform/ui/detail/HeldInput.h:2 includes "platform/ui/Dialogs.h": '
             "platform/ui/Dialogs and platform/ui/detail/HeldInput include each other"),
            # An include relative to the file's folder is the same include.
            ({"a/X.h": '#pragma once\n#include "Y.h"\n', "a/Y.h": "#pragma once\n", "a/Y.cpp": '#include "a/X.h"\n'},
             'a/X.h:2: includes "Y.h", and a/Y.cpp:1 includes "a/X.h": a/X and a/Y include each other'),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(check(files), [expected])

    def test_one_way_passes(self):
        undone = dict(COLLECTION)
        undone["nfe/component/NotaFiscal.cpp"] = '#include "nfe/component/NotaFiscal.h"\n'
        seam = dict(SEAM)
        seam["platform/ui/detail/HeldInput.h"] = "#pragma once\nclass QWidget;\n"
        for files in [undone, seam]:
            with self.subTest(files=sorted(files)):
                self.assertEqual(check(files), [])

    def test_what_is_no_include_of_the_product_is_no_circle(self):
        files = {
            # A comment, a system header, a generated one and a file outside
            # the product's folders.
            "a/X.h": '#pragma once\n// #include "a/Y.h"\n#include <a/Y.h>\n#include "Version.h"\n',
            "a/Y.cpp": '#include "a/X.h"\n',
            "tests/a/XTest.cpp": '#include "a/X.h"\n',
            "tests/a/XTest.h": '#include "tests/a/XTest.h"\n',
        }
        self.assertEqual(check(files), [])

    def test_the_list_holds_old_circles_and_stays_true(self):
        self.assertEqual(check(COLLECTION, [("nfe/component/NotaFiscal", "nfe/component/NotasFiscais")]), [])
        # Listed either way round.
        self.assertEqual(check(COLLECTION, [("nfe/component/NotasFiscais", "nfe/component/NotaFiscal")]), [])
        # A circle gone is taken off the list; another list's rows are none.
        self.assertEqual(check({"a/X.h": "#pragma once\n"}, [("a/X", "a/Y")]),
                         ["docs/ARCHITECTURE.md: a/X and a/Y no longer include each other; take them off the list"])
        # Listing one circle lets no other through.
        found = check({**COLLECTION, **SEAM}, [("nfe/component/NotaFiscal", "nfe/component/NotasFiscais")])
        self.assertEqual(len(found), 1, found)
        self.assertIn("platform/ui/Dialogs and platform/ui/detail/HeldInput", found[0])


if __name__ == "__main__":
    unittest.main()
