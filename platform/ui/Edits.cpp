#include "platform/ui/Edits.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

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

}  // namespace

TEdit::TEdit(TControl* Parent) : TControl(Parent, new QLineEdit(ParentWidgetOf(Parent))) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& Text) {
    CallHandler([&] {
      const QString cased = WithCase(Text, FCharCase);
      if (cased == Text) return;
      const int cursor = edit->cursorPosition();
      edit->setText(cased);
      edit->setCursorPosition(cursor);
    });
  });
}

std::string TEdit::Text() const { return FromQ(static_cast<QLineEdit*>(Widget())->text()); }

void TEdit::SetText(std::string_view Value) {
  static_cast<QLineEdit*>(Widget())->setText(WithCase(ToQ(Value), FCharCase));
}

void TEdit::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setText(WithCase(edit->text(), FCharCase));
}

void TEdit::SetReadOnly(bool Value) { static_cast<QLineEdit*>(Widget())->setReadOnly(Value); }

// --- Edit selection -------------------------------------------------------

namespace {

QLineEdit& LineEdit(const TEdit& Edit) { return *static_cast<QLineEdit*>(Edit.Widget()); }

}  // namespace

int TEdit::SelStart() const {
  const QLineEdit& e = LineEdit(*this);
  return e.hasSelectedText() ? e.selectionStart() : e.cursorPosition();
}

void TEdit::SetSelStart(int Value) { LineEdit(*this).setCursorPosition(Value); }

int TEdit::SelLength() const { return LineEdit(*this).selectionLength(); }

void TEdit::SetSelLength(int Value) { LineEdit(*this).setSelection(SelStart(), Value); }

std::string TEdit::SelText() const { return FromQ(LineEdit(*this).selectedText()); }

int TEdit::CaretPosition() const { return LineEdit(*this).cursorPosition(); }

void TEdit::SetCaretPosition(int Value) { LineEdit(*this).setCursorPosition(Value); }

void TEdit::SelectAll() { LineEdit(*this).selectAll(); }

void TEdit::CopyToClipboard() { LineEdit(*this).copy(); }

void TEdit::CutToClipboard() { LineEdit(*this).cut(); }

void TEdit::PasteFromClipboard() { LineEdit(*this).paste(); }

int TEdit::MaxLength() const {
  const int length = LineEdit(*this).maxLength();
  return length == 32767 ? 0 : length;
}

void TEdit::SetMaxLength(int Value) { LineEdit(*this).setMaxLength(Value > 0 ? Value : 32767); }

// --- TMemo ----------------------------------------------------------------

namespace {

QPlainTextEdit* MemoWidget(TMemo& Memo) { return static_cast<QPlainTextEdit*>(Memo.Widget()); }

}  // namespace

void TMemoLines::Put(int Index, std::string_view S) {
  FLines.Put(Index, S);
  Refresh();
}

void TMemoLines::InsertObject(int Index, std::string_view S, TObject* AObject) {
  const bool appending = Index == FLines.Count();
  FLines.InsertObject(Index, S, AObject);
  if (!appending || FLines.Count() == 1) return Refresh();
  // Appending is the common road (reports built line by line): no redraw of
  // the whole text.
  FSyncing = true;
  MemoWidget(FMemo)->appendPlainText(ToQ(S));
  FSyncing = false;
}

void TMemoLines::Delete(int Index) {
  FLines.Delete(Index);
  Refresh();
}

void TMemoLines::Clear() {
  FLines.Clear();
  Refresh();
}

void TMemoLines::Refresh() {
  QString text;
  for (int i = 0; i < FLines.Count(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += ToQ(FLines[i]);
  }
  FSyncing = true;
  MemoWidget(FMemo)->setPlainText(text);
  FSyncing = false;
}

void TMemoLines::LoadFromWidget() {
  if (FSyncing) return;
  FLines.SetText(FromQ(MemoWidget(FMemo)->toPlainText()));
}

TMemo::TMemo(TControl* Parent) : TControl(Parent, new QPlainTextEdit(ParentWidgetOf(Parent))), FLines(*this) {
  auto* memo = MemoWidget(*this);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QObject::connect(memo, &QPlainTextEdit::textChanged, memo,
                   [this] { CallHandler([this] { FLines.LoadFromWidget(); }); });
}

void TMemo::SetReadOnly(bool Value) { MemoWidget(*this)->setReadOnly(Value); }

void TMemo::SetWordWrap(bool Value) {
  MemoWidget(*this)->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

}  // namespace quil
