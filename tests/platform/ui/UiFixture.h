#pragma once
// Every window test runs headless with the dialogs answered by a recorder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/ui/Edits.h"
#include "platform/ui/Forms.h"
#include "tests/common/RecordingDialogs.h"

namespace quil::test {

// The text a memo shows.
inline QString MemoText(const TMemo& Memo) { return static_cast<QPlainTextEdit*>(Memo.Widget())->toPlainText(); }

class UiTest : public ::testing::Test {
protected:
  RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};

  // A visible form of the given client size that takes the keyboard.
  static void ShowActive(TForm& Form, int Width = 400, int Height = 300) {
    Form.SetClientWidth(Width);
    Form.SetClientHeight(Height);
    Form.Show();
    QApplication::setActiveWindow(Form.Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.Widget()));
  }

  // Types Text into a widget key by key (any Unicode character).
  static void Type(QWidget* Widget, const QString& Text) {
    for (const QChar c : Text) QTest::sendKeyEvent(QTest::Click, Widget, Qt::Key_unknown, QString(c), {});
  }

  static QPoint Center(const TBounds& B) { return {B.Left + B.Width / 2, B.Top + B.Height / 2}; }

  // A left click at a point of a control, delivered to the widget under it.
  static void ClickAt(TControl& Control, QPoint At) {
    QWidget* target = Control.Widget()->childAt(At);
    if (!target) target = Control.Widget();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(Control.Widget(), At));
  }
};

}  // namespace quil::test
