// Any bytes as a prepared report: loaded into a silent report's store of
// prepared pages, then every page rebuilt (the first pages of a large
// file) and measured, with a page cache of one page and the file cache on,
// so that pages leaving the cache go out to the temporary file and come
// back; then saved and loaded again. A prepared report is untrusted: the
// load may end in an exception of the system's own or in error lines and
// empty pages, never in a crash, a hang or a leak. No temporary file may be
// left: they go to a folder of the run's own, checked empty after every
// input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "fuzz/FuzzTempFolder.h"
#include "report/engine/model/Report.h"
#include "report/engine/run/PreviewPages.h"

namespace {

// Pages past these are not rebuilt: a few bytes can name many pages.
constexpr int kPagesRebuilt = 40;

void Quiet(quil::TqdzReport& Report) {
  Report.EngineOptions()->SetEnableThreadSafe(true);
  Report.EngineOptions()->SetNewSilentMode(quil::simSilent);
  Report.EngineOptions()->SetUseFileCache(true);
  Report.PreviewOptions()->PagesInCache = 1;
  Report.OnLoadTemplate = [](quil::TqdzReport*, const std::string&) {};
}

// The store loads Text; false when the load raised (the store then empty).
bool Load(quil::TqdzReport& Report, const std::string& Text) {
  auto* pages = dynamic_cast<quil::TqdzPreviewPages*>(Report.PreviewPages());
  if (!pages) std::abort();
  quil::TStringStream input(Text);
  try {
    pages->LoadFromStream(input);
  } catch (const quil::Exception&) {
    if (pages->GetCount() != 0) std::abort();
    return false;
  }
  return true;
}

void Rebuild(quil::TqdzPreviewPages& Pages) {
  const int count = std::min(Pages.GetCount(), kPagesRebuilt);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < count; ++i) {
      if (!Pages.GetPage(i)) std::abort();
      Pages.GetPageSize(i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quil::fuzz::UseOwnTempFolder("report-prepared-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string saved;
  {
    quil::TqdzReport report;
    Quiet(report);
    if (!Load(report, std::string(reinterpret_cast<const char*>(data), size))) return 0;
    auto& pages = *dynamic_cast<quil::TqdzPreviewPages*>(report.PreviewPages());
    try {
      Rebuild(pages);
      quil::TStringStream output;
      pages.SaveToStream(output);
      saved = output.DataString();
    } catch (const quil::Exception&) {
      // An unloaded page that does not read back, a picture that is no
      // hexadecimal: the system's own errors.
    }
  }
  if (!saved.empty()) {
    quil::TqdzReport again;
    Quiet(again);
    // What the store wrote reads back.
    if (!Load(again, saved)) std::abort();
  }
  if (!quil::fuzz::TempFolderIsEmpty()) std::abort();
  return 0;
}
