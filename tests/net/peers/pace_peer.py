"""HTTP peer on 127.0.0.1 that moves bytes at a pace: accepts one connection,
reads the request's head and answers as its mode says.

Usage: pace_peer.py WORKDIR MODE ARG...
  drip MS COUNT HEX [FIRST]  the request's body is read; then the status
                      line (with the bytes FIRST, in hex, after it), and the
                      bytes HEX COUNT times, MS milliseconds apart, or until
                      the client hangs up
  send SIZE RATE      the request's body is read; then an answer with a body
                      of SIZE bytes at RATE bytes a second (in twentieths of
                      a second)
  read RATE           the request's body is read at RATE bytes a second (in
                      twentieths of a second, whole records of at most
                      RATE/20 bytes), then answered with "ok"; RATE 0 reads
                      none of it, for at most a minute, until the test ends
                      the peer. The peer's receive buffer is then small, as
                      over a link of that rate, where what the client sent
                      does not wait by the megabyte in the peer's system
What it did goes to WORKDIR/events, a line a step: "head", "body N" as the
body comes in, "sent N" as the answer goes out, "hung up" when the client
hung up first, "done" at the end. The port is written to WORKDIR/port.
"""
import os
import pathlib
import socket
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work, mode = sys.argv[1], sys.argv[2]
args = sys.argv[3:]
srv = loopback_peer.listen(work)
if mode == "read":
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8192)
conn, _ = srv.accept()


def event(text):
    with open(os.path.join(work, "events"), "a") as f:
        f.write(text + "\n")


def read_head():
    head = loopback_peer.read_head(conn)
    event("head")
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            return int(line.split(b":", 1)[1])
    return 0


def read_body(length, rate=0):
    """Reads length bytes; at rate bytes a second when rate is given."""
    got, start = 0, time.monotonic()
    while got < length:
        want = length - got
        if rate:
            allowed = int((time.monotonic() - start) * rate) + rate // 20
            if allowed <= got:
                time.sleep(0.05)
                continue
            want = min(want, allowed - got, max(rate // 20, 1))
        data = conn.recv(min(want, 65536))
        if not data:
            raise EOFError
        got += len(data)
        if rate:
            event("body %d" % got)
    event("body %d" % got)


try:
    length = read_head()
    if mode == "drip":
        read_body(length)
        pause, count, piece = int(args[0]), int(args[1]), bytes.fromhex(args[2])
        conn.sendall(b"HTTP/1.1 200 OK\r\n" + (bytes.fromhex(args[3]) if len(args) > 3 else b""))
        for n in range(count):
            time.sleep(pause / 1000)
            conn.sendall(piece)
            event("sent %d" % (n + 1))
    elif mode == "send":
        read_body(length)
        size, rate = int(args[0]), int(args[1])
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
        sent, start = 0, time.monotonic()
        while sent < size:
            allowed = min(size, int((time.monotonic() - start) * rate) + rate // 20)
            if allowed > sent:
                conn.sendall(b"s" * (allowed - sent))
                sent = allowed
                event("sent %d" % sent)
            time.sleep(0.05)
    elif mode == "read":
        rate = int(args[0])
        if rate == 0:
            time.sleep(60)
        else:
            read_body(length, rate)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
    event("done")
except (EOFError, OSError):
    event("hung up")
conn.close()
