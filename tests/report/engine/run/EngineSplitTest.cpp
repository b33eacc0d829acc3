// Bands cut into parts through whole runs, where a part can place nothing:
// a word taller than the page, and a page header and footer that leave no
// room at all. Each ran into the page cap (endless empty pages) before a
// part that places nothing on a fresh page went out clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

class EngineSplit : public test::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    AddRow("A", "primeira", 100);
    AddRow("A", "segunda", 200);
    Master = Band<TqdzMasterData>("MasterData1", 100, 30);
    Master->SetDataSet(Data);
    Master->SetAllowSplit(true);
    Master->SetStretched(true);
    Text = Memo(Master, "Texto", "[qdzDBDataset1.\"AD_NOME\"]");
    Text->SetStretchMode(smActualHeight);
    // A page cap far above what the rows need: endless pages end there.
    Report->RunMaxPages = 60;
  }

  TqdzMasterData* Master = nullptr;
  TqdzMemoView* Text = nullptr;
};

TEST_F(EngineSplit, AWordTallerThanThePageTakesOnePage) {
  Text->SetParentFont(false);
  Text->Font()->SetSize(1200);
  Text->SetWidth(5000);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_LE(Pages().GetCount(), 4);
  const std::vector<std::string> texts = Texts();
  std::string all;
  for (const std::string& page : texts) all += page + "|";
  EXPECT_NE(all.find("primeira"), std::string::npos);
  EXPECT_NE(all.find("segunda"), std::string::npos);
}

TEST_F(EngineSplit, HeaderAndFooterFillingThePageGetEachRowOnce) {
  // Nothing is left between them on any page.
  auto* header = Band<TqdzPageHeader>("PageHeader1", 0, (297 - 10 - 10) * qdzUnitsPerMM - 500);
  Memo(header, "Cabecalho", "Cabeçalho");
  auto* footer = Band<TqdzPageFooter>("PageFooter1", 900, 500);
  Memo(footer, "Rodape", "Rodapé");
  Text->SetMemoText("[qdzDBDataset1.\"AD_NOME\"]\r\nlinha 2\r\nlinha 3\r\nlinha 4");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_LE(Pages().GetCount(), 4);
  int rows = 0;
  for (const std::string& page : Texts())
    for (const char* name : {"primeira", "segunda"})
      if (page.find(name) != std::string::npos) ++rows;
  EXPECT_EQ(rows, 2);
}

// A band of many objects in columns of their own, cut over the pages they
// fill below the rows: a text at the top of one column that grows pushes
// that column alone down; each object's text prints once, in its column
// and order, as far apart on a page as the template sets them, and nothing
// below the paper.
TEST_F(EngineSplit, ManyObjectsInColumnsCutOverPagesKeepTheirPlaces) {
  auto* summary = Band<TqdzReportSummary>("ReportSummary1", 200, 0);
  summary->SetAllowSplit(true);
  struct Column {
    std::string Name;
    double Left, Width, Top, Step, Height;
    int Count;
  };
  const std::vector<Column> columns = {
      {"a", 0, 100, 40, 20, 20, 200},
      {"b", 200, 100, 0, 33, 33, 90},
      {"c", 400, 300, 5, 500, 20, 9},
  };
  double bottom = 0;
  for (const Column& c : columns)
    for (int n = 1; n <= c.Count; ++n) {
      TqdzMemoView* memo = Memo(summary, c.Name + std::to_string(n), c.Name + " " + std::to_string(n), c.Left, c.Width);
      memo->SetBounds(c.Left, c.Top + c.Step * (n - 1), c.Width, c.Height);
      bottom = std::max(bottom, memo->Top() + memo->Height());
    }
  // Above column a: a text of nine lines in a box of one.
  TqdzMemoView* grows =
      Memo(summary, "Cresce", "um\r\ndois\r\ntrês\r\nquatro\r\ncinco\r\nseis\r\nsete\r\noito\r\nnove");
  grows->SetBounds(0, 0, 100, 20);
  grows->SetStretchMode(smActualHeight);
  summary->SetHeight(bottom);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  ASSERT_GE(Pages().GetCount(), 4);

  const double paper = (297 - 10 - 10) * qdzUnitsPerMM;
  for (const Column& c : columns) {
    SCOPED_TRACE("column " + c.Name);
    int last = 0;
    int lastPage = -1;
    double lastTop = 0;
    for (int i = 0; i < Pages().GetCount(); ++i) {
      std::vector<std::pair<double, int>> here;
      for (TqdzComponent* obj : Pages().GetPage(i)->GetAllObjects()) {
        auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj);
        const std::string prefix = c.Name + " ";
        if (!memo || memo->Text().rfind(prefix, 0) != 0) continue;
        // Whole, or (cut at a page's end) its text whole in what the page
        // leaves of its box.
        EXPECT_GT(memo->Height(), 0) << memo->Text();
        EXPECT_LE(memo->Height(), c.Height + 0.01) << memo->Text();
        EXPECT_LE(memo->AbsTop() + memo->Height(), paper + 0.01) << memo->Text();
        EXPECT_NEAR(memo->AbsLeft(), c.Left, 0.01) << memo->Text();
        here.emplace_back(memo->AbsTop(), std::atoi(memo->Text().c_str() + prefix.size()));
      }
      std::sort(here.begin(), here.end());
      for (const auto& [top, n] : here) {
        EXPECT_EQ(n, last + 1) << "page " << i + 1;
        // On one page, as far apart as the template sets them.
        if (lastPage == i) {
          EXPECT_NEAR(top - lastTop, c.Step, 0.01) << c.Name << " " << n;
        }
        last = n;
        lastPage = i;
        lastTop = top;
      }
    }
    EXPECT_EQ(last, c.Count);
  }
  // The text prints whole, its lines in order.
  std::string text;
  for (const std::string& page : Texts())
    for (const char* line : {"um", "dois", "três", "quatro", "cinco", "seis", "sete", "oito", "nove"})
      if (page.find(line) != std::string::npos && text.find(line) == std::string::npos) text += std::string(line) + " ";
  EXPECT_EQ(text, "um dois três quatro cinco seis sete oito nove ");
}

}  // namespace
}  // namespace quil
