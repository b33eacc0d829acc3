#!/usr/bin/python3
"""Refuses a modal box, a dialog or a loop that takes the user's input
outside the one place that opens them.

    check_modal_boxes.py [ROOT]

While work runs beside a window's thread, the user's clicks and keys for
the window wait, and go to it once the user's action is over
(platform/ui/RunBeside.cpp). A box, a dialog or a modal form that opens
meanwhile covers the window: what waits for it must go then, as the box
would have taken it, or it reaches the window behind the box once the box
has closed. So every modal interaction opens through ui::ModalSeam
(platform/ui/Dialogs.cpp), which drops it, and in the product
folders:

- the seam in use (DialogSeam()) is reached only by ui::ModalSeam, its
  declaration and definition aside;
- Qt's dialogs (QDialog, QMessageBox, QFileDialog, QInputDialog,
  QColorDialog, QFontDialog, QPrintDialog, QPageSetupDialog,
  QPrintPreviewDialog, QProgressDialog, QErrorMessage, QWizard, ...), their
  static functions included, are named only by the default seam
  (platform/ui/Dialogs.cpp);
- a nested loop run by exec() (a dialog's, a menu's, a drag's, a
  QEventLoop's, the application's) is run only by the default seam and the
  application's message loop (TApplication::Run); a menu that pops up
  (popup) runs none;
- events are processed with the user's input (processEvents without
  QEventLoop::ExcludeUserInputEvents) only by the default seam, the
  application's ProcessMessages and HandleMessage (which every other wait
  that takes the user's input calls) and the loops beside work
  (TApplication::RunBeside, and TApplication::WaitStoppable, the printing
  layer's wait for its server): in all of them a waiting window's input
  stays held. A wait that must not take the user's input excludes it;
- a window is made modal (setWindowModality, setModal, Qt::WA_ShowModal)
  only by the default seam and TForm::ShowModal, which runs through the
  seam; making one non-modal is no such route.

Comments and string literals are not code.

Prints one line per offending use and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import closing, code_only, line_at, product_sources, run_check

DEFAULT_SEAM = "platform/ui/Dialogs.cpp"
APPLICATION = "platform/ui/Forms.cpp"
BESIDE = "platform/ui/RunBeside.cpp"


def function(name):
    """Where the function of that (qualified) name is named, followed by "("."""
    return re.compile(r"(?<![\w:])" + r"\s*::\s*".join(name.split("::")) + r"\s*\(")


SEAM = re.compile(r"(?<![\w])DialogSeam\s*\(\s*\)")
SEAM_DECLARED = re.compile(r"\bTDialogSeam\s*&\s*(?:\w+\s*::\s*)*$")

QT_DIALOG = re.compile(
    r"\b(QDialog|QMessageBox|QFileDialog|QInputDialog|QColorDialog|QFontDialog|QAbstractPrintDialog|QPrintDialog"
    r"|QPageSetupDialog|QPrintPreviewDialog|QProgressDialog|QErrorMessage|QWizard)\b"
)

EXEC = re.compile(r"(?<![\w])(exec)\s*\(")

PROCESS = re.compile(r"(?<![\w])(processEvents)\s*\(")

MODALITY = re.compile(r"(?<![\w])(setWindowModality|setModal)\s*\(|\b(WA_ShowModal)\b")


def arguments(code, open_paren):
    """The text between the parenthesis at open_paren and the one closing it."""
    return code[open_paren + 1:closing(code, open_paren, "(", ")") - 1]


BODY = re.compile(r"\s*(?:(?:const|noexcept|override|final)\b\s*)*\{")


def body_spans(code, pattern):
    """Where the bodies of the functions defined by pattern lie in code."""
    spans = []
    for match in pattern.finditer(code):
        after = closing(code, match.end() - 1, "(", ")")
        body = BODY.match(code, after)
        if body:
            start = body.end() - 1
            spans.append((start, closing(code, start, "{", "}")))
    return spans


def seam_taken(code):
    for match in SEAM.finditer(code):
        if not SEAM_DECLARED.search(code, max(0, match.start() - 200), match.start()):
            yield match.start(), "DialogSeam()"


def qt_dialogs(code):
    for match in QT_DIALOG.finditer(code):
        yield match.start(), match.group(1)


def nested_loops(code):
    for match in EXEC.finditer(code):
        yield match.start(), "exec()"


def input_taken(code):
    for match in PROCESS.finditer(code):
        if "ExcludeUserInputEvents" not in arguments(code, match.end() - 1):
            yield match.start(), match.group(1)


def made_modal(code):
    for match in MODALITY.finditer(code):
        name = match.group(1) or match.group(2)
        if match.group(1):
            given = arguments(code, match.end() - 1).strip()
            if name == "setWindowModality" and "NonModal" in given:
                continue
            if name == "setModal" and given == "false":
                continue
        yield match.start(), name


# Each route: what finds it, what it does, and where it may be (a file, and
# the function of that file, or None for the whole file).
ROUTES = [
    (seam_taken, "takes the dialog seam around ui::ModalSeam", [(DEFAULT_SEAM, "ui::ModalSeam")]),
    (qt_dialogs, "opens a dialog outside the default seam", [(DEFAULT_SEAM, None)]),
    (nested_loops, "runs a nested loop outside the default seam and the application's loop",
     [(DEFAULT_SEAM, None), (APPLICATION, "TApplication::Run")]),
    (input_taken,
     "takes the user's input outside the default seam and the application's loops"
     " (a wait that must not take it excludes it: QEventLoop::ExcludeUserInputEvents)",
     [(DEFAULT_SEAM, None), (APPLICATION, "TApplication::ProcessMessages"),
      (APPLICATION, "TApplication::HandleMessage"), (BESIDE, "TApplication::RunBeside"),
      (BESIDE, "TApplication::WaitStoppable")]),
    (made_modal, "makes a window modal outside the default seam and TForm::ShowModal",
     [(DEFAULT_SEAM, None), (APPLICATION, "TForm::ShowModal")]),
]


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        here = []
        for find, what, places in ROUTES:
            mine = [name for file, name in places if file == rel]
            if None in mine:
                continue
            spans = [span for name in mine for span in body_spans(code, function(name))]
            for at, name in find(code):
                if not any(start <= at < end for start, end in spans):
                    line = line_at(code, at)
                    here.append((line, f"{rel}:{line}: {name} {what}"))
        found += [text for _, text in sorted(here)]
    return found

if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
