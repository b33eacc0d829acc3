#!/usr/bin/python3
"""Checks that the product opens files for writing only through its one
file-writing module, foundation/runtime/FileWriting (with its scratch file,
foundation/runtime/ScratchFile), and for reading only through its one
file-reading module, foundation/runtime/FileReading.

    check_file_writing.py [ROOT]

Refused elsewhere: an output file stream (`std::ofstream`, `std::fstream`),
`fopen`/`freopen` for writing, `open`/`openat`/`creat` with a flag that
creates or writes (`O_CREAT`, `O_WRONLY`, `O_RDWR`, `O_TRUNC`, `O_APPEND`,
`O_TMPFILE`), a temporary file made by the system's or Qt's own means
(`mkstemp` and its kin, `tmpfile`, `QTemporaryFile`), a Qt file opened to
write or a `QSaveFile`, and a rename or a link (`rename`, `renameat`, `std::filesystem::rename`, `linkat`,
`copy_file`). Let through: the module itself; `TFileStream`, the report
scripts' own file streams (foundation/runtime/Streams.cpp); a Qt device
over a handle the module gave (`open(x.Handle(), ...)`) or a `QBuffer` in
memory; and the test tree (tests/, bench/, fuzz/), with the folders that
are no product code.

Refused for reading outside the reading module (and the pieces under both,
foundation/runtime/FileBase): an input file stream (`std::ifstream`),
`fopen` for reading, `open`/`openat` of a file for reading (`O_RDONLY`, or
a call of the system's `::open` without a writing flag; a folder opened with
`O_DIRECTORY` or `O_PATH` is no file), OpenSSL opening a file by itself
(`BIO_new_file`, `BIO_read_filename`, the `SSL_CTX_use_*_file` and
`SSL_CTX_load_verify_locations`/`_file` loaders, `X509_LOOKUP_load_file`,
the `PEM_read_*`/`d2i_*_fp` readers of a `FILE`), libxml2 reading a file
by itself (`xmlReadFile`, `xmlCtxtReadFile`, `xmlParseFile` and the schema
parser of a file name, `xmlSchemaNewParserCtxt`), and a Qt file opened to
read by name. `TFileStream` opened to read is the reading module's own route.

The reading module reads in two ways, by who named the file: a file the
user or the configuration names, through a link at its name
(`ReadFileBytes`, `TryReadFileBytes`, `TFileStream`, every `LoadFromFile`),
and an entry the library found in a folder another program or user can
write, never through a link (`ReadFoundFileBytes`, `TryReadFoundFileBytes`,
`LerArquivoXml(..., TFileNamed::InFolder)`). Refused besides:
- in the readers of such folders (FOUND_READERS), a read the user's way;
- anywhere, a look at a file before its reading (`is_regular_file`,
  `exists`, but of `symlink_status`, which asks whether any entry holds a
  name before a save): the reading judges a file once, and tells a missing
  one (`IsMissing`, `EFNotFound`, `FileIsMissing`). LOOKS_ALLOWED lists the
  looks that come before no reading.

Refused besides, outside the modules, a walk of links of its own
(`readlink`, `read_symlink`, `realpath`, `canonical`): a save through the
user's link goes where the system's own following leads, within the
protected-links rule (`SaveTargetThroughLinks`), and a read follows links
as the system does. LINK_WALKS_ALLOWED lists the walks that lead no save
and no read elsewhere.

Prints one line per offending call and exits 1; exits 0 when every file is
written and read through the modules.
"""
import pathlib
import re
import sys

from product_sources import code_only, line_at, product_sources, report, without_comments

ALLOWED = {
    "foundation/runtime/FileBase.cpp",
    "foundation/runtime/FileWriting.cpp",
    "foundation/runtime/ScratchFile.cpp",
    "foundation/runtime/Streams.cpp",
}
READING_ALLOWED = {
    "foundation/runtime/FileBase.cpp",
    "foundation/runtime/FileReading.cpp",
}
# The readers of entries found in folders others write, and the folder.
FOUND_READERS = {
    "webservices/QuilIntegrador.cpp": "the fiscal integrator's output folder",
    "app/UnResumo.cpp": "the month's folder the application reads back",
    "app/NotasDoMes.cpp": "the month's folder the application reads back",
}
# Looks at a file that come before no reading of it, and why.
LOOKS_ALLOWED = {
    "webservices/NFeWebServices.cpp": "whether the file a note came from is still there, before a save over it",
}

# Walks of links outside the modules that lead no save, and why.
LINK_WALKS_ALLOWED = {
    "foundation/util/QuilUtilFiles.cpp": "the program's own path, /proc/self/exe",
    "net/socket/SocketApi.cpp": "the system's hosts file, named as the system names it before it is read",
}
LINK_WALK = re.compile(r"\b(?:read_symlink|readlink(?:at)?|realpath|(?:weakly_)?canonical)\s*\(")

STREAM = re.compile(r"\b(?:basic_)?ofstream\b|\bstd::fstream\b|\bwofstream\b")
FOPEN = re.compile(r"\bf(?:re)?open(?:64)?\s*\(")
OPEN = re.compile(r"\b(?:open|openat|open64|openat64)\s*\(")
CREAT = re.compile(r"\bcreat\s*\(")
WRITING_FLAGS = re.compile(r"\bO_(?:CREAT|WRONLY|RDWR|TRUNC|APPEND|TMPFILE)\b")
QT_OPEN = re.compile(r"(?:\.|->)\s*open\s*\(")
RECEIVER = re.compile(r"([A-Za-z_]\w*)\s*$")
# Words without which a text holds none of the calls: the texts that hold
# none are not read further.
KEYWORDS = ("fstream", "fopen", "open", "creat", "QSaveFile", "rename", "linkat", "copy_file", "stemp", "tmpfile",
            "QTemporaryFile")
QT_WRITING = re.compile(r"\b(?:QIODevice|QIODeviceBase|QFile|QFileDevice)::(?:WriteOnly|ReadWrite|Append|Truncate)\b")
QSAVEFILE = re.compile(r"\bQSaveFile\b")
TEMPORARY = re.compile(r"\b(?:mk(?:o)?stemps?|tmpfile|tmpfile64)\s*\(|\bQTemporaryFile\b")
RENAME = re.compile(r"\b(?:rename|renameat2?|linkat|copy_file)\s*\(")

INPUT_STREAM = re.compile(r"\b(?:basic_|w)?ifstream\b")
FOLDER_FLAGS = re.compile(r"\bO_(?:DIRECTORY|PATH)\b")
READING_FLAG = re.compile(r"\bO_RDONLY\b")
SYSTEM_OPEN = re.compile(r"::\s*(?:open|openat|open64|openat64)\s*\(")
OPENSSL_FILE = re.compile(
    r"\b(?:BIO_new_file|BIO_read_filename|SSL_CTX_use_(?:certificate|certificate_chain|PrivateKey|RSAPrivateKey)_file"
    r"|SSL_use_(?:certificate|PrivateKey|RSAPrivateKey)_file|SSL_CTX_load_verify_(?:locations|file|dir|store)"
    r"|X509_LOOKUP_load_file|X509_LOOKUP_add_dir|X509_load_cert_(?:crl_)?file|PEM_read_(?!bio)\w+|d2i_\w+_fp)\s*\("
)
LIBXML_FILE = re.compile(r"\b(?:xmlReadFile|xmlCtxtReadFile|htmlReadFile|xmlParseFile|xmlSchemaNewParserCtxt)\s*\(")
QT_READING = re.compile(r"\b(?:QIODevice|QIODeviceBase|QFile|QFileDevice)::ReadOnly\b")
# Words without which a text holds none of the reading calls.
READING_KEYWORDS = ("ifstream", "fopen", "open", "BIO_", "SSL_", "X509_", "PEM_read_", "d2i_", "xml", "File", "ReadOnly")
# A look at a file before its reading: whether it is a regular file, or is
# there (but whether any entry holds the name, asked of symlink_status).
LOOK = re.compile(r"\b(?:is_regular_file|exists)\s*\(")
# Reads the user's way, which a reader of found entries makes none of.
USERS_READ = re.compile(r"\b(?:ReadFileBytes|TryReadFileBytes|LerArquivoXml)\s*\(|(?:\.|->)\s*LoadFromFile\s*\(")
USERS_STREAM = re.compile(r"\bTFileStream\b[^;]*\bfmOpenRead\b")
# What may stand before a name without making it a call: a declaration or a
# definition names a type there.
NOT_A_CALL_BEFORE = re.compile(r"[A-Za-z_]\w*[\s*&]*$")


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


def texts_naming(text, keywords):
    """The text without its comments, and without its comments and literals,
    when it names any of the keywords; (None, None) when it names none."""
    if not any(word in text for word in keywords):
        return None, None
    return without_comments(text), code_only(text)


def offences(text):
    """(line, what) for each opening for writing in a source text."""
    found = []
    code, bare = texts_naming(text, KEYWORDS)
    if code is None:
        return found

    def calls(pattern, word):
        # A member call (x.open, x->open) is no system call.
        if word not in bare:
            return []
        return [m for m in pattern.finditer(bare) if not bare[: m.start()].rstrip().endswith((".", "->"))]

    if "fstream" in bare:
        for m in STREAM.finditer(bare):
            found.append((line_at(code, m.start()), "an output file stream"))
    if "fopen" in bare:
        for m in FOPEN.finditer(bare):
            modes = re.findall(r'"([^"]*)"', call_arguments(code, m.end() - 1))
            if any(set(mode) & set("wa+") for mode in modes):
                found.append((line_at(code, m.start()), "fopen for writing"))
    if WRITING_FLAGS.search(bare):
        for m in calls(OPEN, "open"):
            if WRITING_FLAGS.search(call_arguments(bare, m.end() - 1)):
                found.append((line_at(code, m.start()), "open with a flag that creates or writes"))
    for m in calls(CREAT, "creat"):
        found.append((line_at(code, m.start()), "creat"))
    if QT_WRITING.search(bare):
        buffers = set(re.findall(r"\bQBuffer\s*\*?\s*([A-Za-z_]\w*)", bare))
        for m in QT_OPEN.finditer(bare):
            arguments = call_arguments(bare, m.end() - 1)
            if not QT_WRITING.search(arguments):
                continue
            receiver = RECEIVER.search(bare[max(0, m.start() - 80) : m.start()])
            if (receiver and receiver.group(1) in buffers) or re.search(
                r"\b(?:Handle\s*\(\s*\)|OpenTemporaryFile\s*\()", first_argument(arguments)
            ):
                continue
            found.append((line_at(code, m.start()), "a Qt file opened to write"))
    if "QSaveFile" in bare:
        for m in QSAVEFILE.finditer(bare):
            found.append((line_at(code, m.start()), "QSaveFile"))
    for m in TEMPORARY.finditer(bare):
        if not bare[: m.start()].rstrip().endswith((".", "->")):
            found.append((line_at(code, m.start()), "a temporary file outside the module"))
    if any(word in bare for word in ("rename", "linkat", "copy_file")):
        for m in RENAME.finditer(bare):
            found.append((line_at(code, m.start()), "a rename or a link"))
    return sorted(found)


def reading_offences(text):
    """(line, what) for each opening of a file for reading in a source text."""
    found = []
    code, bare = texts_naming(text, READING_KEYWORDS)
    if code is None:
        return found

    def called(m):
        before = bare[: m.start()].rstrip()
        if before.endswith((".", "->")):
            return False
        # A declaration or a definition ("xmlDocPtr xmlParseFile(...)"), not
        # a call; "return f(...)" is one.
        word = NOT_A_CALL_BEFORE.search(before)
        return not word or word.group(0).strip(" *&") in ("return", "co_return", "throw", "else")

    if "ifstream" in bare:
        for m in INPUT_STREAM.finditer(bare):
            found.append((line_at(code, m.start()), "an input file stream"))
    if "fopen" in bare:
        for m in FOPEN.finditer(bare):
            modes = re.findall(r'"([^"]*)"', call_arguments(code, m.end() - 1))
            if not any(set(mode) & set("wa+") for mode in modes):
                found.append((line_at(code, m.start()), "fopen for reading"))
    if "open" in bare:
        for m in OPEN.finditer(bare):
            if bare[: m.start()].rstrip().endswith((".", "->")):
                continue
            arguments = call_arguments(bare, m.end() - 1)
            if WRITING_FLAGS.search(arguments) or FOLDER_FLAGS.search(arguments):
                continue
            if READING_FLAG.search(arguments) or SYSTEM_OPEN.match(bare, m.start() - 2 if m.start() >= 2 else 0):
                found.append((line_at(code, m.start()), "open for reading"))
    for m in OPENSSL_FILE.finditer(bare):
        if called(m):
            found.append((line_at(code, m.start()), "OpenSSL opening a file"))
    for m in LIBXML_FILE.finditer(bare):
        if called(m):
            found.append((line_at(code, m.start()), "libxml2 opening a file"))
    if QT_READING.search(bare):
        buffers = set(re.findall(r"\bQBuffer\s*\*?\s*([A-Za-z_]\w*)", bare))
        for m in QT_OPEN.finditer(bare):
            arguments = call_arguments(bare, m.end() - 1)
            if not QT_READING.search(arguments) or QT_WRITING.search(arguments):
                continue
            receiver = RECEIVER.search(bare[max(0, m.start() - 80) : m.start()])
            if (receiver and receiver.group(1) in buffers) or re.search(
                r"\b(?:Handle|OpenTemporaryFile)\s*\(", first_argument(arguments)
            ):
                continue
            found.append((line_at(code, m.start()), "a Qt file opened to read"))
    return sorted(found)


def look_offences(text):
    """(line, what) for each look at a file before its reading."""
    found = []
    code, bare = texts_naming(text, ("is_regular_file", "exists"))
    if code is None:
        return found
    for m in LOOK.finditer(bare):
        if re.match(r"\s*(?:std::filesystem::|fs::)?symlink_status\s*\(", call_arguments(bare, m.end() - 1)):
            continue
        found.append((line_at(code, m.start()), "a look at a file before its reading"))
    return found


def link_walk_offences(text):
    """(line, what) for each walk of links of its own."""
    code, bare = texts_naming(text, ("readlink", "read_symlink", "realpath", "canonical"))
    if code is None:
        return []
    return [
        (line_at(code, m.start()), "a walk of links of its own")
        for m in LINK_WALK.finditer(bare)
        if not bare[: m.start()].rstrip().endswith((".", "->"))
    ]


def found_offences(text):
    """(line, what) for each read the user's way in a reader of found
    entries: an entry found in a folder others write is read as found."""
    found = []
    code, bare = texts_naming(text, ("ReadFileBytes", "LerArquivoXml", "LoadFromFile", "TFileStream"))
    if code is None:
        return found
    for m in USERS_READ.finditer(bare):
        if m.group(0).startswith("LerArquivoXml") and "TFileNamed::InFolder" in call_arguments(bare, m.end() - 1):
            continue
        found.append((line_at(code, m.start()), "a read of a found entry through a link"))
    for m in USERS_STREAM.finditer(bare):
        found.append((line_at(code, m.start()), "a read of a found entry through a link"))
    return sorted(found)


def check(root):
    problems = []
    for relative, path in product_sources(root):
        name = relative.as_posix()
        writing = name not in ALLOWED
        reading = name not in READING_ALLOWED
        if not writing and not reading:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        if writing:
            for line, what in offences(text):
                problems.append(f"{name}:{line}: {what}: files are written through foundation/runtime/FileWriting")
        if reading:
            for line, what in reading_offences(text):
                problems.append(f"{name}:{line}: {what}: files are read through foundation/runtime/FileReading")
            if name not in LOOKS_ALLOWED:
                for line, what in look_offences(text):
                    problems.append(f"{name}:{line}: {what}: the reading judges a file once (IsMissing, EFNotFound)")
        if writing and reading and name not in LINK_WALKS_ALLOWED:
            for line, what in link_walk_offences(text):
                problems.append(
                    f"{name}:{line}: {what}: a save through a link goes where the system leads "
                    "(SaveTargetThroughLinks), a read follows links as the system does"
                )
        if name in FOUND_READERS:
            for line, what in found_offences(text):
                problems.append(
                    f"{name}:{line}: {what}: entries of {FOUND_READERS[name]} are read with ReadFoundFileBytes"
                )
    return problems


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else ".").resolve()
    return report(check(root))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
