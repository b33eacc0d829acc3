// What a template's script makes of the report's own classes while the
// report runs, with the script libraries a program starts: helper objects
// its memos' statements make, give a parent and free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/bindings/ReportRTTI.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

class ScriptHelpers : public test::EngineFixture {
public:
  void SetUp() override {
    static const bool started = [] {
      test::StartReportScripting();
      zkwStartClassesRTTI();
      zkwStartReportRTTI();
      return true;
    }();
    (void)started;
    EngineFixture::SetUp();
  }
};

// A helper object a memo's statement makes, gives the page or a band for
// a parent and frees at once was never printed, and the run never took it
// up: the report prints whole. One that a band holds from one row to the
// next is what the run uses, and freeing it stops the run.
TEST_F(ScriptHelpers, AHelperMadeAndFreedInOneStatementLeavesTheRunAlone) {
  struct Case {
    const char* Name;
    const char* Statement;
    // The error line, when the run stops.
    const char* Error;
  };
  const Case cases[] = {
      {"owned by the page, the band its parent", "M := TqdzMemoView.Create(Page1); M.Parent := MasterData1; M.Free",
       ""},
      {"owned by the band, the page its parent", "M := TqdzMemoView.Create(MasterData1); M.Parent := Page1; M.Free",
       ""},
      {"the band its parent, given a text",
       "M := TqdzMemoView.Create(Page1); M.Parent := MasterData1; M.Memo.Text := 'ajuda'; M.Free", ""},
      {"owned by the band only", "M := TqdzMemoView.Create(MasterData1); M.Free", ""},
      {"its parent set back to nil",
       "M := TqdzMemoView.Create(Page1); M.Parent := MasterData1; M.Parent := nil; M.Free", ""},
      {"held by the band from one row to the next",
       "if <Line> = 1 then begin M := TqdzMemoView.Create(Page1); M.Parent := MasterData1 end; "
       "if <Line> = 2 then M.Free",
       "The object without a name was freed while the report was being prepared\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    for (int i = 1; i <= 9; ++i) AddRow("A", "Item " + std::to_string(i), 100 * i);
    ShortPage(Page);
    auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
    master->SetDataSet(Data);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
    Memo(master, "Ajuda", std::string("[0; ") + c.Statement + "]", 100);
    Memo(Band<TqdzPageFooter>("PageFooter1", 40, 20), "Conta", "n=[COUNT(MasterData1)]");
    CompileScript("var M: TqdzMemoView;\r\nbegin\r\nend.");
    if (*c.Error) {
      EXPECT_FALSE(Prepare());
      EXPECT_EQ(Report->Errors().Text(), c.Error);
      EXPECT_EQ(Pages().GetCount(), 0);
      continue;
    }
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    // Each page's rows, then its count of them.
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Item 1|0|Item 2|0|Item 3|0|Item 4|0|Item 5|0|Item 6|0|n=6",
                           "Item 7|0|Item 8|0|Item 9|0|n=3",
                       }));
    // Nothing of the helper is left in the template.
    EXPECT_EQ(master->Objects().size(), 2u);
    EXPECT_EQ(Page->Objects().size(), 2u);
  }
}

// A helper the statement hands to the engine (Engine.ShowBand prints the
// band it was given to) has been taken up by the run, which keeps what it
// worked out of the band (which objects move with which as a text grows):
// freed in the same statement, it stops the run. Taken out of the band
// first, it is freed as no object of the template, and the band, shown
// again, moves what it holds then.
TEST_F(ScriptHelpers, AHelperTheEngineHasPrintedStopsTheRunWhenFreed) {
  for (int i = 1; i <= 3; ++i) AddRow("A", "Item " + std::to_string(i), 100 * i);
  auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
  master->SetDataSet(Data);
  Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
  // Shown by the statement alone, empty until the statement gives it a
  // text that grows, from a band never shown, and the helper below it.
  Band<TqdzChild>("Extra", 100, 20);
  auto* keeps = Band<TqdzChild>("Guarda", 150, 20);
  TqdzMemoView* grows = Memo(keeps, "Cresce", "um\r\ndois\r\ntrês");
  grows->SetHeight(10);
  grows->SetStretchMode(smActualHeight);
  const auto statement = [](const std::string& BeforeFree) {
    return "[0; if <Line> = 1 then begin Cresce.Parent := Extra; M := TqdzMemoView.Create(Page1); "
           "M.Parent := Extra; M.Top := 30; M.Width := 100; M.Height := 20; M.Memo.Text := 'ajuda'; "
           "Engine.ShowBand(Extra); " +
           BeforeFree + "M.Free end else Engine.ShowBand(Extra)]";
  };
  TqdzMemoView* helper = Memo(master, "Ajuda", statement(""), 100);
  CompileScript("var M: TqdzMemoView;\r\nbegin\r\nend.");
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(Report->Errors().Text(), "The object without a name was freed while the report was being prepared\r\n");
  EXPECT_EQ(Pages().GetCount(), 0);

  grows->SetParent(keeps);
  helper->SetMemoText(statement("M.Parent := nil; "));
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  // The band shown once a row, the helper with it the first time.
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  const auto count = [&texts](const std::string& Text) {
    size_t n = 0;
    for (size_t at = texts[0].find(Text); at != std::string::npos; at = texts[0].find(Text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("um\r\ndois\r\ntrês"), 3u);
  EXPECT_EQ(count("ajuda"), 1u);
}

}  // namespace
}  // namespace quil
