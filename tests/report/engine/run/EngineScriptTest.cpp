// What scripts reach of a run: the report's variables, the engine's new
// page and the outline, called from the expressions of memos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/bindings/ReportRTTI.h"
#include "report/engine/model/Variables.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

class EngineScript : public test::EngineFixture {
public:
  void SetUp() override {
    static const bool started = [] {
      test::StartReportScripting();
      zkwStartReportRTTI();
      return true;
    }();
    (void)started;
    EngineFixture::SetUp();
  }
};

TEST_F(EngineScript, MemosReachTheVariablesTheEngineAndTheOutline) {
  for (int i = 1; i <= 3; ++i) AddRow("A", "Item " + std::to_string(i), 100 * i);
  Report->Variables()->SetVariable("Titulo", Variant("'Vendas de ' + 'novembro'"));
  auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
  master->SetDataSet(Data);
  Memo(master, "Memo1", "[<Titulo>] [0; Report.Variables['Soma'] := <Line> * 10]");
  Memo(master, "Memo2", "[0; if <Line> = 2 then Engine.NewPage]", 100);
  Memo(master, "Memo3", "[0; Outline.AddItem(<qdzDBDataset1.\"AD_NOME\">); Outline.LevelUp]", 200);
  auto* footer = Band<TqdzFooter>("Footer1", 40, 20);
  Memo(footer, "Memo4", "[Report.Variables['Soma']]");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();

  // The second row asked for a new page before it was placed.
  EXPECT_EQ(Layout(), (std::vector<std::vector<std::string>>{{"MasterData1@0"},
                                                             {"MasterData1@0", "MasterData1@20", "Footer1@40"}}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Vendas de novembro 0|0|0",
                                               "Vendas de novembro 0|0|0|"
                                               "Vendas de novembro 0|0|0|30"}));
  TqdzCustomOutline* outline = Pages().Outline();
  outline->LevelRoot();
  std::vector<std::string> items;
  for (int i = 0; i < outline->GetCount(); ++i) {
    std::string text;
    int page = -1, top = -1;
    outline->GetItem(i, text, page, top);
    items.push_back(text + "@" + std::to_string(page) + ":" + std::to_string(top));
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Item 1@0:0", "Item 2@1:0", "Item 3@1:20"}));
}

// Both ways a template's script has of ending its report at the third row
// end it as the template asks: the report is whole and goes out, as much of
// it as was made.
TEST_F(EngineScript, EveryWayATemplateEndsItsReportIsItsOwnEnd) {
  for (const char* stop : {"Engine.StopReport", "Report.Terminated := True"}) {
    SCOPED_TRACE(stop);
    TearDown();
    SetUp();
    for (int i = 1; i <= 5; ++i) AddRow("A", "Item " + std::to_string(i), 100 * i);
    auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
    master->SetDataSet(Data);
    Memo(master, "Memo1", std::string("[<Line>][0; if <Line> = 3 then ") + stop + "]");
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    EXPECT_TRUE(Report->Terminated());
    EXPECT_FALSE(Pages().Stopped());
    EXPECT_EQ(Pages().OutputRefusal("print"), "");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"10|20|30"}));
  }
}

// A template that ends its report itself (Engine.StopReport at the third
// row) made the report it asks for: the run is whole and goes out; the same
// stop from its user or the program (SetTerminated) leaves part of one.
TEST_F(EngineScript, ATemplateThatEndsItsReportMakesAWholeOne) {
  for (int i = 1; i <= 5; ++i) AddRow("A", "Item " + std::to_string(i), 100 * i);
  auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
  master->SetDataSet(Data);
  Memo(master, "Memo1", "[<Line>][0; if <Line> = 3 then Engine.StopReport]");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_TRUE(Report->Terminated());
  EXPECT_FALSE(Pages().Stopped());
  EXPECT_EQ(Report->Errors().Count(), 0);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"10|20|30"}));

  Memo(master, "Memo2", "[<Line>]", 100);
  Report->OnBeforePrint = [this](TqdzComponent* Object) {
    if (Object->Name() == "Memo2" && Report->Engine()->CurLine == 2) Report->SetTerminated(true);
  };
  EXPECT_FALSE(Prepare());
  EXPECT_TRUE(Pages().Stopped());
  Report->OnBeforePrint = nullptr;
}

// A two-pass template that ends its report itself (Engine.StopReport on
// its second page) runs its final pass up to the same point: its pages are
// filled (the page header counts the pages the first pass made), none of
// the first pass's unfilled pages goes out. A run its user stops in the
// first pass leaves no unfilled page to show; stopped in the final pass, the
// filled pages it made.
TEST_F(EngineScript, ATwoPassTemplateThatEndsItsReportFillsItsPages) {
  for (int i = 1; i <= 20; ++i) AddRow("A", "Item " + std::to_string(i), 100 * i);
  Report->EngineOptions()->SetDoublePass(true);
  Page->SetPaperHeight(60);
  Memo(Band<TqdzPageHeader>("PageHeader1", 0, 20), "Cabecalho", "ph [Page#] de [<TotalPages#>]");
  auto* master = Band<TqdzMasterData>("MasterData1", 40, 20);
  master->SetDataSet(Data);
  Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
  TqdzMemoView* end = Memo(master, "Fim", "[0; if <Page#> = 2 then Engine.StopReport]", 100);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_FALSE(Pages().Stopped());
  ASSERT_EQ(Pages().GetCount(), 2);
  const std::vector<std::string> texts = Texts();
  for (const std::string& page : texts) EXPECT_EQ(page.find('['), std::string::npos) << page;
  EXPECT_EQ(texts[0].rfind("ph 1 de 2|Item 1", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("ph 2 de 2|Item 7", 0), 0u) << texts[1];

  // A script that ends the first pass only: the final pass ends on the
  // pages the first made.
  CompileScript("var Vistas: Integer;\r\nbegin\r\n  Vistas := 0;\r\nend.");
  end->SetMemoText("[0; Vistas := Vistas + 1; if Vistas = 7 then Engine.StopReport]");
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  ASSERT_EQ(Pages().GetCount(), 2);
  EXPECT_EQ(Texts()[1].rfind("ph 2 de 2|Item 7", 0), 0u) << Texts()[1];
  Report->ScriptText().SetText("begin\r\nend.");

  // Stopped by its user: in the first pass, and in the final one.
  end->SetMemoText("");
  for (const bool finalPass : {false, true}) {
    SCOPED_TRACE(finalPass ? "stopped in the final pass" : "stopped in the first pass");
    Report->OnBeforePrint = [this, finalPass](TqdzComponent* Object) {
      if (Object->Name() == "Nome" && Report->Engine()->FinalPass == finalPass && Report->Engine()->CurLine == 9)
        Report->SetTerminated(true);
    };
    EXPECT_FALSE(Prepare());
    EXPECT_TRUE(Pages().Stopped());
    EXPECT_EQ(Pages().GetCount(), finalPass ? 2 : 0);
    for (const std::string& page : Texts()) EXPECT_EQ(page.find('['), std::string::npos) << page;
  }
  Report->OnBeforePrint = nullptr;
}

}  // namespace
}  // namespace quil
