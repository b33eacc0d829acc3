#include "platform/print/detail/CupsJob.h"

#include <cups/cups.h>

#include "platform/print/detail/PrintServer.h"

namespace quil::print {

const char* const CupsFormatRaw = CUPS_FORMAT_RAW;
const char* const CupsFormatPdf = CUPS_FORMAT_PDF;

namespace {

std::string LastError() {
  const char* text = cupsLastErrorString();
  return text && *text ? text : "sem resposta do CUPS";
}

}  // namespace

void SendCupsJob(const std::string& Printer, const std::string& Title, const char* Format, const TCupsOptions& Options,
                 const TCupsRead& Read, int IdleMs) {
  const auto failure = [&](const std::string& Why) {
    return EPrinterError("Erro ao imprimir em \"" + Printer + "\": " + Why);
  };
  const std::unique_ptr<TPrintServer> server = [&] {
    try {
      return std::make_unique<TPrintServer>(IdleMs);
    } catch (const EPrinterError& e) {
      throw failure(e.what());
    }
  }();
  if (!server->Connected()) throw failure("sem conexão com o servidor de impressão \"" + server->Name() + "\"");

  int job = 0;
  {
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : Options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    try {
      server->Call([&](http_t* Http) { job = cupsCreateJob(Http, Printer.c_str(), Title.c_str(), count, options); });
    } catch (const EPrinterError& e) {
      cupsFreeOptions(count, options);
      throw failure(e.what());
    }
    cupsFreeOptions(count, options);
  }
  if (job == 0) throw failure(LastError());

  // The document, from its start to the server's answer, is one exchange.
  std::string error;
  try {
    server->Call([&](http_t* Http) {
      if (cupsStartDocument(Http, Printer.c_str(), job, Title.c_str(), Format, 1) != HTTP_STATUS_CONTINUE) {
        error = LastError();
        return;
      }
      char buffer[65536];
      for (size_t n; !server->TimedOut() && (n = Read(buffer, sizeof buffer)) > 0;) {
        if (cupsWriteRequestData(Http, buffer, n) != HTTP_STATUS_CONTINUE) {
          error = LastError();
          break;
        }
        server->Wrote(static_cast<int64_t>(n));
      }
      if (server->TimedOut()) return;
      if (cupsFinishDocument(Http, Printer.c_str()) > IPP_STATUS_OK_CONFLICTING && error.empty()) error = LastError();
    });
  } catch (const EPrinterError& e) {
    // A server that did not answer hears no cancel either.
    if (server->TimedOut()) throw failure(e.what());
    error = e.what();
  }
  if (error.empty()) return;
  try {
    server->Call([&](http_t* Http) { cupsCancelJob2(Http, Printer.c_str(), job, 0); });
  } catch (const EPrinterError&) {
  }
  throw failure(error);
}

}  // namespace quil::print
