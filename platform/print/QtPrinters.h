#pragma once
// The machine's printers over Qt's printing support: the CUPS queues Qt
// lists, with their papers, and always a PDF printer of our own ("PDF":
// every standard paper, no unprintable margins, A4 by default) that counts
// as a printer like any other. Setting QUIL_NO_PDF_PRINTER in the
// environment leaves the PDF printer out, so that a machine without
// printers can be had on purpose; a CUPS queue named "PDF" takes its place
// too.
//
// Every drawn document is made as PDF with vector text and its fonts
// embedded (subsets with their Unicode maps, so text can be searched and
// copied), each page in its own size and orientation, titled. The PDF
// printer writes it to the output file, which it needs; a CUPS printer
// sends it to its queue, or writes it to the output file when one is
// given. A document written to a file repeats each page for its copies; a
// queue is asked for the copies instead. Raw documents go to the output
// file or to the queue as they are; the PDF printer refuses them.
//
// A file is written whole or not at all: it appears only when its document
// ends well. Text needs the application object.
#include "platform/canvas/Printers.h"

namespace quil {

// The name of the PDF printer.
extern const char* const PdfPrinterName;

// The printers of this machine, as Qt and CUPS know them at each call.
TPrintSystem& QtPrintSystem();

}  // namespace quil
