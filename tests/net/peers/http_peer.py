"""Scripted HTTP peer on 127.0.0.1 for the client tests.

Usage: http_peer.py WORKDIR [CERT KEY]
Writes its port to WORKDIR/port, every request head to WORKDIR/req-N.head,
its body to WORKDIR/req-N.body and its connection number to WORKDIR/req-N.conn.
What it answers depends on the request path. With a certificate and key it
speaks TLS. Each connection is served on its own thread; /stall and
/nolength-keep hold theirs until the client hangs up.

/answer... answers as its query says: code (200), h (a header line, repeatable),
body (repeated rep times; default "at " and the path), enc (gzip, zlib or
gzip-corrupt, gzip-badcrc: the body so compressed, with its Content-Encoding),
level (zlib's level, 0 to 9), nolength (no Content-Length line of its own).
/long-line?size=N answers with a header line of N bytes.
/raw?b=HEX sends the bytes and closes the connection.
/long-reason?size=N answers 500 with a reason phrase of N bytes.
The drips (DRIPS) send their head and then a piece every 50 ms, for at most
twenty seconds; the floods (FLOODS) send without pause, for at most twenty
seconds: both until the client hangs up.
/numbered?size=N[&chunk=K] sends N bytes of numbered lines ("%07d\n"), to
the close, or in chunks of K bytes.
"""
import gzip
import http
import os
import pathlib
import ssl
import sys
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work = sys.argv[1]
tls = None
if len(sys.argv) >= 4:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[2], sys.argv[3])
lock = threading.Lock()
counter = {"req": 0}


def record(head, body, conn):
    with lock:
        counter["req"] += 1
        n = counter["req"]
    for ext, data in (("head", head), ("body", body), ("conn", str(conn).encode())):
        with open(os.path.join(work, "req-%d.%s" % (n, ext)), "wb") as f:
            f.write(data)


def read_head(f):
    lines = []
    while True:
        line = f.readline(70000)
        if not line:
            return None
        lines.append(line)
        if line in (b"\r\n", b"\n"):
            return b"".join(lines)


def header(head, name):
    for line in head.split(b"\r\n")[1:]:
        if line.lower().startswith(name.lower() + b":"):
            return line.split(b":", 1)[1].strip()
    return None


def answer(status, body=b"", extra=(), length=True):
    lines = [b"HTTP/1.1 " + status]
    lines += list(extra)
    if length:
        lines.append(b"Content-Length: %d" % len(body))
    return b"\r\n".join(lines) + b"\r\n\r\n" + body


def scripted(path, query):
    q = urllib.parse.parse_qs(query.decode("latin-1"), keep_blank_values=True, encoding="latin-1")
    code = int(q.get("code", ["200"])[0])
    body = q["body"][0].encode("latin-1") * int(q.get("rep", ["1"])[0]) if "body" in q else b"at " + path
    extra = [h.encode("latin-1") for h in q.get("h", [])]
    enc = q.get("enc", [""])[0]
    if enc == "gzip":
        body = gzip.compress(body)
    elif enc == "zlib":
        body = zlib.compress(body, int(q.get("level", ["-1"])[0]))
    elif enc == "gzip-corrupt":
        body = gzip.compress(body)[:12] + b"\xff" * 40
    elif enc == "gzip-badcrc":
        whole = gzip.compress(body)
        body = whole[:-8] + bytes([whole[-8] ^ 0xFF]) + whole[-7:]
    if enc:
        extra.append(b"Content-Encoding: " + (b"deflate" if enc == "zlib" else b"gzip"))
    reason = http.HTTPStatus(code).phrase.encode() if code in http.HTTPStatus._value2member_map_ else b"Whatever"
    return answer(b"%d %s" % (code, reason), body, extra, length="nolength" not in q)


# Bodies that do not end, until the client hangs up: the head, then a piece
# sent over and over.
ENDLESS_BODIES = {
    b"/endless-body": (b"HTTP/1.1 200 OK\r\n\r\n", b"b" * 65536),
    b"/endless-chunks": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"1000\r\n" + b"c" * 4096 + b"\r\n"),
    b"/endless-blank-chunks": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"\r\n" * 32768),
    # Sizes and lengths no sum may take: the largest number, one past it,
    # and a size line that never ends.
    b"/endless-largest-chunk": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                b"5\r\nfirst\r\n7fffffffffffffff\r\n",
                                b"m" * 65536),
    b"/endless-past-largest-chunk": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     b"10000000000000000\r\n", b"m" * 65536),
    b"/endless-largest-length": (b"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n", b"l" * 65536),
    b"/endless-size-line": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"1" * 65536),
}

# Answers that come a piece at a time, each piece well within any client's
# time-out: the first bytes, then the piece again and again.
DRIPS = {
    b"/drip-head": (b"HTTP/1.1 200 OK\r\n", b"X-Drip: d\r\n"),
    b"/drip-chunks": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"1\r\nd\r\n"),
    b"/drip-body": (b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", b"d"),
    b"/drip-to-close": (b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", b"d"),
}
DRIP_PERIOD = 0.05
DRIP_COUNT = 400

# Answers followed by bytes without end: a trailer that never ends, and
# bytes after a complete answer that closes the connection.
FLOODS = {
    b"/endless-trailers": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n",
                           b"X-Trailer: t\r\n" * 1000),
    b"/close-then-flood": (b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello",
                           b"f" * 65536),
}
FLOOD_SECONDS = 20

# Heads that do not end: the first bytes, then a piece sent over and over.
ENDLESS_HEADS = {
    b"/endless-head": (b"HTTP/1.1 200 OK\r\n", b"X-Filler: " + b"f" * 1000 + b"\r\n", 9 * 1024),
    b"/endless-lines": (b"HTTP/1.1 200 OK\r\n", b"X: y\r\n", 150000),
    b"/endless-blank": (b"", b"\r\n", 150000),
    b"/endless-continue": (b"", b"HTTP/1.1 100 Continue\r\n\r\n", 10000),
}


def serve(sock, conn):
    f = sock.makefile("rb")
    while True:
        head = read_head(f)
        if head is None:
            return
        reqline = head.split(b"\r\n", 1)[0]
        parts = reqline.split(b" ")
        path = parts[1] if len(parts) > 1 else b"/"
        if b"://" in path:  # absolute URI of a proxy request
            path = b"/" + path.split(b"/", 3)[3] if path.count(b"/") >= 3 else b"/"
        query = path.split(b"?", 1)[1] if b"?" in path else b""
        path = path.split(b"?")[0]
        expect = header(head, b"Expect")
        length = int(header(head, b"Content-Length") or 0)
        body = b""
        if expect and path == b"/expect-reject":
            record(head, body, conn)
            sock.sendall(answer(b"417 Expectation Failed", b"nope", [b"Connection: close"]))
            return
        if expect:
            sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        if length:
            body = f.read(length)
        record(head, body, conn)
        close = b"close" in (header(head, b"Connection") or b"").lower() or b"HTTP/1.0" in reqline
        if path.startswith(b"/answer"):
            out = scripted(path, query)
        elif path == b"/loop":
            out = answer(b"302 Found", b"again", [b"Location: /loop"])
        elif path == b"/hello":
            out = answer(b"200 OK", b"hello", [b"Content-Type: text/plain"])
        elif path == b"/echo":
            out = answer(b"201 Created", body, [b"Content-Type: application/x-echo"])
        elif path == b"/chunked":
            out = answer(b"200 OK", b"5\r\nabcde\r\n3;ext=1\r\nfgh\r\n0\r\n\r\n",
                         [b"Transfer-Encoding: chunked"], length=False)
        elif path == b"/chunked-and-length":
            out = answer(b"200 OK", b"5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n",
                         [b"Transfer-Encoding: chunked", b"Content-Length: 99"], length=False)
        elif path == b"/close":
            sock.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end")
            return
        elif path == b"/nolength-keep":
            sock.sendall(b"HTTP/1.1 200 OK\r\n\r\npartial")
            loopback_peer.hold(sock)
            return
        elif path == b"/redirect":
            out = answer(b"302 Found", b"", [b"Location: /hello"])
        elif path == b"/gzip":
            out = answer(b"200 OK", gzip.compress(b"compressed body " * 20),
                         [b"Content-Encoding: gzip", b"Content-Type: text/plain"])
        elif path in (b"/204", b"/304"):
            out = b"HTTP/1.1 " + path[1:] + b" Nothing\r\nContent-Length: 5\r\n\r\n"
        elif path == b"/cookie":
            out = answer(b"200 OK", b"", [b"Set-Cookie: a=1; Path=/", b"Set-Cookie: b = 2 ;HttpOnly",
                                          b"set-cookie: gone="])
        elif path == b"/folded":
            out = answer(b"200 OK", b"", [b"X-Long: one", b"   two", b"X-Next: 3"])
        elif path == b"/truncated-chunk":
            sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc")
            return
        elif path == b"/overstated-length":
            # A length no memory holds, and a few bytes of it.
            sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1125899906842624\r\n\r\nshort")
            return
        elif path == b"/overstated-chunk":
            sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4000000000000\r\nshort")
            return
        elif path == b"/bad-chunk-size":
            out = answer(b"200 OK", b"zz\r\nabc\r\n0\r\n\r\n", [b"Transfer-Encoding: chunked"], length=False)
        elif path == b"/huge-header":
            try:
                sock.sendall(b"HTTP/1.1 200 OK\r\nX-Huge: " + b"a" * (9 << 20))
            except OSError:
                pass
            return
        elif path in ENDLESS_BODIES:
            first, repeated = ENDLESS_BODIES[path]
            try:
                sock.sendall(first)
                while True:
                    sock.sendall(repeated)
            except OSError:
                pass
            return
        elif path in ENDLESS_HEADS:
            # Far more than any client should take, but not for ever.
            first, repeated, count = ENDLESS_HEADS[path]
            try:
                sock.sendall(first)
                for _ in range(count // 100):
                    sock.sendall(repeated * 100)
            except OSError:
                pass
            return
        elif path in DRIPS:
            first, piece = DRIPS[path]
            try:
                sock.sendall(first)
                for _ in range(DRIP_COUNT):
                    time.sleep(DRIP_PERIOD)
                    sock.sendall(piece)
            except OSError:
                pass
            return
        elif path in FLOODS:
            first, piece = FLOODS[path]
            try:
                sock.sendall(first)
                until = time.monotonic() + FLOOD_SECONDS
                while time.monotonic() < until:
                    sock.sendall(piece)
            except OSError:
                pass
            return
        elif path == b"/trailers":
            out = answer(b"200 OK", b"5\r\nabcde\r\n0\r\nX-Check: 1\r\nX-More: 2\r\n\r\n",
                         [b"Transfer-Encoding: chunked", b"Trailer: X-Check, X-More"], length=False)
        elif path == b"/long-line":
            size = int(urllib.parse.parse_qs(query.decode("latin-1"))["size"][0])
            out = answer(b"200 OK", b"ok", [b"X-Long: " + b"l" * size])
        elif path == b"/numbered":
            # Size bytes of numbered lines ("%07d\n"), to the close or in chunks
            # of the given size.
            q = urllib.parse.parse_qs(query.decode("latin-1"))
            size, chunk = int(q["size"][0]), int(q.get("chunk", ["0"])[0])
            body = b"".join(b"%07d\n" % n for n in range(size // 8 + 1))[:size]
            if chunk:
                pieces = b"".join(b"%x\r\n" % len(body[i:i + chunk]) + body[i:i + chunk] + b"\r\n"
                                  for i in range(0, len(body), chunk))
                out = answer(b"200 OK", pieces + b"0\r\n\r\n", [b"Transfer-Encoding: chunked"], length=False)
            else:
                try:
                    sock.sendall(b"HTTP/1.1 200 OK\r\n\r\n" + body)
                except OSError:
                    pass
                return
        elif path == b"/raw":
            sock.sendall(bytes.fromhex(urllib.parse.parse_qs(query.decode("latin-1"))["b"][0]))
            return
        elif path == b"/long-reason":
            size = int(urllib.parse.parse_qs(query.decode("latin-1"))["size"][0])
            out = answer(b"500 " + b"r" * size, b"ok")
        elif path == b"/leading-blank":
            sock.sendall(b"\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
            return
        elif path == b"/garbage":
            sock.sendall(b"GARBAGE LINE\r\n\r\nrest")
            return
        elif path == b"/early-close":
            return
        elif path == b"/stall":
            loopback_peer.hold(sock)
            return
        else:
            out = answer(b"404 Not Found", b"no such path")
        sock.sendall(out)
        if close:
            return


def connection(sock, number):
    if tls:
        sock = tls.wrap_socket(sock, server_side=True)
    with sock:
        serve(sock, number)


loopback_peer.serve(loopback_peer.listen(work), connection)
