"""The start every python3 peer of the tests shares with PythonPeer
(LoopbackPeer.h): listen on 127.0.0.1, on a port the system chooses, and hand
the port to the test in WORKDIR/port. The number is written to a scratch name
and renamed, so the test never reads half of it. The peer's own deadline is
armed here too, and serve() gives each connection a thread of its own.

The test ends its peer itself; the deadline is only a safety net for a peer
whose test died, and lies far beyond anything a test takes on a busy machine,
so that no peer goes away while its test still talks to it. For the same
reason no connection waits for another: a client that gives up on a stalled
connection and comes back is served at once.

A peer script finds this module two folders up from itself:
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
"""
import os
import signal
import socket
import threading

DEADLINE = 600
# More connections than any test opens to one peer.
CONNECTIONS = 4096


def listen(work, backlog=16, seconds=DEADLINE):
    """A listening socket whose port is in WORKDIR/port; SIGALRM ends the peer after `seconds`."""
    signal.alarm(seconds)
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(backlog)
    scratch = os.path.join(work, "port.tmp")
    with open(scratch, "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(scratch, os.path.join(work, "port"))
    return server


def serve(server, handle, connections=CONNECTIONS):
    """Accepts up to `connections` connections and runs handle(sock, number)
    for each on a thread of its own, numbered from 1; the socket is closed
    after it, and a connection that breaks (OSError, TLS errors included)
    ends quietly. Returns once the last connection taken has been served."""
    threads = []
    for number in range(1, connections + 1):
        sock, _ = server.accept()

        def run(sock=sock, number=number):
            try:
                handle(sock, number)
            except OSError:
                pass
            finally:
                sock.close()

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()


def read_head(sock, most=65536):
    """The bytes of a request's head, its blank line included, read a byte at
    a time so that nothing after it is taken; EOFError when the client hangs
    up first or sends more than `most` bytes without ending it."""
    head = b""
    while b"\r\n\r\n" not in head:
        data = sock.recv(1)
        if not data or len(head) >= most:
            raise EOFError
        head += data
    return head


def hold(sock):
    """Keeps a connection open, reading and dropping whatever comes, until the
    client hangs up (or the peer's deadline ends it): a stall that outlasts
    any client time-out, however slow the machine."""
    try:
        while sock.recv(65536):
            pass
    except OSError:
        pass
