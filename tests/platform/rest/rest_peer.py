"""HTTP peer on 127.0.0.1 for the REST client tests.

Usage: rest_peer.py WORKDIR
Writes its port to WORKDIR/port. For every request it appends one JSON line
{"method", "target", "segments" (the path's parts URL-decoded), "query",
"body", "auth"} to WORKDIR/requests.log and answers
with WORKDIR/answer: the status line's code and reason on the first line,
the body after it (a missing file answers 200 with {"result":[]}).
Connections are closed after each answer; each is served on its own thread.
"""
import base64
import json
import os
import pathlib
import sys
import threading
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work = sys.argv[1]
log_lock = threading.Lock()


def answer(conn, _):
    f = conn.makefile("rb")
    request_line = f.readline().decode("latin-1").rstrip("\r\n")
    headers = {}
    while True:
        line = f.readline().decode("latin-1").rstrip("\r\n")
        if not line:
            break
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    body = f.read(int(headers.get("content-length", "0")))
    method, target, _ = request_line.split(" ", 2)
    auth = headers.get("authorization", "")
    if auth.startswith("Basic "):
        auth = base64.b64decode(auth[6:]).decode("utf-8")
    path, _, query = target.partition("?")
    segments = [urllib.parse.unquote(s, errors="strict") for s in path.split("/")[1:]]
    with log_lock, open(os.path.join(work, "requests.log"), "a", encoding="utf-8") as log:
        log.write(json.dumps({"method": method, "target": target, "segments": segments, "query": query,
                              "body": body.decode("utf-8"), "auth": auth}) + "\n")
    try:
        with open(os.path.join(work, "answer"), "rb") as a:
            status, _, payload = a.read().partition(b"\n")
    except FileNotFoundError:
        status, payload = b"200 OK", b'{"result":[]}'
    conn.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Type: application/json\r\nContent-Length: "
                 + str(len(payload)).encode() + b"\r\nConnection: close\r\n\r\n" + payload)
    f.close()


loopback_peer.serve(loopback_peer.listen(work), answer)
