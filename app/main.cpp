// VOQ_XML: downloads the month's fiscal documents of the office's client
// companies from the cloud database.
#include "app/Globals.h"
#include "app/SeletorDeCertificado.h"
#include "app/UnAtualizarSistema.h"
#include "app/UnMain.h"
#include "app/UnNovaVersao.h"
#include "app/UnResumo.h"
#include "report/engine/bindings/ReportRTTI.h"
#include "report/engine/preview/HostServicesUI.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/libraries/ScriptLibrary.h"

int main() {
  using namespace quil;
  using namespace quil::app;
  Application.Initialize();
  qdzStartHostServices();
  // The reports' scripts: their languages, then the libraries, with the
  // report's own classes in their place among them.
  zkwInitialize();
  zkwSetReportClassesLibrary(zkwStartReportRTTI, zkwStopReportRTTI);
  zkwStartLibraries();
  InstalarSeletorDeCertificado();
  Application.CreateForm(FmMain);
  Application.CreateForm(FmNovaVersao);
  Application.CreateForm(FmAtualizarSistema);
  Application.CreateForm(FmResumo);
  Application.Run();
  zkwStopLibraries();
  qdzStopHostServices();
  Application.Finalize();
  return 0;
}
