// The preview control over a real report: zoom and its limits, the wheel,
// page numbers, deleting pages, fitting zooms in any window size, the
// outline, saving and loading prepared reports through the host's file
// prompts, pages shown while the engine runs, and printing to a PDF file.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/preview/Preview.h"
#include "report/engine/preview/PreviewWorkspace.h"
#include "report/engine/print/Printers.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/preview/PreviewReport.h"

namespace quil {
namespace {

class PreviewControl : public ::testing::Test {
protected:
  // A preview of Pages prepared pages, 900 x 700.
  void Show(int Pages) {
    Report = std::make_unique<test::PreviewReport>(Pages);
    Preview.resize(900, 700);
    Preview.show();
    Report->Attach(&Preview);
    ASSERT_TRUE(Report->Prepare());
    ASSERT_EQ(Preview.PageCount(), Pages);
  }
  void TearDown() override { Report.reset(); }

  test::RecordingHost Host;
  TqdzPreview Preview;
  std::unique_ptr<test::PreviewReport> Report;
};

TEST_F(PreviewControl, ZoomStaysWithinItsLimits) {
  Show(2);
  struct Case {
    double Asked, Got;
  };
  for (const Case& c : std::vector<Case>{{0.1, 0.25}, {7, 5}, {1.5, 1.5}, {0.25, 0.25}, {5, 5}}) {
    SCOPED_TRACE(c.Asked);
    Preview.SetZoomMode(zmPageWidth);
    Preview.SetZoom(c.Asked);
    EXPECT_DOUBLE_EQ(Preview.Zoom(), c.Got);
    EXPECT_EQ(Preview.ZoomMode(), zmDefault);
    EXPECT_DOUBLE_EQ(Preview.Workspace()->Zoom, c.Got);
    // The page list follows the zoom: an A4 page is 794 pixels wide.
    EXPECT_EQ(Preview.Workspace()->PageList().Items(0).Width, std::lrint(794 * c.Got));
  }
}

TEST_F(PreviewControl, WheelZoomsInSteps_NeverBelowItsFloor) {
  Show(1);
  struct Case {
    double From;
    int Delta;
    double Got;
  };
  for (const Case& c : std::vector<Case>{{0.35, -120, 0.3}, {0.3, -120, 0.3}, {1, -120, 0.9}, {4.95, 120, 5}}) {
    SCOPED_TRACE(c.From);
    Preview.SetZoom(c.From);
    Preview.MouseWheelScroll(c.Delta, false, true);
    EXPECT_NEAR(Preview.Zoom(), c.Got, 1e-9);
  }
  // Without Ctrl a notch scrolls 20 pixels.
  Preview.SetZoom(1);
  Preview.Workspace()->SetVScrollBarPosition(100);
  Preview.MouseWheelScroll(-120, false, false);
  EXPECT_EQ(Preview.Workspace()->VScrollBarPosition(), 120);
  Preview.MouseWheelScroll(120, false, false);
  EXPECT_EQ(Preview.Workspace()->VScrollBarPosition(), 100);
  Preview.MouseWheelScroll(0, false, true);
  EXPECT_EQ(Preview.Zoom(), 1);
}

TEST_F(PreviewControl, PageNumbersStayWithinThePages) {
  Show(4);
  std::vector<int> changes;
  Preview.OnPageChangedHandler = [&](int PageNo) { changes.push_back(PageNo); };
  struct Case {
    int Asked, Got;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {3, 3}, {9, 4}, {-2, 1}}) {
    Preview.SetPageNo(c.Asked);
    EXPECT_EQ(Preview.PageNo(), c.Got) << c.Asked;
    EXPECT_EQ(Preview.Workspace()->PageNo, c.Got);
    EXPECT_EQ(Preview.Thumbnail()->PageNo, c.Got);
  }
  // A page may be told twice (the surface's scroll tells it again).
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  EXPECT_EQ(changes, (std::vector<int>{1, 3, 4, 1}));
  Preview.Last();
  Preview.Prior();
  EXPECT_EQ(Preview.PageNo(), 3);
  Preview.Next();
  Preview.Next();
  EXPECT_EQ(Preview.PageNo(), 4);
  Preview.First();
  EXPECT_EQ(Preview.PageNo(), 1);

  // Without pages nothing moves and nobody is told.
  TqdzPreview empty;
  int told = 0;
  empty.OnPageChangedHandler = [&](int) { ++told; };
  empty.SetPageNo(5);
  EXPECT_EQ(empty.PageNo(), 1);
  EXPECT_EQ(told, 0);
}

TEST_F(PreviewControl, DeletingAPageMovesToTheOneBefore) {
  struct Case {
    int Current, After;
  };
  for (const Case& c : std::vector<Case>{{3, 2}, {2, 1}, {1, 1}}) {
    SCOPED_TRACE(c.Current);
    Show(3);
    Preview.SetPageNo(c.Current);
    Preview.DeletePage();
    EXPECT_EQ(Preview.PageCount(), 2);
    EXPECT_EQ(Preview.PageNo(), c.After);
    EXPECT_EQ(Preview.Workspace()->PageList().Count(), 2);
  }
}

TEST_F(PreviewControl, FittingZoomsNeedRoom) {
  Show(2);
  // A window of 20 x 20 leaves no room for a page: the zoom stays as it
  // was and nothing divides by nothing.
  Preview.SetZoom(1.25);
  Preview.resize(20, 20);
  ASSERT_LE(Preview.Workspace()->width(), 26);
  Preview.SetZoomMode(zmPageWidth);
  EXPECT_EQ(Preview.ZoomMode(), zmPageWidth);
  EXPECT_DOUBLE_EQ(Preview.Zoom(), 1.25);
  Preview.SetZoomMode(zmWholePage);
  EXPECT_DOUBLE_EQ(Preview.Zoom(), 1.25);
  // In 40 x 40 the fit would be 14 / 794: it is kept at the least zoom.
  Preview.resize(40, 40);
  Preview.SetZoomMode(zmPageWidth);
  EXPECT_DOUBLE_EQ(Preview.Zoom(), 0.25);
  Preview.SetZoomMode(zmWholePage);
  EXPECT_DOUBLE_EQ(Preview.Zoom(), 0.25);
  Preview.resize(120, 120);
  Preview.SetZoomMode(zmPageWidth);
  EXPECT_DOUBLE_EQ(Preview.Zoom(), 0.25);
  // Room enough: the page's width fills the workspace less 26 pixels, and
  // a resize fits it again.
  Preview.resize(1000, 700);
  EXPECT_NEAR(Preview.Zoom(), (Preview.Workspace()->width() - 26) / 793.7007874, 0.01);
  Preview.resize(600, 700);
  EXPECT_NEAR(Preview.Zoom(), (Preview.Workspace()->width() - 26) / 793.7007874, 0.01);
  // A whole portrait page in a wide window fits its height, its top 10
  // pixels below the view's.
  Preview.resize(1400, 500);
  Preview.SetPageNo(2);
  Preview.SetZoomMode(zmWholePage);
  EXPECT_NEAR(Preview.Zoom(), (Preview.Workspace()->height() - 26) / 1122.519685, 0.01);
  EXPECT_EQ(Preview.Workspace()->VScrollBarPosition(), Preview.Workspace()->PageList().Items(1).OffsetY - 10);
}

TEST_F(PreviewControl, OutlineItemsTakeTheViewToTheirPages) {
  Show(3);
  QTreeWidget* outline = Preview.Outline();
  ASSERT_EQ(outline->topLevelItemCount(), 3);
  for (int i : {2, 0, 1}) {
    SCOPED_TRACE(i);
    QTreeWidgetItem* item = outline->topLevelItem(i);
    EXPECT_EQ(item->text(0), "Item");
    emit outline->itemClicked(item, 0);
    EXPECT_EQ(Preview.Workspace()->VScrollBarPosition(), Preview.Workspace()->PageList().Items(i).OffsetY - 10);
  }
  // Showing the thumbnails hides the outline, and the other way round.
  Preview.SetOutlineVisible(true);
  EXPECT_TRUE(Preview.OutlineVisible());
  Preview.SetThumbnailVisible(true);
  EXPECT_FALSE(Preview.OutlineVisible());
  EXPECT_TRUE(Preview.ThumbnailVisible());
  Preview.SetOutlineVisible(true);
  EXPECT_FALSE(Preview.ThumbnailVisible());
  EXPECT_FALSE(Preview.Splitter()->isHidden());
  Preview.SetOutlineVisible(false);
  EXPECT_TRUE(Preview.Splitter()->isHidden());
}

TEST_F(PreviewControl, SavesAndLoadsPreparedReportsThroughThePrompts) {
  Show(3);
  test::TempDir dir;
  Host.PromptAnswers = {dir.File("notas"), std::nullopt, dir.File("notas.qdp3")};
  Preview.SaveToFile();
  ASSERT_EQ(Host.Prompts.size(), 1u);
  EXPECT_EQ(Host.Prompts[0].Kind, TqdzFilePromptKind::Save);
  EXPECT_EQ(Host.Prompts[0].Filter, "Prepared Report (*.qdp3)|*.qdp3");
  EXPECT_EQ(Host.Prompts[0].DefaultExt, "qdp3");
  ASSERT_TRUE(std::filesystem::exists(dir.File("notas.qdp3")));
  EXPECT_FALSE(Preview.Locked());
  EXPECT_TRUE(Preview.MessagePanel()->isHidden());

  Preview.SetPageNo(3);
  Preview.DeletePage();
  Preview.LoadFromFile();  // cancelled
  EXPECT_EQ(Preview.PageCount(), 2);
  Preview.LoadFromFile();
  ASSERT_EQ(Host.Prompts.size(), 3u);
  EXPECT_EQ(Host.Prompts[2].Kind, TqdzFilePromptKind::Open);
  EXPECT_EQ(Host.Prompts[2].Filter, "Prepared Report (*.qdp3)|*.qdp3");
  EXPECT_EQ(Preview.PageCount(), 3);
  EXPECT_EQ(Preview.PageNo(), 1);
  EXPECT_EQ(Preview.Outline()->topLevelItemCount(), 3);
  // A file that is not there loads nothing and leaves the preview usable.
  Preview.LoadFromFile(dir.File("nada.qdp3"));
  EXPECT_FALSE(Preview.Locked());
}

TEST_F(PreviewControl, PagesAppearWhileTheEngineRuns) {
  Report = std::make_unique<test::PreviewReport>(120);
  Preview.resize(900, 700);
  Report->Attach(&Preview);
  std::vector<int> shown;
  std::vector<int> thumbnails;
  bool running = true;
  Report->OnPage = [&](int) {
    running = running && Preview.Running();
    shown.push_back(Preview.Workspace()->PageList().Count());
    thumbnails.push_back(Preview.Thumbnail()->PageList().Count());
  };
  Report->ShowReport();
  ASSERT_TRUE(Host.FireTimers());
  EXPECT_TRUE(running);
  ASSERT_EQ(shown.size(), 120u);
  // Before page n the n - 1 pages made so far are on the surface, up to
  // 50; the rest wait for the end of the run.
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], std::min<int>(static_cast<int>(i), 50)) << i;
  EXPECT_EQ(*std::max_element(thumbnails.begin(), thumbnails.end()), 0);
  EXPECT_FALSE(Preview.Running());
  EXPECT_EQ(Preview.Workspace()->PageList().Count(), 120);
  EXPECT_EQ(Preview.Thumbnail()->PageList().Count(), 120);
  EXPECT_GT(Host.MessagesProcessed, 120);
}

TEST_F(PreviewControl, CancelStopsThePreparationKeepingItsPages) {
  Report = std::make_unique<test::PreviewReport>(60);
  Report->Attach(&Preview);
  Report->OnPage = [&](int Page) {
    if (Page == 5) Preview.Cancel();
  };
  Report->ShowReport();
  ASSERT_TRUE(Host.FireTimers());
  EXPECT_TRUE(Report->Terminated());
  EXPECT_FALSE(Preview.Running());
  EXPECT_GE(Preview.PageCount(), 5);
  EXPECT_LT(Preview.PageCount(), 60);
  EXPECT_EQ(Preview.Workspace()->PageList().Count(), Preview.PageCount());
}

TEST_F(PreviewControl, PrintsAsManyPagesAsItShows) {
  test::ScopedPdfPrinter pdf{true};
  qdzStartPrinters();
  Show(7);
  test::TempDir dir;
  const std::string file = dir.File("notas.pdf");
  Report->Report().PrintOptions()->PrnOutFileName = file;
  Preview.Print();
  qdzStopPrinters();
  EXPECT_EQ(test::ReadPdfInfo(file).Pages, Preview.PageCount());
  const std::string text = test::PdfText(file);
  EXPECT_NE(text.find("Linha 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Linha 7"), std::string::npos) << text;
  EXPECT_FALSE(Preview.Locked());
}

// A preview that the report it shows holds (a program hung it on the page
// footer of a page), asked to prepare the report again: reading the
// template back after the run frees the footer, and the preview with it,
// in the middle of its refresh. The refresh is refused, naming what holds
// the preview, before anything runs; the preview stays whole. Held by the
// program, or with a template that is not read back, it refreshes.
TEST_F(PreviewControl, ARefreshThatWouldFreeThePreviewIsRefusedByName) {
  struct Case {
    const char* Name;
    bool HeldByTheFooter;
    bool ReadBack;
  };
  for (const Case& c : {Case{"held by the footer, the template read back", true, true},
                        Case{"held by the footer, the template kept", true, false},
                        Case{"held by the program, the template read back", false, true}}) {
    SCOPED_TRACE(c.Name);
    Report = std::make_unique<test::PreviewReport>(3);
    TqdzReport& report = Report->Report();
    report.EngineOptions()->SetDestroyForms(c.ReadBack);
    auto* footer = new TqdzPageFooter(report.FindObject("Page1"));
    footer->SetName("PageFooter1");
    footer->SetBounds(0, 900, 700, 20);
    auto owned = std::make_unique<TqdzPreview>();
    TqdzPreview* preview = owned.get();
    preview->SetName("Visao");
    if (c.HeldByTheFooter) footer->InsertComponent(owned.release());
    const ObjectRef alive(preview);
    preview->resize(900, 700);
    Report->Attach(preview);
    if (c.HeldByTheFooter && c.ReadBack) {
      try {
        preview->RefreshReport();
        ADD_FAILURE() << "refreshed";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The preview Visao cannot prepare its report again: PageFooter1 of the report holds it, and "
                  "reading the template back after the run would free it");
      }
      ASSERT_TRUE(alive.IsAlive());
      EXPECT_FALSE(preview->Locked());
      EXPECT_EQ(Report->StorePages(), 0);
      // So does the drill-down's refresh.
      EXPECT_THROW(preview->SetDrillDown(true), Exception);
      ASSERT_TRUE(alive.IsAlive());
      EXPECT_FALSE(preview->Locked());
      Report.reset();
      continue;
    }
    preview->RefreshReport();
    ASSERT_TRUE(alive.IsAlive());
    EXPECT_EQ(preview->PageCount(), 3);
    EXPECT_FALSE(preview->Locked());
    Report.reset();
  }
}

// A preview the program frees while the report it refreshes runs (from
// the report's progress event): the refresh ends there and touches nothing
// of it after.
TEST_F(PreviewControl, APreviewFreedWhileItRefreshesIsLeftAlone) {
  Report = std::make_unique<test::PreviewReport>(3);
  auto preview = std::make_unique<TqdzPreview>();
  preview->resize(900, 700);
  Report->Attach(preview.get());
  Report->OnPage = [&](int Page) {
    if (Page == 2) preview.reset();
  };
  TqdzPreview* refreshing = preview.get();
  refreshing->RefreshReport();
  EXPECT_EQ(preview, nullptr);
  EXPECT_EQ(Report->StorePages(), 3);
}

}  // namespace
}  // namespace quil
