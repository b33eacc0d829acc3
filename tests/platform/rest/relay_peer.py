"""An HTTP relay on 127.0.0.1 that holds answers back, for the tests of a
window whose call to the cloud is under way.

Usage: relay_peer.py WORKDIR UPSTREAM_PORT FIRST_BYTES
Writes its port to WORKDIR/port. Each request is passed to 127.0.0.1:
UPSTREAM_PORT as it came, and the whole answer read from there. Until
WORKDIR/go exists, the client then gets the answer's head and the first
FIRST_BYTES bytes of its body, WORKDIR/held is written (with the length of
the body) and the rest waits for WORKDIR/go, or for the client to hang up;
once it exists, answers pass whole. Each connection is served on its own
thread.
"""
import os
import pathlib
import select
import socket
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work, upstream, first = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
go = os.path.join(work, "go")


def read_message(f):
    """A request's or an answer's head and its body (by Content-Length, or
    to the close)."""
    head = b""
    while not head.endswith(b"\r\n\r\n"):
        line = f.readline(65536)
        if not line:
            break
        head += line
    length = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    return head, f.read(length) if length is not None else b""


def read_answer(sock):
    f = sock.makefile("rb")
    head, body = read_message(f)
    if b"content-length" not in head.lower():
        body = f.read()
    return head, body


def hung_up(sock):
    readable, _, _ = select.select([sock], [], [], 0.02)
    return bool(readable) and not sock.recv(1, socket.MSG_PEEK)


def relay(sock, _):
    head, body = read_message(sock.makefile("rb"))
    with socket.create_connection(("127.0.0.1", upstream)) as up:
        up.sendall(head + body)
        answer_head, answer_body = read_answer(up)
    if os.path.exists(go):
        sock.sendall(answer_head + answer_body)
        return
    sock.sendall(answer_head + answer_body[:first])
    scratch = os.path.join(work, "held.tmp")
    with open(scratch, "w") as f:
        f.write(str(len(answer_body)))
    os.rename(scratch, os.path.join(work, "held"))
    while not os.path.exists(go):
        if hung_up(sock):
            return
        time.sleep(0.02)
    sock.sendall(answer_body[first:])


loopback_peer.serve(loopback_peer.listen(work), relay)
