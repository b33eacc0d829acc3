// Prepared pages printed on the PDF printer and read back by poppler: the
// page count and sizes, the title, the text of every page, where words lie
// (mirrored margins, joined cells, split pieces), page ranges, odd and even
// pages, the order and copies.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/print/QtPrinters.h"
#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/run/HandPages.h"
#include "tests/report/engine/run/StoreFixture.h"

namespace quil {
namespace {

constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;
constexpr double kPointsPerMM = 72 / 25.4;

using test::PageText;

// The numbers of the data rows ("Linha n") of every page, in order.
std::vector<std::string> Rows(const std::string& File) {
  std::vector<std::string> rows;
  const int pages = test::ReadPdfInfo(File).Pages;
  for (int n = 1; n <= pages; ++n) {
    std::string row;
    const std::string text = PageText(File, n);
    const std::regex line(R"(Linha (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
      row += (row.empty() ? "" : "+") + (*it)[1].str();
    rows.push_back(row);
  }
  return rows;
}

// The left edge (points) of the first word Word on page N.
double WordLeft(const std::string& File, int N, const std::string& Word) {
  const std::string page = std::to_string(N);
  const std::string html = test::Run({"pdftotext", "-bbox", "-f", page, "-l", page, File, "-"}).Output;
  std::smatch m;
  if (!std::regex_search(html, m, std::regex(R"re(<word xMin="([0-9.]+)"[^>]*>)re" + Word + "</word>"))) return -1;
  return std::stod(m[1]);
}

// Every page of the file Width x Height points.
void ExpectSizes(const test::PdfInfo& Info, double Width, double Height) {
  for (const test::PdfPageSize& size : Info.Sizes) {
    EXPECT_NEAR(size.Width, Width, 0.5);
    EXPECT_NEAR(size.Height, Height, 0.5);
  }
}

class PdfPrinting : public ::testing::Test {
protected:
  void SetUp() override {
    qdzStartPrinters();
    Report.EngineOptions()->SetNewSilentMode(simSilent);
    Report.PrintOptions()->ShowDialog = false;
    Report.ReportOptions()->Name = "Notas de março";
  }
  void TearDown() override { qdzStopPrinters(); }

  // The store printed to a new file; the file.
  std::string Print(const std::string& Name) {
    const std::string file = Dir.File(Name);
    Report.PrintOptions()->PrnOutFileName = file;
    EXPECT_TRUE(Pages.Print()) << Name;
    return file;
  }
  void MakePages(int Count, double Width = 210, double Height = 297) {
    for (int i = 1; i <= Count; ++i) Pages.Pages.push_back(test::MakePage(i, Width, Height));
  }

  test::ScopedPdfPrinter PdfOn{true};
  test::RecordingHost Host;
  test::TempDir Dir;
  TqdzReport Report{nullptr};
  test::THandPages Pages{&Report};
};

TEST_F(PdfPrinting, EveryPageWithItsSizeTitleAndText) {
  MakePages(3);
  Pages.Pages[1]->SetPaperSize(11);  // A5
  const std::string file = Print("notas.pdf");
  const test::PdfInfo info = test::ReadPdfInfo(file);
  EXPECT_EQ(info.Pages, Pages.GetCount());
  EXPECT_EQ(info.Title, "Notas de março");
  ASSERT_EQ(info.Sizes.size(), 3u);
  EXPECT_NEAR(info.Sizes[0].Width, kA4Width, 0.5);
  EXPECT_NEAR(info.Sizes[0].Height, kA4Height, 0.5);
  EXPECT_NEAR(info.Sizes[1].Width, 148 * kPointsPerMM, 0.5);
  EXPECT_NEAR(info.Sizes[1].Height, 210 * kPointsPerMM, 0.5);
  for (int n = 1; n <= 3; ++n) {
    const std::string text = PageText(file, n);
    for (const std::string expected : {"Cabeçalho ", "Linha ", "Rodapé "})
      EXPECT_NE(text.find(expected + std::to_string(n)), std::string::npos) << "page " << n << ": " << text;
  }
  // Views start at the page's margin: 10 mm plus the memo's gap.
  EXPECT_NEAR(WordLeft(file, 1, "Linha"), 10 * kPointsPerMM + 2 * 0.75, 1);
  EXPECT_TRUE(Host.Boxes.empty());
}

struct SelectionCase {
  std::string Numbers;
  TqdzPrintPages Which;
  bool Reverse;
  std::vector<std::string> Rows;
};

TEST_F(PdfPrinting, RangesOddEvenAndReverse) {
  MakePages(4);
  const std::vector<SelectionCase> cases = {
      {"1,3", ppAll, false, {"1", "3"}},       {"1,3", ppOdd, false, {"1", "3"}}, {"", ppEven, false, {"2", "4"}},
      {"", ppAll, true, {"4", "3", "2", "1"}}, {"2-", ppOdd, true, {"3"}},
  };
  int n = 0;
  for (const SelectionCase& c : cases) {
    Report.PrintOptions()->PageNumbers = c.Numbers;
    Report.PrintOptions()->PrintPages = c.Which;
    Report.PrintOptions()->Reverse = c.Reverse;
    EXPECT_EQ(Rows(Print("selecao" + std::to_string(++n) + ".pdf")), c.Rows) << c.Numbers << " " << c.Which;
  }
  // "1,3" with even pages only: nothing, and no file.
  Report.PrintOptions()->PageNumbers = "1,3";
  Report.PrintOptions()->PrintPages = ppEven;
  Report.PrintOptions()->Reverse = false;
  Report.PrintOptions()->PrnOutFileName = Dir.File("nada.pdf");
  EXPECT_FALSE(Pages.Print());
  EXPECT_FALSE(std::filesystem::exists(Dir.File("nada.pdf")));
}

TEST_F(PdfPrinting, CopiesInOrder) {
  MakePages(2);
  Report.PrintOptions()->Copies = 2;
  EXPECT_EQ(Rows(Print("agrupadas.pdf")), (std::vector<std::string>{"1", "2", "1", "2"}));
  // Not collated, the printer makes the copies: a file repeats each page.
  Report.PrintOptions()->Collate = false;
  EXPECT_EQ(Rows(Print("copias.pdf")), (std::vector<std::string>{"1", "1", "2", "2"}));
}

TEST_F(PdfPrinting, MirroredMargins) {
  MakePages(2);
  for (auto& page : Pages.Pages) {
    page->SetLeftMargin(30);
    page->SetRightMargin(5);
    page->SetMirrorMargins(true);
  }
  const std::string file = Print("espelho.pdf");
  EXPECT_NEAR(WordLeft(file, 1, "Linha"), 30 * kPointsPerMM + 1.5, 1);
  EXPECT_NEAR(WordLeft(file, 2, "Linha"), 5 * kPointsPerMM + 1.5, 1);
}

TEST_F(PdfPrinting, JoinModeTwoA5PagesATurnedA4Sheet) {
  MakePages(3, 148, 210);
  Report.PrintOptions()->PrintMode = pmJoin;
  Report.PrintOptions()->PrintOnSheet = 9;
  const std::string file = Print("juntas.pdf");
  const test::PdfInfo info = test::ReadPdfInfo(file);
  ASSERT_EQ(info.Pages, 2);
  ExpectSizes(info, kA4Height, kA4Width);
  EXPECT_EQ(Rows(file), (std::vector<std::string>{"1+2", "3"}));
  const std::string html = test::Run({"pdftotext", "-bbox", "-f", "1", "-l", "1", file, "-"}).Output;
  std::vector<double> lefts;
  const std::regex word(R"re(<word xMin="([0-9.]+)"[^>]*>Linha</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    lefts.push_back(std::stod((*it)[1]));
  ASSERT_EQ(lefts.size(), 2u);
  EXPECT_NEAR(lefts[1] - lefts[0], 148 * kPointsPerMM, 1);
}

TEST_F(PdfPrinting, SplitModeEachPieceOnASheet) {
  auto page = test::MakePage(1, 420, 297);
  // In the right half of the page.
  test::AddMemo(page->Objects()[1], "Direita", 1000, 0);
  Pages.Pages.push_back(std::move(page));
  Report.PrintOptions()->PrintMode = pmSplit;
  Report.PrintOptions()->PrintOnSheet = 9;
  const std::string file = Print("partes.pdf");
  const test::PdfInfo info = test::ReadPdfInfo(file);
  ASSERT_EQ(info.Pages, 2);
  ExpectSizes(info, kA4Width, kA4Height);
  const std::string first = PageText(file, 1);
  const std::string second = PageText(file, 2);
  EXPECT_NE(first.find("Linha 1"), std::string::npos) << first;
  EXPECT_EQ(first.find("Direita"), std::string::npos) << first;
  EXPECT_NE(second.find("Direita"), std::string::npos) << second;
  // The second piece is the page moved by the first one, less the
  // splicing line of 3 mm: the word lies that much further right.
  const double expected = (10 * qdzUnitsPerMM + 1000 + 2) * 0.75 - (210 - 3) * kPointsPerMM;
  EXPECT_NEAR(WordLeft(file, 2, "Direita"), expected, 1);
}

TEST_F(PdfPrinting, ScaleModeFitsAnA3PageOnA4) {
  MakePages(1, 297, 420);
  Report.PrintOptions()->PrintMode = pmScale;
  Report.PrintOptions()->PrintOnSheet = 9;
  const std::string file = Print("escala.pdf");
  const test::PdfInfo info = test::ReadPdfInfo(file);
  ASSERT_EQ(info.Pages, 1);
  ExpectSizes(info, kA4Width, kA4Height);
  EXPECT_NE(PageText(file, 1).find("Linha 1"), std::string::npos);
  // The margin shrinks with the page: 10 mm of A3 on A4.
  EXPECT_NEAR(WordLeft(file, 1, "Linha"), (10 * kPointsPerMM + 1.5) * 210 / 297, 1);
}

// A store the engine's calls filled, printed.
class FilledStorePdf : public test::StoreFixture {
protected:
  void TearDown() override {
    qdzStopPrinters();
    test::StoreFixture::TearDown();
  }
  test::ScopedPdfPrinter PdfOn{true};
  test::RecordingHost Host;
  test::TempDir Dir;
};

TEST_F(FilledStorePdf, EveryRebuiltPageReadBack) {
  // The PDF printer draws with the platform's bitmaps.
  SetBitmapFactory(SavedFactory);
  qdzStartPrinters();
  Run(10, 4);
  Report->PrintOptions()->ShowDialog = false;
  Report->PrintOptions()->PrnOutFileName = Dir.File("mes.pdf");
  Report->ReportOptions()->Name = "Vendas";
  ASSERT_TRUE(Pages().Print());
  const test::PdfInfo info = test::ReadPdfInfo(Dir.File("mes.pdf"));
  EXPECT_EQ(info.Pages, Pages().GetCount());
  EXPECT_EQ(info.Title, "Vendas");
  for (int n = 1; n <= 3; ++n) {
    const std::string text = PageText(Dir.File("mes.pdf"), n);
    EXPECT_NE(text.find("Vendas do mês"), std::string::npos) << text;
    const int first = 4 * (n - 1) + 1;
    EXPECT_NE(text.find("Linha " + std::to_string(first) + " & <ação>"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quil
