#pragma once
// The printers the report engine prints on, free of any UI toolkit: the
// machine's printers and its default one, and for each printer its papers
// (by their Windows paper codes) and paper sources, its resolution and
// unprintable margins for a page layout, drawn documents of pages that each
// bring their own layout, and raw documents passed through untouched. The
// Qt implementation lives in platform/print; tests bring stand-ins.
//
// Sizes are in millimetres unless said otherwise; device measures are in
// device pixels at the printer's resolution, counted from the paper's
// top-left corner (the page canvas draws in the same full-page pixels).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "platform/canvas/Canvas.h"

namespace quil {

// A printer refused or failed a call; the message is the platform's own
// text, or ours where the platform has none.
QUIL_DECLARE_EXCEPTION(EPrinterError, Exception)

// The paper code of a size given by width and height, and of the
// automatic paper source, as Windows numbers them.
constexpr int PaperCustom = 256;
constexpr int PaperSourceAuto = 7;

// Windows' duplex codes.
constexpr int DuplexSimplex = 1;
constexpr int DuplexVertical = 2;    // turned on the long edge of a portrait page
constexpr int DuplexHorizontal = 3;  // turned on the short edge

enum TPrinterOrientation { poPortrait, poLandscape };

// A standard paper: its Windows code, its common name and its portrait
// width and height in tenths of a millimetre.
struct TStandardPaper {
  int Code;
  const char* Name;
  int Width;
  int Height;
};

// The 66 standard papers of Windows, in code order (codes 1 to 68, without
// 48 and 49; every name different).
const std::vector<TStandardPaper>& StandardPapers();
// The paper of that code, or null.
const TStandardPaper* FindStandardPaper(int Code);

// A paper or a paper source a printer offers: its code and its name.
struct TPrintChoice {
  int Code = 0;
  std::string Name;
  bool operator==(const TPrintChoice&) const = default;
};

// The layout of a page and the job's choices, as a printer driver's
// settings record holds them.
struct TPrintPageSetup {
  int Paper = 9;
  // Portrait width and height of a custom paper (PaperCustom); other
  // papers take their own size.
  double PaperWidth = 0;
  double PaperHeight = 0;
  TPrinterOrientation Orientation = poPortrait;
  int Source = PaperSourceAuto;
  int Duplex = DuplexSimplex;
  int Copies = 1;
};

// What a printer measures for a page layout, in device pixels: the
// resolution, the whole sheet as it lies (turned for landscape), where the
// printable area begins and how large it is.
struct TPrintDeviceCaps {
  int DpiX = 0;
  int DpiY = 0;
  int PhysicalWidth = 0;
  int PhysicalHeight = 0;
  int PhysicalOffsetX = 0;
  int PhysicalOffsetY = 0;
  int PrintableWidth = 0;
  int PrintableHeight = 0;
};

// One printer, opened by name. A drawn document is BeginDoc, then for each
// page BeginPage (with that page's layout), drawing on Canvas, EndPage;
// then EndDoc, or Abort at any point. A call that fails raises
// EPrinterError and leaves no document open, so the next one can begin.
class TPrintDevice {
public:
  virtual ~TPrintDevice() = default;

  virtual const std::string& Name() const = 0;
  virtual std::vector<TPrintChoice> Papers() = 0;
  virtual std::vector<TPrintChoice> Sources() = 0;
  // The printer's own settings.
  virtual TPrintPageSetup Defaults() = 0;
  virtual TPrintDeviceCaps Caps(const TPrintPageSetup& Setup) = 0;

  // Whether documents need an output file: a printer that only makes
  // files has no device to send them to.
  virtual bool NeedsOutputFile() const = 0;
  // Title names the job; OutputFile, when not empty, receives the document
  // instead of the printer. First is the first page's layout and the job's
  // copies.
  virtual void BeginDoc(const std::string& Title, const std::string& OutputFile, const TPrintPageSetup& First) = 0;
  virtual void BeginPage(const TPrintPageSetup& Setup) = 0;
  virtual void EndPage() = 0;
  virtual void EndDoc() = 0;
  // Drops the document; nothing of it is printed or kept.
  virtual void Abort() = 0;
  virtual bool Printing() const = 0;
  // The page being drawn, in full-page device pixels; outside a page it
  // measures text as the printer does and draws nowhere.
  virtual TCanvas& Canvas() = 0;

  // Bytes sent as they are: to OutputFile when one is given, else to the
  // printer as a raw job named Title.
  virtual void BeginRawDoc(const std::string& Title, const std::string& OutputFile) = 0;
  virtual void WriteRawDoc(std::string_view Bytes) = 0;
  virtual void EndRawDoc() = 0;
};

// The machine's printers at one look: their names, the default one (empty
// when there is none), and why some may be missing (the printing system
// failed: its message), empty when nothing failed.
struct TPrinterListing {
  std::vector<std::string> Names;
  std::string Default;
  std::string Failure;
};

// The machine's printers.
class TPrintSystem {
public:
  virtual ~TPrintSystem() = default;
  // EPrinterError when the printing system fails.
  virtual std::vector<std::string> PrinterNames() = 0;
  // Empty when the machine has none; EPrinterError as PrinterNames.
  virtual std::string DefaultPrinter() = 0;
  // Names and default together, never raising for a failure of the
  // printing system: the printers that do not depend on it are listed
  // still, and the failure is said. Here: both calls, an EPrinterError
  // of either becoming the failure (with no printers).
  virtual TPrinterListing Listing();
  // EPrinterError for a printer the machine does not have.
  virtual std::unique_ptr<TPrintDevice> Open(const std::string& Name) = 0;
};

}  // namespace quil
