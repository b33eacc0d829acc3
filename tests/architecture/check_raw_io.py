#!/usr/bin/python3
"""Refuses a raw send or receive on a connection outside the socket layer.

    check_raw_io.py [ROOT]

Every exchange the library opens is bounded by its progress, and that bound
lives in the socket (net/socket) and its TLS plug-in (net/ssl): a send or a
receive made around them, straight on the system or on the TLS library,
would wait as long as the peer likes. So the product folders may call none
of the system's sends and receives (send, recv, sendto, recvfrom, sendmsg,
recvmsg, sendmmsg, recvmmsg, sendfile), none of the TLS library's reads and
writes (SSL_read, SSL_write, SSL_peek and their _ex forms, SSL_sendfile),
and none of the socket layer's thin wrappers of them (quil::Send, quil::Recv,
quil::SendTo, quil::RecvFrom), except in those two folders. Comments and
string literals are not code.

Prints one line per offending call and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import code_only, product_sources, run_check

# The socket layer and its TLS plug-in, where the raw calls live.
SOCKET_LAYER = ("net/socket/", "net/ssl/")

RAW_CALL = re.compile(
    r"(?<![\w.>])(?:::\s*)?"
    r"(send|recv|sendto|recvfrom|sendmsg|recvmsg|sendmmsg|recvmmsg|sendfile"
    r"|SSL_read|SSL_write|SSL_read_ex|SSL_write_ex|SSL_peek|SSL_peek_ex|SSL_sendfile)\s*\("
    r"|\bquil\s*::\s*(Send|Recv|SendTo|RecvFrom)\s*\("
)


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        if rel.startswith(SOCKET_LAYER):
            continue
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        for match in RAW_CALL.finditer(code):
            line = code.count("\n", 0, match.start()) + 1
            name = match.group(1) or "quil::" + match.group(2)
            found.append(f"{rel}:{line}: raw {name} outside the socket layer (net/socket, net/ssl)")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
