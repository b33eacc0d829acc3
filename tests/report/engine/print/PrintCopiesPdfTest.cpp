// Copies printed on the PDF printer: a count within the limit prints every
// copy, collated or not, as poppler counts the pages; a count beyond it is
// refused with its error before any file is written, and so is a printer
// the template names that the machine does not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/print/QtPrinters.h"
#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "report/engine/run/PagePrinting.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/report/engine/run/MonthReport.h"

namespace quil {
namespace {

[[maybe_unused]] const bool kCopiesIsolated = test::IsolateFromMachinePrinters();

class PrintCopiesPdf : public test::MonthReport {
public:
  void SetUp() override {
    MonthReport::SetUp();
    qdzStartPrinters();
    Report->PrintOptions()->ShowDialog = false;
    AddMonthRows(30);
    BuildMonthTemplate();
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    Pages = ExpectedPages(30);
  }
  void TearDown() override {
    qdzStopPrinters();
    MonthReport::TearDown();
  }

  // A print refused for Line in the silent mode Mode: false, or the
  // summary raised, as the mode says; the line in the report's errors, a
  // box only where the mode shows them, and no file.
  void ExpectRefused(TqdzSilentMode Mode, const std::string& Line, const std::string& File) {
    Report->EngineOptions()->SetNewSilentMode(Mode);
    Host.Boxes.clear();
    const std::string summary = "The following error(s) have occured:\r\n" + Line + "\r\n";
    if (Mode == simReThrow) {
      EXPECT_EQ(test::MessageOf([&] { Report->Print(); }), summary);
    } else {
      EXPECT_FALSE(Report->Print());
    }
    EXPECT_EQ(Report->Errors().Text(), Line + "\r\n");
    ASSERT_EQ(Host.Boxes.size(), Mode == simMessageBoxes ? 1u : 0u);
    if (Mode == simMessageBoxes) {
      EXPECT_EQ(Host.Boxes[0].Text, summary);
    }
    EXPECT_FALSE(std::filesystem::exists(File));
  }

  // Short pages and a cap of one page, below the pages they take; and back.
  void CapBelowThePages() {
    Page->SetPaperHeight(100);
    Report->RunMaxPages = 1;
  }
  void NoCap() {
    Page->SetPaperHeight(297);
    Report->RunMaxPages = 0;
  }
  // A page footer 20 high whose text, the row's name and twenty lines,
  // runs past the paper's end.
  void LongPageFooter() {
    std::string text = "[qdzDBDataset1.\"AD_NOME\"]";
    for (int i = 2; i <= 21; ++i) text += "\r\nlinha " + std::to_string(i);
    Memo(Band<TqdzPageFooter>("PageFooter1", 200, 20), "Rodape", text)->SetStretchMode(smActualHeight);
  }

  test::ScopedPdfPrinter PdfOn{true};
  test::RecordingHost Host;
  int Pages = 0;
};

TEST_F(PrintCopiesPdf, CopiesWithinTheLimitArePrintedCollatedOrNot) {
  for (const bool collate : {true, false}) {
    SCOPED_TRACE(collate);
    const std::string file = (Work.Path() / (collate ? "collated.pdf" : "uncollated.pdf")).string();
    Report->PrintOptions()->PrnOutFileName = file;
    Report->PrintOptions()->Copies = 3;
    Report->PrintOptions()->Collate = collate;
    ASSERT_TRUE(Report->Print());
    EXPECT_EQ(test::ReadPdfInfo(file).Pages, 3 * Pages);
  }
  EXPECT_TRUE(Host.Boxes.empty());
}

TEST_F(PrintCopiesPdf, CopiesBeyondTheLimitAreRefusedBeforeAnythingIsWritten) {
  // The refusal goes the report's way for errors: a box, nothing at all
  // (the error line stays in the report) or an exception, as its silent
  // mode says; none of them waits for anyone in the silent modes.
  for (const TqdzSilentMode mode : {simMessageBoxes, simSilent, simReThrow}) {
    for (const int copies : {qdzMaxCopies + 1, 2000000000}) {
      for (const bool collate : {true, false}) {
        SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(copies) + (collate ? " collated" : " uncollated"));
        const std::string file = (Work.Path() / "refused.pdf").string();
        Report->PrintOptions()->PrnOutFileName = file;
        Report->PrintOptions()->Copies = copies;
        Report->PrintOptions()->Collate = collate;
        ExpectRefused(mode,
                      "The report asks for " + std::to_string(copies) + " copies, more than the limit of " +
                          std::to_string(qdzMaxCopies),
                      file);
        // The template keeps what it asked for.
        EXPECT_EQ(Report->PrintOptions()->Copies, copies);
      }
    }
  }
  Report->EngineOptions()->SetNewSilentMode(simMessageBoxes);
  // A count within the limit prints again afterwards.
  const std::string file = (Work.Path() / "limit.pdf").string();
  Report->PrintOptions()->PrnOutFileName = file;
  Report->PrintOptions()->Copies = 2;
  Host.Boxes.clear();
  ASSERT_TRUE(Report->Print());
  EXPECT_EQ(test::ReadPdfInfo(file).Pages, 2 * Pages);
}

TEST_F(PrintCopiesPdf, APrinterTheMachineLacksIsRefusedByName) {
  Report->PrintOptions()->Copies = 1;
  const std::string file = (Work.Path() / "named.pdf").string();
  Report->PrintOptions()->PrnOutFileName = file;
  for (const TqdzSilentMode mode : {simSilent, simMessageBoxes, simReThrow}) {
    SCOPED_TRACE(mode);
    Report->PrintOptions()->Printer = "NoSuchPrinter";
    ExpectRefused(mode, "Printer selected is not valid: \"NoSuchPrinter\"", file);
    EXPECT_EQ(Report->PrintOptions()->Printer, "NoSuchPrinter");
  }
  // The default, no name, and the printer's own name in any case print.
  Report->EngineOptions()->SetNewSilentMode(simSilent);
  for (const std::string name : {"Default", "", "pdf"}) {
    SCOPED_TRACE(name);
    Report->PrintOptions()->Printer = name;
    std::filesystem::remove(file);
    ASSERT_TRUE(Report->Print()) << Report->Errors().Text();
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  EXPECT_EQ(test::ReadPdfInfo(file).Pages, Pages);
}

// A run that fails, after the pages it made or before any, leaves nothing
// to print: not its own pages, whose fields it never filled, nor those of
// the run before. Printing then says so, with the run's reason, and writes
// no file; the next run that succeeds prints again.
TEST_F(PrintCopiesPdf, ARunThatFailedLeavesNothingToPrint) {
  Report->PrintOptions()->Copies = 1;
  const std::string file = (Work.Path() / "failed.pdf").string();
  Report->PrintOptions()->PrnOutFileName = file;
  struct Case {
    std::string Name;
    std::function<void(PrintCopiesPdf&)> Spoil, Mend;
  };
  const Case cases[] = {
      {"a page cap below the pages it takes", &PrintCopiesPdf::CapBelowThePages, &PrintCopiesPdf::NoCap},
      {"a page footer whose text runs past the paper's end on the first page",
       [](PrintCopiesPdf& t) { t.LongPageFooter(); },
       [](PrintCopiesPdf& t) { delete t.Report->FindObject("PageFooter1"); }},
      {"a dataset the template lists and the program lacks",
       [](PrintCopiesPdf& t) { t.Report->DataSets()->Add(nullptr)->SetDataSetName("qdzDBDataset9"); },
       [](PrintCopiesPdf& t) { delete t.Report->DataSets()->Items(t.Report->DataSets()->Count() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Spoil(*this);
    EXPECT_FALSE(Prepare());
    ASSERT_EQ(Report->RunRefusal().size(), 1u);
    const std::string reason = Report->RunRefusal().front();
    EXPECT_EQ(Report->Errors().Text(), reason + "\r\n");
    EXPECT_EQ(Report->PreviewPages()->GetCount(), 0);
    for (const TqdzSilentMode mode : {simSilent, simMessageBoxes, simReThrow})
      ExpectRefused(
          mode, "There is nothing to print: the report has no prepared pages, its preparation failed (" + reason + ")",
          file);
    Report->EngineOptions()->SetNewSilentMode(simSilent);
    c.Mend(*this);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    EXPECT_TRUE(Report->RunRefusal().empty());
    ASSERT_TRUE(Report->Print()) << Report->Errors().Text();
    EXPECT_EQ(test::ReadPdfInfo(file).Pages, Pages);
    std::filesystem::remove(file);
  }
  EXPECT_TRUE(Host.Boxes.empty());
}

// A filter that writes each page's number to its file, from its start.
class TPageNumbersFilter : public TqdzCustomExportFilter {
public:
  TPageNumbersFilter() : TqdzCustomExportFilter(nullptr) { ShowDialog = false; }
  bool Start() override {
    Started = true;
    Out.open(FileName);
    return true;
  }
  void StartPage(TqdzComponent*, int Index) override { Out << Index + 1 << "\n"; }
  void ExportObject(TqdzComponent*) override {}
  void Finish() override { Out.close(); }

  bool Started = false;
  std::ofstream Out;
};

// Every output of the prepared pages (printing, an export, the prepared
// report's file and stream) refuses what a run that failed left (nothing)
// and what a run stopped before its end left (part of the report), saying
// why, and writes no file; the pages of the stopped run stay for the
// preview. The next run that prepares the report whole goes out again.
TEST_F(PrintCopiesPdf, EveryOutputRefusesAFailedOrAStoppedRun) {
  Report->PrintOptions()->Copies = 1;
  const std::filesystem::path printed = Work.Path() / "saida.pdf";
  const std::filesystem::path exported = Work.Path() / "saida.txt";
  const std::filesystem::path saved = Work.Path() / "saida.qdp3";
  Report->PrintOptions()->PrnOutFileName = printed.string();
  struct Case {
    std::string Name;
    std::function<void(PrintCopiesPdf&)> Spoil, Mend;
    // The start of the refusal.
    std::string Why;
  };
  int objects = 0;
  const std::string none = "the report has no prepared pages, its preparation failed (";
  const Case cases[] = {
      {"a page cap below the pages it takes", &PrintCopiesPdf::CapBelowThePages, &PrintCopiesPdf::NoCap,
       none + "The report has more pages than its limit of 1)"},
      {"a band no page holds", [](PrintCopiesPdf& t) { t.LongPageFooter(); },
       [](PrintCopiesPdf& t) { delete t.Report->FindObject("PageFooter1"); }, none + "The band PageFooter1 is 20"},
      {"a run its user stops at the tenth object printed",
       [&objects](PrintCopiesPdf& t) {
         objects = 0;
         t.Report->OnBeforePrint = [&objects, &t](TqdzComponent*) {
           if (++objects == 10) t.Report->SetTerminated(true);
         };
       },
       [](PrintCopiesPdf& t) { t.Report->OnBeforePrint = nullptr; },
       "the report's preparation was stopped before its end, and the 1 page it made is not the whole report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Spoil(*this);
    EXPECT_FALSE(Prepare());
    const bool stopped = Report->PreviewPages()->Stopped();
    EXPECT_EQ(stopped, Report->PreviewPages()->GetCount() > 0);
    if (stopped) {
      EXPECT_EQ(Report->Errors().Text(),
                "The report's preparation was stopped before its end: the 1 page it made is not the whole report\r\n");
    }
    for (const std::string verb : {"print", "export", "save"}) {
      SCOPED_TRACE(verb);
      const std::string why = "There is nothing to " + verb + ": " + c.Why;
      if (verb == "print") {
        EXPECT_FALSE(Report->Print());
        EXPECT_EQ(Report->Errors().Text().rfind(why, 0), 0u) << Report->Errors().Text();
      } else if (verb == "export") {
        TPageNumbersFilter filter;
        filter.FileName = exported.string();
        EXPECT_FALSE(Report->Export(&filter));
        EXPECT_FALSE(filter.Started);
        EXPECT_EQ(Report->Errors().Text().rfind(why, 0), 0u) << Report->Errors().Text();
      } else {
        EXPECT_EQ(test::MessageOf([&] { Report->PreviewPages()->SaveToFile(saved.string()); }).rfind(why, 0), 0u);
        TMemoryStream stream;
        EXPECT_EQ(test::MessageOf([&] { Report->PreviewPages()->SaveToStream(stream); }).rfind(why, 0), 0u);
        EXPECT_EQ(stream.Size(), 0);
      }
    }
    for (const auto& file : {printed, exported, saved}) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    c.Mend(*this);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    ASSERT_TRUE(Report->Print()) << Report->Errors().Text();
    EXPECT_EQ(test::ReadPdfInfo(printed.string()).Pages, Pages);
    TPageNumbersFilter filter;
    filter.FileName = exported.string();
    ASSERT_TRUE(Report->Export(&filter));
    Report->PreviewPages()->SaveToFile(saved.string());
    for (const auto& file : {printed, exported, saved}) {
      EXPECT_TRUE(std::filesystem::exists(file)) << file;
      std::filesystem::remove(file);
    }
  }
  EXPECT_TRUE(Host.Boxes.empty());
}

}  // namespace
}  // namespace quil
