// The preview window: its tool bar where the buttons belong, closing the
// gaps of hidden ones; the zoom box; keys; errors kept inside their
// handlers; a report shown modally while its pages are prepared, Esc
// cancelling the preparation and then closing the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/preview/HostServicesUI.h"
#include "report/engine/preview/PreviewForm.h"
#include "report/engine/preview/PreviewWorkspace.h"
#include "report/engine/print/Printers.h"
#include "tests/common/ApprovedPictures.h"
#include "tests/common/Oracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/preview/PreviewReport.h"

namespace quil {
namespace {

// The window's services, but timers that fire when the test says so.
class SteppedTimers : public TqdzHostServices {
public:
  SteppedTimers() {
    qdzStartHostServices();
    FUI = qdzSetHostServices(this);
  }
  ~SteppedTimers() override {
    qdzSetHostServices(FUI);
    qdzStopHostServices();
  }
  SteppedTimers(const SteppedTimers&) = delete;
  SteppedTimers& operator=(const SteppedTimers&) = delete;

  bool FireTimers() {
    if (FTimers.empty()) return false;
    auto pending = std::move(FTimers);
    FTimers.clear();
    for (auto& timer : pending) timer();
    return true;
  }

  void ProcessMessages() override { FUI->ProcessMessages(); }
  int StartTimer(int, std::function<void()> OnTimer) override {
    FTimers.push_back(std::move(OnTimer));
    return static_cast<int>(FTimers.size());
  }
  void StopTimer(int) override {}
  TqdzDialogButton MessageBox(const std::string& Text, TqdzMessageKind Kind, TqdzDialogButtons Buttons) override {
    return FUI->MessageBox(Text, Kind, Buttons);
  }
  bool PromptForFile(TqdzFilePrompt& Prompt) override { return FUI->PromptForFile(Prompt); }
  bool PrinterSetup(TqdzPrinterSetup& Setup) override { return FUI->PrinterSetup(Setup); }
  bool OpenLink(const std::string& Target) override { return FUI->OpenLink(Target); }
  std::unique_ptr<TqdzPreviewWindow> CreatePreviewWindow() override { return FUI->CreatePreviewWindow(); }

private:
  TqdzHostServices* FUI = nullptr;
  std::vector<std::function<void()>> FTimers;
};

class PreviewWindow : public ::testing::Test {
protected:
  void SetUp() override {
    UseQtBitmaps();
    qdzStartHostServices();
  }
  // The window over a report of Pages prepared pages, initialised with the
  // buttons.
  void Open(int Pages, TqdzPreviewButtons Buttons = qdzAllPreviewButtons) {
    Report = std::make_unique<test::PreviewReport>(Pages);
    Report->Options().Buttons = Buttons;
    Form = std::make_unique<TqdzPreviewForm>();
    Report->Attach(Form->PreviewControl());
    ASSERT_TRUE(Report->Prepare());
    Form->Init();
  }
  void TearDown() override {
    Form.reset();
    Report.reset();
    qdzStopHostServices();
    SetBitmapFactory(nullptr);
  }
  std::map<std::string, int> Lefts() const {
    const std::vector<std::pair<std::string, QWidget*>> named = {{"PrintB", Form->PrintB},
                                                                 {"OpenB", Form->OpenB},
                                                                 {"SaveB", Form->SaveB},
                                                                 {"ExportB", Form->ExportB},
                                                                 {"Line1", Form->Line1},
                                                                 {"ZoomCB", Form->ZoomCB},
                                                                 {"PageWidthB", Form->PageWidthB},
                                                                 {"WholePageB", Form->WholePageB},
                                                                 {"FullScreenBtn", Form->FullScreenBtn},
                                                                 {"Line2", Form->Line2},
                                                                 {"OutlineB", Form->OutlineB},
                                                                 {"ThumbB", Form->ThumbB},
                                                                 {"PageSettingsB", Form->PageSettingsB},
                                                                 {"DesignerB", Form->DesignerB},
                                                                 {"Line3", Form->Line3},
                                                                 {"FirstB", Form->FirstB},
                                                                 {"PriorB", Form->PriorB},
                                                                 {"PageE", Form->PageE},
                                                                 {"NextB", Form->NextB},
                                                                 {"LastB", Form->LastB},
                                                                 {"CancelB", Form->CancelB}};
    std::map<std::string, int> lefts;
    for (const auto& [name, widget] : named)
      if (!widget->isHidden()) lefts[name] = widget->x();
    return lefts;
  }

  test::RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};
  std::unique_ptr<test::PreviewReport> Report;
  std::unique_ptr<TqdzPreviewForm> Form;
};

TEST_F(PreviewWindow, ToolBarClosesTheGapsOfHiddenButtons) {
  Open(2);
  // No export filter is registered: the export button goes.
  const std::map<std::string, int> all = {
      {"PrintB", 5},       {"OpenB", 31},          {"SaveB", 57},          {"Line1", 111}, {"ZoomCB", 116},
      {"PageWidthB", 192}, {"WholePageB", 218},    {"FullScreenBtn", 244}, {"Line2", 272}, {"OutlineB", 278},
      {"ThumbB", 304},     {"PageSettingsB", 330}, {"DesignerB", 356},     {"Line3", 384}, {"FirstB", 390},
      {"PriorB", 416},     {"PageE", 443},         {"NextB", 494},         {"LastB", 520}, {"CancelB", 568}};
  EXPECT_EQ(Lefts(), all);
  EXPECT_EQ(Form->PrintB->y(), 3);
  EXPECT_EQ(Form->PrintB->width(), 25);
  EXPECT_EQ(Form->ZoomCB->geometry(), QRect(116, 4, 69, 22));
  EXPECT_EQ(Form->ToolBar->height(), 31);
  EXPECT_EQ(Form->StatusBar->height(), 24);
  EXPECT_EQ(Form->Caption(), "Preview");
  EXPECT_EQ(Form->ClientWidth(), 803);
  EXPECT_EQ(Form->ClientHeight(), 584);

  Form.reset();
  Open(2, qdzAllPreviewButtons & ~qdzPreviewButton(pbZoom));
  const std::map<std::string, int> lefts = Lefts();
  EXPECT_EQ(lefts.count("ZoomCB") + lefts.count("PageWidthB") + lefts.count("WholePageB"), 0u);
  EXPECT_EQ(lefts.at("Line1"), 111);
  EXPECT_EQ(lefts.at("FullScreenBtn"), 122);
  // Every later control moved by the hidden widths plus a pixel each.
  EXPECT_EQ(lefts.at("CancelB"), 568 - 122);
  EXPECT_EQ(lefts.at("LastB"), 520 - 122);

  // Without the full-screen button too, the first line goes as well.
  Form.reset();
  Open(2, qdzAllPreviewButtons & ~qdzPreviewButton(pbZoom) & ~qdzPreviewButton(pbFullScreen));
  EXPECT_EQ(Lefts().count("Line1"), 0u);
}

TEST_F(PreviewWindow, ZoomBoxReadsPercentages) {
  Open(1);
  Form->Preview->SetZoom(1);
  struct Case {
    std::string Text;
    double Zoom;
  };
  for (const Case& c : std::vector<Case>{{"1 50 %", 1.5}, {"75%", 0.75}, {"", 0.75}, {"  ", 0.75}, {"300", 3}}) {
    SCOPED_TRACE(c.Text);
    Form->ZoomCB->setEditText(QString::fromStdString(c.Text));
    EXPECT_DOUBLE_EQ(Form->Preview->Zoom(), c.Zoom);
  }
  // What is no number is said in a box and changes nothing.
  Form->ZoomCB->setEditText("abc");
  EXPECT_DOUBLE_EQ(Form->Preview->Zoom(), 3);
  ASSERT_EQ(Dialogs.Texts(test::RecordingDialogs::Kind::Exception).size(), 1u);
  // The box shows the zoom as the preview changes it.
  Form->Preview->SetZoom(0.1);
  EXPECT_EQ(Form->ZoomCB->currentText(), "25%");
  // The page box moves to the page typed, within the pages.
  Form->PageE->setText("7");
  emit Form->PageE->returnPressed();
  EXPECT_EQ(Form->Preview->PageNo(), 1);
  EXPECT_EQ(Form->Panel0->text(), "Page 1 of 1");
}

TEST_F(PreviewWindow, KeysDoWhatTheirButtonsDo) {
  test::TempDir dir;
  test::ScopedPdfPrinter pdf{true};
  qdzStartPrinters();
  Open(3);
  Form->Show();
  // Keys reach the page surface, which has the focus; what it does not
  // take goes on to the window.
  TqdzPreviewWorkspace* pages = nullptr;
  for (QWidget* child : Form->Preview->Widget()->findChildren<QWidget*>())
    if (auto* workspace = dynamic_cast<TqdzPreviewWorkspace*>(child); workspace && !workspace->IsThumbnail)
      pages = workspace;
  ASSERT_NE(pages, nullptr);
  struct Case {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    std::function<void()> Before;
    std::function<void()> Check;
  };
  const std::string printed = dir.File("impresso.pdf");
  const std::vector<Case> cases = {
      {Qt::Key_PageDown, Qt::NoModifier, [] {}, [&] { EXPECT_GT(pages->VScrollBarPosition(), 0); }},
      {Qt::Key_Home, Qt::NoModifier, [] {}, [&] { EXPECT_EQ(pages->VScrollBarPosition(), 0); }},
      {Qt::Key_F11, Qt::NoModifier, [] {}, [&] { EXPECT_TRUE(Form->FullScreen); }},
      {Qt::Key_F11, Qt::NoModifier, [] {}, [&] { EXPECT_FALSE(Form->FullScreen); }},
      {Qt::Key_F11, Qt::NoModifier, [] {}, [&] { EXPECT_TRUE(Form->ToolBar->isHidden()); }},
      // Esc in full screen leaves it, and only it.
      {Qt::Key_Escape, Qt::NoModifier, [] {},
       [&] {
         EXPECT_FALSE(Form->FullScreen);
         EXPECT_FALSE(Form->ToolBar->isHidden());
         EXPECT_TRUE(Form->Visible());
       }},
      {Qt::Key_S, Qt::ControlModifier, [&] { Dialogs.SaveAnswers = {std::nullopt}; },
       [&] {
         ASSERT_EQ(Dialogs.SaveDialogs.size(), 1u);
         EXPECT_EQ(Dialogs.SaveDialogs[0].Filter(), "Prepared Report (*.qdp3)|*.qdp3");
       }},
      {Qt::Key_O, Qt::ControlModifier, [&] { Dialogs.OpenAnswers = {std::nullopt}; },
       [&] { EXPECT_EQ(Dialogs.Texts(test::RecordingDialogs::Kind::Open).size(), 1u); }},
      {Qt::Key_P, Qt::ControlModifier, [] {}, [&] { EXPECT_TRUE(std::filesystem::exists(printed)); }},
      {Qt::Key_Escape, Qt::NoModifier, [] {}, [&] { EXPECT_FALSE(Form->Visible()); }},
  };
  Report->SetPrintFile(printed);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    cases[i].Before();
    QTest::keyClick(pages, cases[i].Key, cases[i].Modifiers);
    cases[i].Check();
  }
  qdzStopPrinters();
}

TEST_F(PreviewWindow, EscCancelsThePreparationThenClosesTheWindow) {
  SteppedTimers timers;
  Report = std::make_unique<test::PreviewReport>(60);
  TqdzPreviewForm* shown = nullptr;
  std::string captionWhileRunning;
  bool printWhileRunning = true;
  Report->OnPage = [&](int Page) {
    if (!shown) return;
    if (Page == 3) {
      captionWhileRunning = shown->CancelB->text().toStdString();
      printWhileRunning = shown->PrintB->isEnabled();
    }
    if (Page == 5) QTest::keyClick(shown->Preview->Widget(), Qt::Key_Escape);
  };
  Dialogs.ModalAnswers.push_back([&](TForm& Window) {
    shown = dynamic_cast<TqdzPreviewForm*>(&Window);
    EXPECT_NE(shown, nullptr);
    if (!shown) return mrCancel;
    // The preparation runs inside the modal run, as the timer fires.
    EXPECT_TRUE(timers.FireTimers());
    EXPECT_TRUE(Report->Terminated());
    EXPECT_FALSE(shown->Preview->Running());
    // Still open, with the pages made so far.
    EXPECT_EQ(Window.ModalResult(), mrNone);
    EXPECT_GE(shown->Preview->PageCount(), 5);
    EXPECT_LT(shown->Preview->PageCount(), 60);
    EXPECT_EQ(shown->CancelB->text(), "Close");
    EXPECT_TRUE(shown->PrintB->isEnabled());
    QTest::keyClick(shown->Preview->Widget(), Qt::Key_Escape);
    EXPECT_EQ(Window.ModalResult(), mrCancel);
    return mrCancel;
  });
  Report->ShowReport();
  EXPECT_EQ(captionWhileRunning, "Cancel");
  EXPECT_FALSE(printWhileRunning);
  EXPECT_EQ(Dialogs.Texts(test::RecordingDialogs::Kind::Modal), (std::vector<std::string>{"Preview"}));
}

TEST_F(PreviewWindow, HintsWheelAndRightMenu) {
  Open(3);
  Form->Show();
  // Hovering a button shows its hint in the callout; leaving hides it.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(Form->PageSettingsB, &enter);
  EXPECT_FALSE(Form->HintPanel->isHidden());
  EXPECT_EQ(Form->HintPanel->text(), "Page Settings");
  // Far enough from the left edge it points up, centred under the button.
  const QRect hint = Form->HintPanel->geometry();
  EXPECT_NEAR(hint.left() + hint.width() / 2.0, 330 + 12.5, 1);
  EXPECT_EQ(hint.top(), Form->PageSettingsB->mapTo(Form->HintPanel->parentWidget(), QPoint(0, 25)).y());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Form->PageSettingsB, &leave);
  EXPECT_TRUE(Form->HintPanel->isHidden());

  // The wheel over the pages: Ctrl zooms by a tenth, otherwise 20 pixels
  // a notch.
  TqdzPreviewWorkspace* pages = nullptr;
  for (QWidget* child : Form->Preview->Widget()->findChildren<QWidget*>())
    if (auto* workspace = dynamic_cast<TqdzPreviewWorkspace*>(child); workspace && !workspace->IsThumbnail)
      pages = workspace;
  ASSERT_NE(pages, nullptr);
  Form->Preview->SetZoom(1);
  const auto wheel = [&](int Delta, Qt::KeyboardModifiers Modifiers) {
    QWheelEvent event(QPointF(50, 50), pages->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pages, &event);
  };
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(pages->VScrollBarPosition(), 20);
  wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(Form->Preview->Zoom(), 1.1, 1e-9);
  EXPECT_EQ(Form->ZoomCB->currentText(), "110%");

  // The right button over the pages opens the window's menu.
  EXPECT_EQ(Form->PopUpMItemsCount, 13u);
  Form->Preview->OnWorkspaceMouseUp(true, 100, 100);
  EXPECT_TRUE(Form->RightMenu->isVisible());
  Form->RightMenu->hide();
  // No drilling groups: their two items and the line are not shown.
  EXPECT_FALSE(Form->ExpandMI->isVisible());
  // The outline and thumbnail buttons show and hide, pressed while shown.
  Form->OutlineB->click();
  EXPECT_TRUE(Form->Preview->OutlineVisible());
  EXPECT_TRUE(Form->OutlineB->Down());
  Form->ThumbB->click();
  EXPECT_FALSE(Form->Preview->OutlineVisible());
  EXPECT_TRUE(Form->ThumbB->Down());
  EXPECT_FALSE(Form->OutlineB->Down());
  Form->OutlineB->click();
  EXPECT_TRUE(Form->OutlineB->Down());
  EXPECT_FALSE(Form->ThumbB->Down());
  // A double click on the pages leaves full-screen mode, and only that.
  Form->FullScreenBtn->click();
  EXPECT_TRUE(Form->FullScreen);
  EXPECT_TRUE(Form->ToolBar->isHidden());
  Form->Preview->OnDblClickHandler();
  EXPECT_FALSE(Form->FullScreen);
  EXPECT_FALSE(Form->ToolBar->isHidden());
  Form->Preview->OnDblClickHandler();
  EXPECT_FALSE(Form->FullScreen);
}

TEST_F(PreviewWindow, AModelessWindowFreesItselfWhenClosed) {
  SteppedTimers timers;
  Report = std::make_unique<test::PreviewReport>(2);
  Report->Options().Modal = false;
  Report->ShowReport();
  ASSERT_TRUE(timers.FireTimers());
  auto* window = dynamic_cast<TqdzPreviewForm*>(Report->Window());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Preview->PageCount(), 2);
  EXPECT_EQ(window->Panel0->text(), "Page 1 of 2");
  EXPECT_TRUE(Dialogs.Texts(test::RecordingDialogs::Kind::Modal).empty());
  window->Close();
  for (int round = 0; round < 100 && Report->Window(); ++round) Application.ProcessMessages();
  EXPECT_EQ(Report->Window(), nullptr);
}

TEST_F(PreviewWindow, ItsPictureShowsTheToolBarAndThePages) {
  Open(3);
  Form->Preview->SetZoom(0.5);
  Form->Show();
  test::TempDir dir;
  const std::string file = dir.File("preview.png");
  SaveFormImage(*Form, file);
  // Read back by python3-pil: the window's size; the pages' white on the
  // grey surface under the tool bar, framed in black; the first line's
  // dark text at the page's top left margin.
  const test::RunResult python = test::RunPython(
      "import sys\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\nw, h = im.size\n"
      "print(w, h)\n"
      "print(im.getpixel((400, 31 + 5)))\n"
      "row = [im.getpixel((x, 31 + 60)) for x in range(w)]\n"
      "print(sum(1 for p in row if p == (255, 255, 255)) > 300)\n"
      "print((0, 0, 0) in [im.getpixel((x, 31 + 60)) for x in range(w)])\n"
      "box = [im.getpixel((x, y)) for x in range(205, 400) for y in range(31 + 15, 31 + 45)]\n"
      "print(sum(1 for p in box if max(p) < 128) > 20)\n",
      {file});
  ASSERT_EQ(python.ExitStatus, 0) << python.Output;
  EXPECT_EQ(python.Output, "803 584\n(128, 128, 128)\nTrue\nTrue\nTrue\n");
}

// The whole window against approved pictures. The window may have at most
// one pixel in 20000 off (23 of 803 x 584). The smallest faults it must see
// stay above it: a tool button one pixel out of place puts about 40 pixels
// off, the page's line of text missing about 190.
TEST_F(PreviewWindow, ItsPicturesMatchTheApprovedOnes) {
  const std::string approved = std::string(QUIL_TEST_DATA_DIR) + "/report/preview/";
  const struct {
    const char* Name;
    std::function<void(TqdzPreviewControl&)> Set;
  } states[] = {
      {"window-default-zoom", [](TqdzPreviewControl&) {}},
      {"window-page-width-outline",
       [](TqdzPreviewControl& P) {
         P.SetZoomMode(zmPageWidth);
         P.SetOutlineVisible(true);
       }},
      {"window-thumbnails",
       [](TqdzPreviewControl& P) {
         P.SetZoom(0.5);
         P.SetThumbnailVisible(true);
       }},
  };
  test::TempDir dir;
  for (const auto& state : states) {
    Form.reset();
    Report.reset();
    Open(3);
    Form->Show();
    state.Set(*Form->Preview);
    Application.ProcessMessages();
    const std::string shown = dir.File(std::string(state.Name) + ".png");
    SaveFormImage(*Form, shown);
    test::ExpectLikeApproved(state.Name, approved + state.Name + ".png", shown, 20000);
  }
}

}  // namespace
}  // namespace quil
