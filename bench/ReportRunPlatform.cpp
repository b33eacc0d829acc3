// The platform of report_run_bench, started apart from the report's headers:
// the interface's names and the report's share some words.
#include <cstdlib>

#include "platform/ui/Forms.h"

namespace quil::bench {

void StartReportPlatform() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application.Initialize();
}

}  // namespace quil::bench
