// Bands cut into parts through whole runs, where a part can place nothing:
// a word taller than the page, and a page header and footer that leave no
// room at all. Each ran into the page cap (endless empty pages) before a
// part that places nothing on a fresh page went out clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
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

// A memo of the prepared pages where it printed.
struct TPrintedMemo {
  int Page = 0;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::string Name, Text;
};

// A band cut over pages where one object's text runs on beside others: no
// two texts of a page overlap, each object keeps below whatever it lies
// below as far as the template sets it (the objects above it across it,
// and the ones above those), and every line prints once, in order.
TEST_F(EngineSplit, ObjectsBelowACutTextKeepTheirDistanceFromEverythingAboveThem) {
  struct TObject {
    std::string Name;
    double Left, Top, Width;
    int Lines;
  };
  struct TCase {
    std::string Name;
    std::vector<TObject> Objects;
  };
  // The band's objects are 18 high, one line each, unless they hold more.
  std::vector<TObject> stacked = {{"longa", 480, 0, 220, 400}};
  for (int i = 0; i < 300; ++i)
    stacked.push_back({"p" + std::to_string(i), 0, 18.0 * i, i % 50 == 49 ? 700.0 : 200.0, 1});
  const std::vector<TCase> cases = {
      {"observations at the right running on, a total line across, a signature below at the left",
       {{"obs", 480, 0, 220, 80}, {"total", 0, 18, 700, 1}, {"assinatura", 0, 36, 200, 1}}},
      {"the running text across the whole width",
       {{"obs", 0, 0, 700, 80}, {"total", 0, 18, 700, 1}, {"assinatura", 0, 36, 200, 1}}},
      {"the band fitting one page",
       {{"obs", 480, 0, 220, 10}, {"total", 0, 18, 700, 1}, {"assinatura", 0, 36, 200, 1}}},
      {"300 stacked texts with one across every 50, beside a text of 400 lines", stacked},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Master->SetDataSet(nullptr);
    Master->SetRowCount(1);
    Master->SetHeight(0);
    std::vector<std::string> lines;
    for (const TObject& o : c.Objects) {
      std::string text;
      for (int n = 1; n <= o.Lines; ++n) {
        const std::string line = o.Name + (o.Lines > 1 ? " " + std::to_string(n) : "");
        text += (n > 1 ? "\r\n" : "") + line;
        lines.push_back(line);
      }
      TqdzMemoView* memo = Memo(Master, o.Name, text, o.Left, o.Width);
      memo->SetBounds(o.Left, o.Top, o.Width, 18);
      memo->SetStretchMode(smActualHeight);
      Master->SetHeight(std::max(Master->Height(), o.Top + 18));
    }
    Text->SetVisible(false);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();

    std::vector<TPrintedMemo> placed;
    for (int i = 0; i < Pages().GetCount(); ++i)
      for (TqdzComponent* obj : Pages().GetPage(i)->GetAllObjects())
        if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj); memo && memo->Visible()) {
          std::string text = memo->Text();
          while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
          if (text.empty()) continue;
          placed.push_back({i, memo->AbsLeft(), memo->AbsTop(), memo->AbsLeft() + memo->Width(),
                            memo->AbsTop() + memo->Height(), memo->Name(), text});
        }
    // No two boxes of a page over each other.
    for (size_t a = 0; a < placed.size(); ++a)
      for (size_t b = a + 1; b < placed.size(); ++b) {
        const TPrintedMemo& A = placed[a];
        const TPrintedMemo& B = placed[b];
        if (A.Page != B.Page) continue;
        const bool across = std::min(A.Right, B.Right) - std::max(A.Left, B.Left) > 0.01;
        const bool down = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top) > 0.01;
        EXPECT_FALSE(across && down) << "page " << A.Page + 1 << ": " << A.Text.substr(0, 20) << " at " << A.Top
                                     << " and " << B.Text.substr(0, 20) << " at " << B.Top;
      }
    // Each line once, in the order of the objects and of their lines,
    // read down each page.
    std::vector<std::string> printed;
    std::vector<std::pair<std::tuple<int, double, double>, std::string>> read;
    for (const TPrintedMemo& p : placed) {
      size_t from = 0;
      double line = 0;
      for (size_t at = p.Text.find("\r\n"); from != std::string::npos; line += 1) {
        read.push_back({{p.Page, p.Top + line / 1000, p.Left}, p.Text.substr(from, at - from)});
        from = at == std::string::npos ? at : at + 2;
        at = from == std::string::npos ? from : p.Text.find("\r\n", from);
      }
    }
    std::multiset<std::string> all;
    for (const auto& [at, text] : read) all.insert(text);
    for (const std::string& line : lines) EXPECT_EQ(all.count(line), 1u) << line;
    EXPECT_EQ(all.size(), lines.size());
    // Objects right below others in the template (one line each, grown
    // to its height) stay right below them on a page: the signature below
    // the total line, each stacked text below the last, the ones across
    // below the long text as well.
    const auto find = [&](const std::string& Name) {
      for (const TPrintedMemo& p : placed)
        if (p.Text == Name) return p;
      ADD_FAILURE() << Name << " not printed";
      return TPrintedMemo{};
    };
    const auto expectRightBelow = [](const TPrintedMemo& Above, const TPrintedMemo& Here, bool Across) {
      if (Above.Page != Here.Page) {
        if (Across) {
          EXPECT_GT(Here.Page, Above.Page) << Here.Text;
        } else {
          EXPECT_EQ(Here.Page, Above.Page + 1) << Here.Text;
        }
      } else if (Across) {
        EXPECT_GE(Here.Top - Above.Bottom, -0.01) << Here.Text;
      } else {
        EXPECT_NEAR(Here.Top - Above.Bottom, 0, 0.01) << Here.Text;
      }
    };
    if (c.Objects.size() == 3) {
      expectRightBelow(find("total"), find("assinatura"), false);
    } else {
      for (int i = 1; i < 300; ++i)
        expectRightBelow(find("p" + std::to_string(i - 1)), find("p" + std::to_string(i)), i % 50 == 49);
    }
  }
}

}  // namespace
}  // namespace quil
