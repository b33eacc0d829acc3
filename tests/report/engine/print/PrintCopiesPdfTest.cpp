// Copies printed on the PDF printer: a count within the limit prints every
// copy, collated or not, as poppler counts the pages; a count beyond it is
// refused with its error before any file is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/print/QtPrinters.h"
#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "report/engine/run/PagePrinting.h"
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
  for (const int copies : {qdzMaxCopies + 1, 2000000000}) {
    for (const bool collate : {true, false}) {
      SCOPED_TRACE(std::to_string(copies) + (collate ? " collated" : " uncollated"));
      const std::string file = (Work.Path() / "refused.pdf").string();
      Report->PrintOptions()->PrnOutFileName = file;
      Report->PrintOptions()->Copies = copies;
      Report->PrintOptions()->Collate = collate;
      Host.Boxes.clear();
      EXPECT_FALSE(Report->Print());
      ASSERT_EQ(Host.Boxes.size(), 1u);
      EXPECT_EQ(Host.Boxes[0].Text, "The report asks for " + std::to_string(copies) +
                                        " copies, more than the limit of " + std::to_string(qdzMaxCopies));
      EXPECT_FALSE(std::filesystem::exists(file));
      // The template keeps what it asked for.
      EXPECT_EQ(Report->PrintOptions()->Copies, copies);
    }
  }
  // A count within the limit prints again afterwards.
  const std::string file = (Work.Path() / "limit.pdf").string();
  Report->PrintOptions()->PrnOutFileName = file;
  Report->PrintOptions()->Copies = 2;
  Host.Boxes.clear();
  ASSERT_TRUE(Report->Print());
  EXPECT_EQ(test::ReadPdfInfo(file).Pages, 2 * Pages);
}

}  // namespace
}  // namespace quil
