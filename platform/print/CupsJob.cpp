#include "platform/print/detail/CupsJob.h"

#include <cups/cups.h>

namespace quil::print {

const char* const CupsFormatRaw = CUPS_FORMAT_RAW;
const char* const CupsFormatPdf = CUPS_FORMAT_PDF;

namespace {

std::string LastError(const std::string& Printer) {
  const char* text = cupsLastErrorString();
  return "Erro ao imprimir em \"" + Printer + "\": " + (text && *text ? text : "sem resposta do CUPS");
}

}  // namespace

TCupsJob::TCupsJob(const std::string& Printer, const std::string& Title, const char* Format, const TOptions& Options)
    : FPrinter(Printer) {
  cups_option_t* options = nullptr;
  int count = 0;
  for (const auto& [name, value] : Options) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
  FJob = cupsCreateJob(CUPS_HTTP_DEFAULT, Printer.c_str(), Title.c_str(), count, options);
  cupsFreeOptions(count, options);
  if (FJob == 0) throw EPrinterError(LastError(Printer));
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, Printer.c_str(), FJob, Title.c_str(), Format, 1) != HTTP_STATUS_CONTINUE)
    Fail();
  FOpen = true;
}

TCupsJob::~TCupsJob() {
  if (!FJob) return;
  if (FOpen) cupsFinishDocument(CUPS_HTTP_DEFAULT, FPrinter.c_str());
  cupsCancelJob2(CUPS_HTTP_DEFAULT, FPrinter.c_str(), FJob, 0);
}

void TCupsJob::Fail() {
  const std::string message = LastError(FPrinter);
  if (FOpen) cupsFinishDocument(CUPS_HTTP_DEFAULT, FPrinter.c_str());
  FOpen = false;
  cupsCancelJob2(CUPS_HTTP_DEFAULT, FPrinter.c_str(), FJob, 0);
  FJob = 0;
  throw EPrinterError(message);
}

void TCupsJob::Write(std::string_view Bytes) {
  if (!FOpen) throw EPrinterError("Nenhum documento aberto em \"" + FPrinter + "\"");
  if (Bytes.empty()) return;
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, Bytes.data(), Bytes.size()) != HTTP_STATUS_CONTINUE) Fail();
}

void TCupsJob::Finish() {
  if (!FOpen) throw EPrinterError("Nenhum documento aberto em \"" + FPrinter + "\"");
  FOpen = false;
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, FPrinter.c_str()) > IPP_STATUS_OK_CONFLICTING) {
    const std::string message = LastError(FPrinter);
    cupsCancelJob2(CUPS_HTTP_DEFAULT, FPrinter.c_str(), FJob, 0);
    FJob = 0;
    throw EPrinterError(message);
  }
  FJob = 0;
}

}  // namespace quil::print
