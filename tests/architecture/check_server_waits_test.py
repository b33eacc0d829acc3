#!/usr/bin/python3
"""The servers' waits check on small trees of its own: what it lets through
and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_server_waits  # noqa: E402
from product_sources import written_tree  # noqa: E402


def check(files):
    with written_tree(files) as root:
        return check_server_waits.offences(root)


class ServerWaits(unittest.TestCase):
    def test_sockets_and_waits_outside_the_http_layer_are_refused(self):
        for use, said in [
            ("TTCPBlockSocket peer;", "waits on a client outside the HTTP layer"),
            ("std::unique_ptr<TBlockSocket> s;", "waits on a client outside the HTTP layer"),
            ("::poll(&p, 1, -1);", "waits outside the HTTP layer"),
            ("int c = accept(fd, nullptr, nullptr);", "waits outside the HTTP layer"),
        ]:
            for file in ["server/CloudServer.cpp", "server/sefaz/SefazLotes.cpp", "server/app/main.cpp"]:
                with self.subTest(use=use, file=file):
                    found = check({file: "void f() {\n  " + use + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(file + ":2: "), found)
                    self.assertIn(said, found[0])

    def test_programs_start_only_in_the_checks_runner(self):
        for use in ["::posix_spawn(&pid, p, nullptr, nullptr, argv, environ);", "pid_t p = fork();",
                    "execvp(argv[0], argv);", "std::system(command);", "FILE* f = popen(c, \"r\");"]:
            with self.subTest(use=use):
                found = check({"server/sefaz/SefazServer.cpp": "void f() {\n  " + use + "\n}\n"})
                self.assertEqual(len(found), 1, found)
                self.assertIn("starts a program outside server/sefaz/SefazVerificacoes.cpp", found[0])
                self.assertEqual(check({"server/sefaz/SefazVerificacoes.cpp": use + "\n"}), [])

    def test_the_http_layer_the_runner_tests_comments_and_other_folders_pass(self):
        files = {
            "server/http/HttpServer.cpp": "TTCPBlockSocket peer; ::poll(w, n, 100); accept(s, 0, 0);\n",
            "server/sefaz/SefazVerificacoes.cpp": "::poll(&espera, 1, 250); posix_spawn(&p, a, 0, 0, v, e);\n",
            "server/CloudServer.cpp": "// a TTCPBlockSocket would poll( here\nconst char* s = \"fork()\";\nx.poll(1);\n",
            "platform/win/ShellApi.cpp": "posix_spawnp(&pid, \"xdg-open\", 0, 0, argv, environ);\n",
            "tests/server/Test.cpp": "TTCPBlockSocket client; fork();\n",
        }
        self.assertEqual(check(files), [])


if __name__ == "__main__":
    unittest.main()
