"""The address a certificate is downloaded from, played on 127.0.0.1 by
python3's http.server for the certificate provider's tests.

Usage: pfx_peer.py WORKDIR
Answers GET /<name> with the bytes of WORKDIR/files/<name> (200), whatever
they are, empty ones too; any other path with 404. Each request path is
appended to WORKDIR/requests. It stops by itself after 30 s.
"""
import http.server
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work = sys.argv[1]
files = os.path.join(work, "files")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(os.path.join(work, "requests"), "a") as log:
            log.write(self.path + "\n")
        name = os.path.basename(self.path)
        path = os.path.join(files, name)
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"not found")
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/x-pkcs12")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


os.makedirs(files, exist_ok=True)
sock = loopback_peer.listen(work, backlog=5)
server = http.server.HTTPServer(("127.0.0.1", 0), Handler, bind_and_activate=False)
server.socket.close()
server.socket = sock
server.server_address = sock.getsockname()
server.serve_forever()
