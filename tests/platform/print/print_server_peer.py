"""A print server that misbehaves, on 127.0.0.1, for the printers' tests.

Usage: print_server_peer.py WORKDIR MODE [UPSTREAM]
  silent     takes every connection and every request, and never answers
  drip       answers every request with a head and a body a byte every
             0.2 s, for ever
With UPSTREAM, the port of a real print server on 127.0.0.1, every
connection is relayed to it, except that:
  silent-doc once a document comes (Send-Document), takes it and never
             answers
  drip-doc   once a document comes, takes it and answers a byte every 0.2 s
  pause      each piece of the server's answers is held PAUSE_MS first
             (a slow server, but one that answers)
The port is written to WORKDIR/port.
"""
import pathlib
import re
import socket
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

PAUSE_MS = 200
# The head of a request, then (in chunks or not) the body of an IPP
# Send-Document: version 1.x or 2.x, operation 0x0006.
SEND_DOCUMENT = re.compile(rb"\r\n\r\n(?:[0-9a-fA-F]+\r\n)?[\x01\x02][\x00\x01\x02]\x00\x06")
ANSWER = (b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000000\r\n\r\n"
          b"\x02\x00\x00\x00\x00\x00\x00\x01\x01")

work, mode = sys.argv[1], sys.argv[2]
upstream = int(sys.argv[3]) if len(sys.argv) > 3 else 0
server = loopback_peer.listen(work)


def drip(sock):
    try:
        for i in range(10 ** 6):
            sock.sendall(ANSWER[i:i + 1] if i < len(ANSWER) else b"\x00")
            time.sleep(0.2)
    except OSError:
        pass


def relay(client, number):
    up = socket.create_connection(("127.0.0.1", upstream))
    document = threading.Event()

    def answers():
        try:
            while not document.is_set():
                data = up.recv(65536)
                if not data or document.is_set():
                    break
                if mode == "pause":
                    time.sleep(PAUSE_MS / 1000)
                client.sendall(data)
        except OSError:
            pass

    back = threading.Thread(target=answers, daemon=True)
    back.start()
    seen = b""
    try:
        while True:
            data = client.recv(65536)
            if not data:
                break
            # Searched before it is cut: on a busy machine one read may hold
            # the head, the request and kilobytes of the document after it.
            window = seen + data
            seen = window[-4096:]
            if mode != "pause" and SEND_DOCUMENT.search(window):
                document.set()
                up.close()
                if mode == "drip-doc":
                    threading.Thread(target=drip, args=(client,), daemon=True).start()
                loopback_peer.hold(client)
                break
            up.sendall(data)
    except OSError:
        pass
    document.set()
    up.close()


def handle(client, number):
    if upstream:
        relay(client, number)
    elif mode == "drip":
        drip(client)
    else:
        loopback_peer.hold(client)


loopback_peer.serve(server, handle)
