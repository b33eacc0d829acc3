// The platform the report benchmarks draw and measure with, started apart:
// its headers and the report engine's both name the mouse buttons.
#include <cstdlib>

#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

namespace quil::bench {

void StartReportPlatform() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application.Initialize();
  UseQtBitmaps();
}

}  // namespace quil::bench
