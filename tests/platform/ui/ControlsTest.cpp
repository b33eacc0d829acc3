#include <QCalendarWidget>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolButton>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "platform/ui/Controls.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

using ControlsTest = UiTest;

QString MemoText(TMemo& Memo) { return static_cast<QPlainTextEdit*>(Memo.Widget())->toPlainText(); }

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
    ScopedFormatSettings settings(c.Settings);
    const TDateTime value = EncodeDateTime(c.Year, c.Month, c.Day, 16, 16, 0, 0);
    edit.SetDateTime(value);
    EXPECT_EQ(edit.DateTime(), value);
    EXPECT_EQ(edit.Date(), EncodeDate(c.Year, c.Month, c.Day));
    EXPECT_EQ(edit.Text(), c.Shown);
    EXPECT_EQ(edit.Widget()->findChild<QLineEdit*>()->text().toStdString(), c.Shown);
  }
}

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
  auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2021, 3, 15));
  emit calendar->clicked(QDate(2021, 2, 28));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(edit.DateTime(), EncodeDateTime(2021, 2, 28, 10, 30, 0, 0));
  EXPECT_EQ(edit.Text(), "fevereiro/2021");
  EXPECT_FALSE(calendar->isVisible());
}

TEST_F(ControlsTest, MemoLinesShowInTheMemoAndTyping) {
  TForm form;
  TMemo memo(form);
  TStrings& lines = memo.Lines();
  lines.Add("primeira");
  lines.Add("");
  lines.Add("terceira");
  EXPECT_EQ(MemoText(memo), "primeira\n\nterceira");
  lines.Insert(0, "zero");
  lines.Put(2, "meio");
  lines.Delete(3);
  EXPECT_EQ(MemoText(memo), "zero\nprimeira\nmeio");
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[1], "primeira");
  EXPECT_EQ(memo.Text(), "zero\r\nprimeira\r\nmeio\r\n");
  memo.SetText("Quantidade de empresas: 2");
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(MemoText(memo), "Quantidade de empresas: 2");
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(MemoText(memo), "");

  ShowActive(form);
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
  memo.Lines().SaveToFile(folder.File("ansi.txt"), TTextEncoding::ANSI);
  EXPECT_EQ(ReadFile(folder.File("ansi.txt")), "| 000001 | Primeiro     |\r\nN\xE3o \xE9 ASCII\r\n");
  memo.Lines().SaveToFile(folder.File("utf8.txt"));
  EXPECT_EQ(ReadFile(folder.File("utf8.txt")), "| 000001 | Primeiro     |\r\nNão é ASCII\r\n");
}

TEST_F(ControlsTest, FontsComeFromFontconfigMetricTwins) {
  TForm form;
  TMemo memo(form);
  memo.SetFont({.Family = "Courier New", .Size = 8});
  const QFontInfo courier(memo.Widget()->font());
  EXPECT_EQ(courier.family().toStdString(), "Liberation Mono");
  EXPECT_TRUE(courier.fixedPitch());
  EXPECT_EQ(memo.Widget()->font().pointSizeF(), 8);
  TLabel label(form);
  label.SetFont({.Family = "Arial", .Size = 12, .Bold = true, .Underline = true, .Color = 0xFF0000FF});
  const QFontInfo arial(label.Widget()->font());
  EXPECT_EQ(arial.family().toStdString(), "Liberation Sans");
  EXPECT_TRUE(arial.bold());
  EXPECT_TRUE(arial.underline());
  EXPECT_EQ(label.Widget()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(label.Font().Size, 12);
  // 96 dpi: a 12-point font is 16 pixels high.
  EXPECT_EQ(label.Widget()->logicalDpiY(), 96);
  EXPECT_EQ(arial.pixelSize(), 16);
}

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
  int exits = 0;
  {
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
  EXPECT_EQ(senders, (std::vector<TObject*>{&button, &button}));
  // A disabled button takes no clicks.
  button.SetEnabled(false);
  EXPECT_FALSE(button.Enabled());
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  EXPECT_EQ(senders.size(), 2u);
}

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
    Dialogs.Log.clear();
    button.OnClick = [&](TObject*) { c.Raise(); };
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    EXPECT_EQ(Dialogs.Texts(RecordingDialogs::Kind::Exception), c.Shown);
  }
  // Called from code, a handler's exception reaches the caller.
  button.OnClick = [](TObject*) { throw Exception("direto"); };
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
      posted = false;
      QMetaObject::invokeMethod(
          qApp, [&] { posted = true; }, Qt::QueuedConnection);
      label.SetText("Baixando " + std::to_string(i) + "/3");
      bar.SetValue(i);
      Application.ProcessMessages();
      seen.push_back(posted);
    }
  };
  ShowActive(form);
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(label.Text(), "Baixando 3/3");
}

TEST_F(ControlsTest, ProgressBarKeepsItsValueInRange) {
  TForm form;
  TProgressBar bar(form);
  auto* widget = static_cast<QProgressBar*>(bar.Widget());
  const double fraction[] = {0, 0.25, 1};
  bar.SetMax(8);
  for (double f : fraction) {
    bar.SetValue(8 * f);
    EXPECT_EQ(bar.Value(), 8 * f);
    EXPECT_EQ(widget->value(), static_cast<int>(f * widget->maximum()));
  }
  bar.SetValue(9);
  EXPECT_EQ(bar.Value(), 8);
  bar.SetValue(-1);
  EXPECT_EQ(bar.Value(), 0);
  bar.SetValue(5);
  bar.SetMax(2);
  EXPECT_EQ(bar.Value(), 2);
  bar.SetMax(0);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Value(), 0);
  EXPECT_EQ(widget->value(), 0);
}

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
  EXPECT_EQ(group.Bounds(), (TBounds{0, 0, 656, 506}));
  EXPECT_GT(inside.Width(), 600);
  // Hidden docked controls leave their place.
  top.SetVisible(false);
  EXPECT_FALSE(top.Visible());
  EXPECT_EQ(client.Bounds(), (TBounds{0, 0, 656, 546}));
  form.SetClientHeight(400);
  EXPECT_EQ(bottom.Bounds(), (TBounds{0, 370, 656, 30}));
}

TEST_F(ControlsTest, ImageLoadsPicturesAndRefusesOtherBytes) {
  TForm form;
  TImage image(form);
  EXPECT_TRUE(image.Empty());
  EXPECT_THROW(image.LoadFromBytes("not a picture"), Exception);
  EXPECT_THROW(image.LoadFromFile("/nonexistent/logo.png"), EFOpenError);
  TempDir folder;
  SaveFormImage(form, folder.File("logo.png"));
  image.LoadFromFile(folder.File("logo.png"));
  EXPECT_FALSE(image.Empty());
}

}  // namespace
}  // namespace quil::test
