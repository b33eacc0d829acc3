// Printing a store through the print dialog of the user interface: what the
// user chooses there is what the PDF printer writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "tests/common/Oracle.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/print/PrintDialogAnswers.h"
#include "tests/report/engine/run/HandPages.h"

namespace quil {
namespace {

class PrintDialogPdf : public ::testing::Test {
protected:
  void SetUp() override {
    qdzStartPrinters();
    Report.EngineOptions()->SetNewSilentMode(simSilent);
    Report.PrintOptions()->PrnOutFileName = Dir.File("dialogo.pdf");
    // Three pages, so that a range can leave one out.
    for (int i = 1; i <= 3; ++i) Pages.Pages.push_back(test::MakePage(i));
  }
  void TearDown() override { qdzStopPrinters(); }

  // Built before SetUp runs, so the PDF printer is already on when qdzStartPrinters looks for
  // printers.
  test::ScopedPdfPrinter PdfOn{true};
  test::TPrintDialogAnswers Dialog;
  test::TempDir Dir;
  TqdzReport Report{nullptr};
  // Takes the report's address, so it is declared after Report and destroyed before it.
  test::THandPages Pages{&Report};
};

TEST_F(PrintDialogPdf, ThePagesAndCopiesChosenArePrinted) {
  Dialog.Confirm("2-3", "2");
  ASSERT_TRUE(Pages.Print());
  EXPECT_EQ(Dialog.Shown(), 1);
  const std::string file = Dir.File("dialogo.pdf");
  // Two pages chosen, 2 and 3, times two copies. The count alone would also fit pages 1 and 2, so
  // the text below shows which ones were printed.
  ASSERT_EQ(test::ReadPdfInfo(file).Pages, 4);
  const std::string text = test::PdfText(file);
  EXPECT_EQ(text.find("Linha 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Linha 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Linha 3"), std::string::npos) << text;
  // The choices were for that run.
  EXPECT_EQ(Report.PrintOptions()->PageNumbers, "");
  EXPECT_EQ(Report.PrintOptions()->Copies, 1);
}

TEST_F(PrintDialogPdf, CancelledPrintsNothing) {
  Dialog.Cancel();
  EXPECT_FALSE(Pages.Print());
  EXPECT_EQ(Dialog.Shown(), 1);
  // The printer had its file name since SetUp, so a print that went on after Cancel would have
  // left this file.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("dialogo.pdf")));
}

}  // namespace
}  // namespace quil
