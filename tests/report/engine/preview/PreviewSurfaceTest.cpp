// The page surface over a real prepared report: the pages shown are the
// pages the store draws, at the screen's pixel ratio.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/ui/Graphics.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/PreviewWorkspace.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// The report's preview as far as the store asks: the canvas its memos
// lay text out through is the workspace's.
class TPreviewDouble : public test::TRecordingPreview {
public:
  explicit TPreviewDouble(TqdzPreviewWorkspace& Workspace) : FWorkspace(Workspace) {}
  TCanvas* GetCanvas() override { return FWorkspace.FastCanvas(); }

private:
  TqdzPreviewWorkspace& FWorkspace;
};

class SurfaceOnTheStore : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    qdzRegisterPreviewPages();
    qdzRegisterEngine();
    Saved = SetBitmapFactory(&NewQtBitmap);
    Report = test::QuietReport();
    auto* page = new TqdzReportPage(Report.get());
    page->SetName("Page1");
    for (auto set : {&TqdzReportPage::SetLeftMargin, &TqdzReportPage::SetTopMargin, &TqdzReportPage::SetRightMargin,
                     &TqdzReportPage::SetBottomMargin})
      (page->*set)(10);
    auto* title = new TqdzReportTitle(page);
    title->SetName("Title");
    title->SetHeight(300);
    const struct {
      const char* Text;
      double Left, Top, Width, Height;
      TAlphaColor Color;
    } memos[] = {
        {"Prepared page", 20, 10, 400, 60, 0xFFFFE0A0},
        {"Second line of text, smaller", 40, 100, 500, 30, 0xFFA0E0FF},
        {"123,45", 600, 150, 100, 120, 0},
    };
    for (const auto& m : memos) {
      auto* memo = new TqdzMemoView(title);
      memo->SetBounds(m.Left, m.Top, m.Width, m.Height);
      memo->SetMemoText(m.Text);
      if (m.Color != 0) memo->SetColor(m.Color);
    }
    page->AlignChildren();
    ASSERT_TRUE(Report->PrepareReport());
    Store = Report->PreviewPages();
    ASSERT_GE(Store->GetCount(), 1);
  }
  void TearDown() override {
    Report.reset();
    qdzRegisterEngineClasses(nullptr, nullptr, nullptr);
    SetBitmapFactory(Saved);
  }

  TBitmapFactory Saved = nullptr;
  std::unique_ptr<TqdzReport> Report;
  TqdzCustomPreviewPages* Store = nullptr;
};

TEST_F(SurfaceOnTheStore, ThePageAreaIsTheStoresPage) {
  TqdzPreviewWorkspace w;
  w.PreviewPages = Store;
  TPreviewDouble preview(w);
  Report->SetPreview(&preview);
  w.resize(500, 400);
  w.show();
  w.Zoom = 0.6;
  for (int i = 0; i < Store->GetCount(); ++i) {
    const TPointF size = Store->GetPageSize(i);
    w.AddPage(static_cast<int>(size.X), static_cast<int>(size.Y));
  }
  w.CalcPageBounds(static_cast<int>(std::lrint(w.width() - 26)));
  w.UpdateScrollBars();
  const int cw = w.Content()->width();
  const int ch = w.Content()->height();
  const TqdzPixelRect r = w.PageList().GetPageBounds(0, false, w.Zoom, static_cast<float>(cw));
  const struct {
    int Ratio;
    bool Buffered;
  } cases[] = {{1, true}, {2, true}, {1, false}};
  for (const auto& c : cases) {
    const int k = c.Ratio;
    w.SetDoubleBuffered(c.Buffered);
    QImage shown(cw * k, ch * k, QImage::Format_ARGB32);
    shown.setDevicePixelRatio(k);
    shown.fill(0);
    w.ClearBackBuffer();
    w.Content()->render(&shown);
    if (c.Buffered) {
      ASSERT_EQ(w.DrawBuffer()->Width(), cw * k);
    }
    // The oracle draws its text straight on the bitmap, with no preview
    // and so no text canvas between.
    const auto drawn = [&](bool ThroughPreview) {
      std::unique_ptr<TBitmap> b = NewQtBitmap(cw * k, ch * k);
      b->Clear(0xFFFFFFFF);
      Report->SetPreview(ThroughPreview ? &preview : nullptr);
      Store->DrawPage(0, b->Canvas(), w.Zoom * k, w.Zoom * k, r.Left * k, r.Top * k,
                      TRectF{0, 0, float(cw * k), float(ch * k)});
      Report->SetPreview(&preview);
      b->Canvas().EndScene();
      return b->Pixels();
    };
    const std::vector<TAlphaColor> expected = drawn(false);
    // Drawn elsewhere while the workspace's text canvas is attached to
    // nothing, as the thumbnails are: the text still lands on the page.
    EXPECT_TRUE(drawn(true) == expected) << "ratio " << k;
    // Inside the page's frame.
    const QRect inside = QRect(k * (r.Left + 1), k * (r.Top + 1), k * (r.Width() - 2), k * (r.Height() - 2))
                             .intersected(QRect(0, 0, cw * k, ch * k));
    int off = 0;
    int inked = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) {
        const QRgb a = shown.pixel(x, y);
        const TAlphaColor b = expected[static_cast<size_t>(y) * static_cast<size_t>(cw * k) + static_cast<size_t>(x)];
        // A unit either way: the rendered image passes through
        // premultiplied pixels.
        off += std::abs(qRed(a) - int(b >> 16 & 0xFF)) > 1 || std::abs(qGreen(a) - int(b >> 8 & 0xFF)) > 1 ||
               std::abs(qBlue(a) - int(b & 0xFF)) > 1;
        inked += (b & 0xFFFFFF) != 0xFFFFFF;
      }
    EXPECT_EQ(off, 0) << "ratio " << k << (c.Buffered ? " buffered" : " direct");
    // The memos' fills and text are there to compare.
    EXPECT_GT(inked, 5000 * k * k) << "ratio " << k;
  }
}

}  // namespace
}  // namespace quil
