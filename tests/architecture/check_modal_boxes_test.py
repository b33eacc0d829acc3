#!/usr/bin/python3
"""The check of the modal boxes' one place on small trees of its own: what it
lets through and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_modal_boxes  # noqa: E402
from product_sources import written_tree  # noqa: E402

# What the held input tells the one place.
HELD_INPUT = (
    "namespace quil::ui {\n"
    "void ModalBegins(const QWidget* Modal = nullptr);\n"
    "}  // namespace quil::ui\n"
)
DIALOGS_H = (
    "TDialogSeam& DialogSeam();\n"
    "TDialogSeam* SetDialogSeam(TDialogSeam* Seam);\n"
    "class ScopedDialogSeam {\n"
    " public:\n"
    "  explicit ScopedDialogSeam(TDialogSeam& Seam) : FSaved(SetDialogSeam(&Seam)) {}\n"
    "};\n"
)
DIALOGS = (
    "#include <QFileDialog>\n"
    "#include <QMessageBox>\n"
    "TModalResult RunMessageBox(const std::string& Text, const std::string& Details = {}) {\n"
    "  QMessageBox box(QMessageBox::Warning, t, ToQ(Text), QMessageBox::NoButton, ActiveWindow());\n"
    "  box.setModal(true);\n"
    "  box.exec();\n"
    "  return QInputDialog::getText(w, c, p).isEmpty() ? mrCancel : mrOk;\n"
    "}\n"
    "class QtDialogs final : public TDialogSeam {\n"
    "  TModalResult RunModal(TForm& Form) override {\n"
    "    QEventLoop loop;\n"
    "    while (Form.ModalResult() == mrNone)\n"
    "      loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);\n"
    "    return Form.ModalResult();\n"
    "  }\n"
    "};\n"
    "TDialogSeam& DialogSeam() { return gSeam ? *gSeam : gQtDialogs; }\n"
    "TDialogSeam& quil::DialogSeam() { return gQtDialogs; }\n"
    "TDialogSeam& ui::ModalSeam(const QWidget* Modal) {\n"
    "  ModalBegins(Modal);\n"
    "  return DialogSeam();\n"
    "}\n"
    "void ShowMessage(const std::string& Text) { ui::ModalSeam().ShowMessage(Text); }\n"
    "bool TPrintDialog::Execute() { return ui::ModalSeam().ExecutePrint(*this); }\n"
)
FORMS = (
    "TModalResult TForm::ShowModal() {\n"
    "  Widget()->setWindowModality(Qt::ApplicationModal);\n"
    "  struct Leave {\n"
    "    TForm& Form;\n"
    "    ~Leave() { Form.Widget()->setWindowModality(Qt::NonModal); }\n"
    "  } leave{*this};\n"
    "  Show();\n"
    "  return ui::ModalSeam(Widget()).RunModal(*this);\n"
    "}\n"
    "void TApplication::Run() {\n"
    "  Initialize();\n"
    "  QApplication::exec();\n"
    "}\n"
    "void TApplication::ProcessMessages() {\n"
    "  if (Initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents);\n"
    "}\n"
    "void TApplication::HandleMessage() {\n"
    "  if (Initialized()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);\n"
    "}\n"
    "void TApplication::HandleException(std::exception_ptr E) noexcept {\n"
    "  ui::ModalSeam().ShowException(message);\n"
    "}\n"
)
BESIDE = (
    "void TApplication::RunBeside(TForm* Form, std::initializer_list<const TControl*> Open, int TickMs,\n"
    "                             const std::function<void()>& Work) {\n"
    "  ui::THold hold(Form ? Form->Widget() : nullptr, Open);\n"
    "  QEventLoop loop;\n"
    "  while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);\n"
    "}\n"
)

# Each route, as a line of code.
ROUTES = [
    "auto& seam = DialogSeam();",
    "quil::DialogSeam().ShowMessage(text);",
    "QMessageBox::warning(nullptr, title, text);",
    "QMessageBox box(icon, title, text);",
    "const QString name = QFileDialog::getSaveFileName(window);",
    "QInputDialog::getText(window, caption, prompt);",
    "QColorDialog::getColor(Qt::white);",
    "const QFont font = QFontDialog::getFont(&ok);",
    "auto* dialog = new QDialog(window);",
    "class Choice : public QDialog {};",
    "menu->exec(QCursor::pos());",
    "drag->exec(Qt::CopyAction);",
    "QEventLoop loop; loop.exec();",
    "QApplication::exec();",
    "QCoreApplication::processEvents();",
    "qApp->processEvents(QEventLoop::AllEvents, 100);",
    "while (!done) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);",
    "window->setWindowModality(Qt::ApplicationModal);",
    "window->setWindowModality(Qt::WindowModal);",
    "dialog->setModal(true);",
    "window->setAttribute(Qt::WA_ShowModal);",
]


def check(files):
    with written_tree(files) as root:
        return check_modal_boxes.offences(root)


class ModalBoxes(unittest.TestCase):
    def test_each_route_is_refused_outside_its_place(self):
        for use in ROUTES:
            # The application, the report's preview, and the layer itself
            # outside the functions that are the place.
            for file in ["app/UnMain.cpp", "report/engine/preview/PreviewForm.cpp", "platform/ui/Edits.cpp",
                         "platform/ui/Forms.cpp", "platform/ui/RunBeside.cpp", "platform/ui/FmxObject.cpp"]:
                with self.subTest(use=use, file=file):
                    found = check({file: "void TForm::Show() {\n  " + use + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(file + ":2: "), found)

    def test_the_seam_is_reached_only_by_modal_seam(self):
        for use in ROUTES[:2]:
            for file, before in [("platform/ui/Dialogs.cpp", DIALOGS), ("platform/ui/detail/HeldInput.h", HELD_INPUT)]:
                with self.subTest(use=use, file=file):
                    found = check({file: before + "void Other() {\n  " + use + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    line = before.count("\n") + 2
                    self.assertEqual(found[0], f"{file}:{line}: DialogSeam() takes the dialog seam around "
                                               "ui::ModalSeam", found)

    def test_the_default_seam_may_use_each_qt_route(self):
        for use in ROUTES[2:]:
            with self.subTest(use=use):
                self.assertEqual(check({"platform/ui/Dialogs.cpp": DIALOGS + "void f() {\n  " + use + "\n}\n"}), [])

    def test_the_place_is_the_functions_not_their_files(self):
        cases = [
            # The application's loop runs no box, and its ProcessMessages
            # runs no nested loop of its own.
            ("platform/ui/Forms.cpp", FORMS.replace("  Initialize();\n", "  QMessageBox::about(w, t, m);\n"),
             "platform/ui/Forms.cpp:11: QMessageBox opens a dialog"),
            ("platform/ui/Forms.cpp",
             FORMS.replace("QCoreApplication::processEvents(QEventLoop::AllEvents);", "QEventLoop().exec();"),
             "platform/ui/Forms.cpp:15: exec() runs a nested loop"),
            # Modal only in ShowModal; input taken only by the loops.
            ("platform/ui/Forms.cpp", FORMS.replace("  Initialize();\n", "  w->setWindowModality(Qt::WindowModal);\n"),
             "platform/ui/Forms.cpp:11: setWindowModality makes a window modal"),
            ("platform/ui/Forms.cpp", FORMS.replace("  Show();\n", "  QCoreApplication::processEvents();\n"),
             "platform/ui/Forms.cpp:7: processEvents takes the user's input"),
            # The loop beside work is the function, not the held input's
            # other code.
            ("platform/ui/RunBeside.cpp",
             BESIDE + "void HeldInput::Drain() {\n  QCoreApplication::processEvents();\n}\n",
             "platform/ui/RunBeside.cpp:8: processEvents takes the user's input"),
            # A function of another name is another function.
            ("platform/ui/RunBeside.cpp", BESIDE.replace("TApplication::RunBeside", "TApplication::RunBesideToo"),
             "platform/ui/RunBeside.cpp:5: processEvents takes the user's input"),
            # A call of the function is none of its body.
            ("platform/ui/Forms.cpp",
             "void TForm::Show() {\n  TApplication::ProcessMessages();\n  QCoreApplication::processEvents();\n}\n",
             "platform/ui/Forms.cpp:3: processEvents takes the user's input"),
        ]
        for file, text, begins in cases:
            with self.subTest(begins=begins):
                found = check({file: text})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(begins), found)

    def test_the_one_place_and_its_neighbours_pass(self):
        files = {
            "platform/ui/detail/HeldInput.h": HELD_INPUT,
            "platform/ui/Dialogs.h": DIALOGS_H,
            "platform/ui/Dialogs.cpp": DIALOGS,
            "platform/ui/Forms.cpp": FORMS,
            "platform/ui/RunBeside.cpp": BESIDE,
            # A wait that must not take the user's input excludes it.
            "platform/print/PrintServer.cpp": (
                "QEventLoop events;\n"
                "while (!done)\n"
                "  events.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);\n"
                "QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);\n"
            ),
            # A menu that pops up, a window shown, one made non-modal, a
            # dialog's buttons, and waits through the application.
            "platform/ui/Edits.cpp": (
                "QMenu* menu = createStandardContextMenu();\n"
                "menu->popup(Event->globalPos());\n"
                "calendar->setWindowFlags(Qt::Popup);\n"
                "calendar->show();\n"
                "window->setWindowModality(Qt::NonModal);\n"
                "panel->setModal(false);\n"
                "auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, form);\n"
            ),
            "platform/ui/FmxObject.cpp": "while (running && !Application.Terminated()) Application.HandleMessage();\n",
            # The program's boxes, dialogs and forms, and what only looks
            # like a route.
            "app/UnMain.cpp": (
                "if (!SaveDialog1.Execute()) return;\n"
                "ShowMessage(std::string(SInformeEmail));\n"
                "MessageDlg(SConcluido, mtInformation, {mbOK});\n"
                "if (novaVersao) FmAtualizarSistema->ShowModal();\n"
                "Application.ProcessMessages();\n"
                "// QMessageBox::warning(w, t, m) and loop.exec() would hold the window\n"
                'const char* s = "DialogSeam().ShowMessage(x); exec(); processEvents()";\n'
                "int execCount = executions(x);\n"
            ),
            "server/DemoDatabase.cpp": "ThrowOnError(D, sqlite3_exec(D, Schema, nullptr, nullptr, nullptr));\n",
            "report/engine/preview/HostServicesUI.cpp": (
                "void ProcessMessages() override { Application.ProcessMessages(); }\n"
                "switch (MessageDlg(Text, DialogType(Kind), buttons)) {}\n"
                "if (dialog.ShowModal() != mrOk) return false;\n"
                "FOutlinePopup->popup(FOutline->viewport()->mapToGlobal(P));\n"
            ),
            # Tests, benchmarks and fuzz targets are no product.
            "tests/platform/ui/FormsTest.cpp": "QMessageBox::warning(w, t, m); loop.exec(); DialogSeam();\n",
            "bench/ui/Boxes.cpp": "QCoreApplication::processEvents();\n",
            "fuzz/ui/Boxes.cpp": "window->setWindowModality(Qt::ApplicationModal);\n",
        }
        self.assertEqual(check(files), [])


if __name__ == "__main__":
    unittest.main()
