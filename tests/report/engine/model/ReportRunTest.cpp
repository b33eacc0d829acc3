// The report's run: preparing with the engine, the error summary, progress
// and the preview window, all against recording doubles of the engine, the
// page store, the windows and the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

using test::ReportLog;
using test::TRecordingEngine;
using test::TRecordingPages;
using test::TRecordingProgress;
using test::TReportHost;
using test::TTestDataSet;

// The log and the cancel message are shared by all tests in the process, so SetUp empties both.
// Host is declared before Report and so is destroyed after it, which lets a report that closes its
// windows late still find its host.
class ReportRun : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    // The recording engine must be registered before the report is made, because Engine() casts
    // the report's engine to it without a check.
    test::RegisterRecordingEngine();
    ReportLog().clear();
    TRecordingProgress::CancelAtMessage().clear();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
  }
  // Frees the report while Host is still there. A test that has already reset it does no harm, as
  // a second reset does nothing.
  void TearDown() override { Report.reset(); }

  TRecordingEngine& Engine() { return *static_cast<TRecordingEngine*>(Report->Engine()); }
  TRecordingPages& Store() { return *static_cast<TRecordingPages*>(Report->PreviewPages()); }
  // Compares whole entries, so "page" does not match "page 1"; LogWith is the one that takes
  // prefixes.
  bool Logged(const std::string& Entry) const {
    return std::find(ReportLog().begin(), ReportLog().end(), Entry) != ReportLog().end();
  }
  // The entries from the first one starting with From, those of a prefix kept.
  std::vector<std::string> LogWith(const std::vector<std::string>& Prefixes) const {
    // Keeps the order of the log, not that of the prefixes, so its result can be compared with an
    // expected sequence of events. The break keeps an entry once even when two prefixes fit it.
    std::vector<std::string> kept;
    for (const std::string& entry : ReportLog())
      for (const std::string& prefix : Prefixes)
        if (entry.rfind(prefix, 0) == 0) {
          kept.push_back(entry);
          break;
        }
    return kept;
  }

  TReportHost Host;
  std::unique_ptr<TqdzReport> Report;
};

TEST_F(ReportRun, AMissingDatasetShowsNoPreviewAndIsNamed) {
  TqdzDataSetItem* item = Report->DataSets()->Add(nullptr);
  // An item can carry a name that no data set answers to; the item then stays without a data set.
  // The run finds this before the engine starts, so there is one message box and neither pages nor
  // a window.
  item->SetDataSetName("qdzDBDataset9");
  ASSERT_EQ(item->DataSet(), nullptr);
  Report->ShowReport(true);
  EXPECT_FALSE(Logged("engine run"));
  EXPECT_FALSE(Logged("window made"));
  ASSERT_EQ(Host.Boxes.size(), 1u);
  EXPECT_EQ(Host.Boxes[0].Text, "The following error(s) have occured:\r\nDataset \"qdzDBDataset9\" does not exist\r\n");
  EXPECT_EQ(Host.Boxes[0].Kind, TqdzMessageKind::Error);
}

TEST_F(ReportRun, AResolvedDatasetLetsTheRunGoOn) {
  TTestDataSet data;
  data.SetName("qdzDBDataset1");
  Report->DataSets()->Add(nullptr)->SetDataSetName("qdzDBDataset1");
  // The item was given only a name. It finds the data set by that name, without either being told
  // of the other.
  EXPECT_EQ(Report->DataSets()->Items(0)->DataSet(), &data);
  EXPECT_TRUE(Report->PrepareReport());
  EXPECT_TRUE(Host.Boxes.empty());
}

TEST_F(ReportRun, ShowReportClearsTheStoreOnlyWhenAsked) {
  Report->ShowReport(true);
  // The recording engine makes two pages a run. A run that keeps the store adds to it, 2 + 2 = 4,
  // and the call without an argument behaves like true and goes back to 2.
  EXPECT_EQ(Store().Pages, 2);
  ReportLog().clear();
  Report->ShowReport(false);
  EXPECT_FALSE(Logged("store cleared"));
  EXPECT_EQ(Store().Pages, 4);
  ReportLog().clear();
  Report->ShowReport();
  EXPECT_TRUE(Logged("store cleared"));
  EXPECT_EQ(Store().Pages, 2);
}

// The whole run is over before the window is made, so all pages exist when the modal loop begins.
// The window is freed when the loop ends, and the report's links to the preview and its form must
// be empty afterwards.
TEST_F(ReportRun, OldStyleProgressPreparesFirstThenShowsModally) {
  Report->ShowReport();
  const std::vector<std::string> expected = {
      "store cleared", "engine run",        "page 1",      "page 2",       "window made",
      "window init",   "designed position", "modal shown", "modal closed", "window freed"};
  EXPECT_EQ(LogWith({"store", "engine", "page", "window", "designed", "modal"}), expected);
  EXPECT_EQ(Report->Preview(), nullptr);
  EXPECT_EQ(Report->PreviewForm(), nullptr);
}

// The reverse of the old style: the window opens first and the engine starts only after "modal
// shown". The preview is told of each page as it comes, with progress counted from 0, so page 1
// reports 0 and page 2 reports 1.
TEST_F(ReportRun, NewStyleProgressMakesThePagesFromTheTimerInsideTheModalLoop) {
  Report->SetOldStyleProgress(false);
  Report->ShowReport();
  const std::vector<std::string> expected = {
      "store cleared",      "window made",     "window init",  "designed position",  "modal shown",
      "engine run",         "preview start 0", "page 1",       "preview progress 0", "page 2",
      "preview progress 1", "preview stop",    "modal closed", "window freed"};
  EXPECT_EQ(LogWith({"store", "engine", "page", "window", "designed", "modal", "preview start", "preview progress",
                     "preview stop"}),
            expected);
  // The timer that starts the run must be gone by the end, or it could fire again for a preview
  // that no longer exists.
  ASSERT_EQ(Host.Timers.size(), 0u);
  // No progress window for a run the preview shows.
  EXPECT_TRUE(LogWith({"progress"}).empty());
}

TEST_F(ReportRun, AFailedRunInTimerModeClosesThePreview) {
  Report->SetOldStyleProgress(false);
  // The run fails when the window is already open. The log shows "window closed" ahead of "modal
  // closed": the failed run closes the window, and this ends the loop.
  Engine().Succeeds = false;
  Report->ShowReport();
  const std::vector<std::string> expected = {"modal shown", "engine run", "window closed", "modal closed",
                                             "window freed"};
  EXPECT_EQ(LogWith({"modal", "engine", "window closed", "window freed"}), expected);
}

TEST_F(ReportRun, TheProgressWindowShowsEveryPageAndItsCancelStopsTheRun) {
  // One progress window serves the whole run: shown once, given a message for each page, then
  // freed.
  Report->PrepareReport();
  std::vector<std::string> expected = {"progress shown 0 '' cancel no bar", "progress Preparing page 1",
                                       "progress Preparing page 2", "progress freed"};
  EXPECT_EQ(LogWith({"progress"}), expected);

  ReportLog().clear();
  // The progress double cancels when it gets this message, so the run stops after its first page.
  // The store holds 1 and not 2 + 1, since the second run cleared it first.
  TRecordingProgress::CancelAtMessage() = "Preparing page 1";
  Report->PrepareReport();
  EXPECT_TRUE(Report->Terminated());
  EXPECT_EQ(Store().Pages, 1);
}

TEST_F(ReportRun, EqualErrorsShowOnceInTheSummary) {
  std::string failure;
  // The same failure is raised twice and another line is added after it. The summary shows the
  // failure once and puts "A first line" ahead of it, so the lines are sorted and equal ones
  // merged, not listed in order of arrival.
  Engine().DuringRun = [&failure](TqdzReport& R) {
    // The current object's name becomes the prefix of the error message, here "Memo1: ".
    R.SetCurObject("Memo1");
    for (int i = 0; i < 2; ++i) failure = test::MessageOf([&R] { R.Calc("1 +"); });
    R.Errors().Add("A first line");
  };
  EXPECT_FALSE(Report->PrepareReport());
  // Only the start is checked, since the rest is the expression parser's own wording; the full
  // text is reused below for the summary.
  ASSERT_EQ(failure.rfind("Memo1: Error in expression '1 +': ", 0), 0u) << failure;
  ASSERT_EQ(Host.Boxes.size(), 1u);
  EXPECT_EQ(Host.Boxes[0].Text, "The following error(s) have occured:\r\nA first line\r\n" + failure + "\r\n");
}

TEST_F(ReportRun, TheSilentModeDecidesWhatTheSummaryDoes) {
  Engine().DuringRun = [](TqdzReport&) { throw Exception("boom"); };
  // Silent keeps the message box away but not the error: the run still answers false and the text
  // stays in Errors. With simReThrow the same summary, heading included, arrives as an exception.
  Report->EngineOptions()->SetNewSilentMode(simSilent);
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_TRUE(Host.Boxes.empty());
  EXPECT_EQ(Report->Errors().Text(), "boom\r\n");

  Report->EngineOptions()->SetNewSilentMode(simReThrow);
  EXPECT_EQ(test::MessageOf([this] { Report->PrepareReport(); }), "The following error(s) have occured:\r\nboom\r\n");
}

TEST_F(ReportRun, ARefusedTemplateIsNotRunAndSaysWhyUntilAnotherIsLoaded) {
  Report->EngineOptions()->SetNewSilentMode(simSilent);
  struct Case {
    std::string Name;
    std::string Template;
    std::string Reason;
  };
  // The report's own template, whole, and one nested too deep.
  TStringStream saved;
  // Taken before any load is refused, so it serves both as the base for the damaged copy and as
  // the good template at the end.
  Report->SaveToStream(saved);
  std::string deep = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TqdzReport>";
  // 1001 elements inside one another, not side by side, which takes the document past the limit of
  // 1000 levels.
  for (int i = 0; i < 1001; ++i) deep += "<TqdzMemoView>";
  for (int i = 0; i < 1001; ++i) deep += "</TqdzMemoView>";
  deep += "</TqdzReport>";
  // The report's own template with one attribute more on its root.
  const auto withAttribute = [&saved](const std::string& Attribute) {
    std::string text = saved.DataString();
    const size_t at = text.find("<TqdzReport ");
    EXPECT_NE(at, std::string::npos) << text;
    // "<TqdzReport " is 12 characters long, so the text goes in right after the blank, and the
    // blank added behind it parts it from the next attribute.
    return text.insert(at + 12, Attribute + " ");
  };
  const std::string header = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";
  const std::vector<Case> cases = {
      {"nested too deep", deep, "Invalid file format: elements nested deeper than 1000 levels"},
      {"no report XML", "<a><b></a>", "Invalid file format"},
      {"well-formed XML of another root", header + "<html><body><p>Nota</p></body></html>", "Cannot find class html"},
      {"a root of another class", header + "<TqdzMemoView Name=\"Memo1\"/>",
       "Invalid file format: the document holds a TqdzMemoView, not a TqdzReport"},
      {"copies out of range", withAttribute("PrintOptions.Copies=\"99999999999999\""),
       "'99999999999999' is not a valid integer value"},
      {"a class this program lacks",
       header + "<TqdzReport><TqdzReportPage Name=\"Page1\"><TqdzBarCodeView Name=\"BarCode1\"/>"
                "</TqdzReportPage></TqdzReport>",
       "Cannot find class TqdzBarCodeView"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringStream stream(c.Template);
    // In silent mode a refused stream raises nothing here; the refusal is kept and comes out when
    // the report is asked to run.
    Report->LoadFromStream(stream);
    ReportLog().clear();
    // Asked twice: the template stays refused.
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(Report->PrepareReport());
      // The reason stands there once after both attempts, so the errors of one attempt do not pile
      // up on those of the last.
      EXPECT_EQ(Report->Errors().Text(), c.Reason + "\r\n");
    }
    EXPECT_FALSE(Logged("engine run"));
    EXPECT_TRUE(Host.Boxes.empty());
    // From a file the load itself answers false.
    const std::string file = dir.File("refused.qdz");
    {
      // The inner block closes the file before it is loaded; until then the written bytes might
      // not all be in it.
      TFileStream out(file, fmCreate);
      out.WriteBytes(c.Template);
    }
    EXPECT_FALSE(Report->LoadFromFile(file));
    // The refusal holds the bare reason, whereas Errors().Text() ends each line with a line break.
    EXPECT_EQ(Report->LoadRefusal(), std::vector<std::string>{c.Reason});
    EXPECT_FALSE(Report->PrepareReport());
  }
  // Where errors raise, the load raises with its reason.
  Report->EngineOptions()->SetNewSilentMode(simReThrow);
  // Index 2 is the html case, counted from zero, so a case inserted ahead of it would break the
  // message expected below.
  TStringStream html(cases[2].Template);
  EXPECT_EQ(test::MessageOf([&] { Report->LoadFromStream(html); }),
            "The following error(s) have occured:\r\nCannot find class html\r\n");
  Report->EngineOptions()->SetNewSilentMode(simSilent);
  // A template read whole runs again, from a stream or a file.
  TStringStream good(saved.DataString());
  // A successful load must also drop the earlier refusal, or the report would go on refusing a
  // template that is whole.
  Report->LoadFromStream(good);
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors().Text();
  {
    TFileStream out(dir.File("good.qdz"), fmCreate);
    out.WriteBytes(saved.DataString());
  }
  EXPECT_TRUE(Report->LoadFromFile(dir.File("good.qdz")));
  EXPECT_TRUE(Report->LoadRefusal().empty());
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors().Text();
  // So does a template cleared and built anew.
  TStringStream bad(deep);
  Report->LoadFromStream(bad);
  // Clear lifts the refusal too: what was refused is gone, and the report is an empty one that can
  // run.
  Report->Clear();
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors().Text();
}

TEST_F(ReportRun, DocumentEventsFrameASuccessfulRun) {
  Report->OnBeginDoc = [](TObject*) { ReportLog().push_back("begin doc"); };
  Report->OnEndDoc = [](TObject*) { ReportLog().push_back("end doc"); };
  EXPECT_TRUE(Report->PrepareReport());
  EXPECT_EQ(LogWith({"begin doc", "engine", "end doc"}),
            (std::vector<std::string>{"begin doc", "engine run", "end doc"}));
  ReportLog().clear();
  // The end event belongs to success only. A handler that must undo what OnBeginDoc did cannot
  // rely on OnEndDoc after a failed run.
  Engine().Succeeds = false;
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_FALSE(Logged("end doc"));
}

TEST_F(ReportRun, ThreadSafeRunsShowNoProgressAndProcessNoMessages) {
  int progressEvents = 0;
  Report->OnProgress = [&progressEvents](TqdzReport*, TqdzProgressType, int) { ++progressEvents; };
  Report->PrepareReport();
  // Two events for the two pages the engine makes. This first, ordinary run shows that the
  // counters do move, so the zeros below mean something.
  EXPECT_EQ(progressEvents, 2);
  EXPECT_GT(Host.MessagesProcessed, 0);
  EXPECT_FALSE(LogWith({"progress"}).empty());

  ReportLog().clear();
  progressEvents = 0;
  Host.MessagesProcessed = 0;
  // The option turns off the events, the message processing and the progress window together,
  // while the pages are still made.
  Report->EngineOptions()->SetEnableThreadSafe(true);
  Report->PrepareReport();
  EXPECT_EQ(progressEvents, 0);
  EXPECT_EQ(Host.MessagesProcessed, 0);
  EXPECT_TRUE(LogWith({"progress"}).empty());
  EXPECT_EQ(Store().Pages, 2);
}

TEST_F(ReportRun, ARunReachedThroughProcessedMessagesDoesNothing) {
  bool inner = true;
  // Runs while the host processes messages, as when a user clicks Print again during a run. The
  // inner ShowReport must return without a window and the inner PrepareReport must answer false,
  // which leaves one engine run and one window in the log.
  Host.DuringMessages = [this, &inner] {
    Report->ShowReport();
    inner = inner && !Report->PrepareReport();
  };
  Report->ShowReport();
  // The callback refers to the local variable inner, while Host lives on until the test is torn
  // down, so it is removed before inner goes.
  Host.DuringMessages = nullptr;
  EXPECT_TRUE(inner);
  EXPECT_EQ(std::count(ReportLog().begin(), ReportLog().end(), "engine run"), 1);
  EXPECT_EQ(std::count(ReportLog().begin(), ReportLog().end(), "window made"), 1);
}

TEST_F(ReportRun, AModelessPreviewLivesOnAndClosesWithTheReport) {
  // Without the modal loop ShowReport returns with the window still open, so the report keeps its
  // links to the preview and the form, and later progress messages reach the window.
  Report->PreviewOptions()->Modal = false;
  Report->PreviewOptions()->Maximized = false;
  Report->ShowReport();
  EXPECT_TRUE(Logged("modeless shown"));
  EXPECT_FALSE(Logged("designed position"));
  ASSERT_NE(Report->PreviewForm(), nullptr);
  ASSERT_NE(Report->Preview(), nullptr);
  Report->SetProgressMessage("Hello");
  EXPECT_TRUE(Logged("message Hello"));
  // The open window depends on the report, so destroying the report has to close and free it and
  // leave the host's list of modeless windows empty.
  Report.reset();
  EXPECT_TRUE(Logged("window closed"));
  EXPECT_TRUE(Logged("window freed"));
  EXPECT_TRUE(Host.Modeless.empty());
}

TEST_F(ReportRun, AnAttachedPreviewControlIsUsedInsteadOfAWindow) {
  // The test owns this control and the report only points to it. Attaching sets the link on both
  // sides.
  auto control = std::make_unique<test::TRecordingPreview>();
  Report->SetPreview(control.get());
  EXPECT_EQ(control->Report(), Report.get());
  Report->ShowReport();
  EXPECT_FALSE(Logged("window made"));
  // The log is not cleared after SetPreview, so the two entries cover attaching and showing
  // together.
  EXPECT_EQ(std::count(ReportLog().begin(), ReportLog().end(), "preview init"), 2);
  // The control goes before the report, which must forget it and not keep a pointer to freed
  // memory.
  control.reset();
  EXPECT_EQ(Report->Preview(), nullptr);
}

TEST_F(ReportRun, DestroyFormsPutsTheTemplateBackAfterTheRun) {
  auto* page = new TqdzDataPage(Report.get());
  page->SetName("Data");
  Report->ReportOptions()->Password = "secret";
  Report->Variables()->SetVariable("EMPRESA_NOME", "'ACME'");
  // The run moves an object and records an error. Putting the template back must undo the move to
  // 99 but keep the error, which also makes PrepareReport answer false although the engine itself
  // succeeded.
  Engine().DuringRun = [](TqdzReport& R) {
    R.FindObject("Data")->SetLeft(99);
    R.Errors().Add("kept");
  };
  EXPECT_FALSE(Report->PrepareReport());
  ASSERT_NE(Report->FindObject("Data"), nullptr);
  // Looked up by name and not through page, so the check holds even if restoring the template has
  // made a new object.
  EXPECT_EQ(Report->FindObject("Data")->Left(), 0);
  EXPECT_EQ(Report->ReportOptions()->Password, "secret");
  EXPECT_EQ(VarToStr(Report->Variables()->Variables("EMPRESA_NOME")), "'ACME'");
  EXPECT_EQ(Report->Errors().Text(), "kept\r\n");

  // Without this step nothing is put back, and what the run did to the template stays: the left
  // edge remains 99.
  Report->EngineOptions()->SetDestroyForms(false);
  Engine().DuringRun = [](TqdzReport& R) { R.FindObject("Data")->SetLeft(99); };
  EXPECT_TRUE(Report->PrepareReport());
  EXPECT_EQ(Report->FindObject("Data")->Left(), 99);
}

// The template waits in a file of its own, without a name: the run sees
// its file opened and nothing in the temporary folder, before and after.
TEST_F(ReportRun, WithTheFileCacheTheTemplateWaitsInATemporaryFileWithoutAName) {
  test::ScopedTmpDir dir;
  // -1 marks a run that never reached the callback, which would otherwise look like a count of
  // zero.
  int during = -1, deleted = -1;
  Engine().DuringRun = [&dir, &during, &deleted](TqdzReport&) {
    during = dir.Files();
    // The kernel's word for an open file whose name is gone, or none.
    deleted = 0;
    // On Linux each entry here is a link to an open file. For a file whose name was removed the
    // link still begins with its old path, so a match under dir, where no names are left, is the
    // template's file.
    for (const auto& handle : std::filesystem::directory_iterator("/proc/self/fd")) {
      // A descriptor that cannot be read is skipped instead of raising in the middle of the run.
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(handle.path(), error).string();
      // The slash limits the match to files inside the folder; a neighbour whose name merely
      // begins the same way does not count.
      if (!error && target.starts_with(dir.Path().string() + "/")) ++deleted;
    }
  };
  Report->EngineOptions()->SetUseFileCache(true);
  const bool prepared = Report->PrepareReport();
  EXPECT_TRUE(prepared);
  EXPECT_EQ(during, 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_TRUE(dir.IsEmpty());
}

}  // namespace
}  // namespace quil
