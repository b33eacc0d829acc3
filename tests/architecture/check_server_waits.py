#!/usr/bin/python3
"""Refuses a wait of the project's servers outside the places that bound it.

    check_server_waits.py [ROOT]

The servers (server/) let a client go by its own progress, and that rule
lives in the HTTP layer (server/http/): every wait on a client (a
connection, a TLS handshake, a request, an answer) is made there, under the
socket's bound and the layer's watch. So outside server/http/ no server
code names a socket class (TBlockSocket, TTCPBlockSocket, TUDPBlockSocket)
or waits on descriptors itself (poll, ppoll, select, pselect, epoll_wait,
accept), except the one place that runs the checks' programs, whose waits
judge a program by its output and its processor time
(server/sefaz/SefazVerificacoes.cpp, RodarPrograma); and only that place
starts a program (posix_spawn, posix_spawnp, fork, vfork, the exec family,
system, popen). Comments and string literals are not code.

Prints one line per offending use and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import code_only, lines_matched, product_sources, run_check

SERVERS = "server/"
HTTP_LAYER = "server/http/"
# The one place that runs a program, and waits on it.
PROGRAMS = "server/sefaz/SefazVerificacoes.cpp"

SOCKETS = re.compile(r"\b(TBlockSocket|TTCPBlockSocket|TUDPBlockSocket)\b")

WAITS = re.compile(
    r"(?<![\w.>])(?:::\s*)?(poll|ppoll|select|pselect|epoll_wait|epoll_pwait|accept|accept4)\s*\("
)

PROGRAM_STARTS = re.compile(
    r"(?<![\w.>])(?:::\s*)?"
    r"(posix_spawn|posix_spawnp|fork|vfork|execv|execve|execvp|execvpe|execl|execle|execlp|system|popen)\s*\("
)


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        if not rel.startswith(SERVERS) or rel.startswith(HTTP_LAYER):
            continue
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        for line, match in lines_matched(SOCKETS, code):
            found.append(f"{rel}:{line}: {match.group(1)} waits on a client outside the HTTP layer ({HTTP_LAYER})")
        if rel == PROGRAMS:
            continue
        for line, match in lines_matched(WAITS, code):
            found.append(f"{rel}:{line}: {match.group(1)} waits outside the HTTP layer ({HTTP_LAYER}) and {PROGRAMS}")
        for line, match in lines_matched(PROGRAM_STARTS, code):
            found.append(f"{rel}:{line}: {match.group(1)} starts a program outside {PROGRAMS} (RodarPrograma)")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
