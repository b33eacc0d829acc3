#include "platform/ui/Edits.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/runtime/Utf8.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/ControlEvents.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

// --- Changes and their events ---------------------------------------------

namespace ui {

void TTextChanges::SetTyping(bool Value) {
  FTyping = Value;
  FCommitted.reset();
}

void TTextChanges::Edited(std::string Now) {
  if (Now == FText) return;
  if (!FTyping) {
    FTyping = true;
    FCommitted = std::move(FText);
  }
  FText = std::move(Now);
  Changed(true);
}

void TTextChanges::Set(std::string Now) {
  if (Now == FText) return;
  FText = std::move(Now);
  FTyping = false;
  FCommitted.reset();
  Changed(false);
}

void TTextChanges::Appended(std::string_view Tail) {
  if (Tail.empty()) return;
  FText += Tail;
  FTyping = false;
  FCommitted.reset();
  Changed(false);
}

void TTextChanges::Commit() {
  if (!FTyping) return;
  FTyping = false;
  const bool changed = !FCommitted || *FCommitted != FText;
  FCommitted.reset();
  if (changed && FOnChange) FOnChange(&FSender);
}

void TTextChanges::Changed(bool Edited) {
  if (FByCode) {
    FPending = true;
    FPendingEdited = Edited;
    return;
  }
  CallHandler([&] { Run(Edited); });
}

void TTextChanges::Run(bool Edited) {
  if (FOnChangeTracking) FOnChangeTracking(&FSender);
  const TNotifyEvent* then = Edited ? FOnTyping : &FOnChange;
  if (then && *then) (*then)(&FSender);
}

namespace {

// Commits a text control's edits when the focus leaves it for another
// control of the window (as OnExit reports it; installed after the
// control's own event filter, it runs first), and tells it of a new
// palette.
class TextHooks final : public QObject {
public:
  TextHooks(QWidget* Widget, std::function<void()> Commit, std::function<void()> PaletteChanged = {})
      : QObject(Widget), FCommit(std::move(Commit)), FPaletteChanged(std::move(PaletteChanged)) {
    Widget->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::FocusOut) {
      if (ui::MovesBetweenControls(*static_cast<QFocusEvent*>(Event))) CallHandler(FCommit);
    } else if (Event->type() == QEvent::PaletteChange && FPaletteChanged) {
      CallHandler(FPaletteChanged);
    }
    return false;
  }

private:
  std::function<void()> FCommit;
  std::function<void()> FPaletteChanged;
};

}  // namespace

}  // namespace ui

// --- Positions --------------------------------------------------------------

namespace {

bool StartsPair(const QString& Text, qsizetype I) {
  return I + 1 < Text.size() && Text[I].isHighSurrogate() && Text[I + 1].isLowSurrogate();
}

// How many characters a memo's line break (a line feed in the widget) is
// to scripts: CR LF.
constexpr int kMemoBreak = 2;

// The script's position of the widget's position Units in Text: code
// points, a line feed counting Break.
int CharsOf(const QString& Text, int Units, int Break = 1) {
  int chars = 0;
  const qsizetype end = std::min<qsizetype>(std::max(Units, 0), Text.size());
  for (qsizetype i = 0; i < end; i += StartsPair(Text, i) ? 2 : 1) chars += Text[i] == QLatin1Char('\n') ? Break : 1;
  return chars;
}

// The widget's position of the script's position Chars in Text (clamped;
// inside a line break, the position before it).
int UnitsOf(const QString& Text, int Chars, int Break = 1) {
  int chars = 0;
  qsizetype i = 0;
  while (i < Text.size()) {
    const int width = Text[i] == QLatin1Char('\n') ? Break : 1;
    if (chars + width > Chars) break;
    chars += width;
    i += StartsPair(Text, i) ? 2 : 1;
  }
  return static_cast<int>(i);
}

}  // namespace

// --- TEdit ----------------------------------------------------------------

namespace {

QString WithCase(const QString& Text, TEditCharCase CharCase) {
  switch (CharCase) {
    case ecLowerCase:
      return Text.toLower();
    case ecUpperCase:
      return Text.toUpper();
    case ecNormal:
      break;
  }
  return Text;
}

// The edit's widget: what the user enters by any road (keys, input
// methods, pasting by keys, menu or middle button, dropping) is cased and
// filtered on its way in, before the widget's own limits (MaxLength) and
// undo history see it.
class EditWidget final : public QLineEdit {
public:
  using QLineEdit::QLineEdit;

  TEditCharCase CharCase = ecNormal;
  // The filter's characters; empty: any.
  std::u32string Filter;

  QString Admit(const QString& Text) const {
    const QString cased = WithCase(Text, CharCase);
    if (Filter.empty()) return cased;
    std::u32string admitted;
    for (const uint c : cased.toUcs4())
      if (Filter.find(static_cast<char32_t>(c)) != std::u32string::npos) admitted += static_cast<char32_t>(c);
    return QString::fromUcs4(admitted.data(), static_cast<qsizetype>(admitted.size()));
  }

  void PasteAdmitted(QClipboard::Mode Mode) {
    if (isReadOnly()) return;
    const QString text = Admit(QGuiApplication::clipboard()->text(Mode));
    if (!text.isEmpty()) insert(text);
  }

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->matches(QKeySequence::Paste)) {
      PasteAdmitted(QClipboard::Clipboard);
      return Event->accept();
    }
    const QString text = Event->text();
    if (!Restricted() || text.isEmpty() || !Printable(text) ||
        (Event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
      return QLineEdit::keyPressEvent(Event);
    const QString kept = Admit(text);
    if (kept == text) return QLineEdit::keyPressEvent(Event);
    // A key none of whose characters is admitted goes on as a key without
    // text, which the widget leaves to its parent.
    QKeyEvent admitted(Event->type(), Event->key(), Event->modifiers(), kept, Event->isAutoRepeat(),
                       static_cast<quint16>(Event->count()));
    QLineEdit::keyPressEvent(&admitted);
    Event->setAccepted(admitted.isAccepted());
  }

  void inputMethodEvent(QInputMethodEvent* Event) override {
    if (!Restricted() || Event->commitString().isEmpty()) return QLineEdit::inputMethodEvent(Event);
    QInputMethodEvent admitted(Event->preeditString(), Event->attributes());
    admitted.setCommitString(Admit(Event->commitString()), Event->replacementStart(), Event->replacementLength());
    QLineEdit::inputMethodEvent(&admitted);
    Event->setAccepted(admitted.isAccepted());
  }

  void dropEvent(QDropEvent* Event) override {
    // Text moved inside the edit brings nothing new.
    if (!Restricted() || Event->source() == this || !Event->mimeData()->hasText()) return QLineEdit::dropEvent(Event);
    const QString text = Admit(Event->mimeData()->text());
    if (text.isEmpty()) return Event->ignore();
    QMimeData mime;
    mime.setText(text);
    QDropEvent admitted(Event->position(), Event->possibleActions(), &mime, Event->buttons(), Event->modifiers());
    QLineEdit::dropEvent(&admitted);
    Event->setDropAction(admitted.dropAction());
    Event->setAccepted(admitted.isAccepted());
  }

  void contextMenuEvent(QContextMenuEvent* Event) override {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The widget's Paste entry, known by its text (in the widget's own
    // translation), pastes what is admitted.
    for (QAction* action : menu->actions()) {
      if (action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste")) continue;
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      QObject::connect(action, &QAction::triggered, this, [this] { PasteAdmitted(QClipboard::Clipboard); });
    }
    menu->popup(Event->globalPos());
  }

  void mouseReleaseEvent(QMouseEvent* Event) override {
    // The middle button pastes the selection where the system keeps one.
    if (Restricted() && Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
      if (!isReadOnly()) {
        deselect();
        PasteAdmitted(QClipboard::Selection);
      }
      return Event->accept();
    }
    QLineEdit::mouseReleaseEvent(Event);
  }

private:
  bool Restricted() const { return CharCase != ecNormal || !Filter.empty(); }

  static bool Printable(const QString& Text) {
    for (const QChar c : Text)
      if (!c.isPrint() && !c.isSurrogate()) return false;
    return true;
  }
};

EditWidget& LineEdit(const TEdit& Edit) { return *static_cast<EditWidget*>(Edit.Widget()); }

TAlphaColor HighlightOf(const QWidget* Widget) { return Widget->palette().color(QPalette::Highlight).rgba(); }

}  // namespace

TEdit::TEdit(TControl* Parent)
    : TControl(Parent, new EditWidget(ParentWidgetOf(Parent))),
      FSelectionFill(TBrushKind::Solid, HighlightOf(Widget())) {
  auto* edit = &LineEdit(*this);
  FHooks = new ui::TextHooks(
      edit, [this] { FChanges.Commit(); },
      [this] {
        if (FSelectionFillShown) ShowSelectionFill();
      });
  QObject::connect(edit, &QLineEdit::textEdited, FHooks, [this] { FEdited = true; });
  QObject::connect(edit, &QLineEdit::textChanged, FHooks, [this](const QString& Text) {
    CallHandler([&] {
      if (std::exchange(FEdited, false))
        FChanges.Edited(FromQ(Text));
      else
        FChanges.Set(FromQ(Text));
    });
  });
  QObject::connect(edit, &QLineEdit::returnPressed, FHooks, [this] { CallHandler([this] { FChanges.Commit(); }); });
  FSelectionFill.OnChanged = [this] {
    FSelectionFillShown = true;
    ShowSelectionFill();
  };
}

TEdit::~TEdit() {
  // The widget goes later, with the control: no signal of it may reach this
  // edit any more.
  delete FHooks;
}

std::string TEdit::Text() const { return FromQ(LineEdit(*this).text()); }

void TEdit::SetText(std::string_view Value) {
  FChanges.ByCode([&] { LineEdit(*this).setText(WithCase(ToQ(Value), FCharCase)); });
}

void TEdit::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  EditWidget& edit = LineEdit(*this);
  edit.CharCase = Value;
  FChanges.ByCode([&] { edit.setText(WithCase(edit.text(), FCharCase)); });
}

bool TEdit::ReadOnly() const { return LineEdit(*this).isReadOnly(); }

void TEdit::SetReadOnly(bool Value) { LineEdit(*this).setReadOnly(Value); }

void TEdit::SetFilterChar(std::string Value) {
  FFilterChar = std::move(Value);
  LineEdit(*this).Filter = Utf8ToU32(FFilterChar);
}

void TEdit::ShowSelectionFill() {
  EditWidget& edit = LineEdit(*this);
  const QColor color =
      FSelectionFill.Kind() == TBrushKind::None ? QColor(Qt::transparent) : QColor::fromRgba(FSelectionFill.Color());
  // Setting the palette comes back here once, finding it done.
  if (edit.palette().color(QPalette::Active, QPalette::Highlight) == color &&
      edit.palette().color(QPalette::Inactive, QPalette::Highlight) == color)
    return;
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Active, QPalette::Highlight, color);
  palette.setColor(QPalette::Inactive, QPalette::Highlight, color);
  edit.setPalette(palette);
}

// --- Edit selection -------------------------------------------------------

int TEdit::SelStart() const {
  const QLineEdit& e = LineEdit(*this);
  return CharsOf(e.text(), e.hasSelectedText() ? e.selectionStart() : e.cursorPosition());
}

// The caret goes there, leaving no selection.
void TEdit::SetSelStart(int Value) { SetCaretPosition(Value); }

int TEdit::SelLength() const {
  const QLineEdit& e = LineEdit(*this);
  if (!e.hasSelectedText()) return 0;
  return CharsOf(e.text(), e.selectionEnd()) - CharsOf(e.text(), e.selectionStart());
}

void TEdit::SetSelLength(int Value) {
  QLineEdit& e = LineEdit(*this);
  const int start = SelStart();
  const int from = UnitsOf(e.text(), start);
  e.setSelection(from, UnitsOf(e.text(), std::max(0, start + Value)) - from);
}

std::string TEdit::SelText() const { return FromQ(LineEdit(*this).selectedText()); }

int TEdit::CaretPosition() const {
  const QLineEdit& e = LineEdit(*this);
  return CharsOf(e.text(), e.cursorPosition());
}

void TEdit::SetCaretPosition(int Value) {
  QLineEdit& e = LineEdit(*this);
  e.setCursorPosition(UnitsOf(e.text(), Value));
}

void TEdit::SelectAll() { LineEdit(*this).selectAll(); }

void TEdit::CopyToClipboard() { LineEdit(*this).copy(); }

void TEdit::CutToClipboard() {
  if (ReadOnly()) return;
  FChanges.ByCode([this] { LineEdit(*this).cut(); });
}

void TEdit::PasteFromClipboard() {
  FChanges.ByCode([this] { LineEdit(*this).PasteAdmitted(QClipboard::Clipboard); });
}

int TEdit::MaxLength() const {
  const int length = LineEdit(*this).maxLength();
  return length == 32767 ? 0 : length;
}

void TEdit::SetMaxLength(int Value) {
  FChanges.ByCode([&] { LineEdit(*this).setMaxLength(Value > 0 ? Value : 32767); });
}

// --- TMemo ----------------------------------------------------------------

namespace {

QPlainTextEdit* MemoWidget(const TMemo& Memo) { return static_cast<QPlainTextEdit*>(Memo.Widget()); }

}  // namespace

void TMemoLines::Put(int Index, std::string_view S) {
  FMemo.FChanges.ByCode([&] {
    FLines.Put(Index, S);
    Refresh();
  });
}

void TMemoLines::InsertObject(int Index, std::string_view S, TObject* AObject) {
  FMemo.FChanges.ByCode([&] {
    QPlainTextEdit* memo = MemoWidget(FMemo);
    // Appending is the common road (reports built line by line): no redraw
    // of the whole text, while the widget has a block for every line.
    const bool appending =
        Index == FLines.Count() && FLines.Count() > 0 && memo->document()->blockCount() == FLines.Count();
    FLines.InsertObject(Index, S, AObject);
    if (!appending) return Refresh();
    QString line = ToQ(S);
    // As the widget will give it back.
    line.replace(QChar::Nbsp, QLatin1Char(' '));
    FSyncing = true;
    memo->appendPlainText(line);
    // Code's lines are no edit to take back.
    memo->document()->clearUndoRedoStacks();
    FSyncing = false;
    FMemo.FChanges.Appended(FromQ(QLatin1Char('\n') + line));
  });
}

void TMemoLines::Delete(int Index) {
  FMemo.FChanges.ByCode([&] {
    FLines.Delete(Index);
    Refresh();
  });
}

void TMemoLines::Clear() {
  FMemo.FChanges.ByCode([&] {
    FLines.Clear();
    Refresh();
  });
}

void TMemoLines::SetText(std::string_view Value) {
  FMemo.FChanges.ByCode([&] {
    FLines.SetText(Value);
    Refresh();
  });
}

void TMemoLines::Refresh() {
  QString text;
  for (int i = 0; i < FLines.Count(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += ToQ(FLines[i]);
  }
  text.replace(QChar::Nbsp, QLatin1Char(' '));
  std::string known = FromQ(text);
  // The same text again is no change (and keeps the caret and the undo
  // history).
  if (known == FMemo.FChanges.Text()) return;
  FSyncing = true;
  MemoWidget(FMemo)->setPlainText(text);
  FSyncing = false;
  FMemo.FChanges.Set(std::move(known));
}

void TMemoLines::LoadFromWidget(const std::string& Text) { FLines.SetText(Text); }

TMemo::TMemo(TControl* Parent) : TControl(Parent, new QPlainTextEdit(ParentWidgetOf(Parent))), FLines(*this) {
  auto* memo = MemoWidget(*this);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FHooks = new ui::TextHooks(memo, [this] { FChanges.Commit(); });
  QObject::connect(memo, &QPlainTextEdit::textChanged, FHooks, [this] {
    // Code's changes tell of themselves once they are done.
    if (FLines.FSyncing) return;
    CallHandler([this] {
      std::string text = FromQ(MemoWidget(*this)->toPlainText());
      // A new font or format is no change of the text.
      if (text == FChanges.Text()) return;
      FLines.LoadFromWidget(text);
      FChanges.Edited(std::move(text));
    });
  });
}

TMemo::~TMemo() { delete FHooks; }

bool TMemo::ReadOnly() const { return MemoWidget(*this)->isReadOnly(); }

void TMemo::SetReadOnly(bool Value) {
  QPlainTextEdit* memo = MemoWidget(*this);
  memo->setReadOnly(Value);
  // A read-only memo still has its caret: the keys move through the text
  // (Ctrl+Home, Ctrl+End, the arrows) and select it, as in any other.
  if (Value) memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TMemo::SetWordWrap(bool Value) {
  MemoWidget(*this)->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// --- Memo selection -------------------------------------------------------

int TMemo::SelStart() const {
  const QPlainTextEdit* memo = MemoWidget(*this);
  return CharsOf(memo->toPlainText(), memo->textCursor().selectionStart(), kMemoBreak);
}

void TMemo::SetSelStart(int Value) {
  QPlainTextEdit* memo = MemoWidget(*this);
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(UnitsOf(memo->toPlainText(), Value, kMemoBreak));
  memo->setTextCursor(cursor);
}

int TMemo::SelLength() const {
  const QPlainTextEdit* memo = MemoWidget(*this);
  const QTextCursor cursor = memo->textCursor();
  const QString text = memo->toPlainText();
  return CharsOf(text, cursor.selectionEnd(), kMemoBreak) - CharsOf(text, cursor.selectionStart(), kMemoBreak);
}

void TMemo::SetSelLength(int Value) {
  QPlainTextEdit* memo = MemoWidget(*this);
  const QString text = memo->toPlainText();
  const int start = SelStart();
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(UnitsOf(text, start, kMemoBreak));
  cursor.setPosition(UnitsOf(text, std::max(0, start + Value), kMemoBreak), QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
}

std::string TMemo::SelText() const {
  const QPlainTextEdit* memo = MemoWidget(*this);
  const QTextCursor cursor = memo->textCursor();
  QString selected = memo->toPlainText().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
  return FromQ(selected.replace(QLatin1Char('\n'), QLatin1String("\r\n")));
}

void TMemo::SelectAll() { MemoWidget(*this)->selectAll(); }

void TMemo::CopyToClipboard() { MemoWidget(*this)->copy(); }

void TMemo::CutToClipboard() {
  if (ReadOnly()) return;
  FChanges.ByCode([this] { MemoWidget(*this)->cut(); });
}

void TMemo::PasteFromClipboard() {
  if (ReadOnly()) return;
  FChanges.ByCode([this] { MemoWidget(*this)->paste(); });
}

void TMemo::ClearSelection() {
  if (ReadOnly()) return;
  FChanges.ByCode([this] {
    QPlainTextEdit* memo = MemoWidget(*this);
    QTextCursor cursor = memo->textCursor();
    cursor.removeSelectedText();
    memo->setTextCursor(cursor);
  });
}

void TMemo::UnDo() {
  if (ReadOnly()) return;
  FChanges.ByCode([this] { MemoWidget(*this)->undo(); });
}

void TMemo::GoToTextEnd() { MemoWidget(*this)->moveCursor(QTextCursor::End); }

void TMemo::GoToTextBegin() { MemoWidget(*this)->moveCursor(QTextCursor::Start); }

void TMemo::GotoLineEnd() { MemoWidget(*this)->moveCursor(QTextCursor::EndOfBlock); }

void TMemo::GoToLineBegin() { MemoWidget(*this)->moveCursor(QTextCursor::StartOfBlock); }

}  // namespace quil
