"""The hostile server of hostile_answer_bench: TLS on 127.0.0.1, and to
every request (its head and body read) an answer of 200 MB, framed as MODE
says, sent until it is whole or the client hangs up.

Usage: hostile_answer_server.py PORT CERT KEY MODE
  length   the answer announces its 200 MB (Content-Length)
  close    no length: the answer ends when the server closes
  chunked  chunks of 1 MiB
The benchmark stops it.
"""
import socket
import ssl
import sys
import threading

port, cert, key, mode = sys.argv[1:5]
SIZE = 200 * 1024 * 1024
BLOCK = b"<x>" + b"z" * (1024 * 1024 - 7) + b"</x>"

ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)


def head():
    if mode == "length":
        return b"HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: %d\r\n\r\n" % SIZE
    if mode == "chunked":
        return b"HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nTransfer-Encoding: chunked\r\n\r\n"
    return b"HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nConnection: close\r\n\r\n"


def serve(raw):
    try:
        with ctx.wrap_socket(raw, server_side=True) as conn:
            data = b""
            while b"\r\n\r\n" not in data:
                more = conn.recv(65536)
                if not more:
                    return
                data += more
            request, rest = data.split(b"\r\n\r\n", 1)
            length = 0
            for line in request.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            while len(rest) < length:
                more = conn.recv(65536)
                if not more:
                    return
                rest += more
            conn.sendall(head())
            sent = 0
            while sent < SIZE:
                if mode == "chunked":
                    conn.sendall(b"%x\r\n" % len(BLOCK) + BLOCK + b"\r\n")
                else:
                    conn.sendall(BLOCK)
                sent += len(BLOCK)
            if mode == "chunked":
                conn.sendall(b"0\r\n\r\n")
    except (OSError, ssl.SSLError):
        pass


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(port)))
server.listen(16)
while True:
    sock, _ = server.accept()
    threading.Thread(target=serve, args=(sock,), daemon=True).start()
