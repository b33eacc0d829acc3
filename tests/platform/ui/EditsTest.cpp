// The edit and the memo: what the user may enter, the events of changes
// typed and set by code, the selection's colour, and positions counted in
// characters of the text scripts see.
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <string>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "platform/ui/Edits.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

using EditsTest = UiTest;

// Types Text one character (code point) per key, as a keyboard sends them.
void TypeChars(QWidget* Widget, const std::string& Text) {
  for (const char32_t c : Utf8ToU32(Text))
    QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString::fromUcs4(&c, 1), {});
}

void SetClipboard(const std::string& Text) { QGuiApplication::clipboard()->setText(QString::fromStdString(Text)); }

std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

TEST_F(EditsTest, WhatTheUserTypesPassesTheCasingAndTheFilter) {
  struct Case {
    const char* Filter;
    TEditCharCase CharCase;
    const char* Typed;
    const char* Expected;
  };
  const Case cases[] = {
      {"", ecNormal, "Ação 1,5 😀", "Ação 1,5 😀"},
      {"0123456789", ecNormal, "a1b2-3 4", "1234"},
      {"0123456789,", ecNormal, "1.234,56", "1234,56"},
      // Compared after casing: lower-case keys give admitted capitals.
      {"ÇÃOABC", ecUpperCase, "ação b!", "AÇÃOB"},
      {"çãé", ecNormal, "ÇçÃãé e", "çãé"},
      {"😀x", ecNormal, "a😀b😁x", "😀x"},
      {"", ecLowerCase, "NÃO É", "não é"},
  };
  TForm form;
  TEdit edit(form);
  ShowActive(form);
  edit.SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    edit.SetFilterChar(c.Filter);
    edit.SetCharCase(c.CharCase);
    edit.SetText("");
    TypeChars(edit.Widget(), c.Typed);
    EXPECT_EQ(edit.Text(), c.Expected);
    EXPECT_EQ(edit.FilterChar(), c.Filter);
  }
}

TEST_F(EditsTest, PastingAndDroppingKeepOnlyTheFiltersCharacters) {
  TForm form;
  TEdit edit(form);
  ShowActive(form);
  edit.SetFocus();
  edit.SetFilterChar("0123456789");
  // The filter goes first: what MaxLength counts are the digits.
  edit.SetMaxLength(8);
  SetClipboard("CNPJ 12.345.678/0001-90");
  QTest::keyClick(edit.Widget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "12345678");

  edit.SetMaxLength(0);
  edit.SetText("");
  SetClipboard("nº 4-2");
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.Text(), "42");
  QTest::keyClick(edit.Widget(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(edit.Text(), "4242");

  // Nothing admitted: the text and its selection stay.
  edit.SelectAll();
  SetClipboard("abc");
  edit.PasteFromClipboard();
  QTest::keyClick(edit.Widget(), Qt::Key_V, Qt::ControlModifier);
  TypeChars(edit.Widget(), "x");
  EXPECT_EQ(edit.Text(), "4242");
  EXPECT_EQ(edit.SelText(), "4242");

  // Dropped text, from another application.
  edit.SetText("");
  QMimeData mime;
  mime.setText("Nota 7 de 9");
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.Widget(), &enter);
  QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit.Widget(), &drop);
  EXPECT_EQ(edit.Text(), "79");
  EXPECT_TRUE(drop.isAccepted());

  // The menu's Paste too.
  edit.SetText("");
  SetClipboard("a1b2");
  bool pasted = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
      if (action->text().startsWith(QLineEdit::tr("&Paste"))) paste = action;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
    pasted = true;
  });
  QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(2, 2), edit.Widget()->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(edit.Widget(), &menuEvent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pasted; }));
  EXPECT_EQ(edit.Text(), "12");
}

TEST_F(EditsTest, TextSetByCodeIsNotFiltered) {
  TForm form;
  TEdit edit(form);
  edit.SetText("R$ 10,00");
  edit.SetFilterChar("0123456789");
  EXPECT_EQ(edit.Text(), "R$ 10,00");
  ShowActive(form);
  edit.SetFocus();
  edit.SetCaretPosition(3);
  TypeChars(edit.Widget(), "x2");
  EXPECT_EQ(edit.Text(), "R$ 210,00");
  // Undoing brings back what code had set, unfiltered.
  QTest::keyClick(edit.Widget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), "R$ 10,00");
}

TEST_F(EditsTest, ReadOnlyEditsIgnoreCutAndPaste) {
  TForm form;
  TEdit edit(form);
  edit.SetText("fixo");
  edit.SetReadOnly(true);
  edit.SelectAll();
  SetClipboard("outro");
  edit.PasteFromClipboard();
  edit.CutToClipboard();
  EXPECT_EQ(edit.Text(), "fixo");
  EXPECT_EQ(Clipboard(), "outro");
  edit.CopyToClipboard();
  EXPECT_EQ(Clipboard(), "fixo");
}

// Each handler logs its event with the text and Typing as it sees them.
struct EventLog {
  std::vector<std::string> Lines;
  template <class Control>
  void Watch(Control& C) {
    C.OnChangeTracking = [&](TObject*) { Lines.push_back("tracking " + C.Text() + (C.Typing() ? " typing" : "")); };
    C.OnChange = [&](TObject*) { Lines.push_back("change " + C.Text()); };
    C.OnExit = [&](TObject*) { Lines.push_back("exit"); };
  }
  std::vector<std::string> Take() { return std::exchange(Lines, {}); }
};

using Log = std::vector<std::string>;

TEST_F(EditsTest, TypingIsCommittedByEnterOrLeavingAndCodeChangesAtOnce) {
  TForm form;
  TEdit edit(form);
  TButton button(form);
  button.SetBounds(0, 40, 80, 24);
  EventLog log;
  log.Watch(edit);
  edit.OnTyping = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &edit);
    log.Lines.push_back("typing");
  };
  ShowActive(form);

  edit.SetText("a");
  EXPECT_EQ(log.Take(), (Log{"tracking a", "change a"}));
  edit.SetText("a");
  EXPECT_EQ(log.Take(), Log{});

  edit.SetFocus();
  edit.SetCaretPosition(1);
  TypeChars(edit.Widget(), "bç");
  EXPECT_TRUE(edit.Typing());
  EXPECT_EQ(log.Take(), (Log{"tracking ab typing", "typing", "tracking abç typing", "typing"}));
  QTest::keyClick(edit.Widget(), Qt::Key_Return);
  EXPECT_FALSE(edit.Typing());
  EXPECT_EQ(log.Take(), Log{"change abç"});
  QTest::keyClick(edit.Widget(), Qt::Key_Enter);
  EXPECT_EQ(log.Take(), Log{});

  // Typed and taken back: committed, but no change.
  TypeChars(edit.Widget(), "x");
  QTest::keyClick(edit.Widget(), Qt::Key_Backspace);
  button.SetFocus();
  EXPECT_FALSE(edit.Typing());
  EXPECT_EQ(log.Take(), (Log{"tracking abçx typing", "typing", "tracking abç typing", "typing", "exit"}));

  edit.SetFocus();
  TypeChars(edit.Widget(), "y");
  button.SetFocus();
  EXPECT_EQ(log.Take(), (Log{"tracking abçy typing", "typing", "change abçy", "exit"}));

  // The window being left is not the control being left.
  edit.SetFocus();
  TypeChars(edit.Widget(), "z");
  log.Take();
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(edit.Widget(), &away);
  EXPECT_TRUE(edit.Typing());
  EXPECT_EQ(log.Take(), Log{});

  // Code's text replaces what was typed, and commits it.
  edit.SetText("novo");
  EXPECT_FALSE(edit.Typing());
  EXPECT_EQ(log.Take(), (Log{"tracking novo", "change novo"}));
  QTest::keyClick(edit.Widget(), Qt::Key_Return);
  EXPECT_EQ(log.Take(), Log{});

  // Typing written: true asks for OnChange at the next commit, false drops
  // the pending one.
  edit.SetTyping(true);
  QTest::keyClick(edit.Widget(), Qt::Key_Return);
  EXPECT_EQ(log.Take(), Log{"change novo"});
  TypeChars(edit.Widget(), "s");
  edit.SetTyping(false);
  QTest::keyClick(edit.Widget(), Qt::Key_Return);
  EXPECT_EQ(log.Take(), (Log{"tracking novos typing", "typing"}));

  // Casing and a shorter limit change the text by code.
  edit.SetCharCase(ecUpperCase);
  edit.SetMaxLength(3);
  EXPECT_EQ(log.Take(), (Log{"tracking NOVOS", "change NOVOS", "tracking NOV", "change NOV"}));

  // The clipboard methods edit as the user does.
  edit.SelectAll();
  edit.CutToClipboard();
  SetClipboard("ok");
  edit.PasteFromClipboard();
  EXPECT_EQ(log.Take(), (Log{"tracking  typing", "typing", "tracking OK typing", "typing"}));
  QTest::keyClick(edit.Widget(), Qt::Key_Return);
  EXPECT_EQ(log.Take(), Log{"change OK"});
}

TEST_F(EditsTest, WhatHandlersRaiseReachCodeButIsReportedForTheUser) {
  TForm form;
  TEdit edit(form);
  edit.OnChange = [](TObject*) { throw Exception("Email inválido !"); };
  EXPECT_THROW(edit.SetText("x"), Exception);
  EXPECT_EQ(edit.Text(), "x");
  ShowActive(form);
  edit.SetFocus();
  TypeChars(edit.Widget(), "y");
  QTest::keyClick(edit.Widget(), Qt::Key_Return);
  EXPECT_EQ(Dialogs.Texts(RecordingDialogs::Kind::Exception), std::vector<std::string>{"Email inválido !"});
  EXPECT_EQ(edit.Text(), "xy");
}

TEST_F(EditsTest, SelectionFillColoursTheSelection) {
  TForm form;
  TEdit edit(form);
  edit.SetBounds(0, 0, 200, 30);
  QWidget* widget = edit.Widget();
  const auto highlight = [widget](QPalette::ColorGroup Group) {
    return widget->palette().color(Group, QPalette::Highlight).rgba();
  };
  // At first the style's colour.
  EXPECT_EQ(edit.SelectionFill().Kind(), TBrushKind::Solid);
  EXPECT_EQ(edit.SelectionFill().Color(), highlight(QPalette::Active));

  edit.SelectionFill().SetColor(0xFF00C000);
  EXPECT_EQ(highlight(QPalette::Active), 0xFF00C000u);
  EXPECT_EQ(highlight(QPalette::Inactive), 0xFF00C000u);
  // A new font brings a new palette; the selection keeps its colour.
  edit.SetFont({.Family = "Arial", .Size = 12, .Color = 0xFF0000FF});
  EXPECT_EQ(highlight(QPalette::Active), 0xFF00C000u);
  EXPECT_EQ(widget->palette().color(QPalette::Text), QColor(0, 0, 255));

  // Painted: the selected text lies on the brush's colour.
  edit.SetText("MMMMMMMM");
  ShowActive(form);
  edit.SetFocus();
  edit.SelectAll();
  const auto painted = [widget](QRgb Color) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == Color;
    return count;
  };
  EXPECT_GT(painted(0xFF00C000), 50);

  TBrush red(TBrushKind::Solid, 0xFFFF0000);
  edit.SelectionFill().Assign(&red);
  EXPECT_EQ(highlight(QPalette::Active), 0xFFFF0000u);
  EXPECT_EQ(painted(0xFF00C000), 0);
  EXPECT_GT(painted(0xFFFF0000), 50);
  edit.SelectionFill().SetKind(TBrushKind::None);
  EXPECT_EQ(widget->palette().color(QPalette::Highlight).alpha(), 0);
  EXPECT_EQ(painted(0xFFFF0000), 0);
}

TEST_F(EditsTest, EditPositionsCountCharacters) {
  TForm form;
  TEdit edit(form);
  const std::string text = "Nº 😀 ação";
  edit.SetText(text);
  for (const auto& [start, length] : std::vector<std::pair<int, int>>{{0, 2}, {3, 1}, {3, 3}, {5, 4}, {4, 0}}) {
    SCOPED_TRACE(start);
    edit.SetSelStart(start);
    edit.SetSelLength(length);
    EXPECT_EQ(edit.SelStart(), start);
    EXPECT_EQ(edit.SelLength(), length);
    EXPECT_EQ(edit.SelText(), Copy(text, start + 1, length));
    EXPECT_EQ(edit.CaretPosition(), start + length);
  }
  edit.SetCaretPosition(4);
  EXPECT_EQ(edit.CaretPosition(), 4);
  EXPECT_EQ(static_cast<QLineEdit*>(edit.Widget())->cursorPosition(), 5);
  edit.SetCaretPosition(99);
  EXPECT_EQ(edit.CaretPosition(), Length(text));
}

// --- The memo -------------------------------------------------------------

TEST_F(EditsTest, MemoPositionsCountCharactersOfItsText) {
  TForm form;
  TMemo memo(form);
  memo.Lines().Add("Olá");
  memo.Lines().Add("x😀ção");
  memo.Lines().Add("");
  memo.Lines().Add("fim");
  const std::string text = memo.Text();
  ASSERT_EQ(text, "Olá\r\nx😀ção\r\n\r\nfim\r\n");
  // Positions off the line breaks select what Copy takes from Text.
  const std::pair<int, int> selections[] = {{0, 3}, {1, 5}, {5, 5}, {6, 1}, {3, 2}, {10, 4}, {12, 3}, {0, 17}, {7, 0}};
  for (const auto& [start, length] : selections) {
    SCOPED_TRACE(std::to_string(start) + "," + std::to_string(length));
    memo.SetSelStart(start);
    memo.SetSelLength(length);
    EXPECT_EQ(memo.SelStart(), start);
    EXPECT_EQ(memo.SelLength(), length);
    EXPECT_EQ(memo.SelText(), Copy(text, start + 1, length));
  }
  // Between CR and LF: the position before the break.
  memo.SetSelStart(4);
  EXPECT_EQ(memo.SelStart(), 3);
  memo.SetSelLength(1);
  EXPECT_EQ(memo.SelLength(), 0);
  memo.SetSelLength(3);
  EXPECT_EQ(memo.SelText(), "\r\nx");
  // Past the end: the end of the last line.
  memo.SetSelStart(99);
  EXPECT_EQ(memo.SelStart(), Length(text) - 2);
  EXPECT_EQ(memo.SelLength(), 0);

  // A selection the user makes with the keys reads the same way.
  ShowActive(form);
  memo.SetFocus();
  memo.GoToTextBegin();
  QTest::keyClick(memo.Widget(), Qt::Key_Down);
  QTest::keyClick(memo.Widget(), Qt::Key_Right);
  QTest::keyClick(memo.Widget(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(memo.Widget(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(memo.Widget(), Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(memo.Widget(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(memo.SelStart(), 6);
  EXPECT_EQ(memo.SelText(), "😀ção\r\n\r\nf");
  EXPECT_EQ(memo.SelLength(), 9);
}

TEST_F(EditsTest, MemoClearsUndoesAndMovesTheCaret) {
  TForm form;
  TMemo memo(form);
  memo.SetText("primeira linha\r\nsegunda ação\r\nterceira");
  // An end between CR and LF is the break's start.
  memo.SetSelStart(16 + 8);
  memo.SetSelLength(5);
  EXPECT_EQ(memo.SelText(), "ação");
  memo.SetSelStart(16 + 7);
  memo.SetSelLength(7);
  EXPECT_EQ(memo.SelText(), " ação\r\n");
  memo.ClearSelection();
  EXPECT_EQ(memo.Lines().ToVector(), (std::vector<std::string>{"primeira linha", "segundaterceira"}));
  EXPECT_EQ(memo.SelStart(), 16 + 7);
  memo.UnDo();
  EXPECT_EQ(memo.Text(), "primeira linha\r\nsegunda ação\r\nterceira\r\n");

  memo.SetSelStart(20);
  memo.GotoLineEnd();
  EXPECT_EQ(memo.SelStart(), 16 + 12);
  memo.GoToLineBegin();
  EXPECT_EQ(memo.SelStart(), 16);
  memo.GoToTextEnd();
  EXPECT_EQ(memo.SelStart(), Length(memo.Text()) - 2);
  memo.GoToTextBegin();
  EXPECT_EQ(memo.SelStart(), 0);
  memo.SelectAll();
  EXPECT_EQ(memo.SelLength(), Length(memo.Text()) - 2);
  memo.SetSelStart(3);
  memo.GoToTextEnd();
  EXPECT_EQ(memo.SelLength(), 0);

  // What code sets cannot be undone, and leaves nothing to undo.
  memo.Lines().Add("quarta");
  memo.UnDo();
  EXPECT_EQ(memo.Lines().Count(), 4);
  memo.SetText("só isto");
  memo.UnDo();
  EXPECT_EQ(memo.Text(), "só isto\r\n");

  // The user's typing is undone; the lines follow.
  ShowActive(form);
  memo.SetFocus();
  memo.GoToTextEnd();
  TypeChars(memo.Widget(), "!");
  EXPECT_EQ(memo.Lines()[0], "só isto!");
  memo.UnDo();
  EXPECT_EQ(memo.Lines()[0], "só isto");

  memo.SetReadOnly(true);
  memo.SelectAll();
  memo.ClearSelection();
  memo.CutToClipboard();
  EXPECT_EQ(memo.Text(), "só isto\r\n");

  // Read-only, the keys still move the caret and select; typing changes
  // nothing.
  memo.SetText("primeira\r\nsegunda");
  memo.GoToTextEnd();
  QTest::keyClick(memo.Widget(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(memo.SelStart(), 0);
  QTest::keyClick(memo.Widget(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(memo.SelText(), "primeira\r\nsegunda");
  TypeChars(memo.Widget(), "x");
  EXPECT_EQ(memo.Text(), "primeira\r\nsegunda\r\n");
  // Editable again, it takes what is typed.
  memo.SetReadOnly(false);
  memo.GoToTextBegin();
  TypeChars(memo.Widget(), "x");
  EXPECT_EQ(memo.Lines()[0], "xprimeira");
}

TEST_F(EditsTest, ClipboardRoundTripsBetweenMemosAndEdits) {
  TForm form;
  TMemo memo(form);
  TMemo other(form);
  TEdit edit(form);
  memo.SetText("Olá\r\nmundo ção");
  memo.SetSelStart(2);
  memo.SetSelLength(8);
  memo.CopyToClipboard();
  EXPECT_EQ(Clipboard(), "á\nmundo");
  other.SetText("x");
  other.GoToTextEnd();
  other.PasteFromClipboard();
  EXPECT_EQ(other.Lines().ToVector(), (std::vector<std::string>{"xá", "mundo"}));
  memo.CutToClipboard();
  EXPECT_EQ(memo.Text(), "Ol ção\r\n");
  memo.GoToTextBegin();
  memo.PasteFromClipboard();
  EXPECT_EQ(memo.Text(), "á\r\nmundoOl ção\r\n");

  edit.SetText("nota fiscal");
  edit.SetSelStart(5);
  edit.SetSelLength(6);
  edit.CutToClipboard();
  EXPECT_EQ(edit.Text(), "nota ");
  EXPECT_EQ(Clipboard(), "fiscal");
  other.GoToTextEnd();
  other.PasteFromClipboard();
  EXPECT_EQ(other.Lines()[1], "mundofiscal");
  edit.PasteFromClipboard();
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.Text(), "nota fiscalfiscal");
}

TEST_F(EditsTest, MemoChangesTypedAndSetByCode) {
  TForm form;
  TMemo memo(form);
  TButton button(form);
  button.SetBounds(0, 200, 80, 24);
  EventLog log;
  std::vector<std::string> lines;
  log.Watch(memo);
  // The lines are in step when the handlers run.
  memo.OnChangeTracking = [&](TObject*) {
    log.Lines.push_back("tracking " + std::to_string(memo.Lines().Count()) + (memo.Typing() ? " typing" : ""));
  };

  memo.Lines().Add("um");
  memo.Lines().Add("dois");
  memo.SetText("três\r\nquatro");
  memo.SetText("três\r\nquatro\r\n");
  EXPECT_EQ(log.Take(), (Log{"tracking 1", "change um\r\n", "tracking 2", "change um\r\ndois\r\n", "tracking 2",
                             "change três\r\nquatro\r\n"}));

  ShowActive(form);
  memo.SetFocus();
  memo.GoToTextEnd();
  TypeChars(memo.Widget(), "!");
  // Enter is a new line in a memo, not a commit.
  QTest::keyClick(memo.Widget(), Qt::Key_Return);
  TypeChars(memo.Widget(), "é");
  EXPECT_EQ(log.Take(), (Log{"tracking 2 typing", "tracking 2 typing", "tracking 3 typing"}));
  EXPECT_EQ(memo.Lines().ToVector(), (std::vector<std::string>{"três", "quatro!", "é"}));
  button.SetFocus();
  EXPECT_EQ(log.Take(), (Log{"change três\r\nquatro!\r\né\r\n", "exit"}));

  // Typed and taken back: no change.
  memo.SetFocus();
  TypeChars(memo.Widget(), "x");
  QTest::keyClick(memo.Widget(), Qt::Key_Backspace);
  button.SetFocus();
  EXPECT_EQ(log.Take(), (Log{"tracking 3 typing", "tracking 3 typing", "exit"}));

  // A new font is no change.
  memo.SetFont({.Family = "Courier New", .Size = 10});
  memo.Lines().Put(0, "três");
  EXPECT_EQ(log.Take(), Log{});
  memo.Lines().Clear();
  EXPECT_EQ(log.Take(), (Log{"tracking 0", "change "}));
}

// The user's trailing empty line is not one of the lines: code's next line
// replaces it, rather than leaving the widget a line the list lacks.
TEST_F(EditsTest, MemoLinesStayInStepAfterATypedLineBreak) {
  TForm form;
  TMemo memo(form);
  ShowActive(form);
  memo.SetFocus();
  TypeChars(memo.Widget(), "ab");
  QTest::keyClick(memo.Widget(), Qt::Key_Return);
  EXPECT_EQ(memo.Lines().Count(), 1);
  memo.Lines().Add("cd");
  EXPECT_EQ(MemoText(memo), "ab\ncd");
  memo.Lines().Add("ef");
  EXPECT_EQ(MemoText(memo), "ab\ncd\nef");
  EXPECT_EQ(memo.Lines().Count(), 3);
}

}  // namespace
}  // namespace quil::test
