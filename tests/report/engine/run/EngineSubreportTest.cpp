// Subreports through whole runs: one running its page under the band that
// holds it, where it stands, and one printed on its parent band, whose views
// become the band's own objects for that row only.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "report/engine/model/ReportPages.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

class EngineSubreport : public test::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    AddRow("A", "primeira", 100);
    AddRow("A", "segunda", 200);
    Master = Band<TqdzMasterData>("MasterData1", 40, 30);
    Master->SetDataSet(Data);
    Memo(Master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
    Sub = new TqdzSubreport(Master);
    Sub->SetName("Subreport1");
    Sub->SetBounds(300, 10, 200, 20);
    Inner = NewPage("Page2");
    Sub->SetPage(Inner);
    Detail = Band<TqdzMasterData>("Itens", 20, 20, Inner);
    Detail->SetRowCount(3);
    Memo(Detail, "Item", "item [Line]");
  }

  TqdzMasterData* Master = nullptr;
  TqdzSubreport* Sub = nullptr;
  TqdzReportPage* Inner = nullptr;
  TqdzMasterData* Detail = nullptr;
};

TEST_F(EngineSubreport, ItsPageRunsUnderTheBandWhereTheSubreportStands) {
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  ASSERT_EQ(Pages().GetCount(), 1);
  struct Placed {
    std::string Name;
    long Left, Top;
  };
  std::vector<Placed> placed;
  for (TqdzComponent* obj : Pages().GetPage(0)->Objects())
    placed.push_back({obj->Name(), std::lround(obj->Left()), std::lround(obj->Top())});
  // Each row, then its three items from the subreport's top (10 below the
  // row's) and 300 to the right; the next row starts below the last item.
  const std::vector<std::string> expected = {"MasterData1@0,0",  "Itens@300,10", "Itens@300,30",  "Itens@300,50",
                                             "MasterData1@0,70", "Itens@300,80", "Itens@300,100", "Itens@300,120"};
  std::vector<std::string> got;
  for (const Placed& p : placed) got.push_back(p.Name + "@" + std::to_string(p.Left) + "," + std::to_string(p.Top));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Texts()[0], "primeira|item 1|item 2|item 3|segunda|item 1|item 2|item 3");
}

TEST_F(EngineSubreport, PrintedOnItsParentItsViewsJoinTheBandForThatRow) {
  Sub->SetPrintOnParent(true);
  Master->SetStretched(true);
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  ASSERT_EQ(Pages().GetCount(), 1);
  EXPECT_EQ(Layout()[0], (std::vector<std::string>{"MasterData1@0", "MasterData1@70"}));
  EXPECT_EQ(Texts()[0], "primeira|item 1|item 2|item 3|segunda|item 1|item 2|item 3");
  // The items sit where the subreport printed them inside the band.
  TqdzComponent* first = Pages().GetPage(0)->Objects()[0];
  std::vector<long> tops;
  for (TqdzComponent* obj : first->Objects())
    if (obj->MemoText() && obj->MemoText()->rfind("item", 0) == 0) {
      EXPECT_EQ(std::lround(obj->Left()), 300);
      tops.push_back(std::lround(obj->Top()));
    }
  EXPECT_EQ(tops, (std::vector<long>{10, 30, 50}));
  // Each row's band held its name and its own three items, none of the row
  // before (the subreport itself is never kept).
  EXPECT_EQ(Pages().GetPage(0)->Objects()[1]->Objects().size(), 4u);
}

// A subreport whose page holds it, at any depth, would show its page
// without end: the run fails naming that subreport and the page, running
// on its own or printed on its parent; subreports two deep that come back
// to no page they left print as ever.
TEST_F(EngineSubreport, ASubreportThatShowsAPageHoldingItIsRefusedByName) {
  struct Case {
    const char* Name;
    std::function<void()> Build;
    // Empty where the run is whole.
    std::string Error;
  };
  // A subreport beside the rows of On, showing Shown.
  const auto nested = [this](TqdzReportPage* On, const char* Name, TqdzReportPage* Shown) {
    auto* sub = new TqdzSubreport(On->FindObject(On == Inner ? "Itens" : "Linhas"));
    sub->SetName(Name);
    sub->SetBounds(200, 0, 100, 20);
    sub->SetPage(Shown);
    return sub;
  };
  // Page3, two rows "linha N".
  const auto third = [this] {
    TqdzReportPage* page = NewPage("Page3");
    auto* rows = Band<TqdzMasterData>("Linhas", 0, 20, page);
    rows->SetRowCount(2);
    Memo(rows, "Linha", "linha [Line]");
    return page;
  };
  const std::vector<Case> cases = {
      {"its own page", [&] { nested(Inner, "Volta", Inner); },
       "The subreport Volta shows the page Page2, which holds it"},
      {"its own page, printed on its parent",
       [&] {
         nested(Inner, "Volta", Inner)->SetPrintOnParent(true);
         Sub->SetPrintOnParent(true);
       },
       "The subreport Volta shows the page Page2, which holds it"},
      {"the page of the subreport that shows its own",
       [&] {
         TqdzReportPage* page3 = third();
         nested(page3, "Volta", Inner);
         nested(Inner, "Desce", page3);
       },
       "The subreport Volta shows the page Page2, which holds it"},
      {"two deep, back to no page it left", [&] { nested(Inner, "Desce", third()); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    c.Build();
    EXPECT_EQ(Prepare(), c.Error.empty());
    EXPECT_EQ(Report->Errors().Text(), c.Error.empty() ? "" : c.Error + "\r\n");
    if (c.Error.empty()) {
      ASSERT_EQ(Texts().size(), 1u);
      EXPECT_NE(Texts()[0].find("item 1|linha 1|linha 2|item 2"), std::string::npos) << Texts()[0];
    }
  }
}

}  // namespace
}  // namespace quil
