"""CONNECT proxy on 127.0.0.1 that takes at once whatever its client sends:
every byte goes into the proxy's memory as soon as it comes, without bound,
and on to the server as fast as the server reads it, while the server's
bytes go back as they come. A client of such a proxy sees its whole request
taken long before the server has read it, as behind any proxy whose
buffers are deep.

Usage: tunnel_peer.py WORKDIR
Serves every connection it gets: "CONNECT host:port" opens the tunnel and is
answered "200 Connection established"; any other request, or a server that
cannot be reached, gets 502 and the connection is closed. The bytes each
tunnel took from its client go to WORKDIR/taken.N (N counts the tunnels from
1). The port is written to WORKDIR/port.
"""
import os
import pathlib
import socket
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work = sys.argv[1]


def note(name, text):
    scratch = os.path.join(work, name + ".tmp")
    with open(scratch, "w") as f:
        f.write(text)
    os.rename(scratch, os.path.join(work, name))


def tunnel(client, number):
    try:
        head = loopback_peer.read_head(client)
    except EOFError:
        return
    words = head.split(b"\r\n", 1)[0].split()
    server = None
    if len(words) == 3 and words[0] == b"CONNECT":
        host, _, port = words[1].decode("latin-1").rpartition(":")
        try:
            server = socket.create_connection((host.strip("[]"), int(port)), timeout=30)
            server.settimeout(None)
        except (OSError, ValueError):
            server = None
    if server is None:
        client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        return
    client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
    pending = []
    lock = threading.Condition()
    state = {"taken": 0, "ended": False}

    def take():
        # Everything the client sends, at once, into memory.
        try:
            while True:
                data = client.recv(1 << 20)
                with lock:
                    if not data:
                        state["ended"] = True
                        lock.notify_all()
                        return
                    pending.append(data)
                    state["taken"] += len(data)
                    note("taken." + str(number), str(state["taken"]))
                    lock.notify_all()
        except OSError:
            with lock:
                state["ended"] = True
                lock.notify_all()

    def give():
        # On to the server as fast as it reads.
        try:
            while True:
                with lock:
                    while not pending and not state["ended"]:
                        lock.wait()
                    if not pending:
                        server.shutdown(socket.SHUT_WR)
                        return
                    data = pending.pop(0)
                server.sendall(data)
        except OSError:
            pass

    def back():
        try:
            while True:
                data = server.recv(65536)
                if not data:
                    break
                client.sendall(data)
        except OSError:
            pass
        try:
            client.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    threads = [threading.Thread(target=f, daemon=True) for f in (take, give, back)]
    for t in threads:
        t.start()
    threads[2].join()
    server.close()


loopback_peer.serve(loopback_peer.listen(work), tunnel)
