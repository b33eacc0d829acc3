#pragma once
// The machine's printers: the queues of the print server (CUPS, through
// libcups), with the papers, margins, resolution and settings each queue
// tells, and always a PDF printer of our own ("PDF":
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
//
// The print server is a peer like any other: every call to it (listing the
// queues and the default one, reading a queue, sending a job) is bounded by
// its progress both ways, with the print server's time-out as the idle
// time, and one that runs out raises EPrinterError naming the server; a
// call that keeps moving is waited for however long it takes. Once the
// server has taken everything sent (a job's document, say), its answer is
// waited for the time-out after the last byte it took plus a credit for
// bytes its buffers may still hold (a second for every
// PrintServerCreditRate bytes taken since it last answered), at most
// PrintServerCreditCeilingMs whatever the time-out: with the default
// 15 s, a server that takes a document of any size and never answers is
// given up 45 s after its last byte at the latest. Listing never raises for
// it: the PDF printer is listed whatever the server does, with the
// server's failure said, and opens without asking the server again. A
// server that is not there (nobody listens) simply has no queues. Each
// call runs on a thread of its own, and the thread of the user interface
// goes on drawing meanwhile (the user's input waits for it, but for what
// stops the wait: StopPrintServerWaits). A document goes to its queue
// whole, once it has ended: drawn ones as PDF, raw ones as written.
#include "platform/canvas/Printers.h"

namespace quil {

// The name of the PDF printer.
extern const char* const PdfPrinterName;

// The printers of this machine, as the print server knows them at each call.
TPrintSystem& QtPrintSystem();

// The idle time of every wait on the print server, in milliseconds: 15 s
// unless set.
inline constexpr int PrintServerTimeoutDefault = 15000;
int PrintServerTimeout();
void SetPrintServerTimeout(int Milliseconds);
// The credit for bytes the server took and has not answered yet, in bytes
// a second (the rate the socket layer carries what a peer took at, so
// that both bounds tell one rule), and its ceiling, in milliseconds;
// neither grows with the time-out.
inline constexpr int PrintServerCreditRate = 16 * 1024;
inline constexpr int PrintServerCreditCeilingMs = 30000;

// Stops every wait on the print server under way now (the user's stop, from
// any thread): each call ends at once with EPrinterError saying the wait was
// stopped, and the calls of the same work that follow fail at once too.
void StopPrintServerWaits();

}  // namespace quil
