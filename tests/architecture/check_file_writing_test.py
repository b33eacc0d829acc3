#!/usr/bin/python3
"""The file check on small trees of its own: each way of opening a file for
writing or for reading it stops outside the modules, and the neighbours it
lets through (the other way of opening, memory buffers, handles the module
gave, declarations, the modules themselves, the test tree)."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_file_writing  # noqa: E402

REFUSED = [
    ("std::ofstream out(name, std::ios::binary);", "an output file stream"),
    ("std::fstream both(name);", "an output file stream"),
    ('FILE* f = fopen(name, "wb");', "fopen for writing"),
    ('FILE* f = std::fopen(name, "a");', "fopen for writing"),
    ('FILE* f = fopen(name, "r+");', "fopen for writing"),
    ("int fd = ::open(name, O_WRONLY | O_CREAT, 0644);", "open with a flag that creates or writes"),
    ("int fd = open(name,\n    O_RDWR);", "open with a flag that creates or writes"),
    ("int fd = openat(dir, name, O_CREAT | O_EXCL, 0600);", "open with a flag that creates or writes"),
    ("int fd = creat(name, 0644);", "creat"),
    ("QFile file(name); file.open(QIODevice::WriteOnly);", "a Qt file opened to write"),
    ("file->open(QIODevice::ReadWrite | QIODevice::Truncate);", "a Qt file opened to write"),
    ("QSaveFile file(name);", "QSaveFile"),
    ("int fd = ::mkstemp(name.data());", "a temporary file outside the module"),
    ("int fd = mkostemp(name.data(), O_CLOEXEC);", "a temporary file outside the module"),
    ("FILE* f = std::tmpfile();", "a temporary file outside the module"),
    ("auto spool = std::make_unique<QTemporaryFile>();", "a temporary file outside the module"),
    ("std::rename(a, b);", "a rename or a link"),
    ("::rename(a, b);", "a rename or a link"),
    ("fs::rename(a, b, error);", "a rename or a link"),
    ("::renameat(d, a, d, b);", "a rename or a link"),
    ("::linkat(d, a, d, b, 0);", "a rename or a link"),
    ("std::filesystem::copy_file(a, b);", "a rename or a link"),
]

LET_THROUGH = [
    "std::ifstream in(name, std::ios::binary);",
    'FILE* f = fopen(name, "rb");',
    "int fd = ::open(name, O_RDONLY | O_CLOEXEC);",
    "int fd = openat(dir, name, O_RDONLY | O_DIRECTORY);",
    "QFile file; file.open(OpenTemporaryFile(), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle);",
    "QBuffer buffer; buffer.open(QIODevice::WriteOnly);",
    "QFile file; file.open(Scratch.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);",
    "QFile file(name); file.open(QIODevice::ReadOnly);",
    "stream.open(name, fmCreate);",
    "FIni.Rename(name, true);",
    "// std::ofstream in a comment, rename(a, b) too\n/* ::open(name, O_CREAT) */",
    'Log("std::ofstream rename( open(x, O_CREAT)");',
    "WriteFileReplacing(name, bytes);",
    "const int handle = OpenTemporaryFile();",
]


READING_REFUSED = [
    ("std::ifstream in(name, std::ios::binary);", "an input file stream"),
    ("std::wifstream in(name);", "an input file stream"),
    ('FILE* f = fopen(name, "rb");', "fopen for reading"),
    ('FILE* f = std::fopen(name, "r");', "fopen for reading"),
    ("int fd = ::open(name, O_RDONLY | O_CLOEXEC);", "open for reading"),
    ("int fd = openat(dir,\n    name, O_RDONLY);", "open for reading"),
    ("int fd = ::open(name, flags);", "open for reading"),
    ('BIO* bio = BIO_new_file(name, "rb");', "OpenSSL opening a file"),
    ("BIO_read_filename(bio, name);", "OpenSSL opening a file"),
    ("SSL_CTX_use_certificate_chain_file(ctx, name);", "OpenSSL opening a file"),
    ("SSL_CTX_use_PrivateKey_file(ctx, name, SSL_FILETYPE_PEM);", "OpenSSL opening a file"),
    ("SSL_CTX_load_verify_locations(ctx, name, nullptr);", "OpenSSL opening a file"),
    ("SSL_CTX_load_verify_dir(ctx, folder);", "OpenSSL opening a file"),
    ("X509_LOOKUP_add_dir(lookup, folder, X509_FILETYPE_PEM);", "OpenSSL opening a file"),
    ("X509* x = PEM_read_X509(fp, nullptr, nullptr, nullptr);", "OpenSSL opening a file"),
    ("PKCS12* p = d2i_PKCS12_fp(fp, nullptr);", "OpenSSL opening a file"),
    ("xmlDocPtr doc = xmlReadFile(name, nullptr, 0);", "libxml2 opening a file"),
    ("return xmlParseFile(name);", "libxml2 opening a file"),
    ("auto* ctxt = xmlSchemaNewParserCtxt(name);", "libxml2 opening a file"),
    ("QFile file(name); file.open(QIODevice::ReadOnly);", "a Qt file opened to read"),
]

READING_LET_THROUGH = [
    "const std::string bytes = ReadFileBytes(name);",
    "TFileStream stream(name, fmOpenRead | fmShareDenyWrite);",
    "int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);",
    "int fd = ::open(name, O_PATH);",
    "int fd = ::open(name, O_WRONLY | O_CREAT, 0644);",
    "return open(std::string(To).c_str(), std::string(From).c_str());",
    "iconv.open(to, from);",
    'FILE* f = fopen(name, "wb");',
    "PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);",
    "d2i_X509_bio(bio, nullptr);",
    "xmlDocPtr xmlParseFile(const char* filename) {",
    "xmlSchemaParserCtxtPtr xmlSchemaNewParserCtxt(const char* URL);",
    "xmlDocPtr doc = xmlReadMemory(bytes, size, name, nullptr, 0);",
    "QBuffer buffer; buffer.open(QIODevice::ReadOnly);",
    "QFile file; file.open(Scratch.Handle(), QIODevice::ReadOnly);",
    "// std::ifstream in a comment, BIO_new_file(name) too\n/* ::open(name, O_RDONLY) */",
    'Log("std::ifstream xmlReadFile( BIO_new_file(");',
]

LOOKS_REFUSED = [
    "if (std::filesystem::is_regular_file(name, error)) bytes = ReadFileBytes(name);",
    "if (!fs::exists(name, error)) return {};",
    "if (entry.is_regular_file(error)) files.push_back(entry.path());",
]

LOOKS_LET_THROUGH = [
    "if (fs::exists(fs::symlink_status(name, error))) Falha(name);",
    "const auto held = [&] { return std::filesystem::exists(std::filesystem::symlink_status(name, e)); };",
    "if (FileIsMissing(name)) throw EQuilException(kNaoEncontrado);",
    "if (fs::is_directory(name, error)) ListFolder(name);",
    "return Ini.SectionExists(name);",
    "// is_regular_file(name) in a comment",
]

FOUND_REFUSED = [
    "return LerArquivoXml(Arquivo);",
    "const std::string bytes = ReadFileBytes(name);",
    "if (!TryReadFileBytes(name, bytes, error)) return;",
    "Memo1.Lines().LoadFromFile(Arquivo);",
    "notas->LoadFromFile(Path, false);",
    "TFileStream stream(name, fmOpenRead | fmShareDenyWrite);",
]

FOUND_LET_THROUGH = [
    "return LerArquivoXml(Arquivo, TFileNamed::InFolder);",
    "const std::string bytes = ReadFoundFileBytes(name);",
    "if (!TryReadFoundFileBytes(name, bytes, error)) return;",
    "void TNotasDoMes::LoadFromFile(const std::string& Path) {",
    "documento.LoadFromStream(lidos);",
]


def tree(files):
    folder = tempfile.TemporaryDirectory()
    root = pathlib.Path(folder.name)
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return folder, root


class FileWritingCheck(unittest.TestCase):
    def test_each_opening_for_writing_is_refused_outside_the_module(self):
        for snippet, what in REFUSED:
            with self.subTest(snippet=snippet):
                self.assertEqual([what for _, what in check_file_writing.offences(snippet)], [what])

    def test_readings_buffers_and_the_modules_names_pass(self):
        for snippet in LET_THROUGH:
            with self.subTest(snippet=snippet):
                self.assertEqual(check_file_writing.offences(snippet), [])

    def test_the_module_and_the_test_tree_may_write_and_the_rest_may_not(self):
        writing = "void f() { std::ofstream out(\"x\"); ::rename(\"a\", \"b\"); }\n"
        folder, root = tree(
            {
                "foundation/runtime/FileWriting.cpp": writing,
                "foundation/runtime/ScratchFile.cpp": writing,
                "tests/foundation/WritingTest.cpp": writing,
                "bench/harness.cpp": writing,
                "fuzz/target.cpp": writing,
                "build/test/generated.cpp": writing,
                "app/Main.cpp": "\n" + writing,
                "report/Engine.h": "int x;\n",
            }
        )
        with folder:
            problems = check_file_writing.check(root)
        self.assertEqual(
            problems,
            [
                "app/Main.cpp:2: a rename or a link: files are written through foundation/runtime/FileWriting",
                "app/Main.cpp:2: an output file stream: files are written through foundation/runtime/FileWriting",
            ],
        )


class FileReadingCheck(unittest.TestCase):
    def test_each_opening_for_reading_is_refused_outside_the_module(self):
        for snippet, what in READING_REFUSED:
            with self.subTest(snippet=snippet):
                self.assertEqual([what for _, what in check_file_writing.reading_offences(snippet)], [what])

    def test_the_modules_routes_writings_folders_and_declarations_pass(self):
        for snippet in READING_LET_THROUGH:
            with self.subTest(snippet=snippet):
                self.assertEqual(check_file_writing.reading_offences(snippet), [])

    def test_the_reading_module_and_the_test_tree_may_read_and_the_rest_may_not(self):
        reading = 'void f() { std::ifstream in("x"); ::open("y", O_RDONLY); }\n'
        folder, root = tree(
            {
                "foundation/runtime/FileReading.cpp": reading,
                "foundation/runtime/FileBase.cpp": reading,
                "foundation/runtime/FileWriting.cpp": "\n" + reading,
                "tests/foundation/ReadingTest.cpp": reading,
                "fuzz/target.cpp": reading,
                "build/test/generated.cpp": reading,
                "webservices/Integrador.cpp": reading,
            }
        )
        with folder:
            problems = check_file_writing.check(root)
        self.assertEqual(
            problems,
            [
                "foundation/runtime/FileWriting.cpp:2: an input file stream: "
                "files are read through foundation/runtime/FileReading",
                "foundation/runtime/FileWriting.cpp:2: open for reading: "
                "files are read through foundation/runtime/FileReading",
                "webservices/Integrador.cpp:1: an input file stream: "
                "files are read through foundation/runtime/FileReading",
                "webservices/Integrador.cpp:1: open for reading: files are read through foundation/runtime/FileReading",
            ],
        )


class TwoWaysOfReadingCheck(unittest.TestCase):
    def test_a_look_before_a_read_is_refused_and_a_look_at_any_entry_passes(self):
        for snippet in LOOKS_REFUSED:
            with self.subTest(snippet=snippet):
                self.assertEqual(
                    [what for _, what in check_file_writing.look_offences(snippet)],
                    ["a look at a file before its reading"],
                )
        for snippet in LOOKS_LET_THROUGH:
            with self.subTest(snippet=snippet):
                self.assertEqual(check_file_writing.look_offences(snippet), [])

    def test_a_reader_of_found_entries_reads_them_as_found(self):
        for snippet in FOUND_REFUSED:
            with self.subTest(snippet=snippet):
                self.assertEqual(
                    [what for _, what in check_file_writing.found_offences(snippet)],
                    ["a read of a found entry through a link"],
                )
        for snippet in FOUND_LET_THROUGH:
            with self.subTest(snippet=snippet):
                self.assertEqual(check_file_writing.found_offences(snippet), [])

    def test_a_walk_of_links_of_its_own_is_refused_outside_the_modules(self):
        for snippet in (
            "auto t = fs::read_symlink(name);",
            "ssize_t n = ::readlink(name, buf, sizeof buf);",
            "char* r = realpath(name, nullptr);",
            "auto c = std::filesystem::weakly_canonical(name);",
        ):
            with self.subTest(snippet=snippet):
                self.assertEqual(
                    [what for _, what in check_file_writing.link_walk_offences(snippet)], ["a walk of links of its own"]
                )
        for snippet in ("SaveTargetThroughLinks(name, target);", "// read_symlink(name)", "path.canonical_form();"):
            with self.subTest(snippet=snippet):
                self.assertEqual(check_file_writing.link_walk_offences(snippet), [])
        walk = "std::string f(const std::string& n) { return fs::read_symlink(n).string(); }\n"
        folder, root = tree(
            {
                "foundation/runtime/FileBase.cpp": walk,
                "foundation/util/QuilUtilFiles.cpp": walk,
                "net/http/QuilIBGE.cpp": walk,
                "tests/net/QuilIBGETest.cpp": walk,
            }
        )
        with folder:
            problems = check_file_writing.check(root)
        self.assertEqual(
            problems,
            [
                "net/http/QuilIBGE.cpp:1: a walk of links of its own: a save through a link goes where the system "
                "leads (SaveTargetThroughLinks), a read follows links as the system does"
            ],
        )

    def test_the_readers_of_found_entries_and_the_looks_allowed_by_name(self):
        users = "std::string f(const std::string& n) { return LerArquivoXml(n); }\n"
        look = "bool f(const std::string& n) { return std::filesystem::is_regular_file(n); }\n"
        folder, root = tree(
            {
                "webservices/QuilIntegrador.cpp": users,
                "webservices/Leitor.cpp": users,
                "webservices/NFeWebServices.cpp": look,
                "nfe/Outro.cpp": look,
                "tests/nfe/OutroTest.cpp": look,
            }
        )
        with folder:
            problems = check_file_writing.check(root)
        self.assertEqual(
            problems,
            [
                "nfe/Outro.cpp:1: a look at a file before its reading: the reading judges a file once "
                "(IsMissing, EFNotFound)",
                "webservices/QuilIntegrador.cpp:1: a read of a found entry through a link: entries of the fiscal "
                "integrator's output folder are read with ReadFoundFileBytes",
            ],
        )


if __name__ == "__main__":
    unittest.main()
