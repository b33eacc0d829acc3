#!/usr/bin/python3
"""The raw send and receive check on small trees of its own: what it lets
through and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_raw_io  # noqa: E402
from product_sources import written_tree  # noqa: E402


def check(files):
    with written_tree(files) as root:
        return check_raw_io.offences(root)


class RawCalls(unittest.TestCase):
    def test_each_raw_call_outside_the_layer_is_refused(self):
        for call in [
            "::send(fd, p, n, 0);",
            "recv(fd, p, n, MSG_PEEK);",
            "n = ::recvfrom(fd, p, n, 0, a, l);",
            "sendmsg(fd, &m, 0);",
            "SSL_read(ssl, p, n);",
            "SSL_write_ex(ssl, p, n, &w);",
            "quil::Send(fd, p, n, 0);",
            "quil :: Recv(fd, p, n, 0);",
        ]:
            with self.subTest(call=call):
                found = check({"server/Serve.cpp": "void f() {\n  " + call + "\n}\n"})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith("server/Serve.cpp:2: raw "), found)

    def test_each_name_lookup_outside_the_socket_layer_is_refused(self):
        for folder in ["server/Serve.cpp", "net/ssl/Tls.cpp", "platform/print/Printers.cpp"]:
            for call in [
                "getaddrinfo(host, port, &hints, &list);",
                "::gethostbyname(name);",
                "h = gethostbyname2_r(n, AF_INET, &r, b, l, &p, &e);",
                "getnameinfo(a, l, h, n, s, m, 0);",
                "gethostbyaddr(&a, 4, AF_INET);",
                "getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);",
                "res_query(name, C_IN, T_A, b, n);",
                "quil::SetVarSin(sin, ip, port, f, p, t, true);",
                "quil :: ResolveNameToIP(name, f, p, t, list);",
                "a = httpAddrGetList(host, AF_UNSPEC, port);",
                "httpGetHostByName(name);",
                "httpAddrLookup(&addr, name, sizeof name);",
            ]:
                with self.subTest(folder=folder, call=call):
                    found = check({folder: "void f() {\n  " + call + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(folder + ":2: name lookup "), found)

    def test_a_lookup_on_a_socket_made_for_it_alone_is_refused_everywhere(self):
        for folder in ["platform/print/PrintServer.cpp", "net/socket/Api.cpp", "server/Serve.cpp"]:
            for call in [
                "TBlockSocket().ResolveNameToIP(host, ips);",
                "ip = TTCPBlockSocket{}.ResolveName(host);",
                "n = TBlockSocket ( ) . ResolveIPToName(ip);",
            ]:
                with self.subTest(folder=folder, call=call):
                    found = check({folder: "void f() {\n  " + call + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(folder + ":2: "), found)
                    self.assertIn("on a socket made for it alone", found[0])

    def test_the_socket_layer_looks_names_up_and_members_pass(self):
        files = {
            "net/socket/Api.cpp": "int r = getaddrinfo(n, s, &h, &l); hostent* e = gethostbyname(n);\n",
            "tests/net/Peer.cpp": "getaddrinfo(n, s, &h, &l);\n",
            "server/Serve.cpp": (
                "// getaddrinfo(host) is what the socket does\n"
                'const char* s = "gethostbyname(x)";\n'
                "sock.ResolveName(host); sock->ResolveIPToName(ip); sock.Connect(host, port);\n"
                "int my_getaddrinfo(int);\n"
            ),
        }
        self.assertEqual(check(files), [])

    def test_the_socket_layer_tests_comments_and_members_pass(self):
        files = {
            "net/socket/Api.cpp": "int Send() { return ::send(fd, p, n, 0); }\n",
            "net/ssl/Tls.cpp": "int r = SSL_read(ssl, p, n);\n",
            "tests/net/Peer.cpp": "recv(fd, p, n, 0);\n",
            "bench/Load.cpp": "::send(fd, p, n, 0);\n",
            "server/Serve.cpp": (
                "// recv(fd) is what the socket does\n"
                "/* ::send(fd, p, n, 0) */\n"
                'const char* s = "send(x)";\n'
                'const char* r = R"(recv(fd))";\n'
                "peer.SendString(x); exchange.Send(b); sock->RecvPacket(0);\n"
                "bool THttpExchange::Send(std::string_view Bytes);\n"
                "int resend(int); int my_recv(int);\n"
            ),
        }
        self.assertEqual(check(files), [])


class KernelCounts(unittest.TestCase):
    def test_each_kernel_count_read_outside_its_home_is_refused(self):
        for folder in ["server/http/Serve.cpp", "platform/print/Watch.cpp", "net/socket/BlockSocket.cpp",
                       "net/ssl/Tls.cpp"]:
            for call in [
                "::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size);",
                "ioctl(fd, SIOCOUTQ, &queued);",
                "::ioctl(fd, TIOCOUTQ, &queued);",
            ]:
                with self.subTest(folder=folder, call=call):
                    found = check({folder: "void f() {\n  " + call + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(folder + ":2: the kernel's count "), found)

    def test_its_home_the_callers_tests_and_comments_pass(self):
        files = {
            "net/socket/KernelCount.cpp": (
                "getsockopt(s, IPPROTO_TCP, TCP_INFO, &i, &n);\nioctl(s, SIOCOUTQ, &q);\n"
            ),
            "tests/net/socket/KernelCountTest.cpp": "ioctl(fd, SIOCOUTQ, &q);\n",
            "server/http/Serve.cpp": (
                "// the kernel's TCP_INFO, read by TcpBytesMoved\n"
                'const char* s = "SIOCOUTQ";\n'
                "int64_t moved = TcpBytesMoved(fd); int w = BytesWaitingForPeer(fd);\n"
                "ioctl(fd, FIONREAD, &n); int MY_TCP_INFO_X = 0;\n"
            ),
        }
        self.assertEqual(check(files), [])


if __name__ == "__main__":
    unittest.main()
