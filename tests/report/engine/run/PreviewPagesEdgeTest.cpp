// The store's edge cases: damaged prepared-report files it mends, pages
// written over, cut and pasted, added, changed and removed, passes, the
// bottom of the last band, reports appended, and the anchors and logical
// page numbers beside the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/report/engine/run/StoreFixture.h"

namespace quil {
namespace {

using test::StoreFixture;

using test::Children;

TqdzXMLItem& Section(TqdzPreviewPages& Pages, const char* Name) { return *Pages.XMLDoc().Root()->FindItem(Name); }

using test::Replaced;

class StoreEdges : public StoreFixture {
protected:
  // A second report whose store loads Text.
  TqdzPreviewPages& Loaded(const std::string& Text) {
    Other = test::QuietReport();
    auto& pages = *dynamic_cast<TqdzPreviewPages*>(Other->PreviewPages());
    TStringStream in(Text);
    pages.LoadFromStream(in);
    return pages;
  }
  std::unique_ptr<TqdzReport> Other;
};

// A damaged prepared report is refused as a run that failed is: reading
// it raises, naming its first damage; every damage found is an error line
// of the report; the store keeps no page, and printing, exporting or saving
// it says why. A page that refers to a source page the file lacks, a
// dictionary entry whose page or object the file lacks, an element no alias
// or class names, a value that cannot be read, each is damage; the file
// whole reads back.
TEST_F(StoreEdges, ADamagedPreparedReportIsRefusedNamingItsDamage) {
  Run(6, 3);
  const std::string whole = Saved(Pages());
  struct Case {
    const char* Name;
    std::function<std::string(std::string)> Damage;
    std::vector<std::string> Errors;
  };
  const std::vector<Case> cases = {
      {"pages that refer to source pages the file lacks",
       [](std::string Text) {
         Text = Replaced(Replaced(Text, "<page0>", "<page7>"), "</page0>", "</page7>");
         Text = Replaced(Replaced(Text, "<page0>", "<page-1>"), "</page0>", "</page-1>");
         return Replaced(Text, "</previewpages>", "<pageX/><page99999999999/></previewpages>");
       },
       {"Page 1 of the prepared report refers to source page 7, which the report does not have",
        "Page 2 of the prepared report refers to source page -1, which the report does not have",
        "Page 3 of the prepared report refers to source page X, which the report does not have",
        "Page 4 of the prepared report refers to source page 99999999999, which the report does not have"}},
      {"dictionary entries whose page or object the file lacks",
       [](std::string Text) {
         Text = Replaced(Text, "<m1 name=\"Page0.Memo1\"/>", "<m1 name=\"Page3.Memo1\"/>");
         Text = Replaced(Text, "<m2 name=\"Page0.Memo2\"/>", "<m2 name=\"Page0.Memo99\"/>");
         return Replaced(Text, "<m3 name=\"Page0.Memo3\"/>", "<m3 name=\"Pagina.Memo3\"/><m4/>");
       },
       {"The prepared report's object m1 refers to Page3.Memo1, which the report does not have",
        "The prepared report's object m2 refers to Page0.Memo99, which the report does not have",
        "The prepared report's object m3 refers to Pagina.Memo3, which the report does not have",
        "The prepared report's object m4 refers to , which the report does not have"}},
      {"an element no alias or class names",
       [](std::string Text) { return Replaced(Replaced(Text, "<b2 t=\"30\">", "<zz9 t=\"30\">"), "</b2>", "</zz9>"); },
       {"Cannot find class zz9"}},
      {"a value that cannot be read",
       [](std::string Text) { return Replaced(Text, "<b2 t=\"30\">", "<b2 t=\"trinta\">"); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Other = test::QuietReport();
    auto& pages = *dynamic_cast<TqdzPreviewPages*>(Other->PreviewPages());
    TStringStream in(c.Damage(whole));
    std::string message;
    try {
      pages.LoadFromStream(in);
    } catch (const Exception& e) {
      message = e.Message();
    }
    // Each damage is an error line of the report; the first is told.
    const std::string told = "The prepared report is damaged: ";
    ASSERT_EQ(message.rfind(told, 0), 0u) << message;
    const std::string first = message.substr(told.size());
    if (!c.Errors.empty()) {
      EXPECT_EQ(first, c.Errors.front());
    }
    EXPECT_GE(Other->Errors().IndexOf(first), 0) << first;
    for (const std::string& error : c.Errors) EXPECT_GE(Other->Errors().IndexOf(error), 0) << error;
    EXPECT_EQ(pages.GetCount(), 0);
    EXPECT_EQ(pages.GetPage(0), nullptr);
    EXPECT_EQ(pages.OutputRefusal("print"),
              "There is nothing to print: the report has no prepared pages, the prepared report read was damaged (" +
                  first + ")");
    EXPECT_FALSE(pages.Print());
    // The whole file reads into the same store after it.
    TStringStream again(whole);
    pages.LoadFromStream(again);
    EXPECT_EQ(pages.GetCount(), 2);
    EXPECT_EQ(pages.OutputRefusal("print"), "");
  }
}

TEST_F(StoreEdges, OfTheReportALoadTakesOnlyWhatASaveWrites) {
  Run(1, 1);
  Report->SetDotMatrixReport(true);
  Report->PreviewOptions()->OutlineVisible = true;
  Report->PreviewOptions()->OutlineWidth = 200;
  std::string text = Saved(Pages());
  text = Replaced(text, "ReportOptions.Name=\"\"",
                  "ReportOptions.Name=\"Caixa\" ReportOptions.Password=\"segredo\" ScriptLanguage=\"Outra\" "
                  "ScriptText.Text=\"begin end.\" ParentReport=\"/etc/passwd\" IniFile=\"/tmp/x.ini\"");
  TqdzPreviewPages& pages = Loaded(text);
  EXPECT_EQ(pages.GetCount(), 1);
  EXPECT_TRUE(Other->DotMatrixReport());
  EXPECT_TRUE(Other->PreviewOptions()->OutlineVisible);
  EXPECT_EQ(Other->PreviewOptions()->OutlineWidth, 200);
  EXPECT_EQ(Other->ReportOptions()->Name, "Caixa");
  EXPECT_EQ(Other->ReportOptions()->Password, "");
  EXPECT_EQ(Other->ScriptLanguage(), test::QuietReport()->ScriptLanguage());
  EXPECT_EQ(Other->ScriptText().Text(), test::QuietReport()->ScriptText().Text());
  EXPECT_EQ(Other->ParentReport(), "");
  EXPECT_EQ(Other->IniFile(), "");
}

TEST_F(StoreEdges, APageWrittenOverKeepsItsElementAndTakesMoreObjects) {
  Run(4, 2);
  ASSERT_EQ(Pages().GetCount(), 2);
  Pages().CurPage = -1;
  Pages().AddPageAction = apWriteOver;
  Pages().AddPage(Page);
  EXPECT_EQ(Pages().CurPage, 0);
  EXPECT_EQ(Pages().GetCount(), 2);
  Master->SetTop(400);
  Pages().AddObject(Master);
  EXPECT_EQ(Pages().GetCurPosition(), 5);
  EXPECT_EQ(Children(*Section(Pages(), "previewpages").Items(0)).back(), "b2 t=\"400\"");
  // apAdd appends even where a page could be written over.
  Pages().CurPage = -1;
  Pages().AddPageAction = apAdd;
  Pages().AddPage(Page);
  EXPECT_EQ(Pages().GetCount(), 3);
  EXPECT_EQ(Pages().CurPage, 2);
  EXPECT_EQ(Pages().AddPageAction, apWriteOver);
}

TEST_F(StoreEdges, TheLastBottomOfTheBandsOnTheCurrentPage) {
  Run(3, 3);
  Pages().CurPage = 0;
  // The page footer does not count; the last row ends at 70 + 20.
  EXPECT_EQ(Pages().GetLastY(0), 90);
  // In a column that no row starts at, only the page header counts.
  EXPECT_EQ(Pages().GetLastY(300), 30);
  EXPECT_EQ(Pages().GetLastY(0.0005), 90) << "within a thousandth of the rows' left";
  // A page of nothing but its footer.
  Pages().CurPage = -1;
  Pages().AddPageAction = apAdd;
  Pages().AddPage(Page);
  Footer->SetTop(1000);
  Pages().AddObject(Footer);
  EXPECT_EQ(Pages().GetLastY(0), 0);
}

TEST_F(StoreEdges, CutObjectsArePastedMovedByTheFirstOnesOffset) {
  Run(3, 3);
  Pages().CurPage = 0;
  ASSERT_EQ(Pages().GetCurPosition(), 5);
  Pages().CutObjects(2);
  EXPECT_EQ(Pages().GetCurPosition(), 2);
  EXPECT_EQ(Children(Section(Pages(), "cutted")),
            (std::vector<std::string>{"b2 t=\"50\"", "b2 t=\"70\"", "b3 t=\"1000\""}));
  Pages().PasteObjects(15, 500);
  EXPECT_EQ(Children(*Section(Pages(), "previewpages").Items(0)),
            (std::vector<std::string>{"b1 t=\"0\"", "b2 t=\"30\"", "b2 t=\"500\" l=\"15\"", "b2 t=\"520\" l=\"15\"",
                                      "b3 t=\"1450\" l=\"15\""}));
  EXPECT_EQ(Pages().XMLDoc().Root()->Find("cutted"), -1);
  // Nothing cut: nothing pasted, and no element made.
  Pages().PasteObjects(1, 1);
  EXPECT_EQ(Pages().GetCurPosition(), 5);
  EXPECT_EQ(Pages().XMLDoc().Root()->Find("cutted"), -1);
}

TEST_F(StoreEdges, ClearFirstPassPagesRemovesWhatThePassAdded) {
  Run(4, 2);
  const std::string before = Saved(Pages());
  Pages().CurPage = 1;
  Pages().BeginPass();
  Master->SetTop(300);
  Pages().AddObject(Master);
  Tree().LevelRoot();
  Tree().AddItem("Mais", 300);
  Pages().AddPage(Page);
  Pages().AddObject(Header);
  Pages().ClearFirstPassPages();
  EXPECT_EQ(Pages().CurPage, 1);
  EXPECT_EQ(Pages().GetCount(), 2);
  Tree().LevelRoot();
  EXPECT_EQ(Tree().GetCount(), 2);
  // The logical numbers of the pass stay: the next pass does not write its
  // own where the first one's are.
  TqdzXMLItem& numbers = Section(Pages(), "logicalpagenumbers");
  EXPECT_EQ(numbers.Count(), 3);
  delete numbers.Items(2);
  EXPECT_EQ(Saved(Pages()), before);

  // A pass that began on an empty store leaves only the anchors and the
  // logical numbers.
  Pages().Clear();
  Pages().BeginPass();
  Pages().AddSourcePage(Page);
  Pages().AddPage(Page);
  Pages().AddObject(Header);
  Pages().AddAnchor("topo");
  Pages().ClearFirstPassPages();
  EXPECT_EQ(Pages().GetCount(), 0);
  EXPECT_EQ(Pages().CurPage, -1);
  EXPECT_EQ(Pages().GetAnchorCurPosition(), 0);
  EXPECT_EQ(Section(Pages(), "logicalpagenumbers").Count(), 1);
}

TEST_F(StoreEdges, BandExistsByItsSourceOrAsAFooter) {
  Run(2, 5);
  Pages().CurPage = 0;
  EXPECT_TRUE(Pages().BandExists(Master));
  EXPECT_TRUE(Pages().BandExists(Footer));
  Pages().CurPage = -1;
  Pages().AddPageAction = apAdd;
  Pages().AddPage(Page);
  Pages().AddObject(Header);
  EXPECT_TRUE(Pages().BandExists(Header));
  EXPECT_FALSE(Pages().BandExists(Master));
  EXPECT_FALSE(Pages().BandExists(Footer));
  // Another page footer than the template's is the same as far as a page
  // goes.
  TqdzPageFooter other(nullptr);
  other.SetVisible(true);
  Pages().AddObject(&other);
  EXPECT_TRUE(Pages().BandExists(Footer));
  EXPECT_FALSE(Pages().BandExists(nullptr));
}

TEST_F(StoreEdges, PagesAddedChangedAndDeleted) {
  Run(4, 2);
  const std::vector<std::string> second = Rebuilt(Pages(), 1);
  Pages().AddEmptyPage(1);
  ASSERT_EQ(Pages().GetCount(), 3);
  EXPECT_TRUE(Pages().GetPage(1)->Objects().empty());
  EXPECT_EQ(Section(Pages(), "previewpages").Items(1)->Name(), "page0");
  EXPECT_EQ(Rebuilt(Pages(), 2), second);
  // A changed page is written whole.
  TqdzComponent* page = Pages().GetPage(2);
  page->Objects()[0]->SetTop(5);
  const std::vector<std::string> changed = Rebuilt(Pages(), 2);
  Pages().ModifyPage(2, page);
  EXPECT_EQ(Section(Pages(), "previewpages").Items(2)->Name(), "TqdzReportPage");
  EXPECT_TRUE(Pages().CachedPages().empty());
  EXPECT_EQ(Rebuilt(Pages(), 2), changed);
  const std::string text = Saved(Pages());
  TqdzPreviewPages& loaded = Loaded(text);
  EXPECT_EQ(Rebuilt(loaded, 2), changed);
  EXPECT_EQ(Saved(loaded), text);
  // Deleting keeps one page at least.
  Pages().DeletePage(1);
  Pages().DeletePage(7);
  EXPECT_EQ(Pages().GetCount(), 2);
  Pages().DeletePage(0);
  Pages().DeletePage(0);
  EXPECT_EQ(Pages().GetCount(), 1);
  EXPECT_EQ(Rebuilt(Pages(), 0), changed);
  Pages().AddEmptyPage(5);
  EXPECT_EQ(Pages().GetCount(), 1);
}

TEST_F(StoreEdges, AnotherReportAppendedWithItsAnchorsOutlineAndLastBottom) {
  Run(4, 2);
  const std::vector<std::string> first = Rebuilt(Pages(), 0);
  auto other = test::QuietReport();
  auto& appended = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
  {
    // The other report's run, made on its own store.
    std::swap(Report, other);
    Run(3, 2);
    std::swap(Report, other);
  }
  const std::vector<std::string> theirs = Rebuilt(appended, 1);
  Pages().AddFrom(other.get());
  ASSERT_EQ(Pages().GetCount(), 4);
  EXPECT_EQ(Rebuilt(Pages(), 0), first);
  EXPECT_EQ(Rebuilt(Pages(), 3), theirs);
  EXPECT_EQ(Section(Pages(), "previewpages").Items(3)->Name(), "TqdzReportPage");
  EXPECT_EQ(Pages().GetAnchorPage("linha3"), 4) << "the other report's third row";
  Tree().LevelRoot();
  ASSERT_EQ(Tree().GetCount(), 4);
  std::string text;
  int page = -1, top = -1;
  Tree().GetItem(3, text, page, top);
  EXPECT_EQ(text, "Página 2");
  EXPECT_EQ(page, 3);
  EXPECT_EQ(appended.CurPage, -1);
  // The other report's last page ended at 30 + 20; a page with only its
  // footer now answers that.
  Pages().CurPage = -1;
  Pages().AddPageAction = apAdd;
  Pages().AddPage(Page);
  Pages().AddObject(Footer);
  EXPECT_EQ(Pages().GetLastY(0), 50);
}

TEST_F(StoreEdges, AnchorsAndTheirShiftWithAKeptBlock) {
  Run(2, 5);
  Pages().CurPage = 0;
  Report->Engine()->CurY = 600.4;
  Pages().AddAnchor("Nota");
  EXPECT_EQ(Pages().GetAnchorPage("nota"), 1);
  const int keep = Pages().GetAnchorCurPosition();
  Report->Engine()->CurY = 900;
  Pages().AddAnchor("bloco1");
  Report->Engine()->CurY = 930;
  Pages().AddAnchor("bloco2");
  // Defined twice: the later one counts.
  Pages().AddPageAction = apAdd;
  Pages().AddPage(Page);
  Pages().ShiftAnchors(keep, 40);
  Report->Engine()->CurY = 10;
  Pages().AddAnchor("NOTA");
  EXPECT_EQ(Pages().GetAnchorPage("Nota"), 2);
  EXPECT_EQ(Pages().FindAnchor("nota")->GetProp("top"), "10");
  EXPECT_EQ(Pages().GetAnchorPage("ninguém"), 1);
  EXPECT_EQ(Pages().FindAnchor("ninguém"), nullptr);
  std::vector<std::string> anchors = Children(Section(Pages(), "anchors"));
  anchors.erase(anchors.begin(), anchors.begin() + 2);
  EXPECT_EQ(anchors, (std::vector<std::string>{
                         "item text=\"Nota\" page=\"0\" top=\"600\"", "item text=\"bloco1\" page=\"1\" top=\"40\"",
                         "item text=\"bloco2\" page=\"1\" top=\"70\"", "item text=\"NOTA\" page=\"1\" top=\"10\""}));
  // A block moved to the next column stays on its page.
  const int column = Pages().GetAnchorCurPosition();
  Pages().AddAnchor("coluna");
  Pages().ShiftAnchors(column, 0);
  EXPECT_EQ(Pages().GetAnchorPage("coluna"), 2);
  EXPECT_EQ(Pages().FindAnchor("coluna")->GetProp("top"), "0");
  // Nothing after the position: nothing moves.
  Pages().ShiftAnchors(Pages().GetAnchorCurPosition(), 99);
  EXPECT_EQ(Pages().FindAnchor("coluna")->GetProp("top"), "0");
}

// A kept block of two rows, each with an outline item and an anchor, that
// no longer fits: the engine moves it to the next page, or to the next
// column of the same page, and the store's items and anchors go with it.
TEST_F(StoreEdges, AKeptBlockMovesItsOutlineItemsAndAnchorsWhereItGoes) {
  for (const bool column : {false, true}) {
    SCOPED_TRACE(column ? "next column" : "next page");
    Run(1, 5);
    Pages().CurPage = 0;
    Tree().LevelRoot();
    TqdzXMLItem* keep = Tree().GetCurPosition();
    const int anchorKeep = Pages().GetAnchorCurPosition();
    for (int top : {900, 930}) {
      Report->Engine()->CurY = top;
      Pages().AddAnchor("bloco" + std::to_string(top));
      Tree().AddItem("Bloco " + std::to_string(top), top);
      Tree().AddItem("Detalhe", top + 5);
      Tree().LevelUp();
      Tree().LevelUp();
    }
    if (!column) {
      Pages().AddPageAction = apAdd;
      Pages().AddPage(Page);
    }
    Tree().ShiftItems(keep, 40);
    Pages().ShiftAnchors(anchorKeep, 40);
    const int page = column ? 0 : 1;
    Tree().LevelRoot();
    ASSERT_EQ(Tree().GetCount(), 3);
    std::vector<std::string> items;
    for (int i = 1; i < 3; ++i) {
      std::string text;
      int itemPage = -1, top = -1;
      Tree().GetItem(i, text, itemPage, top);
      items.push_back(text + "@" + std::to_string(itemPage) + ":" + std::to_string(top));
      Tree().LevelDown(i);
      Tree().GetItem(0, text, itemPage, top);
      items.push_back(text + "@" + std::to_string(itemPage) + ":" + std::to_string(top));
      Tree().LevelUp();
    }
    const std::string p = std::to_string(page);
    EXPECT_EQ(items, (std::vector<std::string>{"Bloco 900@" + p + ":40", "Detalhe@" + p + ":45",
                                               "Bloco 930@" + p + ":70", "Detalhe@" + p + ":75"}));
    EXPECT_EQ(Pages().GetAnchorPage("bloco900"), page + 1);
    EXPECT_EQ(Pages().FindAnchor("bloco930")->GetProp("top"), "70");
    EXPECT_EQ(Pages().GetAnchorPage("linha1"), 1) << "before the block: stays";
  }
}

TEST_F(StoreEdges, LogicalPageNumbersPerGroupAndInTheFinalPass) {
  Run(10, 2, 0, {2, 3});
  std::vector<std::string> numbers;
  for (int i = 0; i < Pages().GetCount(); ++i) {
    Pages().CurPage = i;
    numbers.push_back(std::to_string(Pages().GetLogicalPageNo()) + "/" +
                      std::to_string(Pages().GetLogicalTotalPages()));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1/2", "2/2", "1/1", "1/2", "2/2"}));
  // Pages without their element count from the report's first page.
  Pages().CurPage = 7;
  Pages().FirstPage = 2;
  Report->Engine()->TotalPages = 9;
  EXPECT_EQ(Pages().GetLogicalPageNo(), 6);
  EXPECT_EQ(Pages().GetLogicalTotalPages(), 7);
  // The final pass of a double pass keeps the first pass's numbers.
  Report->EngineOptions()->SetDoublePass(true);
  Report->Engine()->FinalPass = true;
  Pages().CurPage = 4;
  Pages().IncLogicalPageNumber();
  Pages().ResetLogicalPageNumber();
  EXPECT_EQ(Section(Pages(), "logicalpagenumbers").Count(), 5);
  EXPECT_EQ(Pages().GetLogicalTotalPages(), 2);
  // A number not closed yet has no total.
  Report->Engine()->FinalPass = false;
  Pages().IncLogicalPageNumber();
  Pages().CurPage = 5;
  EXPECT_EQ(Pages().GetLogicalPageNo(), 1);
  EXPECT_EQ(Pages().GetLogicalTotalPages(), 0);
}

TEST_F(StoreEdges, TheFirstPassOfADoublePassStoresOnlyPositions) {
  Report->EngineOptions()->SetDoublePass(true);
  Report->Engine()->FinalPass = false;
  Run(1, 1);
  EXPECT_EQ(Children(*Section(Pages(), "previewpages").Items(0)).at(1), "b2 t=\"30\"");
  EXPECT_EQ(Children(*Section(Pages(), "previewpages").Items(0)->Items(1)), (std::vector<std::string>{"m2 ", "p1 "}));
}

TEST_F(StoreEdges, TwelveMemosAreM1ToM12AndObjectsAddedInTheRunJoinTheLastSourcePage) {
  auto* band = new TqdzReportSummary(Page);
  band->SetName("ReportSummary1");
  for (int i = 0; i < 12; ++i) {
    auto* memo = new TqdzMemoView(band);
    memo->SetName("Total" + std::to_string(i + 1));
  }
  Pages().Clear();
  Pages().AddSourcePage(Page);
  std::vector<std::string> aliases;
  for (TqdzComponent* memo : band->Objects()) aliases.push_back(memo->AliasName());
  EXPECT_EQ(aliases,
            (std::vector<std::string>{"m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12", "m13", "m14", "m15"}));
  EXPECT_EQ(band->AliasName(), "b4");
  EXPECT_EQ(Pages().GetObject("m10")->Name(), "Total7");
  EXPECT_EQ(Pages().Dictionary().GetSourceName("m15"), "Page0.Total12");
  // Its source object has the template object as its original, and back.
  EXPECT_EQ(Pages().GetObject("b4")->OriginalComponent(), band);
  EXPECT_EQ(band->OriginalComponent(), Pages().GetObject("b4"));
  TqdzMemoView extra(nullptr);
  extra.SetName("Extra");
  Pages().AddToSourcePage(&extra);
  EXPECT_EQ(extra.AliasName(), "m16");
  EXPECT_EQ(Pages().GetObject("m16"), extra.OriginalComponent());
  EXPECT_EQ(Pages().GetObject("m16")->Parent(), Pages().SourcePages().back().get());
  EXPECT_EQ(Pages().Dictionary().GetSourceName("m16"), "Page0." + Pages().GetObject("m16")->Name());
  // Finish lets the source pages forget the template pages.
  Pages().Finish();
  EXPECT_EQ(Pages().SourcePages().back()->OriginalComponent(), nullptr);
}

TEST_F(StoreEdges, SourcePagesClearedTakeTheirAliasesAlong) {
  Run(2, 2);
  ASSERT_NE(Pages().GetPage(0), nullptr);
  Pages().ClearSourcePages();
  EXPECT_TRUE(Pages().CachedPages().empty());
  EXPECT_EQ(Pages().GetObject("m2"), nullptr);
  Report->Errors().Clear();
  // The pages name a source page no longer there.
  TqdzComponent* page = Pages().GetPage(0);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->Objects().empty());
  EXPECT_EQ(Report->Errors().Count(), 1);
}

// The template's objects keep the source objects of the run before as
// their originals; once those are gone, an object added to a page is
// written whole under its class, never under the alias of a freed object.
TEST_F(StoreEdges, AnObjectWhoseSourceObjectIsGoneIsWrittenWholeUnderItsClass) {
  Run(1, 1);
  ASSERT_NE(Title->OriginalComponent(), nullptr);
  ASSERT_FALSE(Title->AliasName().empty());
  Pages().ClearSourcePages();
  Pages().AddPage(Page);
  Pages().AddObject(Title);
  const TqdzXMLItem& pages = Section(Pages(), "previewpages");
  const std::vector<std::string> written = Children(*pages.Items(pages.Count() - 1));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].rfind("TqdzMemoView ", 0), 0u) << written[0];
  EXPECT_NE(written[0].find("Text=\"Vendas do mês\""), std::string::npos) << written[0];
}

TEST_F(StoreEdges, UpdatedPageDimensionsGoToTheSourcePage) {
  // An endless page during the run.
  Pages().Clear();
  Pages().AddSourcePage(Page);
  Pages().AddPage(Page);
  Pages().UpdatePageDimensions(Page, 400, 800);
  auto* source = dynamic_cast<TqdzReportPage*>(Pages().SourcePages()[0].get());
  EXPECT_EQ(source->PaperSize(), 256);
  EXPECT_NEAR(source->PaperWidth(), 400 / 3.77953, 1e-6);
  EXPECT_EQ(source->BaseName().substr(0, 15), "TqdzReportPage ");
  for (const char* attribute : {"PaperSize=\"256\"", "PaperWidth=\"105,8", "PaperHeight=\"211,6"}) {
    const size_t at = source->BaseName().find(attribute);
    EXPECT_NE(at, std::string::npos) << attribute << source->BaseName();
    EXPECT_EQ(source->BaseName().find(attribute, at + 1), std::string::npos) << "replaced, not added";
  }
  Pages().ClearPageCache();
  EXPECT_EQ(Pages().GetPageSize(0).X, 400);
  EXPECT_EQ(Pages().GetPageSize(0).Y, 800);
  EXPECT_EQ(Pages().GetPageSize(1).X, 0);
}

}  // namespace
}  // namespace quil
