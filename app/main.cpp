// VOQ_XML: downloads the month's fiscal documents of the office's client
// companies from the cloud database.
#include <cstdio>
#include <exception>
#include <string>

#include "app/AppConfig.h"
#include "app/AppMessages.h"
#include "app/Globals.h"
#include "app/RelatorioDoMes.h"
#include "app/SeletorDeCertificado.h"
#include "app/UnAtualizarSistema.h"
#include "app/UnMain.h"
#include "app/UnNovaVersao.h"
#include "app/UnResumo.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "platform/ui/Dialogs.h"
#include "report/engine/preview/ReportStartup.h"

namespace {

// The program ends with the message: on the standard error, for whoever
// started it from a terminal or a script, and in a dialog for the user.
int EndWith(const std::string& Message) {
  std::fprintf(stderr, "voq_xml: %s\n", Message.c_str());
  std::fflush(stderr);
  quil::MessageDlg(Message, quil::mtError, {quil::mbOK});
  return 1;
}

}  // namespace

int main() {
  using namespace quil;
  using namespace quil::app;
  Application.Initialize();
  // Settings beside the program that are there but cannot be read end it
  // with their reason, before any window: the defaults would reach another
  // server than the one configured.
  if (const std::string& error = AppConfigError(); !error.empty()) return EndWith(error);
  try {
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
  } catch (const std::exception& e) {
    return EndWith(Format(SInicioFalhou, {Trim(e.what())}));
  }
  Application.Finalize();
  return 0;
}
