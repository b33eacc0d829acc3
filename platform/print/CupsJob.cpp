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

// A job on Printer, asked of the server on Http alone: libcups's own call
// first asks for the queue by name and, when the server does not know it,
// looks for it on connections of its own, out of reach of the bound. A
// queue the server does not know is the server's answer, as any other
// refusal. The job's number; 0 when the server made none.
int CreateJob(http_t* Http, const std::string& Printer, const std::string& Title, int Count, cups_option_t* Options) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   Printer.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  if (!Title.empty()) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, Title.c_str());
  cupsEncodeOptions2(request, Count, Options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, Count, Options, IPP_TAG_JOB);
  // The request is libcups's to free.
  ipp_t* response = cupsDoRequest(Http, request, ("/printers/" + Printer).c_str());
  ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  const int job = id && cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? ippGetInteger(id, 0) : 0;
  ippDelete(response);
  return job;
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
      server->Call([&](http_t* Http) { job = CreateJob(Http, Printer, Title, count, options); });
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
      for (size_t n; server->GoingOn() && (n = Read(buffer, sizeof buffer)) > 0;) {
        if (cupsWriteRequestData(Http, buffer, n) != HTTP_STATUS_CONTINUE) {
          error = LastError();
          break;
        }
      }
      if (server->GivenUp()) return;
      if (cupsFinishDocument(Http, Printer.c_str()) > IPP_STATUS_OK_CONFLICTING && error.empty()) error = LastError();
    });
  } catch (const EPrinterError& e) {
    // A server that did not answer hears no cancel either, nor one the
    // user stopped waiting for.
    if (server->GivenUp()) throw failure(e.what());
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
