#!/usr/bin/python3
"""The print server check on small trees of its own: what it lets through
and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_print_server  # noqa: E402
from product_sources import written_tree  # noqa: E402


def check(files):
    with written_tree(files) as root:
        return check_print_server.offences(root)


class PrintServerCalls(unittest.TestCase):
    def test_each_unbounded_call_is_refused_even_in_the_printing_layer(self):
        for use in [
            "cupsCreateJob(CUPS_HTTP_DEFAULT, p, t, 0, o);",
            "n = cupsGetDests(&dests);",
            "d = cupsGetNamedDest(http, p, nullptr);",
            "::cupsPrintFile(p, f, t, 0, o);",
            "server.Call([&](http_t* Http) { job = cupsCreateJob(Http, p, t, n, o); });",
            "const QPrinterInfo info = QPrinterInfo::printerInfo(n);",
            "QPrinter printer(info);",
        ]:
            for file in ["platform/print/Jobs.cpp", "platform/print/PrintServer.cpp", "report/Print.cpp"]:
                with self.subTest(use=use, file=file):
                    found = check({file: "void f() {\n  " + use + "\n}\n"})
                    self.assertGreaterEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(file + ":2: "), found)

    def test_connecting_is_refused_outside_the_connection(self):
        for use in ["h = httpConnect2(s, p, a, AF_UNSPEC, e, 1, 0, nullptr);", "httpReconnect2(h, 1000, &c);",
                    "a = httpAddrGetList(s, AF_UNSPEC, p);"]:
            with self.subTest(use=use):
                found = check({"platform/print/Jobs.cpp": "void f() {\n  " + use + "\n}\n"})
                self.assertEqual(len(found), 1, found)
                self.assertIn("connects around the print server's bound", found[0])
                self.assertEqual(check({"platform/print/PrintServer.cpp": use + "\n"}), [])

    def test_calls_on_the_bounded_connection_tests_and_comments_pass(self):
        files = {
            "platform/print/Jobs.cpp": (
                "server.Call([&](http_t* Http) { answer = cupsDoRequest(Http, request, r); });\n"
                "cupsGetDests2(Http, &list);\n"
                "// cupsGetDests(&dests) waits for ever\n"
                'const char* s = "QPrinterInfo";\n'
                "int myCupsGetDests(int); obj.cupsGetDests(x);\n"
            ),
            "tests/platform/print/Test.cpp": "cupsSetServer(s); cupsGetDests(&d);\n",
        }
        self.assertEqual(check(files), [])

    def test_the_servers_name_is_looked_up_only_with_a_time_out(self):
        for use in [
            "TBlockSocket().ResolveNameToIP(host, ips);",
            "TBlockSocket socket;\n  socket.ResolveNameToIP(host, ips);",
            "socket->ResolveName(host);",
            "socket.ResolveNameToIP(host, ips);\n  socket.SetConnectionTimeout(ms);",
            "MakeSocket().ResolveIPToName(ip);",
        ]:
            with self.subTest(use=use):
                found = check({"platform/print/PrintServer.cpp": "void f() {\n  " + use + "\n}\n"})
                self.assertEqual(len(found), 1, found)
                self.assertIn("looks the print server's name up with no time-out", found[0])
                self.assertTrue(found[0].startswith("platform/print/PrintServer.cpp:"), found)
        files = {
            "platform/print/PrintServer.cpp": (
                "TBlockSocket socket;\nsocket.SetConnectionTimeout(FIdleMs);\nsocket.ResolveNameToIP(host, ips);\n"
                "// TBlockSocket().ResolveNameToIP(host, ips)\n"
            ),
            "net/http/Send.cpp": "FSock->ResolveName(host);\n",
        }
        self.assertEqual(check(files), [])


if __name__ == "__main__":
    unittest.main()
