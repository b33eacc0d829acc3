#!/usr/bin/python3
"""Refuses a call to the cloud from the application's windows outside their
one road.

    check_cloud_calls.py [ROOT]

The application's windows reach the cloud database through one road, the
main window's SelectMemTable (app/UnMain.cpp), which runs the call beside
the window's thread: the window redraws and tells the bytes arriving while
the cloud answers, and "Sair" stops the call. A call made anywhere else in
app/ would freeze the window for as long as the server takes. So outside
the proxy itself (app/ServerMethods.h and .cpp) and the body of
TFmMain::SelectMemTable, app/ may name none of the proxy's calls
(SelectCloudDataSets, SelectCloud, SelectCloud_Cache, ExecuteCloud,
ExecuteSQL), nor the proxy, command or HTTP classes under them
(TServerMethods1Client, TDSRestCommand, THTTPSend), nor a connection's
Request, nor the proxy's SelectMemTable (the one of three arguments, or
named quil::SelectMemTable). Comments and string literals are not code.

Prints one line per offending use and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import closing, code_only, line_at, product_sources, run_check

APP = "app/"
PROXY = ("app/ServerMethods.h", "app/ServerMethods.cpp")
ROAD_FILE = "app/UnMain.cpp"
ROAD = re.compile(r"\bTFmMain\s*::\s*SelectMemTable\s*\(")

CLOUD = re.compile(
    r"\b(SelectCloudDataSets|SelectCloud_Cache|SelectCloud|ExecuteCloud|ExecuteSQL"
    r"|TServerMethods1Client|TDSRestCommand|THTTPSend)\b"
    r"|(?:\.|->)\s*(Request)\s*\("
    r"|\b(quil\s*::\s*SelectMemTable)\b"
)
SELECT_MEM_TABLE = re.compile(r"(?<![\w:])SelectMemTable\s*\(")


def arguments(code, open_paren):
    """How many top-level arguments the parenthesis at open_paren holds."""
    end = closing(code, open_paren, "(", ")")
    inner = code[open_paren + 1:end - 1]
    if not inner.strip():
        return 0
    depth, count = 0, 1
    for c in inner:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
    return count


def road_span(code):
    """Where the body of TFmMain::SelectMemTable lies in code, or None."""
    match = ROAD.search(code)
    if not match:
        return None
    body = code.find("{", closing(code, match.end() - 1, "(", ")"))
    if body < 0:
        return None
    return body, closing(code, body, "{", "}")


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        if not rel.startswith(APP) or rel in PROXY:
            continue
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        span = road_span(code) if rel == ROAD_FILE else None

        def on_road(at):
            return span is not None and span[0] <= at < span[1]

        def report(at, name):
            line = line_at(code, at)
            found.append(f"{rel}:{line}: {name} outside the window's road to the cloud (TFmMain::SelectMemTable)")

        for match in CLOUD.finditer(code):
            if not on_road(match.start()):
                report(match.start(), next(g for g in match.groups() if g))
        for match in SELECT_MEM_TABLE.finditer(code):
            if arguments(code, match.end() - 1) == 3 and not on_road(match.start()):
                report(match.start(), "SelectMemTable of three arguments")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
