// Aggregates: the calls found in the memos of footers, the values the rows
// give them, groups, running totals, a page footer while rows are kept
// together, and the report's aggregate functions reading them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Aggregates.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

const std::string kValue = "<qdzDBDataset1.\"AD_VALOR\">";
const std::string kNota = "<qdzDBDataset1.\"AD_NOTA\">";

TEST(Get3ParamsTest, ArgumentsOfACall) {
  struct Case {
    std::string Text;
    size_t Pos;
    std::string P1, P2, P3;
    size_t End;
  };
  const std::vector<Case> cases = {
      {"SUM(a,b,c)", 3, "a", "b", "c", 10},
      {"SUM(a,b)+1", 3, "a", "b", "", 8},
      {"f()", 1, "", "", "", 3},
      {"f(a,b,c,d)", 1, "a", "b", "", 10},
      {"f((1,2),'x,y',\"p,q\")", 1, "(1,2)", "'x,y'", "\"p,q\"", 20},
      {"f(\"it's\",b)", 1, "\"it's\"", "b", "", 11},
      {"f('say \"x,y',b)", 1, "'say \"x,y'", "b", "", 15},
      {"f(g(h(1),2),3)", 1, "g(h(1),2)", "3", "", 14},
      {"f(a,b", 1, "a", "b", "", 5},
      {"xx f( açúcar ,b) tail", 4, " açúcar ", "b", "", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    size_t pos = c.Pos;
    std::string p1 = "old", p2 = "old", p3 = "old";
    Get3Params(c.Text, pos, p1, p2, p3);
    EXPECT_EQ(p1, c.P1);
    EXPECT_EQ(p2, c.P2);
    EXPECT_EQ(p3, c.P3);
    EXPECT_EQ(pos, c.End);
  }
}

// The engine's side of the report's aggregate functions: the value of an
// item shown by the band being output.
class TAggregateEngine : public test::TRecordingEngine {
public:
  explicit TAggregateEngine(TqdzReport* AReport) : TRecordingEngine(AReport), List(AReport) {}
  Variant GetAggregateValue(const std::string& Name, const std::string& Expression, TqdzComponent* Band,
                            int Flags) override {
    return List.GetValue(CurBand, Name, Expression, Band, Flags);
  }
  TqdzAggregateList List;
  TqdzComponent* CurBand = nullptr;
};

// A page with a master band over a table of notes, its footer, a group
// with its footer, a page footer and a report summary; the band tree is
// connected as the engine's preparation leaves it.
class AggregatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    qdzRegisterEngineClasses([](TqdzReport* R) { return std::make_unique<TAggregateEngine>(R); },
                             [](TqdzReport* R) { return std::make_unique<test::TRecordingPages>(R); },
                             [](TqdzCustomPreviewPages* P) { return std::make_unique<test::TRecordingOutline>(P); });
    Table = std::make_unique<TFDMemTable>();
    Table->SetName("memNotas");
    Table->FieldDefs().Add("AD_GRUPO", ftString, 3);
    Table->FieldDefs().Add("AD_VALOR", ftCurrency);
    Table->FieldDefs().Add("AD_NOTA", ftFloat);
    Table->Open();
    Report = test::QuietReport();
    Report->SetName("Report1");
    Data = new TqdzDBDataset(Report.get());
    Data->SetName("qdzDBDataset1");
    Data->SetDataSet(Table.get());
    Report->DataSets()->Add(Data);
    Page = new TqdzReportPage(Report.get());
    Page->SetName("Page1");
    Group = new TqdzGroupHeader(Page);
    Group->SetName("GroupHeader1");
    Master = new TqdzMasterData(Page);
    Master->SetName("MasterData1");
    Master->SetDataSet(Data);
    Master->SetVisible(true);
    GroupFooter = new TqdzGroupFooter(Page);
    GroupFooter->SetName("GroupFooter1");
    Footer = new TqdzFooter(Page);
    Footer->SetName("Footer1");
    PageFooter = new TqdzPageFooter(Page);
    PageFooter->SetName("PageFooter1");
    ColumnFooter = new TqdzColumnFooter(Page);
    ColumnFooter->SetName("ColumnFooter1");
    Summary = new TqdzReportSummary(Page);
    Summary->SetName("ReportSummary1");
    Page->SubBands().Add(Master);
    Master->SetFooter(Footer);
    Master->SetGroup(Group);
    Group->SubBands().Add(Group);
    Group->SetFooter(GroupFooter);
    ASSERT_TRUE(Report->PrepareScript());
  }
  void TearDown() override {
    Report.reset();
    Table.reset();
  }

  TAggregateEngine& Engine() { return *dynamic_cast<TAggregateEngine*>(Report->Engine()); }
  TqdzAggregateList& List() { return Engine().List; }

  TqdzMemoView* Memo(TqdzBand* Band, const std::string& Text) {
    auto* memo = new TqdzMemoView(Band);
    memo->SetName("Memo" + std::to_string(++MemoCount));
    memo->SetMemoText(Text);
    return memo;
  }

  void AddRow(const std::string& Key, double Value, std::optional<double> Nota) {
    Table->Append();
    Table->FieldByName("AD_GRUPO")->SetAsString(Key);
    Table->FieldByName("AD_VALOR")->SetAsCurrency(Currency::FromDouble(Value));
    if (Nota) Table->FieldByName("AD_NOTA")->SetAsFloat(*Nota);
    Table->Post();
  }

  // Rows 1 to Rows (their values), summed by the page's, the column's and
  // the data band's footers, the run's aggregates started; the call the
  // footers show.
  std::string SummedByTheFooters(int Rows) {
    for (int i = 1; i <= Rows; ++i) AddRow("A", i, std::nullopt);
    for (TqdzBand* footer : std::initializer_list<TqdzBand*>{PageFooter, ColumnFooter, Footer})
      Memo(footer, "[SUM(" + kValue + ")]");
    List().AddItems(Page);
    Report->DataSets()->Initialize();
    return "SUM(" + kValue + ")";
  }

  // The value a memo of Band reads through the report's functions.
  Variant Shown(TqdzBand* Band, const std::string& Call) {
    Engine().CurBand = Band;
    return Report->Calc(Call);
  }

  ScopedFormatSettings FPtBR{TFormatSettings::PtBR()};
  std::unique_ptr<TFDMemTable> Table;
  std::unique_ptr<TqdzReport> Report;
  TqdzDBDataset* Data = nullptr;
  TqdzReportPage* Page = nullptr;
  TqdzGroupHeader* Group = nullptr;
  TqdzMasterData* Master = nullptr;
  TqdzGroupFooter* GroupFooter = nullptr;
  TqdzFooter* Footer = nullptr;
  TqdzPageFooter* PageFooter = nullptr;
  TqdzColumnFooter* ColumnFooter = nullptr;
  TqdzReportSummary* Summary = nullptr;
  int MemoCount = 0;
};

TEST_F(AggregatesTest, ParseNameTakesACallApart) {
  struct Case {
    std::string Call;
    TqdzAggregateFunction Func;
    std::string Expression;
    TqdzDataBand* Band;
    bool CountInvisible, DontReset;
  };
  const std::vector<Case> cases = {
      {"sum( " + kValue + " , MasterData1 , 2 )", agSum, kValue, Master, false, true},
      {"Avg(" + kValue + ")", agAvg, kValue, nullptr, false, false},
      {"MIN(x,,1)", agMin, "x", nullptr, true, false},
      {"MAX(x,MasterData1,3)", agMax, "x", Master, true, true},
      {"COUNT(MasterData1,1)", agCount, "", Master, true, false},
      {"count( MasterData1 )", agCount, "", Master, false, false},
      // No data band of that name, or an object that is none.
      {"SUM(x,Nada)", agSum, "x", nullptr, false, false},
      {"SUM(x,Footer1)", agSum, "x", nullptr, false, false},
      // Any other name counts.
      {"MEDIAN(MasterData1)", agCount, "MasterData1", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Call);
    TqdzAggregateFunction func = agSum;
    std::string expression = "old";
    TqdzDataBand* band = Master;
    bool invisible = true, dontReset = true;
    List().ParseName(c.Call, func, expression, band, invisible, dontReset);
    EXPECT_EQ(func, c.Func);
    EXPECT_EQ(expression, c.Expression);
    EXPECT_EQ(band, c.Band);
    EXPECT_EQ(invisible, c.CountInvisible);
    EXPECT_EQ(dontReset, c.DontReset);
  }
}

TEST_F(AggregatesTest, CallsFoundInMemosOfTheBandsThatShowTotals) {
  Report->Variables()->SetVariable("vTotal", "SUM(" + kNota + ",MasterData1,2)");
  Report->Variables()->SetVariable("vTexto", "'SUM(nada)'");
  Memo(Footer, "Total: [SUM(" + kValue + ")] de [COUNT(MasterData1)] notas\n[IIF(1 > 0, MAX(" + kValue +
                   "), 0)] [vTotal] [vTexto]");
  // A space before the parenthesis, and calls inside quotes, are no calls.
  Memo(Footer, "[SUM (" + kValue + ")] ['SUM(" + kValue + ")'] [\"COUNT(MasterData1)\"]");
  // Memos whose expressions are off, or other delimiters.
  Memo(Footer, "[SUM(" + kValue + ")]")->SetAllowExpressions(false);
  TqdzMemoView* angled = Memo(GroupFooter, "{{AVG(" + kNota + ")}} [MIN(" + kNota + ")]");
  angled->SetExpressionDelimiters("{{,}}");
  Memo(PageFooter, "[sum(" + kValue + ")]");
  Memo(ColumnFooter, "[COUNT(MasterData1)]");
  Memo(Summary, "[Min(" + kNota + ")]");
  // The data band itself and the page header show no totals.
  Memo(Master, "[SUM(" + kValue + ")]");
  List().AddItems(Page);

  struct Expected {
    TqdzAggregateFunction Func;
    std::string Expression;
    TqdzBand* Parent;
    bool DontReset;
  };
  const std::vector<Expected> expected = {
      {agSum, kValue, Footer, false},     {agCount, "", Footer, false},       {agMax, kValue, Footer, false},
      {agSum, kNota, Footer, true},       {agAvg, kNota, GroupFooter, false}, {agSum, kValue, PageFooter, false},
      {agCount, "", ColumnFooter, false}, {agMin, kNota, Summary, false},
  };
  ASSERT_EQ(List().Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < List().Count(); ++i) {
    SCOPED_TRACE(i);
    const TqdzAggregateItem* item = List().Items(i);
    EXPECT_EQ(item->AggregateFunction(), expected[static_cast<size_t>(i)].Func);
    EXPECT_EQ(item->Expression(), expected[static_cast<size_t>(i)].Expression);
    EXPECT_EQ(item->ParentBand(), expected[static_cast<size_t>(i)].Parent);
    EXPECT_EQ(item->DontReset(), expected[static_cast<size_t>(i)].DontReset);
    EXPECT_EQ(item->Band(), Master);
    EXPECT_EQ(item->EndsAPage(), item->ParentBand() == PageFooter || item->ParentBand() == ColumnFooter);
  }
  EXPECT_EQ(List().Items(0)->MemoName(), "Memo1");
}

TEST_F(AggregatesTest, VariablesNamingThemselvesOrEachOtherAreScannedOnce) {
  // Each of these scanned its value again and again before the scan kept
  // its path.
  Report->Variables()->SetVariable("vA", "vB + 1");
  Report->Variables()->SetVariable("vB", "vA * 2 + SUM(" + kValue + ")");
  Report->Variables()->SetVariable("vSelf", "vSelf");
  Report->Variables()->SetVariable("vC", "COUNT(MasterData1) + vC");
  Memo(Footer, "[vA] [vSelf] [vC] [vB]");
  List().AddItems(Page);
  ASSERT_EQ(List().Count(), 3);
  EXPECT_EQ(List().Items(0)->AggregateFunction(), agSum);
  EXPECT_EQ(List().Items(1)->AggregateFunction(), agCount);
  EXPECT_EQ(List().Items(2)->AggregateFunction(), agSum);
}

TEST_F(AggregatesTest, RowsGroupsAndRunningTotals) {
  AddRow("A", 10.10, 4);
  AddRow("A", 20.20, std::nullopt);
  AddRow("A", 0.01, 8);
  AddRow("B", 5.55, std::nullopt);
  AddRow("B", 4.45, 1);
  Memo(GroupFooter, "[SUM(" + kValue + ")] [SUM(" + kValue + ",MasterData1,2)] [COUNT(MasterData1)] [AVG(" + kNota +
                        ")] [MIN(" + kValue + ")] [MAX(" + kValue + ")]");
  Memo(Footer, "[SUM(" + kValue + ")] [AVG(" + kNota + ")] [COUNT(MasterData1)]");
  List().AddItems(Page);
  ASSERT_EQ(List().Count(), 9);
  // Empty notes stay Null, so that the average leaves them out.
  Report->EngineOptions()->SetConvertNulls(false);
  Report->DataSets()->Initialize();

  const std::string sum = "SUM(" + kValue + ")";
  const std::string running = "SUM(" + kValue + ",MasterData1,2)";
  const std::string count = "COUNT(MasterData1)";
  const std::string avg = "AVG(" + kNota + ")";
  // Before any row: nothing gives 0, an average over no rows too.
  EXPECT_EQ(Shown(GroupFooter, sum), Variant(0));
  EXPECT_EQ(Shown(Footer, avg), Variant(0));
  EXPECT_EQ(Shown(Footer, count), Variant(0));

  struct Expect {
    int Rows;
    Currency Sum, Running, Min, Max;
    int Count;
    double Avg;
  };
  const std::vector<Expect> groups = {
      {3, Currency::FromDouble(30.31), Currency::FromDouble(30.31), Currency::FromDouble(0.01),
       Currency::FromDouble(20.20), 3, 6.0},
      {2, Currency::FromDouble(10.00), Currency::FromDouble(40.31), Currency::FromDouble(4.45),
       Currency::FromDouble(5.55), 2, 1.0},
  };
  Data->First();
  for (const Expect& g : groups) {
    for (int i = 0; i < g.Rows; ++i) {
      List().AddValue(Master);
      Data->Next();
    }
    EXPECT_EQ(Shown(GroupFooter, sum).AsCurrency(), g.Sum);
    EXPECT_EQ(Shown(GroupFooter, running).AsCurrency(), g.Running);
    EXPECT_EQ(Shown(GroupFooter, count), Variant(g.Count));
    EXPECT_DOUBLE_EQ(Shown(GroupFooter, avg).AsDouble(), g.Avg);
    EXPECT_EQ(Shown(GroupFooter, "MIN(" + kValue + ")").AsCurrency(), g.Min);
    EXPECT_EQ(Shown(GroupFooter, "MAX(" + kValue + ")").AsCurrency(), g.Max);
    List().Reset(GroupFooter);
  }
  EXPECT_EQ(Shown(Footer, sum).AsCurrency(), Currency::FromDouble(40.31));
  EXPECT_DOUBLE_EQ(Shown(Footer, avg).AsDouble(), 13.0 / 3);
  EXPECT_EQ(Shown(Footer, count), Variant(5));
  // No item of that band, flags or expression.
  EXPECT_TRUE(VarIsNull(List().GetValue(Footer, "SUM", kNota, nullptr, 0)));
  EXPECT_TRUE(VarIsNull(List().GetValue(Footer, "SUM", kValue, nullptr, 2)));
  EXPECT_TRUE(VarIsNull(List().GetValue(Footer, "SUM", kValue, Footer, 0)));
  EXPECT_FALSE(VarIsNull(List().GetValue(Footer, "sum", "  " + kValue + " ", Master, 0)));

  // The last row withdrawn, from the running total too, which its footer
  // does not reset; then it is cleared between passes.
  List().DeleteValue(Master);
  EXPECT_EQ(Shown(Footer, count), Variant(4));
  EXPECT_EQ(Shown(GroupFooter, running).AsCurrency(), Currency::FromDouble(35.86));
  List().Reset(GroupFooter);
  EXPECT_EQ(Shown(GroupFooter, running).AsCurrency(), Currency::FromDouble(35.86));
  List().ClearValues();
  EXPECT_EQ(Shown(GroupFooter, running), Variant(0));
}

TEST_F(AggregatesTest, HiddenRowsCountOnlyWhenAsked) {
  AddRow("A", 1, 1);
  AddRow("A", 2, 2);
  Memo(Footer, "[COUNT(MasterData1)] [COUNT(MasterData1,1)] [SUM(" + kValue + ",MasterData1,1)]");
  List().AddItems(Page);
  Report->DataSets()->Initialize();
  Data->First();
  List().AddValue(Master);
  Master->SetVisible(false);
  Data->Next();
  List().AddValue(Master);
  EXPECT_EQ(Shown(Footer, "COUNT(MasterData1)"), Variant(1));
  EXPECT_EQ(Shown(Footer, "COUNT(MasterData1,1)"), Variant(2));
  EXPECT_EQ(Shown(Footer, "SUM(" + kValue + ",MasterData1,1)").AsCurrency(), Currency::FromDouble(3));
}

TEST_F(AggregatesTest, APageOrColumnFooterCountsAMovedBlockOnTheNextPageOnly) {
  const std::string sum = SummedByTheFooters(4);
  Data->First();
  List().AddValue(Master);
  // Rows 2 and 3 are kept together and do not fit: they move on.
  List().StartKeep();
  for (int i = 0; i < 2; ++i) {
    Data->Next();
    List().AddValue(Master);
  }
  for (TqdzBand* footer : {static_cast<TqdzBand*>(PageFooter), static_cast<TqdzBand*>(ColumnFooter)}) {
    EXPECT_EQ(Shown(footer, sum).AsCurrency(), Currency::FromDouble(1));
    List().Reset(footer);
  }
  List().EndKeep();
  Data->Next();
  List().AddValue(Master);
  EXPECT_EQ(Shown(PageFooter, sum).AsCurrency(), Currency::FromDouble(9));
  EXPECT_EQ(Shown(ColumnFooter, sum).AsCurrency(), Currency::FromDouble(9));
  // The footer of the data band counts every row.
  EXPECT_EQ(Shown(Footer, sum).AsCurrency(), Currency::FromDouble(10));
}

// A row whose first part waits for the next column or page: the page's and
// the column's footers count it where it is let in, with its own value (the
// dataset has moved on since), into a kept block while one is open, and
// once; the data band's footer counts it at once.
TEST_F(AggregatesTest, ARowSetAsideCountsOnAPageWhereItIsLetIn) {
  const std::string sum = SummedByTheFooters(3);
  const auto pageAndColumn = [&](double Expected) {
    for (TqdzBand* footer : {static_cast<TqdzBand*>(PageFooter), static_cast<TqdzBand*>(ColumnFooter)})
      EXPECT_EQ(Shown(footer, sum).AsCurrency(), Currency::FromDouble(Expected)) << footer->Name();
  };
  Data->First();
  const int32_t first = List().AddValueAside(Master);
  Data->Next();
  List().AddValue(Master);
  Data->Next();
  const int32_t third = List().AddValueAside(Master);
  EXPECT_NE(first, third);
  pageAndColumn(2);
  EXPECT_EQ(Shown(Footer, sum).AsCurrency(), Currency::FromDouble(6));
  List().Reset(PageFooter);
  List().Reset(ColumnFooter);
  List().LetRowIn(Master, first);
  pageAndColumn(1);
  List().StartKeep();
  List().LetRowIn(Master, third);
  pageAndColumn(1);
  List().EndKeep();
  pageAndColumn(4);
  List().LetRowIn(Master, first);
  pageAndColumn(4);
  EXPECT_EQ(Shown(Footer, sum).AsCurrency(), Currency::FromDouble(6));
}

}  // namespace
}  // namespace quil
