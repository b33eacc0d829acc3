#!/usr/bin/python3
"""Refuses a raw send or receive on a connection, or a name lookup, outside
the socket layer.

    check_raw_io.py [ROOT]

Every exchange the library opens is bounded by its progress, and that bound
lives in the socket (net/socket) and its TLS plug-in (net/ssl): a send or a
receive made around them, straight on the system or on the TLS library,
would wait as long as the peer likes. So the product folders may call none
of the system's sends and receives (send, recv, sendto, recvfrom, sendmsg,
recvmsg, sendmmsg, recvmmsg, sendfile), none of the TLS library's reads and
writes (SSL_read, SSL_write, SSL_peek and their _ex forms, SSL_sendfile),
and none of the socket layer's thin wrappers of them (quil::Send, quil::Recv,
quil::SendTo, quil::RecvFrom), except in those two folders.

A name lookup waits on a name server as long as the system's resolver
likes: the socket layer runs it where its caller's bound can leave it. So
outside net/socket no product folder calls the resolver (getaddrinfo,
getaddrinfo_a, gethostbyname and its kin, gethostbyaddr, getnameinfo, the
res_ queries), nor libcups's (httpAddrGetList, httpGetHostByName,
httpAddrLookup), nor the socket layer's own lookups (quil::SetVarSin,
quil::ResolveNameToIP, quil::ResolveIPToName), which wait without a bound;
the socket's members (TBlockSocket::Connect, ResolveName, ...) are the way,
on a socket whose time-out or bound holds them: a lookup on a socket made
for it alone (TBlockSocket().ResolveNameToIP(...)), which has neither,
waits as long as the resolver likes and is refused everywhere.
What the kernel counts of a connection (TCP_INFO, the bytes moved on TCP;
SIOCOUTQ or TIOCOUTQ, the bytes waiting for the peer) judges a peer's
progress: it is read in one place, net/socket/KernelCount.cpp, and a copy
read anywhere else is refused, so that every caller counts the same way.
Comments and string literals are not code.

Prints one line per offending call and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import code_only, lines_matched, product_sources, run_check

# The socket layer and its TLS plug-in, where the raw calls live.
SOCKET_LAYER = ("net/socket/", "net/ssl/")

RAW_CALL = re.compile(
    r"(?<![\w.>])(?:::\s*)?"
    r"(send|recv|sendto|recvfrom|sendmsg|recvmsg|sendmmsg|recvmmsg|sendfile"
    r"|SSL_read|SSL_write|SSL_read_ex|SSL_write_ex|SSL_peek|SSL_peek_ex|SSL_sendfile)\s*\("
    r"|\bquil\s*::\s*(Send|Recv|SendTo|RecvFrom)\s*\("
)


# Where the resolver is called, in a thread its caller may leave.
RESOLVER_LAYER = ("net/socket/",)

RESOLVER_CALL = re.compile(
    r"(?<![\w.>])(?:::\s*)?"
    r"(getaddrinfo|getaddrinfo_a|gethostbyname|gethostbyname2|gethostbyname_r|gethostbyname2_r"
    r"|gethostbyaddr|gethostbyaddr_r|getnameinfo|gethostent|gethostent_r"
    r"|res_query|res_search|res_querydomain|res_nquery|res_nsearch|res_nquerydomain|res_send|res_nsend"
    r"|httpAddrGetList|httpGetHostByName|httpAddrLookup)\s*\("
    r"|\bquil\s*::\s*(SetVarSin|ResolveNameToIP|ResolveIPToName)\s*\("
)

# A socket made for one lookup: no time-out, no bound.
LOOKUP_ON_A_TEMPORARY = re.compile(
    r"\b(T\w*Socket)\s*(?:\(\s*\)|\{\s*\})\s*(?:\.|->)\s*(ResolveNameToIP|ResolveName|ResolveIPToName)\s*\("
)


# Where the kernel's counts of a connection are read.
KERNEL_COUNT_HOME = "net/socket/KernelCount.cpp"

KERNEL_COUNT = re.compile(r"\b(TCP_INFO|SIOCOUTQ|TIOCOUTQ)\b")


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        for line, match in lines_matched(LOOKUP_ON_A_TEMPORARY, code):
            found.append(f"{rel}:{line}: {match.group(2)} on a socket made for it alone ({match.group(1)}()) "
                         "waits with no time-out")
        if rel != KERNEL_COUNT_HOME:
            for line, match in lines_matched(KERNEL_COUNT, code):
                found.append(f"{rel}:{line}: the kernel's count {match.group(1)} read outside {KERNEL_COUNT_HOME}")
        if rel.startswith(SOCKET_LAYER) and rel.startswith(RESOLVER_LAYER):
            continue
        if not rel.startswith(SOCKET_LAYER):
            for line, match in lines_matched(RAW_CALL, code):
                name = match.group(1) or "quil::" + match.group(2)
                found.append(f"{rel}:{line}: raw {name} outside the socket layer (net/socket, net/ssl)")
        if not rel.startswith(RESOLVER_LAYER):
            for line, match in lines_matched(RESOLVER_CALL, code):
                name = match.group(1) or "quil::" + match.group(2)
                found.append(f"{rel}:{line}: name lookup {name} outside the socket layer (net/socket)")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
