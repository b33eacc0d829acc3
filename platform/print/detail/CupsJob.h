#pragma once
// Private to the printing layer: one job on a CUPS queue through libcups,
// its document sent as a stream of bytes. Failures raise EPrinterError with
// CUPS's own text; a job that does not finish is cancelled, so no
// half-sent document stays in the queue.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/canvas/Printers.h"

namespace quil::print {

// CUPS's names of documents that go to the printer untouched, and of PDF.
extern const char* const CupsFormatRaw;
extern const char* const CupsFormatPdf;

class TCupsJob {
public:
  using TOptions = std::vector<std::pair<std::string, std::string>>;
  // Creates the job and starts its one document.
  TCupsJob(const std::string& Printer, const std::string& Title, const char* Format, const TOptions& Options);
  ~TCupsJob();
  TCupsJob(const TCupsJob&) = delete;
  TCupsJob& operator=(const TCupsJob&) = delete;

  void Write(std::string_view Bytes);
  // Ends the document: the job is the queue's from now on.
  void Finish();

private:
  [[noreturn]] void Fail();
  std::string FPrinter;
  int FJob = 0;
  bool FOpen = false;
};

}  // namespace quil::print
