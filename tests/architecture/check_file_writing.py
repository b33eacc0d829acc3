#!/usr/bin/python3
"""Checks that the product opens files for writing only through its one
file-writing module, foundation/runtime/FileWriting (with its scratch file,
foundation/runtime/ScratchFile).

    check_file_writing.py [ROOT]

Refused elsewhere: an output file stream (`std::ofstream`, `std::fstream`),
`fopen`/`freopen` for writing, `open`/`openat`/`creat` with a flag that
creates or writes (`O_CREAT`, `O_WRONLY`, `O_RDWR`, `O_TRUNC`, `O_APPEND`,
`O_TMPFILE`), a Qt file opened to write or a `QSaveFile`, and a rename or a
link (`rename`, `renameat`, `std::filesystem::rename`, `linkat`,
`copy_file`). Let through: the module itself; `TFileStream`, the report
scripts' own file streams (foundation/runtime/Streams.cpp); a Qt device
over a handle the module gave (`open(x.Handle(), ...)`) or a `QBuffer` in
memory; and the test tree (tests/, bench/, fuzz/), with the folders that
are no product code.

Prints one line per offending call and exits 1; exits 0 when every file is
written through the module.
"""
import pathlib
import re
import sys

from product_sources import code_only, product_sources, report, without_comments

ALLOWED = {
    "foundation/runtime/FileWriting.cpp",
    "foundation/runtime/ScratchFile.cpp",
    "foundation/runtime/Streams.cpp",
}

STREAM = re.compile(r"\b(?:basic_)?ofstream\b|\bstd::fstream\b|\bwofstream\b")
FOPEN = re.compile(r"\bf(?:re)?open(?:64)?\s*\(")
OPEN = re.compile(r"\b(?:open|openat|open64|openat64)\s*\(")
CREAT = re.compile(r"\bcreat\s*\(")
WRITING_FLAGS = re.compile(r"\bO_(?:CREAT|WRONLY|RDWR|TRUNC|APPEND|TMPFILE)\b")
QT_OPEN = re.compile(r"(?:\.|->)\s*open\s*\(")
RECEIVER = re.compile(r"([A-Za-z_]\w*)\s*$")
# Words without which a text holds none of the calls: the texts that hold
# none are not read further.
KEYWORDS = ("fstream", "fopen", "open", "creat", "QSaveFile", "rename", "linkat", "copy_file")
QT_WRITING = re.compile(r"\b(?:QIODevice|QIODeviceBase|QFile|QFileDevice)::(?:WriteOnly|ReadWrite|Append|Truncate)\b")
QSAVEFILE = re.compile(r"\bQSaveFile\b")
RENAME = re.compile(r"\b(?:rename|renameat2?|linkat|copy_file)\s*\(")


def call_arguments(text, open_paren):
    """The text between the parenthesis at open_paren and its match."""
    depth = 0
    for i in range(open_paren, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[open_paren + 1 : i]
    return text[open_paren + 1 :]


def first_argument(arguments):
    depth = 0
    for i, c in enumerate(arguments):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            return arguments[:i]
    return arguments


def offences(text):
    """(line, what) for each opening for writing in a source text."""
    found = []
    if not any(word in text for word in KEYWORDS):
        return found
    code = without_comments(text)
    bare = code_only(text)

    def line_of(at):
        return code.count("\n", 0, at) + 1

    def calls(pattern, word):
        # A member call (x.open, x->open) is no system call.
        if word not in bare:
            return []
        return [m for m in pattern.finditer(bare) if not bare[: m.start()].rstrip().endswith((".", "->"))]

    if "fstream" in bare:
        for m in STREAM.finditer(bare):
            found.append((line_of(m.start()), "an output file stream"))
    if "fopen" in bare:
        for m in FOPEN.finditer(bare):
            modes = re.findall(r'"([^"]*)"', call_arguments(code, m.end() - 1))
            if any(set(mode) & set("wa+") for mode in modes):
                found.append((line_of(m.start()), "fopen for writing"))
    if WRITING_FLAGS.search(bare):
        for m in calls(OPEN, "open"):
            if WRITING_FLAGS.search(call_arguments(bare, m.end() - 1)):
                found.append((line_of(m.start()), "open with a flag that creates or writes"))
    for m in calls(CREAT, "creat"):
        found.append((line_of(m.start()), "creat"))
    if QT_WRITING.search(bare):
        buffers = set(re.findall(r"\bQBuffer\s*\*?\s*([A-Za-z_]\w*)", bare))
        for m in QT_OPEN.finditer(bare):
            arguments = call_arguments(bare, m.end() - 1)
            if not QT_WRITING.search(arguments):
                continue
            receiver = RECEIVER.search(bare[max(0, m.start() - 80) : m.start()])
            if (receiver and receiver.group(1) in buffers) or re.search(r"\bHandle\s*\(\s*\)", first_argument(arguments)):
                continue
            found.append((line_of(m.start()), "a Qt file opened to write"))
    if "QSaveFile" in bare:
        for m in QSAVEFILE.finditer(bare):
            found.append((line_of(m.start()), "QSaveFile"))
    if any(word in bare for word in ("rename", "linkat", "copy_file")):
        for m in RENAME.finditer(bare):
            found.append((line_of(m.start()), "a rename or a link"))
    return sorted(found)


def check(root):
    problems = []
    for relative, path in product_sources(root):
        if relative.as_posix() in ALLOWED:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for line, what in offences(text):
            problems.append(
                f"{relative.as_posix()}:{line}: {what}: files are written through foundation/runtime/FileWriting"
            )
    return problems


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else ".").resolve()
    return report(check(root))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
