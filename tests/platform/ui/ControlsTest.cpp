/*
 * Drives the form controls through the real Qt widgets behind them and compares three views of
 * each: the control's own properties, the state of its Qt widget, and what its handlers and the
 * recorded dialogs were told. Most tests build a form, place controls on it, show it with
 * ShowActive and then send Qt mouse, key, focus, paint or drop events. Showing comes before such
 * input, and handlers and counters that showing may trigger are reset after it. The date edit
 * tests run tables of cases through one edit, so each pass first puts focus, format and value back
 * to a known state. The later tests take up what the controls have in common: focus, painting, tab
 * order, dragging, updating, geometry, locking and style names.
 */
#include <QCalendarWidget>
#include <QDrag>
#include <QDropEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>
#include <map>
#include <string_view>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "tests/common/ControlsInSight.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

using ControlsTest = UiTest;

// The month name comes from the format settings in force and not from the edit: 15 March 2021
// shows as "março/2021" under PtBR and "March/2021" under EnUS with the same "mmmm/yyyy", which is
// set once before the loop.
TEST_F(ControlsTest, DateEditShowsItsValueThroughTheFormat) {
  TForm form;
  TDateEdit edit(form);
  edit.SetFormat("mmmm/yyyy");
  struct Case {
    int Year, Month, Day;
    TFormatSettings Settings;
    std::string Shown;
  } cases[] = {
      {2021, 3, 15, TFormatSettings::PtBR(), "março/2021"},
      {2020, 12, 31, TFormatSettings::PtBR(), "dezembro/2020"},
      {2021, 3, 15, TFormatSettings::EnUS(), "March/2021"},
  };
  for (const Case& c : cases) {
    // These settings must be in place before SetDateTime and must still be there when the text is
    // read. The object lives for one pass of the loop, so the next case starts with its own.
    ScopedFormatSettings settings(c.Settings);
    // The hour 16:16 is not part of the format, so it shows that DateTime() gives back the whole
    // value while Date() drops the time.
    const TDateTime value = EncodeDateTime(c.Year, c.Month, c.Day, 16, 16, 0, 0);
    edit.SetDateTime(value);
    EXPECT_EQ(edit.DateTime(), value);
    EXPECT_EQ(edit.Date(), EncodeDate(c.Year, c.Month, c.Day));
    EXPECT_EQ(edit.Text(), c.Shown);
    // Text() is the control's answer and the inner QLineEdit is what the user sees. Both are
    // compared, since one could be updated without the other.
    EXPECT_EQ(edit.Widget()->findChild<QLineEdit*>()->text().toStdString(), c.Shown);
  }
}

// No format settings are put in place here, so the expected "fevereiro" relies on the ones already
// in force being Portuguese.
TEST_F(ControlsTest, DateEditPicksFromItsCalendarKeepingTheTime) {
  TForm form;
  TDateEdit edit(form);
  edit.SetFormat("mmmm/yyyy");
  edit.SetDateTime(EncodeDateTime(2021, 3, 15, 10, 30, 0, 0));
  int changes = 0;
  edit.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &edit);
    ++changes;
  };
  ShowActive(form);
  QTest::mouseClick(edit.Widget()->findChild<QToolButton*>(), Qt::LeftButton);
  // The calendar opens as a popup and is therefore looked up through the application. The cast
  // gives null when no popup is open or when it is another widget, and the assertion then stops
  // the test before the pointer is used.
  auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2021, 3, 15));
  // Sends the calendar's own signal in place of a click on a day cell, so the test does not depend
  // on where the calendar draws 28 February.
  emit calendar->clicked(QDate(2021, 2, 28));
  EXPECT_EQ(changes, 1);
  // The calendar supplies the date alone; 10:30 is carried over from the value set before.
  EXPECT_EQ(edit.DateTime(), EncodeDateTime(2021, 2, 28, 10, 30, 0, 0));
  EXPECT_EQ(edit.Text(), "fevereiro/2021");
  EXPECT_FALSE(calendar->isVisible());
}

// Keys for a date edit's text: U and D are Up and Down, P and p Page Up and
// Page Down, L, R, H and E Left, Right, Home and End, B Backspace, X Escape;
// any other character is typed.
void PressKeys(QWidget* Text, std::string_view Keys) {
  // The letters in this table cannot be typed as text through PressKeys. The test tables that need
  // a letter refused as input use one outside it, such as "a".
  static const std::map<char, Qt::Key> named = {
      {'U', Qt::Key_Up},    {'D', Qt::Key_Down}, {'P', Qt::Key_PageUp}, {'p', Qt::Key_PageDown},  {'L', Qt::Key_Left},
      {'R', Qt::Key_Right}, {'H', Qt::Key_Home}, {'E', Qt::Key_End},    {'B', Qt::Key_Backspace}, {'X', Qt::Key_Escape},
  };
  for (const char key : Keys) {
    // The lookup tells upper case from lower, so 'P' and 'p' are two different keys. Digits and
    // '/' are not in the table and go to the character overload of keyClick.
    if (const auto found = named.find(key); found != named.end())
      QTest::keyClick(Text, found->second);
    else
      QTest::keyClick(Text, key);
  }
}

// The arrows step the selected part by one and the page keys take a larger step: a month when the
// day is selected, a year when the month is, ten years when the year is. A step that leaves the
// month too short for the day shortens the day, as 31 March going down to 28 February, and a step
// beyond the years 1 to 9999 changes nothing and reports nothing.
TEST_F(ControlsTest, DateEditKeysChangeTheSelectedPart) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  struct Case {
    const char* Format;
    int Year, Month, Day;  // at 10:30; the text entered by Tab
    // Read by PressKeys, starting with the first part of the format selected. "RD" on "mmmm/yyyy"
    // moves right to the year and takes one from it, so March 2021 becomes March 2020.
    const char* Keys;
    int ToYear, ToMonth, ToDay;
    const char* Shown;     // what the text shows at the end
    const char* Selected;  // and selects
    // Counts OnChange calls, one for each part taken that alters the value. "31022024" from
    // 15/03/2021 gives 3: day 31, then month 2 which cuts the day to 28, then year 2024, where the
    // day stays 28. "022021" gives 1, because the year typed is the one already there.
    int Changes;
  } cases[] = {
      // The month and the year of "mmmm/yyyy", the month selected first.
      {"mmmm/yyyy", 2021, 3, 15, "D", 2021, 2, 15, "fevereiro/2021", "fevereiro", 1},
      {"mmmm/yyyy", 2021, 3, 15, "U", 2021, 4, 15, "abril/2021", "abril", 1},
      {"mmmm/yyyy", 2021, 3, 15, "DDD", 2020, 12, 15, "dezembro/2020", "dezembro", 3},
      {"mmmm/yyyy", 2021, 3, 31, "D", 2021, 2, 28, "fevereiro/2021", "fevereiro", 1},
      {"mmmm/yyyy", 2021, 3, 15, "p", 2020, 3, 15, "março/2020", "março", 1},
      {"mmmm/yyyy", 2021, 3, 15, "P", 2022, 3, 15, "março/2022", "março", 1},
      {"mmmm/yyyy", 2021, 3, 15, "RD", 2020, 3, 15, "março/2020", "2020", 1},
      {"mmmm/yyyy", 2021, 3, 15, "Rp", 2011, 3, 15, "março/2011", "2011", 1},
      {"mmmm/yyyy", 2021, 3, 15, "RLU", 2021, 4, 15, "abril/2021", "abril", 1},
      {"mmmm/yyyy", 2021, 3, 15, "EHU", 2021, 4, 15, "abril/2021", "abril", 1},
      {"mmmm/yyyy", 2020, 2, 29, "RD", 2019, 2, 28, "fevereiro/2019", "2019", 1},
      // Typing: a month is taken at once, a year at its fourth digit; a
      // complete part moves the selection on.
      {"mmmm/yyyy", 2026, 12, 14, "22021", 2021, 2, 14, "fevereiro/2021", "2021", 2},
      {"mmmm/yyyy", 2021, 3, 15, "022021", 2021, 2, 15, "fevereiro/2021", "2021", 1},
      {"mmmm/yyyy", 2021, 3, 15, "12", 2021, 12, 15, "dezembro/2021", "2021", 1},
      // Digits that may yet be followed show in place of their part ("1"
      // may still become October); the month they make is taken when the
      // part is left, by a key or a click, and not when the typing is given
      // up or taken back.
      {"mmmm/yyyy", 2021, 3, 15, "1", 2021, 3, 15, "1/2021", "1", 0},
      {"mmmm/yyyy", 2021, 3, 15, "1R", 2021, 1, 15, "janeiro/2021", "2021", 1},
      {"mmmm/yyyy", 2021, 3, 15, "1X", 2021, 3, 15, "março/2021", "março", 0},
      {"mmmm/yyyy", 2021, 3, 15, "1B", 2021, 3, 15, "março/2021", "março", 0},
      // A digit that makes no month or year is refused with the digits
      // before it: the month shown before them stays, the part stays
      // selected and the next digit begins it anew.
      {"mmmm/yyyy", 2021, 3, 15, "13", 2021, 3, 15, "março/2021", "março", 0},
      {"mmmm/yyyy", 2021, 3, 15, "132", 2021, 2, 15, "fevereiro/2021", "2021", 1},
      {"mmmm/yyyy", 2021, 3, 15, "130", 2021, 3, 15, "0/2021", "0", 0},
      {"mmmm/yyyy", 2021, 3, 15, "1303", 2021, 3, 15, "março/2021", "2021", 0},
      {"mmmm/yyyy", 2021, 3, 15, "13032019", 2019, 3, 15, "março/2019", "2019", 1},
      {"mmmm/yyyy", 2021, 3, 15, "0", 2021, 3, 15, "0/2021", "0", 0},
      {"mmmm/yyyy", 2021, 3, 15, "00", 2021, 3, 15, "março/2021", "março", 0},
      {"mmmm/yyyy", 2021, 3, 15, "004", 2021, 4, 15, "abril/2021", "2021", 1},
      {"mmmm/yyyy", 2021, 3, 15, "0011", 2021, 11, 15, "novembro/2021", "2021", 1},
      {"mmmm/yyyy", 2021, 3, 15, "/2019", 2019, 3, 15, "março/2019", "2019", 1},
      {"mmmm/yyyy", 2021, 3, 15, "R20", 2021, 3, 15, "março/20", "20", 0},
      {"mmmm/yyyy", 2021, 3, 15, "R20B", 2021, 3, 15, "março/2", "2", 0},
      {"mmmm/yyyy", 2021, 3, 15, "R20X", 2021, 3, 15, "março/2021", "2021", 0},
      {"mmmm/yyyy", 2021, 3, 15, "R20L", 2021, 3, 15, "março/2021", "março", 0},
      {"mmmm/yyyy", 2021, 3, 15, "R0000", 2021, 3, 15, "março/2021", "2021", 0},
      {"mmmm/yyyy", 2021, 3, 15, "R00001", 2021, 3, 15, "março/1", "1", 0},
      {"mmmm/yyyy", 2020, 3, 15, "R00002021", 2021, 3, 15, "março/2021", "2021", 1},
      {"mmmm/yyyy", 2021, 3, 15, "R00000001", 1, 3, 15, "março/0001", "0001", 1},
      {"mmmm/yyyy", 2021, 3, 15, "a", 2021, 3, 15, "março/2021", "março", 0},
      {"mmmm/yyyy", 9999, 12, 1, "U", 9999, 12, 1, "dezembro/9999", "dezembro", 0},
      {"mmmm/yyyy", 1, 1, 1, "Rp", 1, 1, 1, "janeiro/0001", "0001", 0},
      // A day first, then the month and the year.
      {"dd/mm/yyyy", 2021, 3, 15, "U", 2021, 3, 16, "16/03/2021", "16", 1},
      {"dd/mm/yyyy", 2021, 3, 1, "D", 2021, 2, 28, "28/02/2021", "28", 1},
      {"dd/mm/yyyy", 2021, 3, 15, "p", 2021, 2, 15, "15/02/2021", "15", 1},
      {"dd/mm/yyyy", 2021, 3, 15, "31022024", 2024, 2, 28, "28/02/2024", "2024", 3},
      {"dd/mm/yyyy", 2021, 3, 15, "4", 2021, 3, 4, "04/03/2021", "03", 1},
      {"dd/mm/yyyy", 2021, 3, 15, "3R", 2021, 3, 3, "03/03/2021", "03", 1},
      {"dd/mm/yyyy", 2021, 3, 15, "35", 2021, 3, 15, "15/03/2021", "15", 0},
      {"dd/mm/yyyy", 2021, 3, 15, "3528", 2021, 3, 28, "28/03/2021", "03", 1},
      {"dd/mm/yyyy", 2021, 3, 15, "R1", 2021, 3, 15, "15/1/2021", "1", 0},
      {"dd/mm/yyyy", 2021, 3, 15, "R13R", 2021, 3, 15, "15/03/2021", "2021", 0},
      {"dd/mm/yy", 2021, 3, 15, "E9", 2021, 3, 15, "15/03/9", "9", 0},
      {"dd/mm/yyyy", 2021, 3, 15, "EU", 2022, 3, 15, "15/03/2022", "2022", 1},
      {"dd/mm/yyyy", 1, 1, 1, "D", 1, 1, 1, "01/01/0001", "01", 0},
      {"dd/mm/yyyy", 9999, 12, 31, "U", 9999, 12, 31, "31/12/9999", "31", 0},
      {"dd/mm/yy", 2021, 3, 15, "E99", 2099, 3, 15, "15/03/99", "99", 1},
      // The short date format when none is given.
      {"", 2021, 3, 15, "RU", 2021, 4, 15, "15/04/2021", "04", 1},
  };
  // One form and one edit serve the whole table, so anything a case leaves behind must be cleared
  // at the start of the next pass.
  TForm form;
  TDateEdit edit(form);
  int changes = 0;
  edit.OnChange = [&](TObject*) { ++changes; };
  ShowActive(form);
  auto* text = edit.Widget()->findChild<QLineEdit*>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " " + c.Keys);
    // Leaving first settles digits the previous case left pending, before the new format and value
    // are set. It also makes the setFocus below a real entry, since focusing a widget that already
    // has the focus brings no focus event.
    text->clearFocus();
    edit.SetFormat(c.Format);
    edit.SetDateTime(EncodeDateTime(c.Year, c.Month, c.Day, 10, 30, 0, 0));
    // The Tab reason stands for entering by keyboard, which selects the first part. Each key
    // sequence in the table counts on that starting point.
    text->setFocus(Qt::TabFocusReason);
    // Reset after the value is set and the focus has come in, so that the count covers the keys
    // alone.
    changes = 0;
    PressKeys(text, c.Keys);
    // The time of 10:30 has to survive each way of editing, including a year or month change that
    // shortens the day.
    EXPECT_EQ(edit.DateTime(), EncodeDateTime(c.ToYear, c.ToMonth, c.ToDay, 10, 30, 0, 0));
    // The text on screen may differ from the value while digits are pending: after "1" it reads
    // "1/2021" although the value is still in March.
    EXPECT_EQ(text->text().toStdString(), c.Shown);
    EXPECT_EQ(text->selectedText().toStdString(), c.Selected);
    EXPECT_EQ(changes, c.Changes);
  }
}

// A point of a line edit's text where the cursor goes to Position.
QPoint CursorPoint(QLineEdit* Text, int Position) {
  // Walks right from the left edge, one pixel at a time at half height, until Qt reports the
  // wanted cursor position or a later one. Position 0 gives the left edge itself, and a position
  // the text does not reach gives a point at the right edge. The text must be shown in its final
  // form before this is called, since the pixels are measured on it.
  QPoint point(0, Text->height() / 2);
  while (point.x() < Text->width() && Text->cursorPositionAt(point) < Position) point.rx()++;
  return point;
}

TEST_F(ControlsTest, DateEditClickSelectsThePartUnderIt) {
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  TForm form;
  TDateEdit edit(form);
  edit.SetFormat("mmmm/yyyy");
  edit.SetDateTime(EncodeDate(2021, 3, 15));
  edit.SetBounds(10, 10, 200, 28);
  ShowActive(form);
  auto* text = edit.Widget()->findChild<QLineEdit*>();
  // Measured anew at each call, because the text changes between the clicks and the same position
  // then lies at another pixel.
  const auto at = [text](int Position) { return CursorPoint(text, Position); };
  // "março/" is six characters, so position 8 falls after the first two digits of the year. A
  // click inside a part selects the whole part and does not leave a cursor there.
  QTest::mouseClick(text, Qt::LeftButton, {}, at(8));  // março/20|21
  EXPECT_TRUE(text->hasFocus());
  EXPECT_EQ(text->selectedText().toStdString(), "2021");
  // Shows that the click chose the part the keys act on: Up raises the year and leaves the month
  // alone.
  QTest::keyClick(text, Qt::Key_Up);
  EXPECT_EQ(edit.Text(), "março/2022");
  QTest::mouseClick(text, Qt::LeftButton, {}, at(2));  // ma|rço
  EXPECT_EQ(text->selectedText().toStdString(), "março");
  // Leaving gives up a year's digits typed and not taken, and takes the
  // month a pending digit makes.
  QTest::keyClick(text, Qt::Key_Right);
  // Two digits of a four-digit year are not enough to be taken, so they show on screen and the
  // value stays at 2022.
  QTest::keyClicks(text, "20");
  EXPECT_EQ(text->text().toStdString(), "março/20");
  text->clearFocus();
  EXPECT_EQ(text->text().toStdString(), "março/2022");
  EXPECT_EQ(edit.Text(), "março/2022");
  QTest::mouseClick(text, Qt::LeftButton, {}, at(2));
  // "1" waits, because 10, 11 and 12 are still possible. The screen shows the digit while Text()
  // keeps giving the month that is set.
  QTest::keyClicks(text, "1");
  EXPECT_EQ(text->text().toStdString(), "1/2022");
  EXPECT_EQ(edit.Text(), "março/2022");
  text->clearFocus();
  EXPECT_EQ(text->text().toStdString(), "janeiro/2022");
  EXPECT_EQ(edit.Text(), "janeiro/2022");
}

// A click while digits are pending lands on the part the text on screen
// shows under the pointer, and the digits typed then go there.
TEST_F(ControlsTest, DateEditClickLandsOnThePartShownWhileTyping) {
  // A click that leaves a part first settles its pending digits, which may change the length of
  // the text. With "1/2021" and a click at 3, the pointer is on the year; January is then taken
  // and the text grows to "janeiro/2021", where position 3 would be in the month. The year must be
  // selected all the same, so that typing "2019" ends in "janeiro/2019".
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  struct Case {
    const char* Format;
    const char* Typed;     // from the first part, at 15/03/2021
    const char* Before;    // the text then shown
    int At;                // where the click goes in it
    // Given as it reads after the click, which may differ from what was clicked: the pending "1"
    // of "15/1/2021" is selected as "01" once the month is taken.
    const char* Selected;  // the part the click selects
    // Replaces the selected part. Digits that made no date are gone by then: "0/2021" clicked on
    // the year goes back to March, and "2019" gives "março/2019".
    const char* Then;      // typed after the click
    const char* Shown;     // the text at the end
  } cases[] = {
      {"mmmm/yyyy", "0", "0/2021", 4, "2021", "2019", "março/2019"},
      {"mmmm/yyyy", "0", "0/2021", 1, "março", "4", "abril/2021"},
      {"mmmm/yyyy", "00", "março/2021", 8, "2021", "2019", "março/2019"},
      {"mmmm/yyyy", "1", "1/2021", 3, "2021", "2019", "janeiro/2019"},
      {"mmmm/yyyy", "1", "1/2021", 0, "janeiro", "2", "fevereiro/2021"},
      {"mmmm/yyyy", "/20", "março/20", 2, "março", "4", "abril/2021"},
      {"mmmm/yyyy", "/20", "março/20", 7, "2021", "2019", "março/2019"},
      {"dd/mm/yyyy", "/1", "15/1/2021", 1, "15", "28", "28/01/2021"},
      {"dd/mm/yyyy", "/1", "15/1/2021", 4, "01", "12", "15/12/2021"},
      {"dd/mm/yyyy", "/1", "15/1/2021", 7, "2021", "2019", "15/01/2019"},
      {"dd/mm/yyyy", "2", "2/03/2021", 3, "03", "04", "02/04/2021"},
  };
  TForm form;
  TDateEdit edit(form);
  edit.SetBounds(10, 10, 200, 28);
  ShowActive(form);
  auto* text = edit.Widget()->findChild<QLineEdit*>();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " " + c.Typed + " at " + std::to_string(c.At));
    text->clearFocus();
    edit.SetFormat(c.Format);
    edit.SetDateTime(EncodeDate(2021, 3, 15));
    // Focus has to come in after the format and the value are set, so that typing starts at the
    // first part of this case's text.
    text->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(text, c.Typed);
    EXPECT_EQ(text->text().toStdString(), c.Before);
    // The point is worked out while the pending text is still on screen, so At counts characters
    // of Before and not of the text the click leaves.
    QTest::mouseClick(text, Qt::LeftButton, {}, CursorPoint(text, c.At));
    EXPECT_EQ(text->selectedText().toStdString(), c.Selected);
    QTest::keyClicks(text, c.Then);
    EXPECT_EQ(text->text().toStdString(), c.Shown);
  }
}

TEST_F(ControlsTest, MemoLinesShowInTheMemoAndTyping) {
  TForm form;
  TMemo memo(form);
  // A reference to the memo's own lines. Changes made through it appear in the widget, and SetText
  // and typing are seen through it in turn.
  TStrings& lines = memo.Lines();
  lines.Add("primeira");
  lines.Add("");
  lines.Add("terceira");
  EXPECT_EQ(MemoText(memo), "primeira\n\nterceira");
  lines.Insert(0, "zero");
  lines.Put(2, "meio");
  // The four lines are by now "zero", "primeira", "meio" in place of the empty one, and
  // "terceira". Index 3 is thus the last, and three lines remain.
  lines.Delete(3);
  EXPECT_EQ(MemoText(memo), "zero\nprimeira\nmeio");
  // Stops the test before the index below could go past the end.
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[1], "primeira");
  // Text() ends each line with CR LF, the last one included, whereas MemoText gives the widget's
  // lines with a single line feed between them.
  EXPECT_EQ(memo.Text(), "zero\r\nprimeira\r\nmeio\r\n");
  // A text with no line break replaces the three lines with one.
  memo.SetText("Quantidade de empresas: 2");
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(MemoText(memo), "Quantidade de empresas: 2");
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(MemoText(memo), "");

  ShowActive(form);
  // Typing needs the form active and the memo focused. The memo is empty at this point, so the
  // lines counted below come from the keys alone.
  memo.SetFocus();
  Type(memo.Widget(), "ab");
  QTest::keyClick(memo.Widget(), Qt::Key_Return);
  Type(memo.Widget(), "ção");
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "ab");
  EXPECT_EQ(lines[1], "ção");
}

TEST_F(ControlsTest, MemoLinesSaveToAFile) {
  TForm form;
  TMemo memo(form);
  memo.Lines().Add("| 000001 | Primeiro     |");
  memo.Lines().Add("Não é ASCII");
  TempDir folder;
  // The ANSI encoding writes one byte for each accented letter: ã becomes E3 and é becomes E9. The
  // lines end in CR LF and the file begins directly with the text, without a byte order mark.
  memo.Lines().SaveToFile(folder.File("ansi.txt"), TTextEncoding::ANSI);
  EXPECT_EQ(ReadFile(folder.File("ansi.txt")), "| 000001 | Primeiro     |\r\nN\xE3o \xE9 ASCII\r\n");
  // Without an encoding the file is UTF-8, again without a byte order mark.
  memo.Lines().SaveToFile(folder.File("utf8.txt"));
  EXPECT_EQ(ReadFile(folder.File("utf8.txt")), "| 000001 | Primeiro     |\r\nNão é ASCII\r\n");
}

// Depends on the machine: the Liberation fonts must be installed and fontconfig must map Courier
// New and Arial to them. Otherwise the family names below differ.
TEST_F(ControlsTest, FontsComeFromFontconfigMetricTwins) {
  TForm form;
  TMemo memo(form);
  memo.SetFont({.Family = "Courier New", .Size = 8});
  // QFontInfo describes the font Qt really found, while the widget's font() holds what was asked
  // for. The substitution can be seen through QFontInfo.
  const QFontInfo courier(memo.Widget()->font());
  EXPECT_EQ(courier.family().toStdString(), "Liberation Mono");
  EXPECT_TRUE(courier.fixedPitch());
  EXPECT_EQ(memo.Widget()->font().pointSizeF(), 8);
  TLabel label(form);
  // The colour has its alpha in the top byte, then red, green and blue, so 0xFF0000FF is opaque
  // blue and reaches the palette as (0, 0, 255).
  label.SetFont({.Family = "Arial", .Size = 12, .Bold = true, .Underline = true, .Color = 0xFF0000FF});
  const QFontInfo arial(label.Widget()->font());
  EXPECT_EQ(arial.family().toStdString(), "Liberation Sans");
  EXPECT_TRUE(arial.bold());
  EXPECT_TRUE(arial.underline());
  EXPECT_EQ(label.Widget()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(label.Font().Size, 12);
  // 96 dpi: a 12-point font is 16 pixels high.
  EXPECT_EQ(label.Widget()->logicalDpiY(), 96);
  // A point is 1/72 inch: 12 * 96 / 72 = 16.
  EXPECT_EQ(arial.pixelSize(), 16);
}

// The casing applies to the text already there, to text set later and to typed text, accented
// letters included.
TEST_F(ControlsTest, EditKeepsItsCharacterCasing) {
  TForm form;
  TEdit edit(form);
  edit.SetText("Cliente@Empresa.COM.BR");
  EXPECT_EQ(edit.Text(), "Cliente@Empresa.COM.BR");
  edit.SetCharCase(ecLowerCase);
  EXPECT_EQ(edit.Text(), "cliente@empresa.com.br");
  edit.SetText("ÇÃO@X.COM");
  EXPECT_EQ(edit.Text(), "ção@x.com");
  edit.SetText("");
  ShowActive(form);
  edit.SetFocus();
  Type(edit.Widget(), "AbÉ");
  EXPECT_EQ(edit.Text(), "abé");
  // Changes the stored text, and does so from the lowered "abé": the mixed case typed before is
  // not remembered.
  edit.SetCharCase(ecUpperCase);
  EXPECT_EQ(edit.Text(), "ABÉ");
}

TEST_F(ControlsTest, EditReportsLeavingForAnotherControl) {
  TForm form;
  TEdit edit(form);
  TButton button(form);
  button.SetBounds(0, 40, 80, 24);
  int exits = 0;
  edit.OnExit = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &edit);
    ++exits;
    // Raised while the focus is moving to the button. The call to button.SetFocus() below returns
    // normally all the same, and the message is found among the recorded dialogs.
    throw Exception("Email inválido !");
  };
  ShowActive(form);
  edit.SetFocus();
  EXPECT_TRUE(edit.IsFocused());
  button.SetFocus();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(Dialogs.Texts(RecordingDialogs::Kind::Exception), std::vector<std::string>{"Email inválido !"});
}

// The focus leaves with the widget, and no handler of a form being taken
// apart runs.
TEST_F(ControlsTest, AFocusedEditFreedReportsNoExit) {
  TForm form;
  TButton button(form);
  // Lives outside the inner block, so the handler's reference holds and the count can be read once
  // the edit is gone.
  int exits = 0;
  {
    // The block ends the edit's life while it has the focus and while the form and the button
    // still stand, which is the moment an exit could be reported by mistake.
    TEdit edit(form);
    edit.OnExit = [&](TObject*) { ++exits; };
    ShowActive(form);
    edit.SetFocus();
    ASSERT_TRUE(edit.IsFocused());
  }
  EXPECT_EQ(exits, 0);
}

TEST_F(ControlsTest, ButtonClickRunsItsHandler) {
  TForm form;
  TButton button(form);
  button.SetText("MOSTRAR EMPRESAS");
  EXPECT_EQ(button.Text(), "MOSTRAR EMPRESAS");
  button.SetBounds(10, 10, 150, 30);
  std::vector<TObject*> senders;
  button.OnClick = [&](TObject* Sender) { senders.push_back(Sender); };
  ShowActive(form);
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  button.Click();
  // The mouse and the direct call each run the handler once, with the button as sender.
  EXPECT_EQ(senders, (std::vector<TObject*>{&button, &button}));
  // A disabled button takes no clicks.
  button.SetEnabled(false);
  EXPECT_FALSE(button.Enabled());
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  // Still the two calls from before, so the click on the disabled button ran nothing.
  EXPECT_EQ(senders.size(), 2u);
}

// An event coming from Qt ends in a dialog with the exception's message. A thrown value that is no
// exception object shows "Unknown exception", and EAbort ends the handler without a dialog.
TEST_F(ControlsTest, ExceptionsNeverLeaveAHandler) {
  TForm form;
  TButton button(form);
  button.SetBounds(0, 0, 100, 30);
  ShowActive(form);
  struct Case {
    std::function<void()> Raise;
    std::vector<std::string> Shown;
  } cases[] = {
      {[] { throw Exception("Não consegui acessar o servidor na nuvem !"); },
       {"Não consegui acessar o servidor na nuvem !"}},
      {[] { throw EConvertError("'' is not a valid integer value"); }, {"'' is not a valid integer value"}},
      {[] { throw std::runtime_error("falha externa"); }, {"falha externa"}},
      {[] { throw 42; }, {"Unknown exception"}},
      {[] { throw EAbort(); }, {}},
  };
  for (const Case& c : cases) {
    // Texts() reads the whole log, so the messages of earlier cases have to go before each click.
    Dialogs.Log.clear();
    // Refers to the element of the table and not to a copy; the handler is replaced in the next
    // pass and once more after the loop.
    button.OnClick = [&](TObject*) { c.Raise(); };
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Texts(RecordingDialogs::Kind::Exception), c.Shown);
  }
  // Called from code, a handler's exception reaches the caller.
  button.OnClick = [](TObject*) { throw Exception("direto"); };
  // Click() runs the handler in the caller's own stack, with no dialog in between. This differs
  // from the simulated mouse click above.
  EXPECT_THROW(button.Click(), Exception);
}

TEST_F(ControlsTest, ProcessMessagesRunsPendingWorkInsideAHandler) {
  TForm form;
  TButton button(form);
  button.SetBounds(0, 0, 100, 30);
  TLabel label(form);
  TProgressBar bar(form);
  bool posted = false;
  std::vector<bool> seen;
  button.OnClick = [&](TObject*) {
    bar.SetMax(3);
    for (int i = 1; i <= 3; ++i) {
      // Cleared in each round, so that a true found afterwards comes from the call posted in this
      // round.
      posted = false;
      QMetaObject::invokeMethod(
          qApp, [&] { posted = true; }, Qt::QueuedConnection);
      label.SetText("Baixando " + std::to_string(i) + "/3");
      bar.SetValue(i);
      // A queued call runs when the event loop gets a turn. The handler itself keeps that loop
      // from turning, so without this line posted would still be false when it is read below.
      Application.ProcessMessages();
      seen.push_back(posted);
    }
  };
  ShowActive(form);
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  // One true for each of the three rounds: the work was done during the handler and not after it
  // returned.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(label.Text(), "Baixando 3/3");
}

TEST_F(ControlsTest, ProgressBarKeepsItsValueInRange) {
  TForm form;
  TProgressBar bar(form);
  auto* widget = static_cast<QProgressBar*>(bar.Widget());
  // Fractions a double holds exactly, so 8 * 0.25 is 2 with no rounding and the values can be
  // compared with EXPECT_EQ.
  const double fraction[] = {0, 0.25, 1};
  bar.SetMax(8);
  for (double f : fraction) {
    bar.SetValue(8 * f);
    EXPECT_EQ(bar.Value(), 8 * f);
    // The widget counts in whole steps up to a maximum of its own. The test reads that maximum and
    // assumes no particular number.
    EXPECT_EQ(widget->value(), static_cast<int>(f * widget->maximum()));
  }
  // Values outside the range are moved to its nearer end: 9 becomes 8 and -1 becomes 0.
  bar.SetValue(9);
  EXPECT_EQ(bar.Value(), 8);
  bar.SetValue(-1);
  EXPECT_EQ(bar.Value(), 0);
  bar.SetValue(5);
  // Lowering the maximum pulls the value along, here from 5 to 2.
  bar.SetMax(2);
  EXPECT_EQ(bar.Value(), 2);
  // A range from 0 to 0 is accepted and leaves 0 as the value in both the control and the widget.
  bar.SetMax(0);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Value(), 0);
  EXPECT_EQ(widget->value(), 0);
}

// A bar whose extent is unknown shows Qt's busy bar; its value stays, and
// shows again once the extent is known.
TEST_F(ControlsTest, AnIndeterminateBarIsBusyAndKeepsItsValue) {
  TForm form;
  TProgressBar bar(form);
  auto* widget = static_cast<QProgressBar*>(bar.Widget());
  bar.SetMax(4);
  bar.SetValue(1);
  EXPECT_FALSE(bar.Indeterminate());
  bar.SetIndeterminate(true);
  EXPECT_TRUE(bar.Indeterminate());
  // Minimum and maximum both 0 is how Qt is told to draw the busy bar.
  EXPECT_EQ(widget->minimum(), 0);
  EXPECT_EQ(widget->maximum(), 0);
  // The new value is stored, but the widget must keep its 0 to 0 range or the busy bar would end
  // here.
  bar.SetValue(3);
  EXPECT_EQ(bar.Value(), 3);
  EXPECT_EQ(widget->maximum(), 0);
  bar.SetIndeterminate(false);
  // Checked before the value: with a maximum of 0 the comparison below would hold for a bar stuck
  // at 0 to 0.
  EXPECT_GT(widget->maximum(), 0);
  // Shows the 3 of 4 set while the bar was busy, not the 1 from before.
  EXPECT_EQ(widget->value(), widget->maximum() * 3 / 4);
}

// Top and bottom take their heights from the form's 576: the bottom starts at 576 - 30 = 546, and
// the client gets 576 - 40 - 30 = 506 from 40 on. The centred panel takes no part in this sharing;
// it stands in the middle of the whole form, at (656 - 200) / 2 = 228 and (576 - 100) / 2 = 238.
TEST_F(ControlsTest, AlignedChildrenShareTheirParent) {
  TForm form;
  TPanel top(form), bottom(form), client(form), overlay(form);
  top.SetBounds(0, 0, 10, 40);
  top.SetAlign(TAlignLayout::Top);
  bottom.SetBounds(0, 0, 10, 30);
  bottom.SetAlign(TAlignLayout::Bottom);
  client.SetAlign(TAlignLayout::Client);
  overlay.SetBounds(0, 0, 200, 100);
  overlay.SetAlign(TAlignLayout::Center);
  TGroupBox group(client);
  group.SetText("Seus Clientes");
  group.SetAlign(TAlignLayout::Client);
  TLabel inside(group);
  inside.SetBounds(0, 0, 10, 20);
  inside.SetAlign(TAlignLayout::Top);
  ShowActive(form, 656, 576);
  EXPECT_EQ(top.Bounds(), (TBounds{0, 0, 656, 40}));
  EXPECT_EQ(bottom.Bounds(), (TBounds{0, 546, 656, 30}));
  EXPECT_EQ(client.Bounds(), (TBounds{0, 40, 656, 506}));
  EXPECT_EQ(overlay.Bounds(), (TBounds{228, 238, 200, 100}));
  EXPECT_EQ(group.Text(), "Seus Clientes");
  // Bounds count from the parent, so the group filling the client panel starts at 0, 0 and not at
  // 0, 40.
  EXPECT_EQ(group.Bounds(), (TBounds{0, 0, 656, 506}));
  // The group's frame takes some pixels on each side and their number depends on the style, so the
  // test asks for a lower limit and not an exact width.
  EXPECT_GT(inside.Width(), 600);
  // Hidden docked controls leave their place.
  top.SetVisible(false);
  EXPECT_FALSE(top.Visible());
  // The client grows by the 40 pixels the hidden panel gave up: 0 to 546.
  EXPECT_EQ(client.Bounds(), (TBounds{0, 0, 656, 546}));
  form.SetClientHeight(400);
  // The docked panels follow the form's new height: 400 - 30 = 370.
  EXPECT_EQ(bottom.Bounds(), (TBounds{0, 370, 656, 30}));
}

// A group box's children stand in the box's own coordinates, the title's
// height included, as the windows place them: the last row, a few pixels
// above the box's bottom, is there whole. Aligned children share the inside
// of the frame, below the title, which a title taken away gives them.
TEST_F(ControlsTest, AGroupBoxPlacesItsChildrenInItsOwnCoordinates) {
  TForm form;
  TGroupBox group(form);
  group.SetText("Cópias");
  group.SetBounds(4, 80, 281, 117);
  TLabel top(group), bottom(group);
  top.SetText("Número de cópias");
  top.SetBounds(8, 16, 129, 17);
  bottom.SetText("Agrupar");
  bottom.SetBounds(8, 94, 129, 17);
  ShowActive(form, 300, 220);
  for (TLabel* row : {&top, &bottom}) {
    SCOPED_TRACE(row->Text());
    const TBounds b = row->Bounds();
    // Asks Qt where the row really stands within the group's widget, to be compared with the
    // bounds the control reports.
    const QPoint at = row->Widget()->mapTo(group.Widget(), QPoint(0, 0));
    EXPECT_EQ(std::make_pair(at.x(), at.y()), std::make_pair(b.Left, b.Top));
    // An unclipped row is one shown whole. The lower row ends at 94 + 17 = 111, inside the box's
    // height of 117.
    EXPECT_EQ(row->ClipRect(), row->LocalRect());
    EXPECT_EQ(row->AbsoluteRect().Top, 80 + b.Top);
  }
  EXPECT_EQ(ControlsOutOfSight(form.Widget()), std::vector<std::string>{});

  TPanel inside(group);
  inside.SetAlign(TAlignLayout::Client);
  // Measures again at each call, since changing the title moves the panel.
  const auto placed = [&] {
    return QRect(inside.Widget()->mapTo(group.Widget(), QPoint(0, 0)), inside.Widget()->size());
  };
  const QRect frame = group.Widget()->contentsRect();
  EXPECT_TRUE(frame.contains(placed())) << placed().y() << " " << frame.y();
  EXPECT_GE(placed().top(), QFontMetrics(group.Widget()->font()).height());
  EXPECT_GT(placed().width(), 260);
  // Kept before the title is removed, to be compared with the place the panel moves to.
  const int underTitle = placed().top();
  group.SetText("");
  EXPECT_LT(placed().top(), underTitle);
  // The contents rectangle is asked for again here, because the one in frame belongs to the box
  // with its title.
  EXPECT_TRUE(group.Widget()->contentsRect().contains(placed()));
}

TEST_F(ControlsTest, ImageLoadsPicturesAndRefusesOtherBytes) {
  TForm form;
  TImage image(form);
  EXPECT_TRUE(image.Empty());
  // Bytes that are no picture raise the general Exception, and a file that cannot be opened raises
  // EFOpenError.
  EXPECT_THROW(image.LoadFromBytes("not a picture"), Exception);
  EXPECT_THROW(image.LoadFromFile("/nonexistent/logo.png"), EFOpenError);
  TempDir folder;
  // The form's own image serves as the valid picture, so the test needs no picture file of its
  // own.
  SaveFormImage(form, folder.File("logo.png"));
  image.LoadFromFile(folder.File("logo.png"));
  EXPECT_FALSE(image.Empty());
}

// --- The base control's members --------------------------------------------

// A panel's parent, as a control: a panel given a panel would be copied.
TControl& On(TControl& Parent) { return Parent; }

// Who got the focus, asked for it, entered and left, in order.
struct FocusLog {
  std::vector<std::string> Lines;
  // The handlers keep a copy of the name and a pointer to this log. Controls watched by the same
  // log therefore write into one list, which gives the order of events between them.
  void Watch(TControl& Control, const std::string& Name) {
    Control.OnEnter = [this, Name](TObject*) { Lines.push_back("enter " + Name); };
    Control.OnExit = [this, Name](TObject*) { Lines.push_back("exit " + Name); };
  }
};

TEST_F(ControlsTest, ACanFocusHandlerDecidesWhetherTheFocusMoves) {
  // The focus comes from a control (which is asked to let it go) or from a
  // widget of no control (the control asks as the focus comes in), and
  // moves by code, by Tab or by a click.
  enum class Way { SetFocus, Tab, Click };
  const struct {
    bool FromControl;
    Way How;
  } cases[] = {
      {true, Way::SetFocus},  {true, Way::Tab},  {true, Way::Click},
      {false, Way::SetFocus}, {false, Way::Tab}, {false, Way::Click},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from control " << c.FromControl << ", way " << static_cast<int>(c.How));
    TForm form;
    // Created first, so Tab leads from it to the target.
    std::unique_ptr<TEdit> origin;
    // One of the two is created in each case and the other stays null, which the tests on origin
    // below rely on. Being declared after the form, the plain widget is destroyed first and takes
    // itself off its Qt parent, so it is not deleted twice.
    std::unique_ptr<QLineEdit> plain;
    if (c.FromControl) {
      origin = std::make_unique<TEdit>(form);
      origin->SetBounds(0, 0, 100, 24);
    } else {
      plain = std::make_unique<QLineEdit>(form.Widget());
      plain->setGeometry(0, 0, 100, 24);
    }
    TEdit target(form);
    target.SetBounds(0, 40, 100, 24);
    FocusLog log;
    if (origin) log.Watch(*origin, "origin");
    log.Watch(target, "target");
    bool allow = false;
    target.OnCanFocus = [&](TObject* Sender, bool& ACanFocus) {
      EXPECT_EQ(Sender, &target);
      // The answer starts as true, so a handler that leaves it alone lets the focus come.
      EXPECT_TRUE(ACanFocus);
      log.Lines.push_back("asked");
      ACanFocus = allow;
    };
    ShowActive(form);
    QWidget* from = origin ? origin->Widget() : plain.get();
    from->setFocus();
    ASSERT_TRUE(from->hasFocus());
    // Showing the form and focusing the starting widget may already have written lines; the
    // comparisons below are about the move alone.
    log.Lines.clear();
    const auto move = [&] {
      switch (c.How) {
        case Way::SetFocus:
          target.SetFocus();
          break;
        case Way::Tab:
          QTest::keyClick(from, Qt::Key_Tab);
          break;
        case Way::Click:
          QTest::mouseClick(target.Widget(), Qt::LeftButton, {}, QPoint(5, 5));
          break;
      }
    };
    move();
    EXPECT_TRUE(from->hasFocus());
    EXPECT_FALSE(target.IsFocused());
    // A refused move leaves one question and nothing else: the origin is not told that it lost the
    // focus, nor the target that it had it.
    EXPECT_EQ(log.Lines, std::vector<std::string>{"asked"});
    log.Lines.clear();
    allow = true;
    move();
    EXPECT_TRUE(target.IsFocused());
    // The question comes before the origin's exit, so a refusal can still stop the move without a
    // trace. A plain Qt widget is not watched, so its case has no exit line.
    const std::vector<std::string> moved = origin ? std::vector<std::string>{"asked", "exit origin", "enter target"}
                                                  : std::vector<std::string>{"asked", "enter target"};
    EXPECT_EQ(log.Lines, moved);
  }
}

TEST_F(ControlsTest, ACanFocusHandlerThatRaisesRefusesAndIsReported) {
  TForm form;
  TEdit origin(form), target(form);
  target.SetBounds(0, 40, 100, 24);
  // Raises without touching the flag, which came in as true, so the refusal comes from the
  // exception itself.
  target.OnCanFocus = [](TObject*, bool&) { throw Exception("Não pode"); };
  ShowActive(form);
  origin.SetFocus();
  // The click arrives through Qt, so the exception ends in a dialog and the focus stays with the
  // origin.
  QTest::mouseClick(target.Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(origin.IsFocused());
  EXPECT_EQ(Dialogs.Texts(RecordingDialogs::Kind::Exception), std::vector<std::string>{"Não pode"});
  // Called from code, the exception reaches the caller.
  EXPECT_THROW(target.SetFocus(), Exception);
  EXPECT_TRUE(origin.IsFocused());
}

// The colour of a pixel of a widget as it shows.
QRgb GrabbedPixel(QWidget* Widget, QPoint At) { return Widget->grab().toImage().pixel(At); }

TEST_F(ControlsTest, PaintingDrawsBeneathTheWidgetAndPaintOverIt) {
  TForm form;
  TPanel panel(form);
  panel.SetBounds(10, 10, 60, 40);
  std::vector<std::string> log;
  // Builds both handlers. The log and the panel are taken by reference, while name, colour and
  // area are copied, since these parameters are gone by the time the panel paints.
  const auto handler = [&](const char* Name, TAlphaColor Color, TRectF Area) {
    return [&log, &panel, Name, Color, Area](TObject* Sender, TCanvas* Canvas, const TRectF& ARect) {
      EXPECT_EQ(Sender, &panel);
      EXPECT_EQ(ARect, (TRectF{0, 0, 60, 40}));
      // The canvas has to be the panel's own and not null. Without the second test two null
      // pointers would count as equal.
      log.push_back(std::string(Name) + (panel.Canvas() == Canvas && Canvas ? " on its canvas" : " elsewhere"));
      Canvas->Fill().SetColor(Color);
      Canvas->FillRect(Area, 0, 0, AllCorners, 1, TCornerType::Round);
    };
  };
  panel.OnPainting = handler("painting", 0xFFFF0000, TRectF{0, 0, 60, 40});
  panel.OnPaint = handler("paint", 0xFF0000FF, TRectF{0, 0, 20, 20});
  ShowActive(form);
  // Showing the form may have painted already; the order is read from the one repaint below.
  log.clear();
  // Paints before it returns, unlike update(), so the log can be read on the next line.
  panel.Widget()->repaint();
  EXPECT_EQ(log, (std::vector<std::string>{"painting on its canvas", "paint on its canvas"}));
  // The control has a canvas during its painting and none outside it.
  EXPECT_EQ(panel.Canvas(), nullptr);
  // OnPaint's square over everything; OnPainting's red where the panel
  // paints nothing of its own, and under the frame it draws.
  EXPECT_EQ(GrabbedPixel(panel.Widget(), QPoint(5, 5)), qRgb(0, 0, 255));
  // Outside the 20 by 20 square of OnPaint, so the red drawn beneath shows through.
  EXPECT_EQ(GrabbedPixel(panel.Widget(), QPoint(40, 30)), qRgb(255, 0, 0));
  // The last pixel of the 60 by 40 panel lies on its frame, which is drawn after OnPainting and
  // covers the red.
  EXPECT_NE(GrabbedPixel(panel.Widget(), QPoint(59, 39)), qRgb(255, 0, 0));
}

// The pixels of an image as the canvas layer gives them.
std::vector<TAlphaColor> PixelsOf(const QImage& Image) {
  // In this format a pixel reads as alpha, red, green, blue from the top byte down, the layout of
  // TAlphaColor. The rows go from top to bottom and each from left to right, so the result can be
  // compared with a bitmap's Pixels().
  const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
  std::vector<TAlphaColor> pixels;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) pixels.push_back(argb.pixel(x, y));
  return pixels;
}

TEST_F(ControlsTest, PaintToDrawsTheControlAsItLooksIntoAnyCanvas) {
  TForm form;
  TPanel panel(form);
  panel.SetBounds(10, 10, 120, 60);
  TButton button(panel);
  button.SetText("OK");
  button.SetBounds(10, 10, 80, 30);
  TLabel label(panel);
  label.SetText("Empresa");
  label.SetBounds(10, 42, 100, 16);
  std::vector<bool> inPaintTo;
  panel.OnPaint = [&](TObject*, TCanvas* Canvas, const TRectF&) {
    // Notes at each painting whether the control says it is inside PaintTo.
    inPaintTo.push_back(panel.InPaintTo());
    Canvas->Fill().SetColor(0xFF00FF00);
    Canvas->FillRect(TRectF{100, 0, 120, 10}, 0, 0, AllCorners, 1, TCornerType::Round);
  };
  ShowActive(form);
  EXPECT_FALSE(panel.InPaintTo());

  // Into a Qt bitmap of its size: what a grab of the widget shows.
  std::unique_ptr<TBitmap> bitmap = NewQtBitmap(120, 60);
  // Drops the paintings caused by showing the form, so that one entry is expected from PaintTo.
  inPaintTo.clear();
  panel.PaintTo(bitmap->Canvas(), TRectF{0, 0, 120, 60});
  EXPECT_EQ(inPaintTo, std::vector<bool>{true});
  EXPECT_FALSE(panel.InPaintTo());
  // Taken after the check on inPaintTo, because the grab paints the panel too and would add an
  // entry.
  const std::vector<TAlphaColor> grabbed = PixelsOf(panel.Widget()->grab().toImage());
  EXPECT_EQ(bitmap->Pixels(), grabbed);
  // The middle of the green rectangle at 100 to 120 by 0 to 10, so OnPaint's drawing is included.
  EXPECT_EQ(bitmap->Pixel(110, 5), 0xFF00FF00u);

  // Scaled into a rectangle of a larger bitmap: the pixel at the middle of
  // each quarter of the control is found at the middle of its image.
  std::unique_ptr<TBitmap> large = NewQtBitmap(400, 200);
  panel.PaintTo(large->Canvas(), TRectF{40, 20, 280, 140});
  // Outside the target rectangle the bitmap stays empty.
  EXPECT_EQ(large->Pixel(20, 10), 0u);
  // The target is 240 by 120, twice the panel each way, so the green point at (110, 5) lands at
  // (40 + 220, 20 + 10) = (260, 30).
  EXPECT_EQ(large->Pixel(40 + 2 * 110, 20 + 2 * 5), 0xFF00FF00u);

  // Into the recording canvas: one bitmap drawn into the rectangle.
  TRecordingBitmap recording(300, 300);
  panel.PaintTo(recording.Canvas(), TRectF{5, 6, 65, 36});
  // Asserted, since the lines below index the first call.
  ASSERT_EQ(recording.Recording().Calls.size(), 1u);
  EXPECT_EQ(recording.Recording().Calls[0].Op, "DrawBitmap");
  EXPECT_EQ(recording.Recording().Calls[0].Rect, (TRectF{5, 6, 65, 36}));
  EXPECT_EQ(recording.Recording().Calls[0].Opacity, 1);
}

TEST_F(ControlsTest, TabOrderPlacesTheControlInQtsFocusChain) {
  TForm form;
  TEdit first(form);
  TLabel caption(form);
  TEdit second(form), third(form);
  TControl* const controls[] = {&first, &caption, &second, &third};
  const auto orders = [&] {
    std::vector<int> result;
    for (TControl* c : controls) result.push_back(c->TabOrder());
    return result;
  };
  // The siblings' order in Qt's chain, read from Qt.
  const auto chain = [&] {
    // Qt's chain also holds widgets that belong to none of these controls; comparing each with the
    // four keeps those out.
    std::vector<TControl*> result;
    QWidget* start = form.Widget();
    // The chain is a ring, so the walk ends when it comes back to the form.
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain())
      for (TControl* c : controls)
        if (c->Widget() == w) result.push_back(c);
    return result;
  };
  EXPECT_EQ(orders(), (std::vector<int>{0, 1, 2, 3}));
  // The moves build on each other. An order beyond the ends is brought into range: 99 puts the
  // caption last and -5 puts the first edit at 0.
  const struct {
    TControl* Moved;
    int To;
    std::vector<TControl*> Chain;
  } moves[] = {
      {&third, 0, {&third, &first, &caption, &second}},
      {&caption, 99, {&third, &first, &second, &caption}},
      {&first, -5, {&first, &third, &second, &caption}},
      {&second, 1, {&first, &second, &third, &caption}},
  };
  for (const auto& m : moves) {
    m.Moved->SetTabOrder(m.To);
    EXPECT_EQ(chain(), m.Chain);
    // The controls' own numbers must agree with Qt's chain after each move, also for the siblings
    // that were pushed along.
    for (size_t i = 0; i < m.Chain.size(); ++i) EXPECT_EQ(m.Chain[i]->TabOrder(), static_cast<int>(i));
  }
  // The label still takes no focus, and Tab follows the new order.
  EXPECT_FALSE(caption.CanFocus());
  ShowActive(form);
  first.SetFocus();
  QTest::keyClick(first.Widget(), Qt::Key_Tab);
  EXPECT_TRUE(second.IsFocused());
  QTest::keyClick(second.Widget(), Qt::Key_Tab);
  EXPECT_TRUE(third.IsFocused());
  // A control without a parent has no place.
  TEdit alone;
  EXPECT_EQ(alone.TabOrder(), -1);
  // Has no effect and raises nothing: the order stays -1.
  alone.SetTabOrder(2);
  EXPECT_EQ(alone.TabOrder(), -1);
}

TEST_F(ControlsTest, DragEndReachesTheSourceOnceItsDropWasHandled) {
  TForm form;
  TEdit source(form);
  TPanel handled(form);
  TEdit unhandled(form);
  std::vector<std::string> log;
  source.OnDragEnd = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &source);
    log.push_back("end");
  };
  // A drop is taken by a control whose handler sets Accept; the target's entry event would
  // otherwise fail the assertion in drop.
  handled.OnDragOver = [](TObject*, const TDragObject&, const TPointF&, bool& Accept) { Accept = true; };
  handled.OnDragDrop = [&](TObject*, const TDragObject& Data, const TPointF& Point) {
    EXPECT_EQ(Point, (TPointF{3, 4}));
    // Names the source by comparing the pointer, so the same handler serves the drops inside and
    // outside a drag of the source.
    log.push_back("drop " + Data.Data.AsString() + (Data.Source == &source ? " from source" : " from nowhere"));
  };
  ShowActive(form);
  // Qt hands a drop to the widget that took the drag's entry.
  const auto drop = [](TControl& Target) {
    // The events hold a pointer to this data, so it must outlive both.
    QMimeData mime;
    mime.setText("CFOP 5102");
    QDragEnterEvent enter(QPoint(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target.Widget(), &enter);
    // Leaves the lambda without sending the drop, since a target that refused the entry would get
    // none.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(3, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Target.Widget(), &event);
  };
  {
    // The drag object lives on the widget the drag was started from, which
    // the drop events name as their source.
    QDrag drag(source.Widget());
    drop(handled);
    // The order matters: the source hears of the end after the drop handler has run.
    EXPECT_EQ(log, (std::vector<std::string>{"drop CFOP 5102 from source", "end"}));
    log.clear();
    // A control without a drop handler takes the drop as its widget would.
    drop(unhandled);
    EXPECT_EQ(log, std::vector<std::string>{"end"});
    EXPECT_EQ(unhandled.Text(), "CFOP 5102");
  }
  // No drag of ours: nothing to end.
  log.clear();
  drop(handled);
  // The drag object went with the block above, so the same drop now has no source and no "end"
  // follows.
  EXPECT_EQ(log, std::vector<std::string>{"drop CFOP 5102 from nowhere"});
}

TEST_F(ControlsTest, UpdatesNestAndHoldThePaintingBack) {
  TForm form;
  TPanel panel(form);
  panel.SetBounds(0, 0, 50, 50);
  int paints = 0;
  panel.OnPaint = [&](TObject*, TCanvas*, const TRectF&) { ++paints; };
  ShowActive(form);
  // Clears the counter, asks for a repaint and lets Qt deliver what is pending, so the result
  // tells about this request alone.
  const auto repainted = [&] {
    paints = 0;
    panel.Repaint();
    QApplication::processEvents();
    return paints > 0;
  };
  // A panel that did not paint to begin with would pass the steps that expect no painting.
  ASSERT_TRUE(repainted());
  // Each step and whether the control is updating and paints after it.
  const struct {
    // Pointers to members let the table give the order of the calls. The levels run 1, 2, 1, 0, 0,
    // 1, 0: the third EndUpdate has nothing to end and must not count below zero, or the
    // BeginUpdate after it would not hold the painting back.
    void (TControl::*Step)();
    bool Updating;
  } steps[] = {
      {&TControl::BeginUpdate, true}, {&TControl::BeginUpdate, true}, {&TControl::EndUpdate, true},
      {&TControl::EndUpdate, false},  {&TControl::EndUpdate, false},  {&TControl::BeginUpdate, true},
      {&TControl::EndUpdate, false},
  };
  for (const auto& step : steps) {
    (panel.*step.Step)();
    EXPECT_EQ(panel.IsUpdating(), step.Updating);
    EXPECT_EQ(panel.Widget()->updatesEnabled(), !step.Updating);
    EXPECT_EQ(repainted(), !step.Updating);
  }
}

TEST_F(ControlsTest, InvalidateRectRepaintsThatArea) {
  TForm form;
  TPanel panel(form);
  panel.SetBounds(0, 0, 80, 60);
  ShowActive(form);
  // Delivers the paintings left over from showing the form before the recorder listens, so that
  // they are not recorded.
  QApplication::processEvents();
  struct Recorder : QObject {
    std::vector<QRect> Areas;
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Paint) Areas.push_back(static_cast<QPaintEvent*>(Event)->rect());
      // Lets the event go on to the panel, which still paints itself.
      return false;
    }
  } recorder;
  panel.Widget()->installEventFilter(&recorder);
  panel.InvalidateRect(TRectF{5, 6, 25, 36});
  QApplication::processEvents();
  // The control's rectangle is given by its corners and Qt's by corner and size: 25 - 5 = 20 wide
  // and 36 - 6 = 30 high.
  EXPECT_EQ(recorder.Areas, std::vector<QRect>{QRect(5, 6, 20, 30)});
}

// The absolute offsets add the bounds of every parent: worked out here by
// hand, against the matrices and vectors the controls give.
TEST_F(ControlsTest, MatricesAndVectorsBetweenTheControlAndItsWindow) {
  TForm form;
  TPanel outer(form);
  outer.SetBounds(10, 20, 200, 150);
  TPanel inner(On(outer));
  inner.SetBounds(5, 7, 100, 80);
  TButton button(inner);
  button.SetBounds(30, 40, 50, 20);
  const struct {
    TControl* Control;
    // The sums along the parents: inner is at 10 + 5, 20 + 7, and the button at 15 + 30, 27 + 40.
    float DX, DY;
  } controls[] = {{&form, 0, 0}, {&outer, 10, 20}, {&inner, 15, 27}, {&button, 45, 67}};
  // W is 1 for points, 0 for directions, which a shift leaves alone, and 2 to show that the shift
  // is multiplied: for the button {1, 1, 2} becomes {91, 135, 2}.
  const TVector vectors[] = {{0, 0, 1}, {3, 4, 1}, {-2.5f, 8, 1}, {3, 4, 0}, {-7, 0.5f, 0}, {1, 1, 2}};
  for (const auto& c : controls) {
    SCOPED_TRACE(c.Control->ClassName());
    const TMatrix m = c.Control->AbsoluteMatrix();
    EXPECT_EQ(m, (TMatrix{1, 0, 0, 0, 1, 0, c.DX, c.DY, 1}));
    EXPECT_EQ(c.Control->InvertAbsoluteMatrix(), (TMatrix{1, 0, 0, 0, 1, 0, 0 - c.DX, 0 - c.DY, 1}));
    for (const TVector& v : vectors) {
      // Row vector times matrix: the translation counts W times.
      const TVector absolute{v.X + v.W * c.DX, v.Y + v.W * c.DY, v.W};
      EXPECT_EQ(c.Control->LocalToAbsoluteVector(v), absolute);
      EXPECT_EQ(c.Control->AbsoluteToLocalVector(absolute), v);
      // LocalToAbsolute takes a point, which corresponds to a vector whose W is 1.
      if (v.W == 1) {
        EXPECT_EQ(c.Control->LocalToAbsolute(TPointF{v.X, v.Y}), (TPointF{absolute.X, absolute.Y}));
      }
    }
    EXPECT_EQ(c.Control->AbsoluteRect(), (TRectF{c.DX, c.DY, c.DX + c.Control->Width(), c.DY + c.Control->Height()}));
    EXPECT_EQ(c.Control->UpdateRect(), c.Control->AbsoluteRect());
    EXPECT_EQ(c.Control->AbsoluteScale(), (TPointF{1, 1}));
    EXPECT_FALSE(c.Control->AbsoluteHasEffect());
    EXPECT_FALSE(c.Control->AbsoluteHasDisablePaintEffect());
    EXPECT_FALSE(c.Control->AbsoluteHasAfterPaintEffect());
  }
  EXPECT_TRUE(button.PointInObject(45, 67));
  EXPECT_TRUE(button.PointInObject(94, 86));
  // The button covers 45 up to 95 across, the right edge not included: 94 is inside and 95 is not.
  EXPECT_FALSE(button.PointInObject(95, 67));
  EXPECT_FLOAT_EQ(button.AbsoluteOpacity(), 1);
  form.Widget()->setWindowOpacity(0.6);
  // The window's opacity reaches the button through both panels; a small tolerance stands for
  // rounding on the way.
  EXPECT_NEAR(button.AbsoluteOpacity(), 0.6, 0.005);
}

TEST_F(ControlsTest, ChildrenRectAndClipRectWithNestedPanels) {
  TForm form;
  // The form is large enough to hold the outer panel whole, so the clipping below comes from that
  // panel.
  form.SetClientWidth(400);
  form.SetClientHeight(300);
  TPanel outer(form);
  outer.SetBounds(10, 10, 100, 80);
  TPanel right(On(outer)), left(On(outer)), hidden(On(outer));
  right.SetBounds(60, 50, 100, 100);  // out at the right and bottom
  left.SetBounds(-20, 5, 30, 10);     // out at the left
  hidden.SetBounds(0, 0, 500, 500);
  hidden.SetVisible(false);
  TPanel deep(On(right));
  deep.SetBounds(30, 20, 50, 50);
  TPanel away(On(right));
  away.SetBounds(60, 60, 10, 10);  // beyond what outer shows
  const struct {
    TControl* Control;
    // Children is the control's own area widened by its visible children, in its own coordinates:
    // for outer, left reaches out to -20 and right to 60 + 100 and 50 + 100, while the hidden 500
    // by 500 panel does not count. Clip is the part of the control that its parents leave in
    // sight: the first 20 pixels of left are cut off, and away, which starts at (130, 120), has
    // nothing left.
    TRectF Children, Clip;
  } cases[] = {
      {&outer, {-20, 0, 160, 150}, {0, 0, 100, 80}},
      // right is at (70, 60) in the window, outer's area ends at (110, 90).
      {&right, {0, 0, 100, 100}, {0, 0, 40, 30}},
      {&left, {0, 0, 30, 10}, {20, 0, 30, 10}},
      // deep is at (100, 80): 10 by 10 of it stay inside outer.
      {&deep, {0, 0, 50, 50}, {0, 0, 10, 10}},
      {&away, {0, 0, 10, 10}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The absolute left edge differs from case to case, so it tells which control failed.
    SCOPED_TRACE(c.Control->AbsoluteRect().Left);
    EXPECT_EQ(c.Control->ChildrenRect(), c.Children);
    EXPECT_EQ(c.Control->ClipRect(), c.Clip);
    EXPECT_EQ(c.Control->LocalRect(),
              (TRectF{0, 0, static_cast<float>(c.Control->Width()), static_cast<float>(c.Control->Height())}));
  }
}

TEST_F(ControlsTest, LockMarksTheControlAndItsChildren) {
  TForm form;
  TPanel outer(form), sibling(form);
  TPanel inner(On(outer));
  TButton button(inner);
  // Goes down to the grandchild, and neither up to the form nor across to the sibling.
  outer.Lock();
  EXPECT_TRUE(outer.Locked());
  EXPECT_TRUE(inner.Locked());
  EXPECT_TRUE(button.Locked());
  EXPECT_FALSE(sibling.Locked());
  EXPECT_FALSE(form.Locked());
  inner.SetLocked(false);
  EXPECT_FALSE(inner.Locked());
  // Each control keeps its own mark, so unlocking inner alone does not reach the button inside it.
  EXPECT_TRUE(button.Locked());
}

TEST_F(ControlsTest, TheStyleIsAppliedWhenFirstShownAndWhenItsNameChanges) {
  TForm form;
  TPanel panel(form);
  std::vector<std::string> applied;
  panel.OnApplyStyleLookup = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &panel);
    applied.push_back(panel.StyleLookup());
  };
  EXPECT_EQ(panel.StyleLookup(), "");
  ShowActive(form);
  form.Hide();
  form.Show();
  panel.SetStyleLookup("panelstyle");
  panel.SetStyleLookup("panelstyle");
  panel.ApplyStyleLookup();
  panel.SetStyleLookup("");
  // The four entries are the first showing, the new name, the explicit ApplyStyleLookup and the
  // name taken back. Hiding and showing again adds none, and neither does setting the name it
  // already has.
  EXPECT_EQ(applied, (std::vector<std::string>{"", "panelstyle", "panelstyle", ""}));
  // The name can be set and applied although no resource is found under it.
  EXPECT_EQ(panel.FindStyleResource("panelstyle"), nullptr);
}

TEST_F(ControlsTest, FlagsWithoutAQtCounterpartAreKept) {
  TForm form;
  TButton button(form);
  EXPECT_FALSE(button.AutoCapture());
  EXPECT_FALSE(button.DisableFocusEffect());
  button.SetAutoCapture(true);
  button.SetDisableFocusEffect(true);
  EXPECT_TRUE(button.AutoCapture());
  EXPECT_TRUE(button.DisableFocusEffect());
  // Leaves the flags as they were set.
  button.UpdateEffects();
  EXPECT_TRUE(button.AutoCapture());
}

}  // namespace
}  // namespace quil::test
