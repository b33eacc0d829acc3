#!/usr/bin/python3
"""Refuses a call to the print server outside its bounded connection.

    check_print_server.py [ROOT]

libcups waits for its print server without limit. The printing layer talks
to the server only over a connection of its own (platform/print/
PrintServer.cpp), whose every wait is bounded by its progress, and passes
that connection to each libcups call. So the product folders may not name
libcups's default connection (CUPS_HTTP_DEFAULT), call what takes no
connection or makes one of its own (cupsGetDests, cupsGetNamedDest, which
looks a name up on a connection of its own, cupsGetDefault, cupsGetPPD,
cupsPrintFile, cupsCancelJob, cupsEnumDests, cupsConnectDest, cupsCreateJob,
which looks for a queue the server does not know on connections of its
own, ...), nor use Qt's printer listing (QPrinterInfo, QPrinter), which
goes through that default connection; and only PrintServer.cpp connects
(httpConnect2, httpReconnect2 and their kin). The server's name is looked
up by the socket layer within the idle time: in the printing layer a
socket's lookup (ResolveNameToIP, ResolveName, ResolveIPToName) is made
only on a socket whose connection time-out was set before it in the same
file (libcups's own lookups are check_raw_io.py's to refuse). Comments and
string literals are not code.

Prints one line per offending use and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import code_only, lines_matched, product_sources, run_check

# The one place that connects to the print server.
CONNECTION = "platform/print/PrintServer.cpp"

UNBOUNDED = re.compile(
    r"\b(CUPS_HTTP_DEFAULT|QPrinterInfo|QPrinter)\b"
    r"|(?<![\w.>])(?:::\s*)?"
    r"(cupsGetDests|cupsGetNamedDest|cupsGetDefault|cupsGetDefault2|cupsGetPrinters|cupsGetPPD|cupsGetPPD2"
    r"|cupsGetPPD3|cupsGetServerPPD|cupsPrintFile|cupsPrintFiles|cupsCancelJob|cupsGetJobs|cupsEnumDests"
    r"|cupsEnumDestsBlock|cupsConnectDest|cupsConnectDestBlock|cupsDoFileRequest|cupsGetFile|cupsPutFile"
    r"|cupsGetClasses|cupsCreateDestJob|cupsFinishDestDocument|cupsStartDestDocument|cupsCloseDestJob"
    r"|cupsCreateJob)\s*\("
)

CONNECTING = re.compile(
    r"(?<![\w.>])(?:::\s*)?"
    r"(httpConnect|httpConnect2|httpConnectEncrypt|httpConnectAgain|httpReconnect|httpReconnect2"
    r"|httpAddrConnect|httpAddrConnect2|httpAddrGetList|httpAcceptConnection)\s*\("
)


# The printing layer, where a socket's lookup needs a time-out.
PRINTING_LAYER = "platform/print/"

LOOKUP = re.compile(r"(?:\b(\w+)|\))\s*(?:\.|->)\s*(ResolveNameToIP|ResolveName|ResolveIPToName)\s*\(")


def timed_out_before(code, socket, end):
    pattern = re.compile(r"\b" + re.escape(socket) + r"\s*(?:\.|->)\s*SetConnectionTimeout\s*\(")
    return pattern.search(code, 0, end) is not None


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        for line, match in lines_matched(UNBOUNDED, code):
            name = match.group(1) or match.group(2)
            found.append(f"{rel}:{line}: {name} waits for the print server outside its bounded connection")
        if rel.startswith(PRINTING_LAYER):
            for line, match in lines_matched(LOOKUP, code):
                socket = match.group(1)
                if socket and timed_out_before(code, socket, match.start()):
                    continue
                found.append(f"{rel}:{line}: {match.group(2)} looks the print server's name up with no time-out")
        if rel == CONNECTION:
            continue
        for line, match in lines_matched(CONNECTING, code):
            found.append(f"{rel}:{line}: {match.group(1)} connects around the print server's bound ({CONNECTION})")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
