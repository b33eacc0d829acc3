/*
 * Brings the report's parts up in a fixed order and takes them down again, guarded by one flag
 * that makes a repeated start or stop do nothing.
 */
#include "report/engine/preview/ReportStartup.h"

#include "report/engine/bindings/ReportRTTI.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/preview/HostServicesUI.h"
#include "report/engine/print/Printers.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/libraries/ScriptLibrary.h"

namespace quil {

namespace {

bool gStarted = false;

}  // namespace

void qdzStartReports() {
  if (gStarted) return;
  qdzStartHostServices();
  // The store first: the engine's registration keeps the store and outline
  // classes registered before it.
  qdzRegisterPreviewPages();
  qdzRegisterEngine();
  qdzStartPrinters();
  zkwInitialize();
  zkwSetReportClassesLibrary(zkwStartReportRTTI, zkwStopReportRTTI);
  zkwStartLibraries();
  // Set last, so a step that throws leaves the flag false and the next call runs every step again.
  gStarted = true;
}

void qdzStopReports() {
  if (!gStarted) return;
  gStarted = false;
  zkwStopLibraries();
  zkwSetReportClassesLibrary(nullptr, nullptr);
  qdzStopPrinters();
  // Null in all three places withdraws the classes registered at start-up.
  qdzRegisterEngineClasses(nullptr, nullptr, nullptr);
  qdzStopHostServices();
}

bool qdzReportsStarted() { return gStarted; }

}  // namespace quil
