#!/usr/bin/python3
"""Clients of a server under test, each on a thread of its own: slow
legitimate ones beside hostile ones.

    hostile_peers.py PORT TLS PLAN

PORT is the server's on 127.0.0.1; TLS is 1 for HTTPS (no certificate
checked, none offered); PLAN holds one peer a line, "KIND COUNT ARGS...":

  slowloris N EVERY ROUNDS      a head begun, then a byte every EVERY s until
                                the server answers or closes; again, at most
                                ROUNDS times, while a legitimate peer runs
  slowbody N SIZE FAST EVERY    a POST to /eco telling SIZE bytes, FAST of
                                them at once, then a byte every EVERY s
  handshake N PAUSE             a TLS handshake with PAUSE s before each of
                                the client's flights and before its request
                                (GET /controle), at a human pace
  upload N SIZE RATE            a POST to /eco of a SOAP envelope of about
                                SIZE bytes, sent at RATE bytes a second; the
                                echo must hold the whole body element
  read N PATH RATE FILE         a GET of PATH, read at RATE bytes a second;
                                its body written to FILE
  get N PATH                    a GET of PATH sent and read at once, as a
                                caller of the server's methods makes it

A line "pause SECONDS" waits that long before the next line's peers start.

Prints a line per connection once it ends, tab-separated: the kind, the
peer's number, the round, 1 for a legitimate peer, the seconds it took, and
what it heard: "OK" for a legitimate answer taken whole, else the status
line, or the error that ended the connection.
"""
import socket
import ssl
import sys
import threading
import time

HOST = "127.0.0.1"
PORT = int(sys.argv[1])
TLS = sys.argv[2] == "1"
# Nothing waits longer than this on the server, whatever happens.
PATIENCE = 120.0

legit_running = 0
legit_lock = threading.Lock()
printing = threading.Lock()


def report(kind, number, round_, legit, started, heard):
    heard = " ".join(str(heard).split())[:300]
    with printing:
        print(f"{kind}\t{number}\t{round_}\t{1 if legit else 0}\t{time.monotonic() - started:.2f}\t{heard}", flush=True)


def context():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


def connect():
    sock = socket.create_connection((HOST, PORT), timeout=PATIENCE)
    if TLS:
        sock = context().wrap_socket(sock)
    return sock


def error_name(e):
    return f"{type(e).__name__}: {e}"


def read_answer(sock, deadline, rate=None, sink=None):
    """The status line, head and body of the answer (by its length), read at
    rate bytes a second when given; the body goes to sink when given."""
    data = b""
    while b"\r\n\r\n" not in data:
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        piece = sock.recv(65536)
        if not piece:
            raise ConnectionError(f"closed after {len(data)} bytes of the head")
        data += piece
    head, body = data.split(b"\r\n\r\n", 1)
    length = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    if length is None:
        raise ConnectionError("no Content-Length")
    started, taken = time.monotonic(), len(body)
    chunks = [body]
    while taken < length:
        if rate:
            ahead = started + taken / rate - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
        sock.settimeout(max(0.1, deadline - time.monotonic()))
        piece = sock.recv(min(4096, length - taken) if rate else 65536)
        if not piece:
            raise ConnectionError(f"closed after {taken} of {length} bytes of the body")
        chunks.append(piece)
        taken += len(piece)
    body = b"".join(chunks)
    if sink:
        with open(sink, "wb") as f:
            f.write(body)
    return head.split(b"\r\n", 1)[0].decode("latin-1"), body


def heard_until_answered(sock, every, first):
    """Sends a byte every `every` s until the server answers or closes; what
    it heard."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        sock.settimeout(every)
        try:
            data = sock.recv(65536)
        except (socket.timeout, ssl.SSLWantReadError):
            # The byte goes once there is room for it: a server busy with
            # what came before has not answered yet.
            sock.settimeout(max(0.1, deadline - time.monotonic()))
            sock.sendall(first)
            continue
        if not data:
            return "closed without an answer"
        while b"\r\n" not in data:
            more = sock.recv(65536)
            if not more:
                break
            data += more
        return data.split(b"\r\n", 1)[0].decode("latin-1") + " | " + data.split(b"\r\n\r\n", 1)[-1].decode(
            "latin-1", "replace")
    return "never answered"


def legit(run):
    def wrapped(*args):
        global legit_running
        with legit_lock:
            legit_running += 1
        try:
            run(*args)
        finally:
            with legit_lock:
                legit_running -= 1

    return wrapped


def slowloris(number, every, rounds):
    for round_ in range(rounds):
        started = time.monotonic()
        try:
            sock = connect()
            sock.sendall(b"GET /controle HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
            heard = heard_until_answered(sock, every, b"x")
            sock.close()
        except Exception as e:  # noqa: BLE001 - what ended it is the result
            heard = error_name(e)
        report("slowloris", number, round_, False, started, heard)
        with legit_lock:
            if legit_running == 0 and round_ > 0:
                return


def slowbody(number, size, fast, every):
    started = time.monotonic()
    try:
        sock = connect()
        sock.sendall(b"POST /eco HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/soap+xml\r\n"
                     b"Content-Length: " + str(size).encode() + b"\r\n\r\n")
        sock.sendall(b"x" * fast)
        heard = heard_until_answered(sock, every, b"x")
        sock.close()
    except Exception as e:  # noqa: BLE001
        heard = error_name(e)
    report("slowbody", number, 0, False, started, heard)


@legit
def handshake(number, pause):
    started = time.monotonic()
    try:
        deadline = time.monotonic() + PATIENCE
        sock = socket.create_connection((HOST, PORT), timeout=PATIENCE)
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context().wrap_bio(incoming, outgoing)

        def flush():
            data = outgoing.read()
            if data:
                time.sleep(pause)
                sock.sendall(data)

        def fill():
            sock.settimeout(max(0.1, deadline - time.monotonic()))
            data = sock.recv(65536)
            if not data:
                raise ConnectionError("closed in the handshake")
            incoming.write(data)

        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                flush()
                fill()
        flush()
        time.sleep(pause)
        tls.write(b"GET /controle HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        flush()
        answer = b""
        while True:
            try:
                piece = tls.read(65536)
                if not piece:
                    break
                answer += piece
            except ssl.SSLWantReadError:
                try:
                    fill()
                except ConnectionError:
                    break
            except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                break
        status = answer.split(b"\r\n", 1)[0].decode("latin-1")
        heard = "OK" if status == "HTTP/1.1 200 OK" and b"\nverificacoes=" in answer else (
            status + " | " + answer.split(b"\r\n\r\n", 1)[-1].decode("latin-1", "replace"))
    except Exception as e:  # noqa: BLE001
        heard = error_name(e)
    report("handshake", number, 0, True, started, heard)


@legit
def upload(number, size, rate):
    started = time.monotonic()
    ns = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4"
    filler = "".join(f"<item n=\"{i}\">{i * 7919 % 100000:05d}</item>" for i in range(size // 32))
    element = f'<nfeDadosMsg xmlns="{ns}"><lote numero="{number}">{filler}</lote></nfeDadosMsg>'.encode()
    body = (b'<soap12:Envelope xmlns:soap12="http://www.w3.org/2003/05/soap-envelope"><soap12:Body>' + element +
            b"</soap12:Body></soap12:Envelope>")
    try:
        deadline = time.monotonic() + PATIENCE
        sock = connect()
        sock.sendall(b"POST /eco HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/soap+xml\r\n"
                     b"Connection: close\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n")
        sending = time.monotonic()
        for at in range(0, len(body), 1000):
            ahead = sending + at / rate - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
            sock.sendall(body[at:at + 1000])
        status, answer = read_answer(sock, deadline)
        heard = "OK" if status == "HTTP/1.1 200 OK" and element in answer else f"{status} ({len(answer)} bytes)"
        sock.close()
    except Exception as e:  # noqa: BLE001
        heard = error_name(e)
    report("upload", number, 0, True, started, heard)


@legit
def read(number, path, rate, sink):
    started = time.monotonic()
    try:
        deadline = time.monotonic() + PATIENCE
        sock = connect()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        sock.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        status, body = read_answer(sock, deadline, rate, sink)
        heard = "OK" if status == "HTTP/1.1 200 OK" else status
        sock.close()
    except Exception as e:  # noqa: BLE001
        heard = error_name(e)
    report("read", number, 0, True, started, heard)


@legit
def get(number, path):
    started = time.monotonic()
    try:
        deadline = time.monotonic() + PATIENCE
        sock = connect()
        sock.sendall(b"GET " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        status, body = read_answer(sock, deadline)
        heard = "OK" if status == "HTTP/1.1 200 OK" and body else f"{status} {body[:200]!r}"
        sock.close()
    except Exception as e:  # noqa: BLE001
        heard = error_name(e)
    report("get", number, 0, True, started, heard)


def main():
    plan = [line.split() for line in open(sys.argv[3], encoding="utf-8") if line.strip()]
    threads = []
    starts = {
        "slowloris": lambda n, a: (slowloris, (n, float(a[0]), int(a[1]))),
        "slowbody": lambda n, a: (slowbody, (n, int(a[0]), int(a[1]), float(a[2]))),
        "handshake": lambda n, a: (handshake, (n, float(a[0]))),
        "upload": lambda n, a: (upload, (n, int(a[0]), float(a[1]))),
        "read": lambda n, a: (read, (n, a[0], float(a[1]), a[2])),
        "get": lambda n, a: (get, (n, a[0])),
    }
    # The legitimate peers count from the start, so that the hostile ones
    # go on while any of them runs.
    global legit_running
    legit_running += 1
    for kind, count, *args in plan:
        if kind == "pause":
            time.sleep(float(count))
            continue
        for number in range(int(count)):
            run, run_args = starts[kind](number, args)
            thread = threading.Thread(target=run, args=run_args, daemon=True)
            thread.start()
            threads.append(thread)
    with legit_lock:
        legit_running -= 1
    for thread in threads:
        thread.join(PATIENCE * 2)


main()
