"""An HTTP peer on 127.0.0.1 whose answers never end, for the REST client tests.

Usage: hostile_peer.py WORKDIR MODE
Writes its port to WORKDIR/port. To every request it answers 200 and then:
  endless   a body without length, on a connection kept open
  chunked   chunk after chunk, never the last
  large     a Content-Length of 64 MiB and the bytes to match
  drip      a body of 1 MiB, one byte every twentieth of a second
  steady    a whole answer of 256 KiB ({"result":["..."]}), 8 KiB every
            tenth of a second: slow, but steady
  silent    nothing at all (not even the status line), the request read
            and WORKDIR/request written, until the client hangs up
Each answer stops by itself after 64 MiB (the drip after its 1 MiB, which
takes far longer than any test) or when the client hangs up. Each connection
is served on its own thread.
"""
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work, mode = sys.argv[1], sys.argv[2]
PIECE = b"[" * 65536
PIECES = 1024  # 64 MiB


def answer(sock):
    f = sock.makefile("rb")
    while f.readline(70000) not in (b"\r\n", b"\n", b""):
        pass
    if mode == "endless":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n")
        for _ in range(PIECES):
            sock.sendall(PIECE)
    elif mode == "chunked":
        sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for _ in range(PIECES):
            sock.sendall(b"10000\r\n" + PIECE + b"\r\n")
    elif mode == "large":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (len(PIECE) * PIECES))
        for _ in range(PIECES):
            sock.sendall(PIECE)
    elif mode == "steady":
        body = b'{"result":["' + b"s" * (262144 - 14) + b'"]}'
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body))
        for at in range(0, len(body), 8192):
            sock.sendall(body[at:at + 8192])
            time.sleep(0.1)
    elif mode == "silent":
        scratch = pathlib.Path(work) / "request.tmp"
        scratch.write_text("read")
        scratch.rename(pathlib.Path(work) / "request")
        loopback_peer.hold(sock)
    elif mode == "drip":
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n")
        for _ in range(1048576):
            sock.sendall(b"[")
            time.sleep(0.05)


loopback_peer.serve(loopback_peer.listen(work), lambda sock, _: answer(sock))
