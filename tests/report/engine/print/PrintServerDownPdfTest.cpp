// Prepared pages printed when the print server fails: a server whose
// connection never completes, one that refuses it and one that does not
// answer, on TCP and on a local socket. The PDF printer is offered all the
// same and prints a PDF that poppler reads; the server's failure is said
// with the printing (a server nobody runs has none to say), and without
// the PDF printer the refusal says it.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/print/QtPrinters.h"
#include "report/engine/model/Report.h"
#include "report/engine/print/Printers.h"
#include "tests/common/LoopbackPeer.h"
#include "tests/common/PdfOracle.h"
#include "tests/common/PrivateCups.h"
#include "tests/common/RecordingHost.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/run/HandPages.h"

namespace quil {
namespace {

constexpr int kIdle = 1500;

class PrintServerDown : public ::testing::Test {
protected:
  void SetUp() override {
    SetPrintServerTimeout(kIdle);
    Report.EngineOptions()->SetNewSilentMode(simSilent);
    Report.PrintOptions()->ShowDialog = false;
    Report.ReportOptions()->Name = "Notas de março";
    for (int i = 1; i <= 2; ++i) Pages.Pages.push_back(test::MakePage(i, 210, 297));
  }
  void TearDown() override {
    qdzStopPrinters();
    cupsSetServer(nullptr);
    SetPrintServerTimeout(PrintServerTimeoutDefault);
  }

  // The list of printers made anew against Server, as at the program's
  // first print.
  void UseServer(const std::string& Server) {
    cupsSetServer(Server.c_str());
    qdzStartPrinters();
  }

  test::RecordingHost Host;
  test::TempDir Dir;
  TqdzReport Report{nullptr};
  test::THandPages Pages{&Report};
};

TEST_F(PrintServerDown, ThePdfPrinterPrintsWhateverThePrintServerDoes) {
  test::ScopedPdfPrinter on(true);
  const std::string script = QUIL_SOURCE_DIR "/tests/platform/print/print_server_peer.py";
  test::PythonPeer hung(script, {"hung"});
  test::PythonPeer silent(script, {"silent"});
  ASSERT_NE(hung.Port, 0) << hung.Read("peer.log");
  ASSERT_NE(silent.Port, 0) << silent.Read("peer.log");
  const test::RefusingPort refusing;
  struct Case {
    std::string Server;
    bool Failure;
  };
  const Case cases[] = {
      {"127.0.0.1:" + std::to_string(hung.Port), true},      {(hung.Dir.Path() / "cups.sock").string(), true},
      {"127.0.0.1:" + std::to_string(refusing.Port), false}, {(silent.Dir.Path() / "ninguem.sock").string(), false},
      {"127.0.0.1:" + std::to_string(silent.Port), true},    {(silent.Dir.Path() / "cups.sock").string(), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Server);
    UseServer(c.Server);
    const std::string file = Dir.File("notas-" + std::to_string(++n) + ".pdf");
    Report.PrintOptions()->PrnOutFileName = file;
    EXPECT_TRUE(Pages.Print());
    EXPECT_EQ(qdzPrinters().Printers(), std::vector<std::string>{"PDF"});
    EXPECT_EQ(test::ReadPdfInfo(file).Pages, 2);
    EXPECT_NE(test::PageText(file, 2).find("Linha 2"), std::string::npos);
    const std::string said = Report.Errors().Text();
    if (c.Failure)
      EXPECT_NE(said.find("servidor de impressão \"" + c.Server + "\""), std::string::npos) << said;
    else
      EXPECT_EQ(Report.Errors().Count(), 0) << said;
  }
  EXPECT_TRUE(Host.Boxes.empty());
}

TEST_F(PrintServerDown, TheFailureIsSaidInABoxAndTheRefusalSaysIt) {
  test::PythonPeer silent(QUIL_SOURCE_DIR "/tests/platform/print/print_server_peer.py", {"silent"});
  ASSERT_NE(silent.Port, 0) << silent.Read("peer.log");
  const std::string server = "127.0.0.1:" + std::to_string(silent.Port);
  const std::string named = "servidor de impressão \"" + server + "\"";
  {
    // Told, and printed all the same.
    test::ScopedPdfPrinter on(true);
    Report.EngineOptions()->SetNewSilentMode(simMessageBoxes);
    UseServer(server);
    const std::string file = Dir.File("notas.pdf");
    Report.PrintOptions()->PrnOutFileName = file;
    EXPECT_TRUE(Pages.Print());
    ASSERT_EQ(Host.Boxes.size(), 1u);
    EXPECT_EQ(Host.Boxes[0].Kind, TqdzMessageKind::Warning);
    EXPECT_NE(Host.Boxes[0].Text.find(named), std::string::npos) << Host.Boxes[0].Text;
    EXPECT_EQ(test::ReadPdfInfo(file).Pages, 2);
  }
  // Without the PDF printer nothing is left to print on, and the refusal
  // says why.
  test::ScopedPdfPrinter off(false);
  Report.EngineOptions()->SetNewSilentMode(simSilent);
  UseServer(server);
  EXPECT_FALSE(Pages.Print());
  const std::string said = Report.Errors().Text();
  EXPECT_NE(said.find("No printers installed on your system (O " + named), std::string::npos) << said;
}

}  // namespace
}  // namespace quil
