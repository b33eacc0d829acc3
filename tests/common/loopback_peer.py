"""The start every python3 peer of the tests shares with PythonPeer
(LoopbackPeer.h): listen on 127.0.0.1, on a port the system chooses, and hand
the port to the test in WORKDIR/port. The number is written to a scratch name
and renamed, so the test never reads half of it. The peer's own deadline is
armed here too: a peer outlives no test.

A peer script finds this module two folders up from itself:
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
"""
import os
import signal
import socket


def listen(work, backlog=1, seconds=30):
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
