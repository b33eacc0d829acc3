"""The server of long_head_bench: plain HTTP on 127.0.0.1, answering every
request (its head read) with a head of the shape its path asks, then "ok".

Usage: long_head_server.py PORT
  /line?size=N     one header line of N bytes
  /lines?count=N   N short header lines
The benchmark stops it.
"""
import socket
import sys
import threading
import urllib.parse

port = int(sys.argv[1])
heads = {}
lock = threading.Lock()


def head(target):
    with lock:
        if target not in heads:
            path, _, query = target.partition(b"?")
            q = urllib.parse.parse_qs(query.decode())
            if path == b"/line":
                lines = b"X-Long: " + b"l" * int(q["size"][0]) + b"\r\n"
            else:
                lines = b"".join(b"X-%d: y\r\n" % n for n in range(int(q["count"][0])))
            heads[target] = b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\nConnection: close\r\n\r\nok"
        return heads[target]


def serve(conn):
    with conn:
        data = b""
        while b"\r\n\r\n" not in data:
            more = conn.recv(65536)
            if not more:
                return
            data += more
        target = data.split(b" ", 2)[1]
        try:
            conn.sendall(head(target))
        except OSError:
            pass


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(64)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
