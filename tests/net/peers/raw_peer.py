"""Scripted byte peer on 127.0.0.1: accepts one connection and runs its steps.

Usage: raw_peer.py WORKDIR STEP...
  r:N    read exactly N bytes
  h      read up to and including an empty line (CR LF CR LF)
  rec    read one TLS record: its 5-byte header and the length it gives
  w:HEX  write the bytes
  rst    hang up with a reset instead of an orderly close
  flood:HEX  write the bytes again and again until the client hangs up
  stall:S  read nothing and send nothing for S seconds, or until the test
         ends the peer
Everything read goes to WORKDIR/got; the port is written to WORKDIR/port.
"""
import os
import pathlib
import socket
import struct
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work = sys.argv[1]
srv = loopback_peer.listen(work)
conn, _ = srv.accept()
got = b""


def read(n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


for step in sys.argv[2:]:
    if step.startswith("r:"):
        got += read(int(step[2:]))
    elif step == "h":
        while not got.endswith(b"\r\n\r\n"):
            c = read(1)
            if not c:
                break
            got += c
    elif step == "rec":
        header = read(5)
        got += header + (read(int.from_bytes(header[3:5], "big")) if len(header) == 5 else b"")
    elif step.startswith("w:"):
        conn.sendall(bytes.fromhex(step[2:]))
    elif step == "rst":
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif step.startswith("stall:"):
        time.sleep(int(step[6:]))
    elif step.startswith("flood:"):
        chunk = bytes.fromhex(step[6:]) * 64
        try:
            while True:
                conn.sendall(chunk)
        except OSError:
            pass
    with open(os.path.join(work, "got"), "wb") as f:
        f.write(got)
conn.close()
