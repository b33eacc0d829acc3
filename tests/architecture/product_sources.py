"""What the architecture checks read, found and cleaned one way for all of
them: the product's C++ sources, and their text with comments (and, for the
checks that want only code, string and character literals) blanked.

Blanking keeps every line break, so that a check's line numbers stay those
of the file.
"""
import contextlib
import pathlib
import re
import tempfile

# Top folders that are no product code: tests, benchmarks, fuzz targets,
# tooling, documents and data. Build trees (build*) and hidden folders are
# never walked either.
NOT_PRODUCT = {"tests", "bench", "fuzz", "cmake", "scripts", "docs", "data"}

SOURCES = {".cpp", ".cc", ".cxx", ".h", ".hpp"}

# Comments, and string and character literals (raw strings included).
_TOKENS = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.S,
)


def product_sources(root):
    """(relative path, path) of every product source under root, in order.
    Only files inside a top folder count: the root's own files are none of
    the product's folders."""
    root = pathlib.Path(root)
    for top in sorted(root.iterdir()):
        if not top.is_dir() or top.name in NOT_PRODUCT or top.name.startswith((".", "build")):
            continue
        for path in sorted(top.rglob("*")):
            if path.suffix in SOURCES and path.is_file():
                yield path.relative_to(root), path


def _blanked(token):
    return "".join("\n" if c == "\n" else " " for c in token)


def without_comments(text):
    """The text with its comments blanked; literals kept as they are."""
    return _TOKENS.sub(lambda m: _blanked(m.group(0)) if m.group(0).startswith("/") else m.group(0), text)


def code_only(text):
    """The text with its comments and its literals blanked."""
    return _TOKENS.sub(lambda m: _blanked(m.group(0)), text)


def line_at(text, at):
    """The line, counted from 1, that offset at of text is on."""
    return text.count("\n", 0, at) + 1


def closing(code, start, opening, closing_char):
    """The index just past the bracket that closes the one at start."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] == opening:
            depth += 1
        elif code[i] == closing_char:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(code)


def lines_matched(pattern, text):
    """(line, match) for each match of pattern in text."""
    for match in pattern.finditer(text):
        yield line_at(text, match.start()), match


def report(found):
    """Prints each offence a check found, one a line; the check's exit
    status: 1 when there is any, 0 otherwise."""
    for line in found:
        print(line)
    return 1 if found else 0


def run_check(offences, argv):
    """A check's command: the offences(root) of the tree named by its
    argument (the repository this file is in without one), reported."""
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    return report(offences(root))


@contextlib.contextmanager
def written_tree(files):
    """A scratch root holding files ({relative name: text}), for a check's own
    tests; gone afterwards."""
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        yield root
