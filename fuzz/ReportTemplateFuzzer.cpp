// Any bytes as a report template: loaded by a thread-safe, silent report
// (so no password prompt and no message box), then saved. A template is
// untrusted: loading may only end in error lines and a partial template,
// never in an exception, and evaluates nothing. What is saved must read
// back as a document. No temporary file may be left: they go to a folder
// of the run's own, which is checked empty after every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Streams.h"
#include "fuzz/FuzzTempFolder.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/Report.h"

namespace {

void Quiet(quil::TqdzReport& Report) {
  Report.EngineOptions()->SetEnableThreadSafe(true);
  Report.EngineOptions()->SetNewSilentMode(quil::simSilent);
  // A fuzzed ancestor name must not reach the file system.
  Report.OnLoadTemplate = [](quil::TqdzReport*, const std::string&) {};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quil::fuzz::UseOwnTempFolder("report-template-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string saved;
  {
    quil::TqdzReport report;
    Quiet(report);
    // The program's dataset, which a template may name.
    quil::TqdzDBDataset program;
    program.SetName("qdzDBDataset1");
    quil::TStringStream input(std::string(reinterpret_cast<const char*>(data), size));
    report.LoadFromStream(input);
    quil::TStringStream output;
    report.SaveToStream(output);
    saved = output.DataString();
  }
  {
    quil::TqdzReport again;
    Quiet(again);
    quil::TStringStream input(saved);
    again.LoadFromStream(input);
    if (again.Errors().IndexOf("Invalid file format") >= 0) std::abort();
  }
  if (!quil::fuzz::TempFolderIsEmpty()) std::abort();
  return 0;
}
