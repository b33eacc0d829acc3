#!/usr/bin/python3
"""The file-writing check on small trees of its own: each way of opening a
file for writing it stops outside the module, and the neighbours it lets
through (readings, memory buffers, the module itself, the test tree)."""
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
    "QBuffer buffer; buffer.open(QIODevice::WriteOnly);",
    "QFile file; file.open(Scratch.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);",
    "QFile file(name); file.open(QIODevice::ReadOnly);",
    "stream.open(name, fmCreate);",
    "FIni.Rename(name, true);",
    "// std::ofstream in a comment, rename(a, b) too\n/* ::open(name, O_CREAT) */",
    'Log("std::ofstream rename( open(x, O_CREAT)");',
    "WriteFileReplacing(name, bytes);",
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


if __name__ == "__main__":
    unittest.main()
