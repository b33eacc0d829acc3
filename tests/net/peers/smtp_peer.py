"""Scripted SMTP peer on 127.0.0.1, for the exact command traces of the mail tests.

Usage: smtp_peer.py WORKDIR SCENARIO [CERT KEY]
SCENARIO is JSON:
  greeting  the first reply: one line or a list of lines (default "220 peer ESMTP")
  rules     a list of rules; each client line gets the reply of the first rule
            whose regex "match" matches the whole line and that has uses left:
              reply    the reply lines
              times    how often the rule answers (default: always)
              then     replies for the client's next lines, whatever they are
              cram     {"challenge", "user", "password"}: a CRAM-MD5 exchange,
                       the client's answer checked against HMAC-MD5
              tls      start TLS (as the server) after the reply
              close    hang up after the reply
              silent   answer nothing
              delay    seconds to wait before the reply
              endless  answer with continuation lines that never end
              deaf     read nothing more after the reply, for a minute or
                       until the test ends the peer
  implicit  TLS from the first byte
  conns     connections taken before the peer stops (default 1)
A line no rule matches gets "500 5.5.1 Unknown command". After a reply
starting with 354 the lines up to "." are the message; "." is then matched
like a command. WORKDIR/trace gets "C: " and "S: " for every command and
reply line, "D: " for every message line (as received, dots and all) and
"-- connection N" at each connection. Each connection is served on its own
thread; the peer stops once the last of its connections has ended.
"""
import base64
import hashlib
import hmac
import json
import os
import pathlib
import re
import socket
import ssl
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work = sys.argv[1]
scenario = json.loads(sys.argv[2])
tls = None
if len(sys.argv) >= 5:
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[3], sys.argv[4])
rules = scenario.get("rules", [])
uses = [0] * len(rules)
uses_lock = threading.Lock()
trace = open(os.path.join(work, "trace"), "ab", buffering=0)


def lines_of(value):
    return [value] if isinstance(value, str) else list(value)


def note(tag, line):
    trace.write(tag + line + b"\n")


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.reader = sock.makefile("rb")
        self.pending = []

    def send(self, lines):
        for line in lines:
            data = line.encode("latin-1")
            note(b"S: ", data)
            self.sock.sendall(data + b"\r\n")

    def start_tls(self):
        self.reader.close()
        self.sock = tls.wrap_socket(self.sock, server_side=True)
        self.reader = self.sock.makefile("rb")

    def readline(self):
        line = self.reader.readline(100000)
        if not line:
            return None
        return line.rstrip(b"\r\n")


def find_rule(text):
    with uses_lock:
        for n, rule in enumerate(rules):
            if "times" in rule and uses[n] >= rule["times"]:
                continue
            if re.fullmatch(rule["match"], text, re.S):
                uses[n] += 1
                return rule
    return None


def serve(conn):
    conn.send(lines_of(scenario.get("greeting", "220 peer ESMTP")))
    while True:
        line = conn.readline()
        if line is None:
            return
        note(b"C: ", line)
        if conn.pending:
            conn.send(conn.pending.pop(0))
            continue
        rule = find_rule(line.decode("latin-1"))
        if rule is None:
            conn.send(["500 5.5.1 Unknown command"])
            continue
        if "cram" in rule:
            cram = rule["cram"]
            challenge = cram["challenge"].encode()
            conn.send(["334 " + base64.b64encode(challenge).decode()])
            answer = conn.readline()
            if answer is None:
                return
            note(b"C: ", answer)
            expected = cram["user"].encode() + b" " + hmac.new(
                cram["password"].encode(), challenge, hashlib.md5).hexdigest().encode()
            good = base64.b64decode(answer, validate=False) == expected
            conn.send(["235 2.7.0 Authentication successful" if good
                       else "535 5.7.8 Authentication credentials invalid"])
            continue
        if rule.get("endless"):
            try:
                while True:
                    conn.sock.sendall(b"250-and more\r\n" * 64)
            except OSError:
                return
        reply = [] if rule.get("silent") else lines_of(rule.get("reply", []))
        time.sleep(rule.get("delay", 0))
        conn.send(reply)
        conn.pending = [lines_of(r) for r in rule.get("then", [])]
        if rule.get("close"):
            return
        if rule.get("deaf"):
            time.sleep(60)
            return
        if rule.get("tls"):
            conn.start_tls()
        if reply and reply[-1].startswith("354"):
            while True:
                data = conn.readline()
                if data is None:
                    return
                if data == b".":
                    note(b"C: ", data)
                    rule = find_rule(".")
                    time.sleep(rule.get("delay", 0) if rule else 0)
                    conn.send(lines_of(rule.get("reply", [])) if rule else ["250 2.0.0 queued"])
                    break
                note(b"D: ", data)


def connection(client, number):
    note(b"-- connection ", str(number).encode())
    if scenario.get("implicit"):
        client = tls.wrap_socket(client, server_side=True)
    conn = Connection(client)
    try:
        serve(conn)
    finally:
        conn.sock.close()


loopback_peer.serve(loopback_peer.listen(work), connection, scenario.get("conns", 1))
