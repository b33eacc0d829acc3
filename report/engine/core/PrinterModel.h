#pragma once
// The report engine's printers: the paper table, the abstract printer every
// printer derives from, the virtual printer of a machine without printers,
// and the process-wide printer list with its current printer.
//
// The list is made on first use by the list class registered for the
// program: the platform's (TqdzPrinters, which the printing layer registers
// at start-up) or, with none registered, this base list, which finds no
// printers and so holds the virtual printer alone. That keeps the report
// model and its runs free of any printing system.
//
// Paper numbers are the Windows paper codes: 9 is A4, 256 a custom size.
// Sizes and margins are millimetres.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Object.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Printers.h"

namespace quil {

// What printing says of a printer that cannot print.
inline constexpr const char* SPrinterNotValid = "Printer selected is not valid";

// A paper of the table: its number, name and portrait width (X) and height
// (Y) in tenths of a millimetre.
struct TPaperInfo {
  int Typ;
  std::string Name;
  int X;
  int Y;
};

// The 66 standard papers, in number order (48 and 49 are missing), each
// with its common name ("Letter", "A4"...).
const std::vector<TPaperInfo>& PaperInfo();

// Width and height of a paper of the table in millimetres, portrait; false
// (and the outputs untouched) for a number the table does not hold, 256
// included.
bool qdzGetPaperDimensions(int PaperSize, double& Width, double& Height);

// Names with a number each, in their order: a printer's papers or bins.
class TqdzNumberedNames {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Names(int Index) const { return FItems.at(static_cast<size_t>(Index)).first; }
  int Numbers(int Index) const { return FItems.at(static_cast<size_t>(Index)).second; }
  void Add(std::string Name, int Number) { FItems.emplace_back(std::move(Name), Number); }
  void Clear() { FItems.clear(); }
  // The first entry with that number or exactly that name; -1 when none.
  int IndexOfNumber(int Number) const;
  int IndexOfName(std::string_view Name) const;

private:
  std::vector<std::pair<std::string, int>> FItems;
};

class TqdzCustomPrinter : public TObject {
public:
  // Bins start with "Default" (bin 7), papers with "Custom" (paper 256).
  TqdzCustomPrinter(std::string AName, std::string APort);
  ~TqdzCustomPrinter() override;
  TqdzCustomPrinter(const TqdzCustomPrinter&) = delete;
  TqdzCustomPrinter& operator=(const TqdzCustomPrinter&) = delete;

  // Reads the device's capabilities, once: later calls do nothing.
  virtual void Init() = 0;
  virtual void Abort() = 0;
  virtual void BeginDoc() = 0;
  virtual void BeginPage() = 0;
  virtual void BeginRAWDoc() = 0;
  virtual void EndDoc() = 0;
  virtual void EndPage() = 0;
  virtual void EndRAWDoc() = 0;
  // S holds bytes, passed as they are.
  virtual void WriteRAWDoc(std::string_view S) = 0;
  // The paper for layout and page setup.
  virtual void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                             TPrinterOrientation AOrientation) = 0;
  // The paper and choices for the pages printed from now on.
  virtual void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                              TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) = 0;
  virtual void PropertiesDlg() = 0;
  virtual bool ShowPrintDialog() = 0;

  // Index of the first entry with that number; -1 when none.
  int BinIndex(int ABin) const { return FBins.IndexOfNumber(ABin); }
  int PaperIndex(int APaper) const { return FPapers.IndexOfNumber(APaper); }
  // The number of the entry with exactly that name; the first entry's
  // (7 for bins, 256 for papers) for a name not in the list.
  int BinNameToNumber(std::string_view ABin) const;
  int PaperNameToNumber(std::string_view APaper) const;

  // Picked in the properties dialog; -1 when none was.
  int Bin() const { return FBin; }
  int Duplex() const { return FDuplex; }
  const TqdzNumberedNames& Bins() const { return FBins; }
  const TqdzNumberedNames& Papers() const { return FPapers; }
  // The device's drawing canvas; none before the printer has one.
  TCanvas* Canvas() const { return FCanvas; }
  TPrinterOrientation DefOrientation() const { return FDefOrientation; }
  int DefPaper() const { return FDefPaper; }
  double DefPaperHeight() const { return FDefPaperHeight; }
  double DefPaperWidth() const { return FDefPaperWidth; }
  int DefDuplex() const { return FDefDuplex; }
  int DefBin() const { return FDefBin; }
  TPoint DPI() const { return FDPI; }
  // Where documents go instead of the device; empty for the device.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string Value) { FFileName = std::move(Value); }
  bool Initialized() const { return FInitialized; }
  const std::string& Name() const { return FName; }
  int Paper() const { return FPaper; }
  double PaperHeight() const { return FPaperHeight; }
  double PaperWidth() const { return FPaperWidth; }
  // The unprintable edges.
  double LeftMargin() const { return FLeftMargin; }
  double TopMargin() const { return FTopMargin; }
  double RightMargin() const { return FRightMargin; }
  double BottomMargin() const { return FBottomMargin; }
  TPrinterOrientation Orientation() const { return FOrientation; }
  const std::string& Port() const { return FPort; }
  bool Printing() const { return FPrinting; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string Value) { FTitle = std::move(Value); }
  // Told when a document has begun.
  std::function<void(TObject* Sender)> OnDocStarted;

protected:
  int FBin = -1;
  int FDuplex = -1;
  TqdzNumberedNames FBins;
  TCanvas* FCanvas = nullptr;
  TPrinterOrientation FDefOrientation = poPortrait;
  int FDefPaper = 0;
  double FDefPaperHeight = 0;
  double FDefPaperWidth = 0;
  int FDefDuplex = 0;
  int FDefBin = 0;
  TPoint FDPI;
  std::string FFileName;
  bool FInitialized = false;
  std::string FName;
  int FPaper = 0;
  TqdzNumberedNames FPapers;
  double FPaperHeight = 0;
  double FPaperWidth = 0;
  double FLeftMargin = 0;
  double FTopMargin = 0;
  double FRightMargin = 0;
  double FBottomMargin = 0;
  TPrinterOrientation FOrientation = poPortrait;
  std::string FPort;
  bool FPrinting = false;
  std::string FTitle;
};

// The printer of a machine without printers: every paper of the table,
// 600 dots per inch, margins of 5 mm, and documents that go nowhere.
class TqdzVirtualPrinter : public TqdzCustomPrinter {
public:
  using TqdzCustomPrinter::TqdzCustomPrinter;
  void Init() override;
  void Abort() override {}
  void BeginDoc() override {}
  void BeginPage() override {}
  void BeginRAWDoc() override {}
  void EndDoc() override {}
  void EndPage() override {}
  void EndRAWDoc() override {}
  void WriteRAWDoc(std::string_view) override {}
  void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                     TPrinterOrientation AOrientation) override;
  void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                      TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) override;
  void PropertiesDlg() override {}
  bool ShowPrintDialog() override { return false; }
};

class TqdzCustomPrinters : public TObject {
public:
  TqdzCustomPrinters() = default;
  ~TqdzCustomPrinters() override;
  TqdzCustomPrinters(const TqdzCustomPrinters&) = delete;
  TqdzCustomPrinters& operator=(const TqdzCustomPrinters&) = delete;

  // A list of class T, filled: the machine's printers, the default one
  // current, or the virtual printer alone. A printing system that fails
  // half-way leaves the printers found so far, and its failure said.
  template <class T>
  static std::unique_ptr<TqdzCustomPrinters> Create() {
    std::unique_ptr<TqdzCustomPrinters> list = std::make_unique<T>();
    list->Build();
    return list;
  }

  // The platform's default printer; empty here.
  virtual std::string GetDefaultPrinter() { return {}; }
  // Adds the machine's printers (AddPrinter); nothing here.
  virtual void FillPrinters() {}

  // None for an index outside the list.
  TqdzCustomPrinter* GetItem(int Index) const;
  // Printer names compared ignoring case; -1 when none matches.
  int IndexOf(std::string_view AName) const;
  int PrinterIndex() const { return FPrinterIndex; }
  // -1 takes the default printer (none when it is not in the list); the
  // printer made current initialises itself. EListError for an index
  // outside the list, which leaves the current printer as it was.
  void SetPrinterIndex(int Value);
  // The current printer; none when no printer is current.
  TqdzCustomPrinter* GetCurrentPrinter() const { return GetItem(FPrinterIndex); }
  // Frees every printer and empties both lists.
  void Clear();
  bool HasPhysicalPrinters() const { return FHasPhysicalPrinters; }
  // Why the list may lack printers of the machine: what the printing
  // system said when it failed as the list was made; empty when it did
  // not.
  const std::string& Failure() const { return FFailure; }
  // The names of the machine's printers, for display (the virtual printer
  // is not among them).
  const std::vector<std::string>& Printers() const { return FPrinters; }
  int Count() const { return static_cast<int>(FPrinterList.size()); }

protected:
  // A printer for both lists.
  void AddPrinter(std::unique_ptr<TqdzCustomPrinter> Printer);
  // For a list whose printing system fails without raising (leaving the
  // printers that do not depend on it).
  void SetFailure(std::string Value) { FFailure = std::move(Value); }

private:
  void Build();
  bool FHasPhysicalPrinters = false;
  std::string FFailure;
  std::vector<std::string> FPrinters;
  int FPrinterIndex = -1;
  std::vector<std::unique_ptr<TqdzCustomPrinter>> FPrinterList;
};

// The list class the program's printer list is made with.
using TqdzPrintersClass = std::unique_ptr<TqdzCustomPrinters> (*)();
// Registers Class for the list made from now on (nullptr: the base list).
void qdzRegisterPrintersClass(TqdzPrintersClass Class);

// The printer list, made on first use; it lives until the program ends.
TqdzCustomPrinters& qdzPrinters();
// Frees the list, so that the next use makes it anew (for tests, which
// change the registered class or the machine's printers between cases).
void qdzResetPrinters();

}  // namespace quil
