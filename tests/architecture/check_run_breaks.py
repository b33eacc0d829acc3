#!/usr/bin/python3
"""Refuses code of the program's that runs during a report's run on a route
that does not stop the run when that code freed what the run uses.

    check_run_breaks.py [ROOT]

A report's run holds plain pointers to its template's objects; code it does
not control (a program's event, the interface's messages) may free any of
them. Each route by which such code runs comes back through a place that
stops a broken run before the engine goes on (TqdzReport::CheckRunIntact,
qdzCheckRunsIntact), and calls nothing more once the run is broken. So, in
the report engine's layers below the preview (report/engine/core, model,
run):

- the host's message processing (ProcessMessages) is called only by the
  report (model/Report.cpp, its AppHandleMessage); core/ declares it;
- the report's events for programs (OnBeforePrint, OnAfterPrint,
  OnManualBuild, OnProgressStart, OnProgress, OnProgressStop, OnGetValue,
  OnNewGetValue, OnUserFunction) are called only where the report calls
  them (model/Report.cpp, model/ReportExpressions.cpp) and where the engine
  builds a page by hand (run/Engine.cpp);
- a dataset's own events (OnFirst, OnNext, OnPrior, OnOpen, OnClose,
  OnCheckEOF, and a user dataset's OnGetValue and OnNewGetValue) are called
  only by the datasets (model/DataSets.cpp).

A call is one of those names followed by "(" and its arguments (every
event takes some; a script event's name is read without any), declarations
aside. Comments and string literals are not code.

The preview's commands prepare the report they show again by one way
(TqdzPreview::PrepareReportAgain in report/engine/preview/Preview.cpp),
which refuses a preview the report's template holds and touches nothing of
a preview freed meanwhile: no other code of report/engine/preview calls
PrepareReport.

Prints one line per offending call and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import code_only, line_at, product_sources, run_check

LAYERS = ("report/engine/core/", "report/engine/model/", "report/engine/run/")

# Each rule: the names, and the files that may call them.
RULES = [
    ("the host's message processing", ("ProcessMessages",), ("report/engine/model/Report.cpp",)),
    (
        "a program's event of the report",
        (
            "OnBeforePrint",
            "OnAfterPrint",
            "OnManualBuild",
            "OnProgressStart",
            "OnProgress",
            "OnProgressStop",
            "OnUserFunction",
        ),
        ("report/engine/model/Report.cpp", "report/engine/model/ReportExpressions.cpp", "report/engine/run/Engine.cpp"),
    ),
    (
        "a program's event of the report or a dataset",
        ("OnGetValue", "OnNewGetValue"),
        (
            "report/engine/model/Report.cpp",
            "report/engine/model/ReportExpressions.cpp",
            "report/engine/model/DataSets.cpp",
        ),
    ),
    (
        "a dataset's event",
        ("OnFirst", "OnNext", "OnPrior", "OnOpen", "OnClose", "OnCheckEOF"),
        ("report/engine/model/DataSets.cpp",),
    ),
]

# A call: the name, perhaps reached through a member access of the report
# ("report->OnManualBuild("), then "(". Not a declaration ("void
# ProcessMessages(", "virtual void ProcessMessages(").
CALL = re.compile(r"(?<![\w])(?P<name>[A-Za-z]\w*)\s*\((?P<next>\s*\)?)")
DECLARATION = re.compile(r"(?:void|bool|Variant|override|virtual|TqdzProgressType)\s*$")


# The preview's one way to prepare its report again: the file and the
# function.
PREVIEW = "report/engine/preview/"
PREPARE_AGAIN = ("report/engine/preview/Preview.cpp", "PrepareReportAgain")
# A member function's definition ("bool TqdzPreview::PrepareReportAgain() {").
DEFINITION = re.compile(r"\b\w+::(?P<name>\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{")


def preview_offences(rel, code):
    found = []
    for match in CALL.finditer(code):
        if match.group("name") != "PrepareReport":
            continue
        before = code[max(0, match.start() - 40) : match.start()]
        if DECLARATION.search(before.rstrip()):
            continue
        definitions = list(DEFINITION.finditer(code, 0, match.start()))
        inside = definitions[-1].group("name") if definitions else ""
        if (rel, inside) == PREPARE_AGAIN:
            continue
        line = line_at(code, match.start())
        found.append(
            f"{rel}:{line}: PrepareReport called outside the preview's one way to prepare its report again "
            f"({PREPARE_AGAIN[0]}, {PREPARE_AGAIN[1]})"
        )
    return found


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        if rel.startswith(PREVIEW):
            found += preview_offences(rel, code_only(path.read_text(encoding="utf-8", errors="replace")))
            continue
        if not rel.startswith(LAYERS):
            continue
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        for match in CALL.finditer(code):
            name = match.group("name")
            for what, names, allowed in RULES:
                if name not in names or rel in allowed:
                    continue
                before = code[max(0, match.start() - 40) : match.start()]
                # Declared, not called.
                if DECLARATION.search(before.rstrip()):
                    continue
                # Every event takes arguments: a name read without any is a
                # script event's name (C->OnBeforePrint()), or its getter.
                if match.group("next").strip() == ")" and name != "ProcessMessages":
                    continue
                line = line_at(code, match.start())
                found.append(f"{rel}:{line}: {name} called outside the places that stop a broken run ({what})")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
