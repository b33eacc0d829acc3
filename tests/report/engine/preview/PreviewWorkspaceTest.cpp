// The page surface on the offscreen platform: what it paints against what
// the store draws, the strips a scroll paints again, keys, the wheel and
// the mouse, with a store that draws a known picture and records the
// objects asked for under the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/PreviewWorkspace.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// Pages of one size whose drawing depends on the page, the scale and the
// offsets: a coloured block, a diagonal and a line of text.
class TPagesDouble : public test::TRecordingPages {
public:
  TPagesDouble() : test::TRecordingPages(nullptr) {}

  // One call of ObjectOver: the page index, the button, and whether it came as a click or a double
  // click. Hovering is recorded too, with Click false.
  struct TOver {
    int Index;
    TqdzMouseButton Button;
    bool Click;
    bool DBClick;
  };

  int GetCount() override { return static_cast<int>(FPages.size()); }
  // An index outside the pages gives null, which is how a caller learns that there is no such
  // page.
  TqdzComponent* GetPage(int Index) override {
    return Index >= 0 && Index < GetCount() ? FPages[static_cast<size_t>(Index)].get() : nullptr;
  }
  TPointF GetPageSize(int) override { return {Width, Height}; }
  // Every point goes through offset + value x scale, so a test can call this with the bounds the
  // workspace reports and get the same picture to compare with. The clip rectangle is ignored.
  void DrawPage(int Index, TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                long double OffsetY, const TRectF&) override {
    const auto x = [&](double V) { return static_cast<float>(OffsetX + V * ScaleX); };
    const auto y = [&](double V) { return static_cast<float>(OffsetY + V * ScaleY); };
    Canvas.Fill().SetKind(TBrushKind::Solid);
    // Each page has its own fill, so a page drawn in another's place shows up as a difference:
    // 3050F0 for the first, then 7070F0, B090F0 and F0B0F0.
    Canvas.Fill().SetColor(0xFF000000u | static_cast<TAlphaColor>(0x3050F0 + 0x402000 * Index));
    Canvas.FillRect({x(40), y(60), x(400), y(300)}, 0, 0, AllCorners, 1, TCornerType::Round);
    Canvas.Stroke().SetKind(TBrushKind::Solid);
    Canvas.Stroke().SetColor(0xFFC02020);
    // The line's thickness and the font's size scale with the page, so a doubled scale gives the
    // same picture at twice the size.
    Canvas.Stroke().SetThickness(static_cast<float>(3 * ScaleX));
    Canvas.DrawLine({x(0), y(0)}, {x(Width), y(Height)}, 1);
    Canvas.Fill().SetColor(0xFF000000);
    Canvas.Font().SetFamily("Liberation Sans");
    Canvas.Font().SetSize(static_cast<float>(40 * ScaleY));
    Canvas.FillText({x(60), y(400), x(700), y(500)}, "Page " + std::to_string(Index + 1), false, 1, 0,
                    TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
  }
  void ObjectOver(int Index, double, double, TqdzMouseButton Button, TqdzShiftState, double, double, double, bool Click,
                  TqdzCursor& Cursor, bool DBClick) override {
    Overs.push_back({Index, Button, Click, DBClick});
    // A shape other than the default arrow, so the hover test can tell that the workspace took the
    // cursor from here.
    Cursor = crHandPoint;
  }

  // Replaces all the pages, so pointers from GetPage before this call are no longer valid. The top
  // margin of 10 mm is what the test of positions counts with.
  void SetPages(int Count) {
    FPages.clear();
    for (int i = 0; i < Count; ++i) {
      FPages.push_back(std::make_unique<TqdzReportPage>());
      FPages.back()->SetTopMargin(10);
    }
  }
  // Counts the calls marked as clicks and leaves out the ones from hovering.
  int Clicks() const {
    int n = 0;
    for (const TOver& o : Overs) n += o.Click;
    return n;
  }

  // An A4 page in pixels, rounded to whole numbers.
  float Width = 794;
  float Height = 1123;
  std::vector<TOver> Overs;

private:
  std::vector<std::unique_ptr<TqdzReportPage>> FPages;
  static constexpr TqdzCursor crHandPoint = -21;
};

// A preview that records the pages it is asked to show.
class TPageNoRecorder : public test::TRecordingPreview {
public:
  void SetPageNo(int PageNo) override { PageNos.push_back(PageNo); }
  std::vector<int> PageNos;
};

// The pixels of a Qt bitmap as an image.
QImage ImageOf(const TBitmap& Bitmap) {
  // Pixels holds the rows one after another from the top, so the pixel at x, y is at y x width +
  // x.
  QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_ARGB32);
  const std::vector<TAlphaColor> pixels = Bitmap.Pixels();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y,
                     pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width()) + static_cast<size_t>(x)]);
  return image;
}

// Pixels of A and B in R that differ, in some channel by more than
// Tolerance.
int Differences(const QImage& A, const QImage& B, const QRect& R, int Tolerance = 0) {
  int n = 0;
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x) {
      const QRgb a = A.pixel(x, y);
      const QRgb b = B.pixel(x, y);
      // Alpha is left out, and a pixel counts once however many of its channels differ.
      const bool off = std::abs(qRed(a) - qRed(b)) > Tolerance || std::abs(qGreen(a) - qGreen(b)) > Tolerance ||
                       std::abs(qBlue(a) - qBlue(b)) > Tolerance;
      n += off;
    }
  return n;
}

void Send(QWidget* Widget, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
  QMouseEvent event(Type, At, Widget->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
  QApplication::sendEvent(Widget, &event);
}

// On the release no button is held any more, so Buttons is empty there while Button still names
// the one let go, as Qt reports it.
void Click(QWidget* Widget, QPointF At, Qt::MouseButton Button = Qt::LeftButton) {
  Send(Widget, QEvent::MouseButtonPress, At, Button, Button);
  Send(Widget, QEvent::MouseButtonRelease, At, Button, Qt::NoButton);
}

// A workspace of 400 x 300 with the page store and the preview replaced by recording doubles. The
// workspace keeps plain pointers to both, so they are declared before it and outlive it.
class Workspace : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    // The factory is set before the workspace is made, so any bitmap it asks for is a Qt one.
    // TearDown goes the other way: the workspace first, then the old factory.
    Saved = SetBitmapFactory(&NewQtBitmap);
    W = std::make_unique<TqdzPreviewWorkspace>();
    W->PreviewPages = &Pages;
    W->Preview = &Preview;
    W->resize(400, 300);
    W->show();
  }
  void TearDown() override {
    W.reset();
    SetBitmapFactory(Saved);
  }
  // The page update of a preview: every page at Zoom, laid out, ranges set.
  void Fill(int Count, double Zoom) {
    // The order matters: the layout uses the zoom and the added pages, and the scroll ranges
    // follow from the layout. Clearing the list first lets a test fill the workspace more than
    // once without old pages staying in it. The layout's width is 400 - 26 = 374.
    Pages.SetPages(Count);
    W->Zoom = Zoom;
    W->ClearPageList();
    for (int i = 0; i < Count; ++i) W->AddPage(static_cast<int>(Pages.Width), static_cast<int>(Pages.Height));
    W->CalcPageBounds(static_cast<int>(std::lrint(W->width() - 26)));
    W->UpdateScrollBars();
  }
  // Grabbing makes the content paint, so it also brings the back buffer and LastPaintedAreas up to
  // date; some tests call it just for that.
  QImage Grab() { return W->Content()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
  std::vector<TqdzPixelRect> Whole() const {
    return {TqdzPixelRect{0, 0, W->Content()->width(), W->Content()->height()}};
  }

  TBitmapFactory Saved = nullptr;
  TPagesDouble Pages;
  TPageNoRecorder Preview;
  std::unique_ptr<TqdzPreviewWorkspace> W;
};

TEST_F(Workspace, ThePageAreaIsWhatTheStoreDraws) {
  Fill(3, 0.4);
  W->SetVScrollBarPosition(100);
  const QImage shown = Grab();
  const int w = W->Content()->width();
  const int h = W->Content()->height();
  ASSERT_EQ(shown.size(), QSize(w, h));
  const TPoint offset = W->Offset();
  EXPECT_EQ(offset.Y, 100);
  int compared = 0;
  for (int i = 0; i < 3; ++i) {
    // The bounds are in the coordinates of the whole surface; taking the offset away gives the
    // place in the view. One pixel on each side is left out for the page's frame, which the store
    // does not draw.
    const TqdzPixelRect r = W->PageList().GetPageBounds(i, false, W->Zoom, static_cast<float>(w));
    const QRect inside = QRect(r.Left - offset.X + 1, r.Top - offset.Y + 1, r.Width() - 2, r.Height() - 2)
                             .intersected(QRect(0, 0, w, h));
    // A page scrolled out of the view has nothing to compare. The count after the loop makes sure
    // that the test did not pass by skipping them all.
    if (inside.isEmpty()) continue;
    std::unique_ptr<TBitmap> oracle = NewQtBitmap(w, h);
    // The store's drawing leaves the paper unpainted, so the oracle starts out white.
    oracle->Clear(0xFFFFFFFF);
    Pages.DrawPage(i, oracle->Canvas(), W->Zoom, W->Zoom, r.Left - offset.X, r.Top - offset.Y,
                   TRectF{0, 0, float(w), float(h)});
    oracle->Canvas().EndScene();
    EXPECT_EQ(Differences(shown, ImageOf(*oracle), inside), 0) << "page " << i;
    compared += inside.width() * inside.height();
  }
  EXPECT_GT(compared, 10000);
  // Between and around the pages: the background.
  EXPECT_EQ(shown.pixel(2, 2) | 0xFF000000u, W->BackColor);
}

TEST_F(Workspace, AtPixelRatioTwoTheBufferHoldsTwiceThePixels) {
  Fill(2, 0.4);
  const int w = W->Content()->width();
  const int h = W->Content()->height();
  QImage shown(w * 2, h * 2, QImage::Format_ARGB32);
  // With a ratio of 2 the painter works in the widget's coordinates while the image has twice the
  // pixels each way; the buffer has to follow the image, not the widget.
  shown.setDevicePixelRatio(2);
  shown.fill(0);
  W->Content()->render(&shown);
  ASSERT_EQ(W->DrawBuffer()->Width(), 2 * w);
  ASSERT_EQ(W->DrawBuffer()->Height(), 2 * h);
  const TqdzPixelRect r = W->PageList().GetPageBounds(0, false, W->Zoom, static_cast<float>(w));
  std::unique_ptr<TBitmap> oracle = NewQtBitmap(2 * w, 2 * h);
  oracle->Clear(0xFFFFFFFF);
  Pages.DrawPage(0, oracle->Canvas(), 2 * W->Zoom, 2 * W->Zoom, 2 * r.Left, 2 * r.Top,
                 TRectF{0, 0, float(2 * w), float(2 * h)});
  oracle->Canvas().EndScene();
  // Everything is in device pixels here, so the frame's one pixel becomes 2 on each side, 4 off
  // the width and the height.
  const QRect inside = QRect(2 * r.Left + 2, 2 * r.Top + 2, 2 * r.Width() - 4, 2 * r.Height() - 4)
                           .intersected(QRect(0, 0, 2 * w, 2 * h));
  ASSERT_GT(inside.width() * inside.height(), 40000);
  // A unit off here and there: the rendered image is converted from
  // premultiplied pixels.
  EXPECT_EQ(Differences(shown, ImageOf(*oracle), inside, 1), 0);
}

TEST_F(Workspace, ScrollsRepaintStripsAndShiftTheRest) {
  // At zoom 0.5 a page is 397 x 562 pixels, larger than the view both ways, so there is room to
  // scroll across as well as down.
  Fill(4, 0.5);
  W->SetVScrollBarPosition(100);
  W->SetHScrollBarPosition(10);
  // This first paint fills the buffer; without it there would be nothing to shift in the cases
  // below.
  Grab();
  EXPECT_EQ(W->LastPaintedAreas(), Whole());
  const int w = W->Content()->width();
  const int h = W->Content()->height();
  struct TCase {
    const char* Name;
    TPoint By;
    std::vector<TqdzPixelRect> Areas;
  } cases[] = {
      {"5 down", {0, 5}, {{0, h - 5, w, h}}},   {"5 up", {0, -5}, {{0, 0, w, 5}}},
      {"3 right", {3, 0}, {{w - 3, 0, w, h}}},  {"3 left", {-3, 0}, {{0, 0, 3, h}}},
      {"a long way down", {0, h + 1}, Whole()},
  };
  for (const TCase& c : cases) {
    // Each case starts where the last one ended: down and up 5 cancel out, and so do right and
    // left 3. The last case moves by more than the view's height, so no part of the old picture
    // can be kept and the whole area is painted.
    W->SetOffset({W->Offset().X + c.By.X, W->Offset().Y + c.By.Y});
    const QImage shifted = Grab();
    EXPECT_EQ(W->LastPaintedAreas(), c.Areas) << c.Name;
    // The shifted image is the one a full paint gives (but for the
    // antialiasing of a slanted line, which the rasterizer places a little
    // differently at another offset).
    W->ClearBackBuffer();
    // The buffer was just cleared, so this paints the same offset from nothing and serves as the
    // reference for the shifted image.
    const QImage full = Grab();
    EXPECT_EQ(W->LastPaintedAreas(), Whole()) << c.Name;
    EXPECT_EQ(Differences(shifted, full, QRect(0, 0, w, h), 8), 0) << c.Name;
  }
}

TEST_F(Workspace, AResizeRepaintsEverything) {
  Fill(4, 0.5);
  Grab();
  W->resize(300, 300);
  const QImage shown = Grab();
  EXPECT_EQ(W->LastPaintedAreas(), Whole());
  // Clearing the buffer forces a second full paint at the same size; the two must agree to the
  // pixel.
  W->ClearBackBuffer();
  EXPECT_EQ(Differences(shown, Grab(), shown.rect()), 0);
  // Without a move either: nothing of the old buffer may show.
  W->resize(350, 300);
  Grab();
  EXPECT_EQ(W->LastPaintedAreas(), Whole());
  // The paint has used up the request to clear, so the next scroll can shift the buffer again.
  EXPECT_FALSE(W->NeedBufferClear());
}

TEST_F(Workspace, LockedOrEmptyShowsTheBackgroundOnly) {
  // The first round has three pages but is locked, the second is unlocked without pages. Both must
  // look the same and ignore the mouse.
  for (const bool locked : {true, false}) {
    Fill(locked ? 3 : 0, 0.5);
    W->SetLocked(locked);
    // Locking has to ask for a cleared buffer, or the pages painted earlier could still show. The
    // empty round makes no such demand.
    EXPECT_TRUE(W->NeedBufferClear() || !locked);
    const QImage shown = Grab();
    int other = 0;
    // The image's alpha is forced to full, so just the colour is compared with BackColor.
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) other += (shown.pixel(x, y) | 0xFF000000u) != W->BackColor;
    EXPECT_EQ(other, 0) << (locked ? "locked" : "empty");
    Click(W->Content(), {100, 100});
    EXPECT_TRUE(Preview.PageNos.empty());
    EXPECT_TRUE(Pages.Overs.empty());
    // Unlocked before the next round, so that the empty one is blank for want of pages and not
    // because of the lock.
    W->SetLocked(false);
  }
}

TEST_F(Workspace, UnbufferedPaintingIsTheSame) {
  Fill(3, 0.4);
  const QImage buffered = Grab();
  // Turning buffering off also drops the buffer, so the next grab has to draw straight to the
  // widget.
  W->SetDoubleBuffered(false);
  EXPECT_EQ(W->DrawBuffer(), nullptr);
  const QImage direct = Grab();
  EXPECT_EQ(Differences(buffered, direct, buffered.rect()), 0);
}

TEST_F(Workspace, Keys) {
  // The ranges are set by hand, since keys need no pages. The furthest positions are 1000 - 400 =
  // 600 across and 2000 - 300 = 1700 down.
  W->SetHScrollBarRange(1000);
  W->SetVScrollBarRange(2000);
  // Window 400 x 300: small changes 80 across and 60 down.
  const float bottom = 2000 - 300;
  struct TCase {
    Qt::Key Key;
    TPointF From;
    TPointF To;
  } cases[] = {
      {Qt::Key_PageDown, {100, 500}, {100, 800}},
      {Qt::Key_PageUp, {100, 500}, {100, 200}},
      {Qt::Key_PageUp, {100, 100}, {100, 0}},
      {Qt::Key_PageDown, {100, 1650}, {100, bottom}},
      {Qt::Key_PageDown, {100, bottom}, {100, bottom}},
      {Qt::Key_Home, {100, 500}, {100, 0}},
      {Qt::Key_End, {100, 500}, {100, bottom}},
      {Qt::Key_Down, {100, 500}, {100, 560}},
      {Qt::Key_Up, {100, 500}, {100, 440}},
      {Qt::Key_Right, {100, 500}, {180, 500}},
      {Qt::Key_Left, {100, 500}, {20, 500}},
      {Qt::Key_Left, {50, 500}, {0, 500}},
      {Qt::Key_Right, {590, 500}, {600, 500}},
      {Qt::Key_A, {100, 500}, {100, 500}},
  };
  for (const TCase& c : cases) {
    // Both positions are set anew for each key, so no case depends on the one before. Page Down
    // from 500 adds the window's height and gives 800; from 1650 it would give 1950 and stops at
    // 1700.
    W->SetHScrollBarPosition(c.From.X);
    W->SetVScrollBarPosition(c.From.Y);
    QTest::keyClick(W.get(), c.Key);
    EXPECT_EQ(W->HScrollBarPosition(), c.To.X) << QTest::toString(c.Key);
    EXPECT_EQ(W->VScrollBarPosition(), c.To.Y) << QTest::toString(c.Key);
    // The offset the pages are painted at must move along with the bars.
    EXPECT_EQ(W->Offset(), (TPoint{int(c.To.X), int(c.To.Y)})) << QTest::toString(c.Key);
  }
}

TEST_F(Workspace, TheWheelScrollsUnlessAHandlerTakesIt) {
  W->SetVScrollBarRange(2000);
  W->SetVScrollBarPosition(500);
  // Control is held in each of these events, so the first check also shows that the key by itself
  // does not stop the scrolling. One notch is 120 units and scrolls as many pixels: 500 - 120 =
  // 380.
  const auto wheel = [&](int Delta) {
    QWheelEvent event({50, 50}, W->mapToGlobal(QPointF(50, 50)), {}, {0, Delta}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(W.get(), &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(wheel(120));
  EXPECT_EQ(W->VScrollBarPosition(), 380);
  std::vector<int> taken;
  W->OnMouseWheel = [&](QWheelEvent& Event, bool& Handled) {
    taken.push_back(Event.angleDelta().y());
    Handled = Event.modifiers() & Qt::ControlModifier;
  };
  // Unhandled, this would have scrolled down from 380. The handler takes it, so the position
  // stays, and the event still counts as accepted.
  EXPECT_TRUE(wheel(-240));
  EXPECT_EQ(taken, std::vector<int>{-240});
  EXPECT_EQ(W->VScrollBarPosition(), 380);
}

TEST_F(Workspace, ClicksSelectPagesAndReachTheStore) {
  Fill(3, 0.25);
  // Three pages of 199 x 281 in a client width of 374: rows of one.
  const TqdzPixelRect second = W->PageList().GetPageBounds(1, false, W->Zoom, 400);
  ASSERT_EQ(second.Top, 301);
  W->SetVScrollBarPosition(250);
  // Scrolling tells the preview a page as well, so the record is emptied to leave the clicks alone
  // in it.
  Preview.PageNos.clear();
  // Inside the second page (the view is scrolled by 250).
  Click(W->Content(), {float(second.Left + 20), 100});
  // 250 + 100 = 350 lies in the second page, which runs from 301 to 582. The preview counts pages
  // from 1 and the store from 0, hence 2 here and index 1 below.
  EXPECT_EQ(Preview.PageNos, std::vector<int>{2});
  ASSERT_EQ(Pages.Clicks(), 1);
  EXPECT_EQ(Pages.Overs.back().Index, 1);
  EXPECT_EQ(Pages.Overs.back().Button, mbLeft);
  EXPECT_FALSE(Pages.Overs.back().DBClick);
  // The right button selects without a click for the store.
  Click(W->Content(), {float(second.Left + 20), 40}, Qt::RightButton);
  // 250 + 40 = 290 is still on the first page, which ends at 291.
  EXPECT_EQ(Preview.PageNos, (std::vector<int>{2, 1}));
  EXPECT_EQ(Pages.Clicks(), 1);
  // On the gap between the pages: the last page above it.
  Click(W->Content(), {5, 45});
  // 250 + 45 = 295 falls between 291 and 301. The click still goes to the store, with the first
  // page's index.
  EXPECT_EQ(Preview.PageNos.back(), 1);
  EXPECT_EQ(Pages.Clicks(), 2);
  EXPECT_EQ(Pages.Overs.back().Index, 0);
  // Hovering asks the store without a click and takes its cursor.
  Send(W->Content(), QEvent::MouseMove, {float(second.Left + 20), 100}, Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(Pages.Overs.back().Click);
  EXPECT_EQ(W->Content()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Workspace, ThumbnailsSelectPagesWithoutAskingTheStore) {
  // Set before any mouse event, because it decides whether the mouse reaches the store or just
  // picks a page.
  W->IsThumbnail = true;
  Fill(12, 0.1);
  int clicks = 0;
  W->OnPreviewClick = [&] { ++clicks; };
  const TqdzPixelRect fifth = W->PageList().GetPageBounds(4, false, W->Zoom, 400);
  Send(W->Content(), QEvent::MouseMove, {float(fifth.Left + 5), float(fifth.Top + 5)}, Qt::NoButton, Qt::NoButton);
  Click(W->Content(), {float(fifth.Left + 5), float(fifth.Top + 5)});
  Send(W->Content(), QEvent::MouseButtonDblClick, {float(fifth.Left + 5), float(fifth.Top + 5)}, Qt::LeftButton,
       Qt::LeftButton);
  Send(W->Content(), QEvent::MouseButtonRelease, {float(fifth.Left + 5), float(fifth.Top + 5)}, Qt::LeftButton,
       Qt::NoButton);
  // The plain click and the double click each select the fifth page once; the move before them
  // selects nothing.
  EXPECT_EQ(Preview.PageNos, (std::vector<int>{5, 5}));
  EXPECT_TRUE(Pages.Overs.empty());
  EXPECT_EQ(clicks, 0);
  // Scrolling the thumbnails leaves the preview's page alone.
  W->SetVScrollBarPosition(200);
  EXPECT_EQ(Preview.PageNos.size(), 2u);
}

TEST_F(Workspace, DoubleClickAndHandDrag) {
  Fill(3, 0.5);
  int dbl = 0;
  int leaveFullScreen = 0;
  W->OnPreviewDblClick = [&] { ++dbl; };
  W->OnFormDblClick = [&] { ++leaveFullScreen; };
  // Qt reports a double click as press, release, double click, release; the second press is
  // replaced by the double click event, so the test sends the same four.
  Send(W->Content(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  Send(W->Content(), QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
  Send(W->Content(), QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  Send(W->Content(), QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(leaveFullScreen, 1);
  // The store hears of two clicks, one for each half of the sequence, and the last is marked as
  // double.
  ASSERT_EQ(Pages.Clicks(), 2);
  EXPECT_TRUE(Pages.Overs.back().DBClick);
  // The page follows the hand.
  W->SetVScrollBarPosition(300);
  Send(W->Content(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(W->Down());
  // The hand moves up by 40, from 100 to 60, so the view goes down from 300 to 340. Moving back
  // down by 20 then brings it to 320.
  Send(W->Content(), QEvent::MouseMove, {90, 60}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(W->VScrollBarPosition(), 340);
  Send(W->Content(), QEvent::MouseMove, {90, 80}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(W->VScrollBarPosition(), 320);
  Send(W->Content(), QEvent::MouseButtonRelease, {90, 80}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(W->Down());
}

TEST_F(Workspace, PositionsInsidePages) {
  Fill(3, 0.5);
  const int top2 = W->PageList().Items(1).OffsetY;
  // 100 pixels below the top margin of 10 mm: Round((100 + 37.7953) x 0.5).
  W->SetPosition(2, 100);
  // 137.7953 x 0.5 is 68.9, rounded to 69. It is added to the page's top, less the gap of 10 that
  // stays in view above a page.
  EXPECT_EQ(W->VScrollBarPosition(), 69 + top2 - 10);
  // GetTopPosition reckons from the current page, so PageNo has to be set first. It undoes
  // SetPosition: 69 / 0.5 less the margin of 37.8 is about 100.
  W->PageNo = 2;
  EXPECT_EQ(W->GetTopPosition(), 100);
  // Zero is a case of its own: the margin is not added, which would give 19 more, and the view
  // goes to the page's upper edge.
  W->SetPosition(2, 0);
  EXPECT_EQ(W->VScrollBarPosition(), top2 - 10);
  // No such page in the store: nothing moves.
  W->SetPosition(7, 0);
  EXPECT_EQ(W->VScrollBarPosition(), top2 - 10);
  W->SetToPageNo(3);
  EXPECT_EQ(W->VScrollBarPosition(), W->PageList().Items(2).OffsetY - 10);
  // While updates are disabled SetToPageNo does nothing, so the view stays on the third page.
  W->DisableUpdate = true;
  W->SetToPageNo(1);
  EXPECT_EQ(W->VScrollBarPosition(), W->PageList().Items(2).OffsetY - 10);
  W->DisableUpdate = false;
  // Scrolling the main workspace moves the preview's page.
  Preview.PageNos.clear();
  // A scroll to the top must announce the first page once, and the record was emptied so that
  // earlier moves do not count.
  W->SetVScrollBarPosition(0);
  EXPECT_EQ(Preview.PageNos, std::vector<int>{1});
}

}  // namespace
}  // namespace quil
