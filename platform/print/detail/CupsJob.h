#pragma once
// Private to the printing layer: one job on a CUPS queue through libcups,
// over a connection of its own to the print server (PrintServer.h, every
// wait bounded). The job is made, its one document streamed to it whole and
// ended in one exchange; failures raise EPrinterError with CUPS's own text,
// or with the server named when it did not answer in time. A job that does
// not finish is cancelled (when the server still answers), so no half-sent
// document stays in the queue.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/Printers.h"

namespace quil::print {

// CUPS's names of documents that go to the printer untouched, and of PDF.
extern const char* const CupsFormatRaw;
extern const char* const CupsFormatPdf;

using TCupsOptions = std::vector<std::pair<std::string, std::string>>;
// Puts the next bytes of the document in Buffer, at most Size; 0 at its
// end. Raises EPrinterError when the document cannot be read.
using TCupsRead = std::function<size_t(char* Buffer, size_t Size)>;

// Prints the document Read gives on Printer as a job named Title, with
// IdleMs as the idle time of the print server.
void SendCupsJob(const std::string& Printer, const std::string& Title, const char* Format, const TCupsOptions& Options,
                 const TCupsRead& Read, int IdleMs);

}  // namespace quil::print
