// Bands: the numbered band classes and their names, the child chain that
// may not close on itself, the grid of a dot-matrix page, the columns of a
// data band, the datasets bands are bound to, and what a template and a
// prepared page keep of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/runtime/Streams.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// Exercises report bands at three levels: the class table and constructor defaults, the behaviour
// of single setters, and a whole report saved and loaded again. Tests on this fixture build bands
// without a page, while those on BandsTest work in a report with one page, where links to children
// and datasets can be followed by name. Both fixtures start the scripting engine before any report
// object is made, and that order must be kept.
class BandClasses : public ::testing::Test {
protected:
  // Reports start after the script engine, as in the program.
  void SetUp() override { test::StartReportScripting(); }
};

// Returns the text of a thrown std::exception, or an empty string when the action completes, so
// comparing with "" asserts that nothing was thrown. Other exception types pass through to the
// test framework.
std::string MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& E) {
    return E.what();
  }
  return {};
}

class BandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    // Built here rather than in a member initializer, which would run before the scripting engine
    // is started.
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
    Page = new TqdzReportPage(Report.get());
    Page->SetName("Page1");
  }
  std::unique_ptr<TqdzReport> Report;
  // A plain pointer beside the owning one: the page is constructed with the report and is not
  // deleted by the fixture.
  TqdzReportPage* Page = nullptr;
};

TEST_F(BandClasses, NumbersNamesAndDescriptions) {
  const char* const names[] = {"TqdzReportTitle",   "TqdzReportSummary", "TqdzPageHeader", "TqdzPageFooter",
                               "TqdzHeader",        "TqdzFooter",        "TqdzMasterData", "TqdzDetailData",
                               "TqdzSubdetailData", "TqdzDataBand4",     "TqdzDataBand5",  "TqdzDataBand6",
                               "TqdzGroupHeader",   "TqdzGroupFooter",   "TqdzChild",      "TqdzColumnHeader",
                               "TqdzColumnFooter",  "TqdzOverlay"};
  ASSERT_EQ(qdzBands().size(), 18u);
  // The position in the table is the band number, so reordering entries changes what BandNumber
  // returns.
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_NE(qdzBands()[static_cast<size_t>(i)], nullptr);
    EXPECT_EQ(qdzBands()[static_cast<size_t>(i)]->ClassName(), names[i]);
    std::unique_ptr<TqdzComponent> band(
        dynamic_cast<TqdzComponent*>(qdzBands()[static_cast<size_t>(i)]->CreateInstance()));
    // Casting to a reference makes a class that is no band fail with std::bad_cast instead of
    // giving a null pointer.
    EXPECT_EQ(dynamic_cast<TqdzBand&>(*band).BandNumber(), i);
  }
  // The null band shares number 0 with the report title, so the number alone does not tell them
  // apart.
  TqdzNullBand null;
  EXPECT_EQ(null.BandNumber(), 0);
  struct {
    std::unique_ptr<TqdzBand> Band;
    const char* Name;
    const char* Description;
  } cases[] = {{std::make_unique<TqdzDataBand4>(), "Data4", "obDataBand"},
               {std::make_unique<TqdzMasterData>(), "MasterData", "obDataBand"},
               {std::make_unique<TqdzPageHeader>(), "PageHeader", "obBand"},
               {std::make_unique<TqdzNullBand>(), "Null", "obBand"}};
  // The band name is the class name without its "Tqdz" prefix and without "Band": TqdzDataBand4
  // gives "Data4" and TqdzNullBand gives "Null".
  for (auto& c : cases) {
    EXPECT_EQ(c.Band->GetBandName(), c.Name);
    EXPECT_EQ(c.Band->GetDescription(), c.Description);
  }
}

TEST_F(BandClasses, ConstructionDefaults) {
  TqdzPageHeader header;
  EXPECT_TRUE(header.PrintOnFirstPage());
  EXPECT_EQ(header.OriginalObjectsCount(), -1);
  TqdzPageFooter footer;
  EXPECT_TRUE(footer.PrintOnFirstPage());
  EXPECT_TRUE(footer.PrintOnLastPage());
  TqdzMasterData data;
  ASSERT_NE(data.VirtualDataSet(), nullptr);
  EXPECT_EQ(data.VirtualDataSet()->RangeEnd(), reCount);
  // The row count is handed on to the band's own virtual dataset as its end count, which works
  // because that dataset's range already ends by count.
  data.SetRowCount(5);
  EXPECT_EQ(data.VirtualDataSet()->RangeEndCount(), 5);
  // The virtual dataset gives RowCount rows.
  EXPECT_EQ(data.VirtualDataSet()->RecordCount(), 5);
}

TEST_F(BandsTest, ChildChainsMayNotCloseOnThemselves) {
  auto* data = new TqdzMasterData(Page);
  auto* child1 = new TqdzChild(Page);
  auto* child2 = new TqdzChild(Page);
  data->SetChild(child1);
  child1->SetChild(child2);
  const std::string circular = "Circular child reference is not allowed";
  // The chain is now data, child1, child2. Linking child1 to itself throws, and the refused call
  // leaves the earlier link to child2 in place.
  EXPECT_EQ(MessageOf([&] { child1->SetChild(child1); }), circular);
  EXPECT_EQ(child1->Child(), child2);
  // A longer loop is caught as well: child2 to child1 would lead back to child2. Its link stays
  // null.
  EXPECT_EQ(MessageOf([&] { child2->SetChild(child1); }), circular);
  EXPECT_EQ(child2->Child(), nullptr);
  EXPECT_EQ(MessageOf([&] { child2->SetChild(nullptr); }), "");
  // A chain that only passes by is fine.
  auto* child3 = new TqdzChild(Page);
  // child3 leads to child1, whose link to child2 now ends there, so the walk never returns to
  // child3.
  EXPECT_EQ(MessageOf([&] { child3->SetChild(child1); }), "");
  // A freed child is no child any more.
  delete child2;
  EXPECT_EQ(child1->Child(), nullptr);
}

TEST_F(BandClasses, VerticalStaysFalse) {
  TqdzHeader band;
  // The setter is accepted without an error but has no effect on a header band.
  band.SetVertical(true);
  EXPECT_FALSE(band.Vertical());
}

TEST_F(BandsTest, DotMatrixPagesSnapBandsToCells) {
  auto* dmp = new TqdzDMPPage(Report.get());
  auto* band = new TqdzMasterData(dmp);
  // Values move to the nearest grid line: 20 is closer to 17 than to 34, so the top goes down,
  // while 26 is closer to 34, so the height goes up.
  band->SetTop(20);
  band->SetHeight(26);
  band->SetLeft(20);
  EXPECT_DOUBLE_EQ(band->Top(), 17);
  EXPECT_DOUBLE_EQ(band->Height(), 34);
  EXPECT_DOUBLE_EQ(band->Left(), 19.2);
  // On a page of screen units nothing snaps.
  auto* plain = new TqdzMasterData(Page);
  plain->SetTop(20);
  plain->SetHeight(26);
  EXPECT_DOUBLE_EQ(plain->Top(), 20);
  EXPECT_DOUBLE_EQ(plain->Height(), 26);
}

TEST_F(BandClasses, CurrentColumnPlacesTheBand) {
  TqdzMasterData band;
  band.SetColumns(3);
  band.SetColumnWidth(100);
  band.SetColumnGap(10);
  band.SetMaxY(50);
  // Columns count from 1, so the left edge is (3 - 1) * (100 + 10) = 220. MaxY survives a move
  // within the row of columns.
  band.SetCurColumn(3);
  EXPECT_DOUBLE_EQ(band.Left(), 220);
  EXPECT_DOUBLE_EQ(band.MaxY(), 50);
  // Going past the last of the 3 columns wraps to column 1, which puts the left edge back at 0 and
  // clears MaxY.
  band.SetCurColumn(4);
  EXPECT_EQ(band.CurColumn(), 1);
  EXPECT_DOUBLE_EQ(band.Left(), 0);
  EXPECT_DOUBLE_EQ(band.MaxY(), 0);
}

TEST_F(BandsTest, DataSetsBindByUserNameAndAreForgottenWhenFreed) {
  auto* data = new TqdzUserDataSet(Report.get());
  data->SetName("qdzUserDataSet1");
  Report->DataSets()->Add(data);
  auto* band = new TqdzMasterData(Page);
  // The name is resolved through the report's dataset list, so the dataset is named and added
  // before this call.
  band->SetDataSetName("qdzUserDataSet1");
  EXPECT_EQ(band->DataSet(), data);
  EXPECT_EQ(band->DataSetName(), "qdzUserDataSet1");
  // Freeing the dataset clears the band's pointer, so it cannot dangle, but the name stays.
  delete data;
  EXPECT_EQ(band->DataSet(), nullptr);
  EXPECT_EQ(band->DataSetName(), "qdzUserDataSet1");
}

TEST_F(BandsTest, DifferencesCarryTheTopAndTheDrillName) {
  auto* group = new TqdzGroupHeader(Page);
  group->SetBounds(0, 40, 700, 20);
  TqdzGroupHeader same;
  same.SetBounds(0, 40, 700, 20);
  // The top is written even though both bands have it at 40; the equal left, width and height are
  // left out.
  EXPECT_EQ(group->Diff(&same), " t=\"40\"");
  group->SetDrillDown(true);
  // The drill name comes after the top, and switching drill-down on adds no attribute of its own.
  group->SetDrillName("a&b");
  EXPECT_EQ(group->Diff(&same), " t=\"40\" DrillName=\"a&b\"");
}

TEST_F(BandsTest, TemplatesKeepBandsAndTheirLinks) {
  auto* data = new TqdzUserDataSet(Report.get());
  data->SetName("qdzUserDataSet1");
  Report->DataSets()->Add(data);
  auto* master = new TqdzMasterData(Page);
  master->SetName("MasterData1");
  master->SetBounds(0, 100, 718, 19);
  master->SetDataSet(data);
  // Zero is set explicitly to show below that it still reaches the template.
  master->SetRowCount(0);
  master->SetColumns(2);
  auto* child = new TqdzChild(Page);
  child->SetName("Child1");
  master->SetChild(child);
  auto* group = new TqdzGroupHeader(Page);
  group->SetName("GroupHeader1");
  group->SetCondition("<qdzUserDataSet1.\"X\">");
  group->SetVertical(true);
  auto* footer = new TqdzPageFooter(Page);
  footer->SetName("PageFooter1");
  footer->SetPrintOnLastPage(false);

  TStringStream stream;
  Report->SaveToStream(stream);
  const std::string xml = stream.DataString();
  EXPECT_NE(xml.find("<TqdzMasterData Name=\"MasterData1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Child=\"Child1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("RowCount=\"0\""), std::string::npos) << xml;
  // A property still at its constructed value is left out: the footer's PrintOnFirstPage is true
  // from the start, while PrintOnLastPage was changed and so is written.
  EXPECT_EQ(xml.find("PrintOnFirstPage"), std::string::npos) << xml;
  EXPECT_NE(xml.find("PrintOnLastPage=\"False\""), std::string::npos) << xml;

  auto loaded = std::make_unique<TqdzReport>();
  // Saving leaves the position at the end of the data, so loading needs it back at the start.
  stream.SetPosition(0);
  loaded->LoadFromStream(stream);
  auto* master2 = dynamic_cast<TqdzMasterData*>(loaded->FindObject("MasterData1"));
  ASSERT_NE(master2, nullptr);
  EXPECT_DOUBLE_EQ(master2->Top(), 100);
  EXPECT_EQ(master2->Columns(), 2);
  // The template holds the link as a name, and loading turns it back into a pointer to the new
  // report's own child band.
  ASSERT_NE(master2->Child(), nullptr);
  EXPECT_EQ(master2->Child()->Name(), "Child1");
  // Only the name is compared, since no dataset was added to the loaded report.
  EXPECT_EQ(master2->DataSetName(), "qdzUserDataSet1");
  auto* group2 = dynamic_cast<TqdzGroupHeader*>(loaded->FindObject("GroupHeader1"));
  ASSERT_NE(group2, nullptr);
  EXPECT_EQ(group2->Condition(), "<qdzUserDataSet1.\"X\">");
  EXPECT_FALSE(group2->Vertical());
  auto* footer2 = dynamic_cast<TqdzPageFooter*>(loaded->FindObject("PageFooter1"));
  ASSERT_NE(footer2, nullptr);
  // The attribute was absent from the template, so this true comes from the footer's constructor.
  EXPECT_TRUE(footer2->PrintOnFirstPage());
  EXPECT_FALSE(footer2->PrintOnLastPage());
}

}  // namespace
}  // namespace quil
