// Bands cut into parts through whole runs, where a part can place nothing:
// a word taller than the page, and a page header and footer that leave no
// room at all. Each ran into the page cap (endless empty pages) before a
// part that places nothing on a fresh page went out clipped.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace quil
