// The preview's small widgets on the offscreen platform: when the scroll
// window shows its bars, how the tool button and the separator paint, and
// what a splitter's drag resizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>
#include <memory>

#include "platform/ui/Graphics.h"
#include "report/engine/preview/PreviewWidgets.h"

namespace quil {
namespace {

QImage Grab(QWidget& Widget) { return Widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(ScrollWin, ABarShowsOnlyWhenItsRangeExceedsTheWindow) {
  TqdzScrollWin win;
  win.resize(400, 300);
  win.show();
  struct TCase {
    double HRange;
    double VRange;
    bool H;
    bool V;
  } cases[] = {
      {400, 300, false, false}, {401, 300, true, false}, {400, 301, false, true},
      {401, 301, true, true},   {0, 0, false, false},
  };
  // The window is 400 x 300, so a range equal to its size shows no bar and one more pixel does.
  // Each range is held against the whole window, not what the other bar leaves: at 401 x 300 the
  // horizontal bar takes some of the height, yet the vertical one stays hidden.
  for (const TCase& c : cases) {
    win.SetHScrollBarRange(c.HRange);
    win.SetVScrollBarRange(c.VRange);
    EXPECT_EQ(win.HScrollBar()->isVisible(), c.H) << c.HRange << " x " << c.VRange;
    EXPECT_EQ(win.VScrollBar()->isVisible(), c.V) << c.HRange << " x " << c.VRange;
    const TqdzPixelRect client = win.ClientRect();
    EXPECT_EQ(client.Width(), 400 - (c.V ? win.VScrollBar()->width() : 0));
    EXPECT_EQ(client.Height(), 300 - (c.H ? win.HScrollBar()->height() : 0));
    // Both shown: the horizontal bar stops at the vertical one.
    if (c.H) {
      EXPECT_EQ(win.HScrollBar()->width(), 400 - (c.V ? win.VScrollBar()->width() : 0));
    }
  }
  // Positions follow the bars and stay within the range less the window.
  win.SetVScrollBarRange(1000);
  // The furthest position is 1000 - 300 = 700, so the 900 asked for is cut to it. The last case
  // left the horizontal range at 0, so no bar takes height here.
  win.SetVScrollBarPosition(900);
  EXPECT_EQ(win.VScrollBarPosition(), 700);
  EXPECT_EQ(win.VScrollBar()->value(), 700);
  win.VScrollBar()->setValue(120);
  EXPECT_EQ(win.VScrollBarPosition(), 120);
  // A smaller range clamps the position.
  win.SetVScrollBarRange(350);
  // 350 - 300 = 50, down from 120.
  EXPECT_EQ(win.VScrollBarPosition(), 50);
  // So does a taller window, before the window hears of it.
  double heard = -1;
  // The position is read inside the handler, because a check after the resize alone would not show
  // that the clamping came first. The new limit is 350 - 330 = 20.
  win.OnResize = [&] { heard = win.VScrollBarPosition(); };
  win.resize(400, 330);
  EXPECT_EQ(win.VScrollBarPosition(), 20);
  EXPECT_EQ(heard, 20);
}

class ToolButton : public ::testing::Test {
protected:
  void SetUp() override {
    std::unique_ptr<TBitmap> red = NewQtBitmap(10, 10);
    red->Clear(0xFFFF0000);
    // The button copies the bitmap, so red may be freed when SetUp returns.
    Button.SetBitmap(*red);
    Button.resize(25, 25);
    Button.show();
  }
  TqdzToolButton Button;
};

TEST_F(ToolButton, DrawsItsBitmapCentredFaintWhenDisabled) {
  const QImage enabled = Grab(Button);
  // A pixel clear of both the bitmap and the outline gives the background, whatever colour the
  // platform's style paints it.
  const QRgb background = enabled.pixel(2, 2);
  // Offsets Round(15 / 2) = 8 (halves to even): the bitmap is at 8..17.
  EXPECT_EQ(enabled.pixel(8, 8), qRgb(255, 0, 0));
  EXPECT_EQ(enabled.pixel(17, 17), qRgb(255, 0, 0));
  EXPECT_EQ(enabled.pixel(7, 12), background);
  EXPECT_EQ(enabled.pixel(18, 12), background);
  Button.setEnabled(false);
  const QImage disabled = Grab(Button);
  // 20 % red over the background.
  const QRgb faint = disabled.pixel(12, 12);
  // With a background whose red is 240 this expects 51 + 192 = 243. The bitmap has no green, so
  // that channel is just 0.8 of the background's. The tolerance of 2 absorbs rounding in the
  // blend.
  EXPECT_NEAR(qRed(faint), std::lround(0.2 * 255 + 0.8 * qRed(background)), 2);
  EXPECT_NEAR(qGreen(faint), std::lround(0.8 * qGreen(background)), 2);
  // No frame without the mouse over it or a press.
  EXPECT_EQ(disabled.pixel(0, 12), background);
  EXPECT_EQ(disabled.pixel(2, 2), background);
}

TEST_F(ToolButton, AFrameWhileTheMouseIsOverItOrItIsDown) {
  const QRgb background = Grab(Button).pixel(2, 2);
  int entered = 0;
  int left = 0;
  Button.OnMouseEnter = [&] { ++entered; };
  Button.OnMouseLeave = [&] { ++left; };
  // The events are sent straight to the button, so the result does not depend on where a real
  // pointer is.
  QEnterEvent enter({5, 5}, {5, 5}, Button.mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(&Button, &enter);
  EXPECT_TRUE(Button.IsMouseOver());
  const QImage over = Grab(Button);
  // Black at 10 % inside, darker along the outline.
  EXPECT_LT(qGreen(over.pixel(3, 3)), qGreen(background));
  EXPECT_LT(qGreen(over.pixel(0, 12)), qGreen(over.pixel(3, 3)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&Button, &leave);
  EXPECT_EQ(Grab(Button).pixel(3, 3), background);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  // The mouse has left by now, so the frame comes from the down state alone, and it has the same
  // shade as the one under the mouse.
  Button.SetDown(true);
  EXPECT_EQ(Grab(Button).pixel(3, 3), over.pixel(3, 3));
  // Disabling lets it go; so does enabling an enabled one.
  Button.setEnabled(false);
  EXPECT_FALSE(Button.Down());
  EXPECT_EQ(Grab(Button).pixel(3, 3), background);
  Button.setEnabled(true);
  Button.SetDown(true);
  // The button is enabled already, so this call changes no state and still has to release it.
  Button.SetEnabled(true);
  EXPECT_FALSE(Button.Down());
}

TEST_F(ToolButton, ClicksAndAssignedBitmaps) {
  int clicks = 0;
  Button.OnClick = [&] { ++clicks; };
  Button.click();
  EXPECT_EQ(clicks, 1);
  // The bitmap is a copy.
  std::unique_ptr<TBitmap> blue = NewQtBitmap(4, 6);
  blue->Clear(0xFF0000FF);
  Button.SetBitmap(*blue);
  // Repainting the source after the assignment tells a copy from a shared bitmap: the button must
  // still hold blue.
  blue->Clear(0xFF00FF00);
  EXPECT_EQ(Button.Bitmap().Width(), 4);
  EXPECT_EQ(Button.Bitmap().Pixel(0, 0), 0xFF0000FFu);
}

TEST(ToolSeparator, AGreyAndAWhiteLine) {
  struct TCase {
    int W;
    int H;
  } cases[] = {{5, 16}, {40, 5}};
  for (const TCase& c : cases) {
    TqdzToolSeparator separator;
    separator.resize(c.W, c.H);
    separator.show();
    const QImage image = Grab(separator);
    // The longer side gives the direction: 5 x 16 stands upright and 40 x 5 lies flat. The lambda
    // below swaps the coordinates, so one set of checks serves both.
    const bool across = c.W > c.H;
    const auto at = [&](int Along, int Off) { return across ? image.pixel(Along, Off) : image.pixel(Off, Along); };
    EXPECT_EQ(at(3, 0), qRgb(0x80, 0x80, 0x80)) << c.W << " x " << c.H;
    EXPECT_EQ(at(3, 1), qRgb(0xFF, 0xFF, 0xFF)) << c.W << " x " << c.H;
    EXPECT_NE(at(3, 2), qRgb(0xFF, 0xFF, 0xFF)) << c.W << " x " << c.H;
  }
}

void Send(QWidget& Widget, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
  QMouseEvent event(Type, At, Widget.mapToGlobal(At), Button, Buttons, Qt::NoModifier);
  QApplication::sendEvent(&Widget, &event);
}

TEST(Splitter, DraggingResizesTheWidgetToItsLeft) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // This widget sits between the outline and the splitter and is hidden later, so the drag has to
  // pass over it and resize the nearest visible one.
  auto* hidden = new QWidget;
  auto* outline = new QWidget;
  outline->setFixedWidth(150);
  auto* splitter = new TqdzSplitter;
  auto* rest = new QWidget;
  layout->addWidget(outline);
  layout->addWidget(hidden);
  layout->addWidget(splitter);
  layout->addWidget(rest, 1);
  window.resize(600, 200);
  window.show();
  hidden->hide();
  // Hiding a widget only schedules a new layout; activating it now puts the splitter in place
  // before its position is checked.
  layout->activate();
  ASSERT_EQ(splitter->x(), 150);
  int moves = 0;
  splitter->OnMove = [&] { ++moves; };
  // Moving without a press does nothing.
  Send(*splitter, QEvent::MouseMove, {2, 50}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(moves, 0);
  Send(*splitter, QEvent::MouseButtonPress, {2, 50}, Qt::LeftButton, Qt::LeftButton);
  // The mouse goes from 2 to 42, 40 pixels to the right, so the outline grows from 150 to 190.
  Send(*splitter, QEvent::MouseMove, {42, 50}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(outline->width(), 190);
  EXPECT_EQ(moves, 1);
  // Never below the least size.
  Send(*splitter, QEvent::MouseMove, {-500, 50}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(outline->width(), splitter->MinSize);
  // The move to the least size was the second one counted. After the release a move must change
  // nothing, so the count stays at 2.
  Send(*splitter, QEvent::MouseButtonRelease, {-500, 50}, Qt::LeftButton, Qt::NoButton);
  Send(*splitter, QEvent::MouseMove, {40, 50}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(moves, 2);
}

}  // namespace
}  // namespace quil
