"""Scripted TLS server peer on 127.0.0.1: accepts one connection and runs its steps.

Usage: tls_peer.py WORKDIR CERT KEY STEP...
The TLS records pass through memory, so a step can send part of a record.
  hs       the server handshake; the server name the client sent (or nothing)
           goes to WORKDIR/sni, the protocol version to WORKDIR/version
  r:N      read exactly N bytes of application data
  h        read application data up to and including an empty line (CR LF
           CR LF)
  w:HEX    write the bytes as application data
  half:HEX write the bytes as one record but send only its first half, then
           wait for the client to hang up
  bad:HEX  write the bytes as one record and, in the same send, a record that
           does not decrypt; then wait for the client to hang up
  notify   send the close notify, without waiting for the client's
  unwrap   send the close notify and wait for the client's
  tail     read application data until the client's close notify or until
           it hangs up; WORKDIR/end tells which ("notify" or "eof")
  eof      wait for the client to hang up
  flood:HEX  write the bytes as application data again and again until the
           client hangs up
  drip:MS:COUNT:HEX  write the bytes as application data COUNT times, MS
           milliseconds apart, or until the client hangs up
  pace:RATE:N  read N bytes of application data at RATE bytes a second (in
           twentieths of a second), or until the client hangs up; the count
           read goes to WORKDIR/paced. With this step the peer's receive
           buffer is small, as over a link of that rate, where what the
           client sent does not wait by the megabyte in the peer's system
  link:BUF:MSS  (anywhere among the steps) the peer's receive buffer is BUF
           bytes and its segments MSS bytes, as over a real link, in place
           of the small buffer of a pace step
  stall:S  read nothing for S seconds, or until the test ends the peer
  rst      hang up with a reset instead of an orderly close (at the end)
Everything read goes to WORKDIR/got; the port is written to WORKDIR/port.
"""
import os
import pathlib
import socket
import ssl
import struct
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work, cert, key = sys.argv[1:4]
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)


def note(name, data):
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def server_name(obj, name, context):
    note("sni", (name or "").encode())


ctx.sni_callback = server_name
srv = loopback_peer.listen(work)
paced_link = any(step.startswith("pace:") for step in sys.argv[4:])
link = [step for step in sys.argv[4:] if step.startswith("link:")]
if link:
    buffer, segment = (int(v) for v in link[-1][5:].split(":"))
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer)
    srv.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, segment)
elif paced_link:
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8192)
conn, _ = srv.accept()
incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
tls = ctx.wrap_bio(incoming, outgoing, server_side=True)
got = b""


def flush():
    data = outgoing.read()
    if data:
        conn.sendall(data)


def until_done(step):
    while True:
        try:
            result = step()
            flush()
            return result
        except ssl.SSLWantReadError:
            flush()
            data = conn.recv(4096 if paced_link else 65536)
            if not data:
                raise EOFError
            incoming.write(data)


def wait_for_eof():
    while conn.recv(65536):
        pass


try:
    for step in sys.argv[4:]:
        if step == "hs":
            until_done(tls.do_handshake)
            note("version", tls.version().encode())
        elif step.startswith("r:"):
            n = int(step[2:])
            while len(got) < n:
                got += until_done(lambda: tls.read(n - len(got)))
        elif step == "h":
            while b"\r\n\r\n" not in got:
                got += until_done(lambda: tls.read(1))
        elif step.startswith("flood:"):
            chunk = bytes.fromhex(step[6:]) * 64
            while True:
                tls.write(chunk)
                flush()
        elif step.startswith("drip:"):
            pause, count, data = step[5:].split(":")
            for _ in range(int(count)):
                time.sleep(int(pause) / 1000)
                until_done(lambda: tls.write(bytes.fromhex(data)))
        elif step.startswith("pace:"):
            rate, n = (int(v) for v in step[5:].split(":"))
            paced, start = 0, time.monotonic()
            try:
                while paced < n:
                    allowed = min(n, int((time.monotonic() - start) * rate) + rate // 20)
                    while paced < allowed:
                        paced += len(until_done(lambda: tls.read(allowed - paced)))
                    note("paced", str(paced).encode())
                    time.sleep(0.05)
            finally:
                note("paced", str(paced).encode())
        elif step.startswith("stall:"):
            time.sleep(int(step[6:]))
        elif step.startswith("w:"):
            until_done(lambda: tls.write(bytes.fromhex(step[2:])))
        elif step.startswith("half:"):
            tls.write(bytes.fromhex(step[5:]))
            record = outgoing.read()
            conn.sendall(record[: len(record) // 2])
            wait_for_eof()
        elif step.startswith("bad:"):
            tls.write(bytes.fromhex(step[4:]))
            conn.sendall(outgoing.read() + b"\x17\x03\x03\x00\x20" + b"\x00" * 32)
            wait_for_eof()
        elif step == "notify":
            try:
                tls.unwrap()
            except ssl.SSLWantReadError:
                pass
            flush()
        elif step == "unwrap":
            until_done(tls.unwrap)
            note("end", b"unwrapped")
        elif step == "tail":
            try:
                # An empty read is the close notify.
                while data := until_done(lambda: tls.read(65536)):
                    got += data
                note("end", b"notify")
            except (EOFError, ssl.SSLEOFError):
                note("end", b"eof")
        elif step == "eof":
            wait_for_eof()
        elif step == "rst":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        note("got", got)
except (EOFError, OSError, ssl.SSLError) as e:
    note("error", str(e).encode())
conn.close()
