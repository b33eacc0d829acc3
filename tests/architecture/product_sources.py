"""What the architecture checks read, found and cleaned one way for all of
them: the product's C++ sources, and their text with comments (and, for the
checks that want only code, string and character literals) blanked.

Blanking keeps every line break, so that a check's line numbers stay those
of the file.
"""
import pathlib
import re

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


def run_check(offences, argv):
    """A check's command line: the tree at argv[1] (the repository holding
    the check by default) checked by offences(root), one printed line per
    offence; 1 when there is any, else 0."""
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    found = offences(root)
    for line in found:
        print(line)
    return 1 if found else 0


def offences_in_tree(offences, files):
    """For a check's own tests: offences(root) of a small tree of files,
    {relative path: text}, made for the call and removed after it."""
    import tempfile

    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return offences(root)
