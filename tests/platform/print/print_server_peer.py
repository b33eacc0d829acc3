"""A print server that misbehaves, or is slow, for the printers' tests: on
127.0.0.1 (its port written to WORKDIR/port) and on the local socket
WORKDIR/cups.sock at once.

Usage: print_server_peer.py WORKDIR MODE [ARGS]
  silent       takes every connection and every request, and never answers
  drip         answers every request with a head and a body a byte every
               0.5 s, for ever (the head's first line alone takes 8 s:
               far beyond twice any idle time the tests give, so that a
               busy machine's late look never lets a line through)
  hung         takes no connection: the queues of connections are full,
               so that a new one is never completed
  listing COUNT RATE
               answers CUPS-Get-Printers with COUNT queues (about 230
               bytes each), sent at RATE bytes a second, and every other
               request with "not found" at once
With UPSTREAM, the port of a real print server on 127.0.0.1, every
connection is relayed to it, except that:
  silent-doc UPSTREAM   once a document comes (Send-Document), takes it
               and never answers
  drip-doc UPSTREAM     once a document comes, takes it and answers a byte
               every 0.5 s
  pause UPSTREAM        each piece of the server's answers is held
               PAUSE_MS first (a slow server, but one that answers)
  slow-doc UPSTREAM RATE HOLD
               reads a document at RATE bytes a second, and holds the
               server's answer to it until HOLD seconds after its last byte
  first-only UPSTREAM   relays the first connection; every later one is
               taken and never answered
Every connection taken is counted in WORKDIR/connections.
"""
import os
import pathlib
import re
import signal
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

PAUSE_MS = 200
# The head of a request, then (in chunks or not) the body of an IPP
# Send-Document: version 1.x or 2.x, operation 0x0006.
SEND_DOCUMENT = re.compile(rb"\r\n\r\n(?:[0-9a-fA-F]+\r\n)?[\x01\x02][\x00\x01\x02]\x00\x06")
# The last chunk of a body sent in chunks.
LAST_CHUNK = b"\r\n0\r\n\r\n"
ANSWER = (b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 100000000\r\n\r\n"
          b"\x02\x00\x00\x00\x00\x00\x00\x01\x01")

work, mode = sys.argv[1], sys.argv[2]
args = sys.argv[3:]
RELAYED = ("silent-doc", "drip-doc", "pause", "slow-doc", "first-only")
upstream = int(args[0]) if mode in RELAYED else 0
counted = threading.Lock()
connections = 0


def count():
    global connections
    with counted:
        connections += 1
        scratch = os.path.join(work, "connections.tmp")
        with open(scratch, "w") as f:
            f.write(str(connections))
        os.rename(scratch, os.path.join(work, "connections"))
        return connections


def drip(sock):
    try:
        for i in range(10 ** 6):
            sock.sendall(ANSWER[i:i + 1] if i < len(ANSWER) else b"\x00")
            time.sleep(0.5)
    except OSError:
        pass


def paced(sock, data, rate):
    """Sends data at `rate` bytes a second, in twentieths of a second."""
    piece = max(rate // 20, 1)
    start = time.monotonic()
    for sent in range(0, len(data), piece):
        sock.sendall(data[sent:sent + piece])
        wait = start + (sent + piece) / rate - time.monotonic()
        if wait > 0:
            time.sleep(wait)


def relay(client):
    up = socket.create_connection(("127.0.0.1", upstream))
    # The document came (Send-Document), and its last byte was relayed.
    document = threading.Event()
    ended = threading.Event()
    last_byte = [0.0]
    taken = mode in ("silent-doc", "drip-doc")
    rate = int(args[1]) if mode == "slow-doc" else 0

    def answers():
        try:
            while True:
                data = up.recv(65536)
                if not data or (taken and document.is_set()):
                    break
                if mode == "pause":
                    time.sleep(PAUSE_MS / 1000)
                if rate and document.is_set() and not data.startswith(b"HTTP/1.1 100"):
                    # The answer to the document, held from its last byte.
                    ended.wait(loopback_peer.DEADLINE)
                    wait = last_byte[0] + float(args[2]) - time.monotonic()
                    if wait > 0:
                        time.sleep(wait)
                client.sendall(data)
        except OSError:
            pass

    threading.Thread(target=answers, daemon=True).start()
    seen = b""
    try:
        while True:
            data = client.recv(max(rate // 20, 1) if rate else 65536)
            if not data:
                break
            # Searched before it is cut: on a busy machine one read may hold
            # the head, the request and kilobytes of the document after it.
            window = seen + data
            seen = window[-4096:]
            if not document.is_set() and mode != "pause" and SEND_DOCUMENT.search(window):
                document.set()
                if taken:
                    up.close()
                    if mode == "drip-doc":
                        threading.Thread(target=drip, args=(client,), daemon=True).start()
                    loopback_peer.hold(client)
                    break
            up.sendall(data)
            if rate and document.is_set() and not ended.is_set():
                if seen.endswith(LAST_CHUNK):
                    last_byte[0] = time.monotonic()
                    ended.set()
                else:
                    time.sleep(len(data) / rate)
    except OSError:
        pass
    document.set()
    ended.set()
    up.close()


def attribute(tag, name, value):
    if isinstance(value, int):
        value = struct.pack(">i", value)
    elif isinstance(value, str):
        value = value.encode()
    return struct.pack(">BH", tag, len(name)) + name.encode() + struct.pack(">H", len(value)) + value


def ipp_answer(status, request_id, groups=b""):
    body = struct.pack(">BBHi", 2, 0, status, request_id) + b"\x01"
    body += attribute(0x47, "attributes-charset", "utf-8") + attribute(0x48, "attributes-natural-language", "en")
    return body + groups + b"\x03"


def read_request(sock, pending):
    """One HTTP request: its head and its body (Content-Length or chunks);
    None once the client hangs up."""
    while b"\r\n\r\n" not in pending[0]:
        data = sock.recv(65536)
        if not data:
            return None
        pending[0] += data
    head, rest = pending[0].split(b"\r\n\r\n", 1)
    fields = {}
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        fields[name.strip().lower()] = value.strip()
    if fields.get(b"expect", b"").lower() == b"100-continue":
        sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")

    def more():
        data = sock.recv(65536)
        if not data:
            raise OSError("hung up")
        return data

    body = b""
    if fields.get(b"transfer-encoding", b"").lower() == b"chunked":
        while True:
            while b"\r\n" not in rest:
                rest += more()
            size_line, rest = rest.split(b"\r\n", 1)
            size = int(size_line.split(b";")[0], 16)
            while len(rest) < size + 2:
                rest += more()
            body += rest[:size]
            rest = rest[size + 2:]
            if size == 0:
                break
    else:
        length = int(fields.get(b"content-length", b"0"))
        while len(rest) < length:
            rest += more()
        body, rest = rest[:length], rest[length:]
    pending[0] = rest
    return body


def listing(sock):
    queues, rate = int(args[0]), int(args[1])
    pending = [b""]
    while True:
        body = read_request(sock, pending)
        if body is None or len(body) < 8:
            return
        operation, request_id = struct.unpack(">Hi", body[2:8])
        if operation == 0x4002:
            groups = b"".join(
                b"\x04" + attribute(0x42, "printer-name", "fila%05d" % i)
                + attribute(0x41, "printer-info", "Fila de impressão %05d " % i + "x" * 180)
                + attribute(0x23, "printer-state", 3) + attribute(0x23, "printer-type", 4)
                + attribute(0x22, "printer-is-accepting-jobs", b"\x01")
                for i in range(queues))
            answer = ipp_answer(0, request_id, groups)
        else:
            answer = ipp_answer(0x0406, request_id)
        head = ("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                % len(answer)).encode()
        sock.sendall(head)
        if operation == 0x4002:
            paced(sock, answer, rate)
        else:
            sock.sendall(answer)


def handle(client, number):
    number = count()
    if mode == "first-only" and number > 1:
        loopback_peer.hold(client)
    elif upstream:
        relay(client)
    elif mode == "drip":
        drip(client)
    elif mode == "listing":
        listing(client)
    else:
        loopback_peer.hold(client)


def fill_local(path):
    """Connections nobody takes, until the listener's queue is full."""
    kept = []
    for _ in range(8):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.setblocking(False)
        kept.append(sock)
        try:
            sock.connect(path)
        except BlockingIOError:
            break
    return kept


def fill_tcp(port):
    """The same on TCP, where a connection the full queue does not take is
    one whose handshake does not end."""
    kept = []
    for _ in range(8):
        sock = socket.socket()
        sock.settimeout(1)
        kept.append(sock)
        try:
            sock.connect(("127.0.0.1", port))
        except socket.timeout:
            break
    return kept


local_path = os.path.join(work, "cups.sock")
local = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
local.bind(local_path)
if mode == "hung":
    # Full before the port is told.
    local.listen(0)
    kept = fill_local(local_path)
    signal.alarm(loopback_peer.DEADLINE)
    tcp = socket.socket()
    tcp.bind(("127.0.0.1", 0))
    tcp.listen(0)
    kept += fill_tcp(tcp.getsockname()[1])
    with open(os.path.join(work, "port.tmp"), "w") as f:
        f.write(str(tcp.getsockname()[1]))
    os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
    time.sleep(loopback_peer.DEADLINE)
else:
    local.listen(16)
    tcp = loopback_peer.listen(work)
    threading.Thread(target=loopback_peer.serve, args=(local, handle), daemon=True).start()
    loopback_peer.serve(tcp, handle)
