// VOQ_XML: downloads the month's fiscal documents of the office's client
// companies from the cloud database.
#include "app/Globals.h"
#include "app/RelatorioDoMes.h"
#include "app/SeletorDeCertificado.h"
#include "app/UnAtualizarSistema.h"
#include "app/UnMain.h"
#include "app/UnNovaVersao.h"
#include "app/UnResumo.h"
#include "report/engine/preview/ReportStartup.h"

int main() {
  using namespace quil;
  using namespace quil::app;
  Application.Initialize();
  qdzStartReports();
  InstalarSeletorDeCertificado();
  Application.CreateForm(FmMain);
  Application.CreateForm(FmNovaVersao);
  Application.CreateForm(FmAtualizarSistema);
  Application.CreateForm(FmResumo);
  {
    TRelatorioDoMes relatorio;
    FmMain->MonthReport = &relatorio;
    Application.Run();
    FmMain->MonthReport = nullptr;
  }
  qdzStopReports();
  Application.Finalize();
  return 0;
}
