// Pointers between the components of a report: datasets, data sources and
// tables, flow-to memos, child bands, subreport pages, the report that
// opened a dataset, the source copy of a template object. Each case makes
// its links, frees one side, and uses the other side the way the program
// does; under AddressSanitizer a pointer left behind is a read of freed
// memory. Then the report itself is freed with whatever is left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/common/Errors.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// A report of one page with a data page, and what the cases build on it.
struct TScene {
  // The only member that frees anything. The raw pointers below are borrowed from the report: a
  // case that deletes one, or resets the report, must not touch that member again.
  std::unique_ptr<TqdzReport> Report = test::QuietReport();
  TqdzDataPage* DataPage = nullptr;
  TqdzReportPage* Page = nullptr;
  TqdzMasterData* Band = nullptr;

  // The report owns both pages and the page holds the band, so a case may delete an object early
  // or leave it to the report. An object deleted early must leave its owner and its parent, or the
  // report would free it a second time.
  TScene() {
    Report->SetName("Report1");
    DataPage = new TqdzDataPage(Report.get());
    DataPage->SetName("Data");
    Page = NewPage("Page1");
    Band = new TqdzMasterData(Page);
    Band->SetName("MasterData1");
    Band->SetHeight(20);
  }

  // The page belongs to the report; the pointer is for the case to use or to delete early. The
  // name must be free in the report.
  TqdzReportPage* NewPage(const std::string& Name) {
    auto* page = new TqdzReportPage(Report.get());
    page->SetName(Name);
    return page;
  }
  // The range ends by count, at two records, so the dataset has a length without a table or an
  // event behind it. It is placed on the data page and goes with the report unless the case
  // deletes or moves it.
  TqdzUserDataSet* NewDataSet(const std::string& Name) {
    auto* data = new TqdzUserDataSet(DataPage);
    data->SetName(Name);
    data->SetRangeEnd(reCount);
    data->SetRangeEndCount(2);
    return data;
  }
  // Memos sit on Band, so deleting the band or its page takes them along. A case that deletes a
  // memo itself has to do so before that.
  TqdzMemoView* NewMemo(const std::string& Name) {
    auto* memo = new TqdzMemoView(Band);
    memo->SetName(Name);
    memo->SetBounds(0, 0, 100, 20);
    return memo;
  }
  // A new subreport on the band, showing Shows.
  TqdzSubreport* NewSubreport(const std::string& Name, TqdzReportPage* Shows) {
    // The subreport sits on Band, while Shows is merely linked, not owned. Shows may be the very
    // page that holds the band, which closes a circle of page, band, subreport and page.
    auto* sub = new TqdzSubreport(Band);
    sub->SetName(Name);
    sub->SetPage(Shows);
    return sub;
  }
  // A new memo, the band and the page read Data; the memo.
  TqdzMemoView* ReadByAll(TqdzDataSet* Data) {
    // Gives one dataset three holders of different classes. The report is not among them; a case
    // that wants it as a holder sets it separately.
    TqdzMemoView* memo = NewMemo("Memo1");
    memo->SetDataSet(Data);
    Band->SetDataSet(Data);
    Page->SetDataSet(Data);
    return memo;
  }
};

// A memory table of one text column and two rows.
std::unique_ptr<TFDMemTable> NewTable() {
  // The table has no owner, so the unique_ptr is what frees it. A case that hands it to an owning
  // component has to call release() first, or it would be freed twice.
  auto table = std::make_unique<TFDMemTable>();
  table->SetName("memNotas");
  // The field has to be defined before Open, which builds the table's columns; the rows can be
  // appended only once it is open.
  table->FieldDefs().Add("AD_SERIE", ftString, 3);
  table->Open();
  for (const char* serie : {"1", "2"}) {
    table->Append();
    table->FieldByName("AD_SERIE")->SetAsString(serie);
    table->Post();
  }
  // The appends leave the cursor on the last row. Going back to the first makes "1" the current
  // value of AD_SERIE for whoever reads next.
  table->First();
  return table;
}

// One named case. Run gets a scene of its own, so what it frees or rearranges cannot reach the
// next case.
struct TLinkCase {
  const char* Name;
  // Lambdas that capture a local helper by reference fit here, as RunAll calls them before the
  // test that holds the helper returns.
  std::function<void(TScene&)> Run;
};

class ComponentLinks : public ::testing::Test {
protected:
  // Runs ahead of each test's body, hence before the first scene makes a report.
  void SetUp() override { test::StartReportScripting(); }

  // Runs the cases in order, each in a fresh scene. A failed ASSERT leaves just the lambda it
  // stands in, so the following cases still run. The name in SCOPED_TRACE tells which case an
  // expectation failed in.
  static void RunAll(const std::vector<TLinkCase>& Cases) {
    for (const TLinkCase& c : Cases) {
      SCOPED_TRACE(c.Name);
      auto scene = std::make_unique<TScene>();
      c.Run(*scene);
      // The second half of each check. The locals of the case, such as a data source or a form on
      // its stack, are gone by now, so whatever is left in the report must have let go of them
      // before it is freed here.
      scene.reset();
    }
  }
};

TEST_F(ComponentLinks, ADatasetFreedLeavesNoViewBandPageOrReportPointingAtIt) {
  RunAll({
      {"memo's dataset",
       [](TScene& s) {
         TqdzMemoView* memo = s.NewMemo("Memo1");
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         memo->SetDataSet(data);
         // Sets the pointer already held. The repeat must neither cancel the link nor leave a
         // second one behind: the delete below still has to clear the memo.
         memo->SetDataSet(data);
         delete data;
         EXPECT_EQ(memo->DataSet(), nullptr);
         // The name outlives the pointer: with the dataset gone the memo still answers "Itens",
         // while DataSet() is null.
         EXPECT_EQ(memo->DataSetName(), "Itens");
       }},
      {"data band's dataset",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         s.Band->SetDataSet(data);
         // Names the dataset the band already holds, so the same link is made once by pointer and
         // once by name. Its end must clear the pointer and keep the name.
         s.Band->SetDataSetName("Itens");
         delete data;
         EXPECT_EQ(s.Band->DataSet(), nullptr);
         EXPECT_EQ(s.Band->DataSetName(), "Itens");
       }},
      {"page's dataset",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         s.Page->SetDataSet(data);
         s.Page->SetDataSet(data);
         delete data;
         EXPECT_EQ(s.Page->DataSet(), nullptr);
         EXPECT_EQ(s.Page->DataSetName(), "Itens");
       }},
      {"report's dataset and its list",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         s.Report->SetDataSet(data);
         s.Report->SetDataSet(data);
         s.Report->DataSets()->Add(data);
         // Added twice on purpose. Whatever the list makes of the second call, a count of 0 after
         // the delete means that no entry was left.
         s.Report->DataSets()->Add(data);
         delete data;
         EXPECT_EQ(s.Report->DataSet(), nullptr);
         EXPECT_EQ(s.Report->GetDataset("Itens"), nullptr);
         EXPECT_EQ(s.Report->DataSets()->Count(), 0);
       }},
      {"every holder at once, then the holders",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         TqdzMemoView* memo = s.NewMemo("Memo1");
         memo->SetDataSet(data);
         s.Band->SetDataSet(data);
         s.Page->SetDataSet(data);
         s.Report->SetDataSet(data);
         s.Report->DataSets()->Add(data);
         // One holder lets go: the others still hear of the end.
         memo->SetDataSet(nullptr);
         // Three direct holders and the list are still linked at this point. They are freed later,
         // with the scene, and must not look for the dataset then.
         delete data;
         EXPECT_EQ(s.Band->DataSet(), nullptr);
         EXPECT_EQ(s.Page->DataSet(), nullptr);
         EXPECT_EQ(s.Report->DataSet(), nullptr);
       }},
  });
}

// The reverse order: the holder goes first. There is nothing left to ask, so these cases hold no
// expectations; they pass when the later end of the dataset writes to no freed holder.
TEST_F(ComponentLinks, AHolderFreedIsNotToldOfItsDatasetsEnd) {
  RunAll({
      {"memo",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         TqdzMemoView* memo = s.NewMemo("Memo1");
         memo->SetDataSet(data);
         delete memo;
         delete data;
       }},
      {"band",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         s.Band->SetDataSet(data);
         // The band also has to leave the page's children here, or the scene would free it again.
         // The dataset lives on the data page and is not touched by this.
         delete s.Band;
         delete data;
       }},
      {"page",
       [](TScene& s) {
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         s.Page->SetDataSet(data);
         // Takes Band along, as the band is the page's child. Both members of the scene are stale
         // from here on.
         delete s.Page;
         delete data;
       }},
      {"report, the dataset living on",
       [](TScene& s) {
         // Has no owner and lives on the stack, so it outlasts the report that is reset below. Its
         // destructor then runs at the end of the case and must not report to that report or to
         // its dataset list.
         TqdzUserDataSet outside;
         outside.SetName("Fora");
         s.Report->SetDataSet(&outside);
         s.Report->DataSets()->Add(&outside);
         s.Report.reset();
       }},
  });
}

// Two memos can point at each other, which makes two links between the same pair of objects.
// Dropping one must not drop the notice that the other depends on, and the four cases take the
// links apart in different orders.
TEST_F(ComponentLinks, MemosFlowingToEachOtherForgetWhicheverIsFreed) {
  RunAll({
      {"one lets go, then is freed",
       [](TScene& s) {
         TqdzMemoView* first = s.NewMemo("Memo1");
         TqdzMemoView* second = s.NewMemo("Memo2");
         first->SetFlowTo(second);
         second->SetFlowTo(first);
         // Ends the link from first to second; the one from second to first stands. Freeing first
         // must therefore still clear second's pointer.
         first->SetFlowTo(nullptr);
         delete first;
         ASSERT_EQ(second->FlowTo(), nullptr);
       }},
      {"one lets go, the other is freed",
       [](TScene& s) {
         TqdzMemoView* first = s.NewMemo("Memo1");
         TqdzMemoView* second = s.NewMemo("Memo2");
         first->SetFlowTo(second);
         second->SetFlowTo(first);
         // Second's pointer is null from here, before the delete. The case is about the other
         // link: first still points at second when it is freed, and second, freed later with the
         // scene, must not look back for it.
         second->SetFlowTo(nullptr);
         delete first;
         EXPECT_EQ(second->FlowTo(), nullptr);
       }},
      {"both flow on, one is freed",
       [](TScene& s) {
         TqdzMemoView* first = s.NewMemo("Memo1");
         TqdzMemoView* second = s.NewMemo("Memo2");
         first->SetFlowTo(second);
         second->SetFlowTo(first);
         delete second;
         EXPECT_EQ(first->FlowTo(), nullptr);
       }},
      {"a chain, the middle freed",
       [](TScene& s) {
         TqdzMemoView* first = s.NewMemo("Memo1");
         TqdzMemoView* middle = s.NewMemo("Memo2");
         TqdzMemoView* last = s.NewMemo("Memo3");
         first->SetFlowTo(middle);
         middle->SetFlowTo(last);
         // Middle is a target of first and a holder of last, and repeats its own link. Its end has
         // to settle both roles: first is cleared, and last, freed afterwards, must not reach back
         // to it.
         middle->SetFlowTo(last);
         delete middle;
         EXPECT_EQ(first->FlowTo(), nullptr);
         delete last;
       }},
  });
}

// A child band is placed on the page and merely linked from the parent band. SetChild passes no
// ownership, which is why the second case can free the band and then still has the child to free.
TEST_F(ComponentLinks, ChildBandsAreForgottenEitherWay) {
  RunAll({
      {"the child freed",
       [](TScene& s) {
         auto* child = new TqdzChild(s.Page);
         s.Band->SetChild(child);
         s.Band->SetChild(child);
         delete child;
         EXPECT_EQ(s.Band->Child(), nullptr);
       }},
      {"the parent band freed, then the child",
       [](TScene& s) {
         auto* child = new TqdzChild(s.Page);
         s.Band->SetChild(child);
         delete s.Band;
         delete child;
       }},
  });
}

TEST_F(ComponentLinks, TwoSubreportsNamingOnePageAreSafeToFreeInAnyOrder) {
  // Two subreports that show the same page. The page answers a single SubReport(), so it has to
  // fall back on the other one when the one it names goes away.
  struct TSubreports {
    TqdzSubreport* First;
    TqdzSubreport* Second;
    TqdzReportPage* Inner;
  };
  // The inner page after the page holding the subreports, or before it.
  const auto make = [](TScene& s, bool InnerFirst) {
    TqdzReportPage* inner = s.NewPage("Inner");
    // Moves the inner page to the front of the report's list, ahead of the page that holds the
    // subreports. This turns round the order in which the two meet their end when the report is
    // freed.
    if (InnerFirst) inner->SetIndex(0);
    auto* first = new TqdzSubreport(s.Band);
    first->SetName("Subreport1");
    auto* second = new TqdzSubreport(s.Band);
    second->SetName("Subreport2");
    first->SetPage(inner);
    second->SetPage(inner);
    return TSubreports{first, second, inner};
  };
  RunAll({
      {"the page freed",
       [&](TScene& s) {
         const TSubreports t = make(s, false);
         // Both subreports have to be told, although the page's SubReport() can name one of them
         // alone.
         delete t.Inner;
         EXPECT_EQ(t.First->Page(), nullptr);
         EXPECT_EQ(t.Second->Page(), nullptr);
       }},
      {"one subreport freed, the page still shown by the other",
       [&](TScene& s) {
         const TSubreports t = make(s, false);
         // With second gone the page is still shown by first and must name it. When first goes
         // too, nothing shows the page any more and IsSubReport() turns false.
         delete t.Second;
         EXPECT_TRUE(t.Inner->IsSubReport());
         EXPECT_EQ(t.Inner->SubReport(), t.First);
         delete t.First;
         EXPECT_FALSE(t.Inner->IsSubReport());
       }},
      {"the first moved to another page",
       [&](TScene& s) {
         const TSubreports t = make(s, false);
         TqdzReportPage* other = s.NewPage("Other");
         // Leaves Inner to the second subreport, which it has to name now. The first hangs on the
         // new page alone, so the end of Other clears it.
         t.First->SetPage(other);
         EXPECT_TRUE(t.Inner->IsSubReport());
         EXPECT_EQ(t.Inner->SubReport(), t.Second);
         delete other;
         EXPECT_EQ(t.First->Page(), nullptr);
       }},
      {"the report freed, the page last", [&](TScene& s) { make(s, false); }},
      {"the report freed, the page first", [&](TScene& s) { make(s, true); }},
  });
}

TEST_F(ComponentLinks, ADatabaseDatasetForgetsItsTableAndSourceWhicheverGoes) {
  RunAll({
      {"the table behind a source freed",
       [](TScene& s) {
         std::unique_ptr<TFDMemTable> table = NewTable();
         TDataSource source;
         source.SetDataSet(table.get());
         auto* data = new TqdzDBDataset(s.DataPage);
         data->SetName("qdzDBDataset1");
         data->SetDataSource(&source);
         // The dataset holds no table of its own here; it reaches one through the source. When the
         // table goes, the source has none to give, and DS() turns null although the source is
         // still set.
         EXPECT_EQ(data->DS(), table.get());
         table.reset();
         EXPECT_EQ(data->DS(), nullptr);
         // Reading without a table raises an error that names the dataset, rather than touching
         // the old table.
         EXPECT_EQ(test::MessageOf([&] { data->First(); }), "DataSet qdzDBDataset1 is not connected to data");
       }},
      {"the source given another table, the first one freed",
       [](TScene& s) {
         std::unique_ptr<TFDMemTable> first = NewTable();
         std::unique_ptr<TFDMemTable> second = NewTable();
         TDataSource source;
         source.SetDataSet(first.get());
         auto* data = new TqdzDBDataset(s.DataPage);
         data->SetName("qdzDBDataset1");
         data->SetDataSource(&source);
         s.Report->DataSets()->Add(data);
         s.Report->DataSets()->Initialize();
         // The run began on the first table, and the source changes in the middle of it. The first
         // table is then freed before Finalize, which must not go back to it.
         source.SetDataSet(second.get());
         first.reset();
         s.Report->DataSets()->Finalize();
         // A new run takes the table the source has now. Both tables hold the same rows, so it is
         // the check on DS(), not the value "1", that tells them apart.
         s.Report->DataSets()->Initialize();
         EXPECT_EQ(data->DS(), second.get());
         data->First();
         EXPECT_EQ(data->GetValue("AD_SERIE").AsString(), "1");
         s.Report->DataSets()->Finalize();
       }},
      {"the source freed",
       [](TScene& s) {
         std::unique_ptr<TFDMemTable> table = NewTable();
         auto source = std::make_unique<TDataSource>();
         source->SetDataSet(table.get());
         auto* data = new TqdzDBDataset(s.DataPage);
         data->SetName("qdzDBDataset1");
         data->SetDataSource(source.get());
         // The table is still alive, but the dataset knew it through the source alone. Both
         // pointers have to read null afterwards.
         source.reset();
         EXPECT_EQ(data->DataSource(), nullptr);
         EXPECT_EQ(data->DS(), nullptr);
       }},
      {"the dataset freed in the middle of a run, the table closed and freed after",
       [](TScene& s) {
         std::unique_ptr<TFDMemTable> table = NewTable();
         auto* data = new TqdzDBDataset(s.DataPage);
         data->SetName("qdzDBDataset1");
         data->SetDataSet(table.get());
         data->Initialize();
         data->First();
         // Freed between Initialize and Finalize, so the run is never ended in the ordinary way.
         // Closing and opening the table fires its events, and a handler left over from the run
         // would be called on freed memory.
         delete data;
         table->Close();
         table->Open();
         table.reset();
       }},
      {"the report that opened it freed, the dataset living on",
       [](TScene& s) {
         std::unique_ptr<TFDMemTable> table = NewTable();
         // Declared after the table, so it is destroyed before it. It has no owner and outlives
         // the report, which opened it through its list and is reset in mid run.
         TqdzDBDataset data;
         data.SetName("qdzDBDataset1");
         data.SetDataSet(table.get());
         s.Report->DataSets()->Add(&data);
         s.Report->DataSets()->Initialize();
         s.Report.reset();
         // A field it does not have is told to no report any more.
         data.First();
         // With no report to complain to, a field the table lacks reads as null.
         EXPECT_TRUE(VarIsNull(data.GetValue("AD_NADA")));
         data.Finalize();
       }},
  });
}

TEST_F(ComponentLinks, APageWhoseOwnBandShowsItIsFreedWithItsSubreport) {
  RunAll({
      {"the subreport on the page's band names the page",
       [](TScene& s) {
         s.NewSubreport("Subreport1", s.Page);
         // Page holds Band, Band holds the subreport, and the subreport names Page. Freeing the
         // page thus frees a holder of itself on the way, and neither end may use the other once
         // it is gone.
         delete s.Page;
       }},
      {"a second subreport elsewhere names it too",
       [](TScene& s) {
         TqdzReportPage* other = s.NewPage("Page2");
         auto* band = new TqdzMasterData(other);
         band->SetName("MasterData2");
         auto* own = new TqdzSubreport(s.Band);
         own->SetName("Subreport1");
         auto* elsewhere = new TqdzSubreport(band);
         elsewhere->SetName("Subreport2");
         own->SetPage(s.Page);
         elsewhere->SetPage(s.Page);
         // One of the two holders dies inside this call, the other survives on Page2 and must be
         // cleared.
         delete s.Page;
         EXPECT_EQ(elsewhere->Page(), nullptr);
       }},
      {"the page cleared by the report",
       [](TScene& s) {
         s.NewSubreport("Subreport1", s.Page);
         // The scene's Page and Band are stale after this.
         s.Report->Clear();
       }},
  });
}

// As a script's Create(Owner) does: the component goes to another owner
// and keeps its place in the tree.
TEST_F(ComponentLinks, AComponentGivenToAnotherOwnerKeepsItsLinks) {
  // Changing owner cuts links unevenly. A moved object keeps what it points at, while those that
  // pointed at it let go as if it had been freed. A link made or kept across owners must still be
  // cleared when its target ends.
  RunAll({
      {"a memo moved, the memo it flows to freed",
       [](TScene& s) {
         TComponent form;
         TqdzMemoView* first = s.NewMemo("Memo1");
         TqdzMemoView* second = s.NewMemo("Memo2");
         first->SetFlowTo(second);
         form.InsertComponent(first);
         EXPECT_EQ(first->FlowTo(), second);
         delete second;
         EXPECT_EQ(first->FlowTo(), nullptr);
         // The memo leaves two places at once: the form that owns it now and the band that is
         // still its parent.
         delete first;
       }},
      {"the memo flowed to moved: let go with its link",
       [](TScene& s) {
         TComponent form;
         TqdzMemoView* first = s.NewMemo("Memo1");
         TqdzMemoView* second = s.NewMemo("Memo2");
         first->SetFlowTo(second);
         form.InsertComponent(second);
         EXPECT_EQ(first->FlowTo(), nullptr);
         // Pointed at again across owners, and heard of at its end.
         first->SetFlowTo(second);
         delete second;
         EXPECT_EQ(first->FlowTo(), nullptr);
       }},
      {"a subreport moved, its page freed, then the subreport freed",
       [](TScene& s) {
         TComponent form;
         TqdzReportPage* inner = s.NewPage("Inner");
         TqdzSubreport* sub = s.NewSubreport("Subreport1", inner);
         form.InsertComponent(sub);
         EXPECT_EQ(sub->Page(), inner);
         EXPECT_EQ(inner->SubReport(), sub);
         delete inner;
         EXPECT_EQ(sub->Page(), nullptr);
         delete sub;
       }},
      {"the page moved: its subreports let go of it, and it of them",
       [](TScene& s) {
         TComponent form;
         TqdzReportPage* inner = s.NewPage("Inner");
         TqdzSubreport* sub = s.NewSubreport("Subreport1", inner);
         form.InsertComponent(inner);
         // Both directions are cut: the subreport shows no page, and the page counts as shown by
         // none. Each can then be freed without regard to the other.
         EXPECT_EQ(sub->Page(), nullptr);
         EXPECT_FALSE(inner->IsSubReport());
         delete sub;
         delete inner;
       }},
      {"a dataset moved: the views, bands, pages and report let go of it",
       [](TScene& s) {
         TComponent form;
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         TqdzMemoView* memo = s.ReadByAll(data);
         s.Report->SetDataSet(data);
         s.Report->DataSets()->Add(data);
         // Five links end here: the memo's, the band's, the page's, the report's own and the entry
         // in its list. The dataset itself is alive until the delete below.
         form.InsertComponent(data);
         EXPECT_EQ(memo->DataSet(), nullptr);
         EXPECT_EQ(s.Band->DataSet(), nullptr);
         EXPECT_EQ(s.Page->DataSet(), nullptr);
         EXPECT_EQ(s.Report->DataSet(), nullptr);
         EXPECT_EQ(s.Report->DataSets()->Count(), 0);
         delete data;
       }},
      {"the holders moved, the dataset freed",
       [](TScene& s) {
         TComponent form;
         TqdzUserDataSet* data = s.NewDataSet("Itens");
         TqdzMemoView* memo = s.ReadByAll(data);
         form.InsertComponent(memo);
         form.InsertComponent(s.Band);
         form.InsertComponent(s.Page);
         // A link from the dataset to the report, set by hand. It belongs to the moved object, so
         // it has to survive the change of owner.
         data->SetReportRef(s.Report.get());
         form.InsertComponent(data);
         EXPECT_EQ(data->ReportRef(), s.Report.get());
         delete data;
         EXPECT_EQ(memo->DataSet(), nullptr);
         EXPECT_EQ(s.Band->DataSet(), nullptr);
         EXPECT_EQ(s.Page->DataSet(), nullptr);
       }},
      {"a child band moved, then freed",
       [](TScene& s) {
         TComponent form;
         auto* child = new TqdzChild(s.Page);
         child->SetName("Child1");
         s.Band->SetChild(child);
         // The form is destroyed at the end of the case and takes the band with it. The band must
         // leave the page's children then, as the page is freed later with the scene.
         form.InsertComponent(s.Band);
         EXPECT_EQ(s.Band->Child(), child);
         delete child;
         EXPECT_EQ(s.Band->Child(), nullptr);
       }},
  });
}

TEST_F(ComponentLinks, ADatabaseDatasetWhoseTableChangesOwnerHandsItsEventsBack) {
  // The form holds the dataset and its table, as the program's main window
  // does; the table goes to another owner in the middle of a run.
  struct TForm {
    // Members are destroyed last to first, so Other goes before Form. Whichever of the table and
    // the dataset a case leaves alive is freed by its owner.
    TComponent Form;
    TComponent Other;
    TFDMemTable* Table = nullptr;
    TqdzDBDataset* Data = nullptr;
  };
  const auto make = [] {
    auto f = std::make_unique<TForm>();
    // Released because the form becomes the owner on the next step.
    f->Table = NewTable().release();
    f->Form.InsertComponent(f->Table);
    f->Data = new TqdzDBDataset(&f->Form);
    f->Data->SetName("qdzDBDataset1");
    f->Data->SetDataSet(f->Table);
    f->Data->Initialize();
    f->Data->First();
    // The table leaves its first owner while the dataset is between First and Finalize. Unlike the
    // holders of a moved template dataset, this one keeps its table and can read on.
    f->Other.InsertComponent(f->Table);
    return f;
  };
  RunAll({
      {"the dataset reads on, then is freed and the table closed and opened",
       [&](TScene&) {
         auto f = make();
         EXPECT_EQ(f->Data->DS(), f->Table);
         EXPECT_EQ(f->Data->GetValue("AD_SERIE").AsString(), "1");
         delete f->Data;
         f->Table->Close();
         f->Table->Open();
         // Opening works after the dataset's end, so nothing of the interrupted run stands in the
         // table's way.
         EXPECT_TRUE(f->Table->Active());
       }},
      {"the table closed and opened during the run, then the dataset finalized",
       [&](TScene&) {
         auto f = make();
         f->Table->Close();
         f->Table->Open();
         // Closing emptied the memory table; the dataset reads it again.
         f->Data->First();
         // First found no row, so the dataset is at its end at once.
         EXPECT_TRUE(f->Data->Eof());
         f->Data->Finalize();
         delete f->Data;
         f->Table->Close();
       }},
      {"the table freed after its move",
       [&](TScene&) {
         auto f = make();
         // Table and dataset have different owners by now, and the news still has to cross.
         // Finalize below then ends a run whose table no longer exists.
         delete f->Table;
         EXPECT_EQ(f->Data->DS(), nullptr);
         EXPECT_EQ(f->Data->DataSet(), nullptr);
         f->Data->Finalize();
       }},
      {"a source whose table moves and is freed",
       [&](TScene&) {
         TComponent form, other;
         TFDMemTable* table = NewTable().release();
         form.InsertComponent(table);
         auto* source = new TDataSource(&form);
         source->SetDataSet(table);
         // The source changes owner here and the table stays with form. The link belongs to the
         // moved object and is kept, and the table's end still clears it.
         other.InsertComponent(source);
         EXPECT_EQ(source->DataSet(), table);
         delete table;
         EXPECT_EQ(source->DataSet(), nullptr);
       }},
  });
}

TEST_F(ComponentLinks, ATemplateObjectAndItsSourceCopyForgetEachOther) {
  RunAll({
      {"the copy freed",
       [](TScene& s) {
         TqdzMemoView* memo = s.NewMemo("Memo1");
         auto* copy = new TqdzMemoView;
         // The two name each other and neither owns the other. Both directions are set by hand,
         // since one call sets one pointer.
         memo->SetOriginalComponent(copy);
         copy->SetOriginalComponent(memo);
         delete copy;
         EXPECT_EQ(memo->OriginalComponent(), nullptr);
       }},
      {"the template object freed",
       [](TScene& s) {
         TqdzMemoView* memo = s.NewMemo("Memo1");
         auto copy = std::make_unique<TqdzMemoView>();
         memo->SetOriginalComponent(copy.get());
         copy->SetOriginalComponent(memo);
         // The copy outlives its template object here and has no owner; the unique_ptr frees it at
         // the end of the case.
         delete memo;
         EXPECT_EQ(copy->OriginalComponent(), nullptr);
       }},
  });
}

// A preview that one of the report's pages owns, as a form's or a
// script's Create(Page1) makes it, used by the report: reading the
// template back frees the page and the preview with it. The report shows
// no preview then, and the next preview it is given is its own.
TEST_F(ComponentLinks, APreviewOwnedByAPageGoesWithThePageWhenTheTemplateIsReadBack) {
  // Done ahead of the cases, as the first of them runs PrepareReport.
  test::RegisterRecordingEngine();
  RunAll({
      {"a run that reads the template back",
       [](TScene& s) {
         auto* preview = new test::TRecordingPreview(s.Page);
         s.Report->SetPreview(preview);
         EXPECT_TRUE(s.Report->PrepareReport());
         EXPECT_EQ(s.Report->Preview(), nullptr);
         // Has no page as its owner, so it survives the second run and the report still shows it.
         // It ends with the case, before the report does, and the report has to let go of it then.
         test::TRecordingPreview other;
         s.Report->SetPreview(&other);
         EXPECT_TRUE(s.Report->PrepareReport());
         EXPECT_EQ(s.Report->Preview(), &other);
       }},
      {"the template read back from what it saves",
       [](TScene& s) {
         s.Report->SetPreview(new test::TRecordingPreview(s.Page));
         TMemoryStream saved;
         s.Report->SaveToStream(saved);
         // Saving leaves the stream at its end; without going back to the start there would be
         // nothing to read.
         saved.SetPosition(0);
         s.Report->LoadFromStream(saved);
         EXPECT_EQ(s.Report->Preview(), nullptr);
       }},
  });
}

}  // namespace
}  // namespace quil
