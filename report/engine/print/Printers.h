#pragma once
// The machine's printers for the report engine: the printer list of the
// platform (TqdzPrinters) and its printers (TqdzPrinter), over the printer
// interface of platform/canvas. The program registers the list class once
// at start-up (qdzStartPrinters); from then on the engine's printer list
// holds the machine's printers, or the virtual printer alone when it has
// none.
//
// Each printer keeps its driver settings in a settings record
// (TqdzDeviceMode, the fields and flags a Windows driver's record has),
// which the page calls hand to the device before every page. Device
// measures become millimetres rounded to whole numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/canvas/Printers.h"
#include "report/engine/core/PrinterModel.h"

namespace quil {

// Which fields of the record a change sets.
constexpr uint32_t DM_ORIENTATION = 0x1;
constexpr uint32_t DM_PAPERSIZE = 0x2;
constexpr uint32_t DM_PAPERLENGTH = 0x4;
constexpr uint32_t DM_PAPERWIDTH = 0x8;
constexpr uint32_t DM_COPIES = 0x100;
constexpr uint32_t DM_DEFAULTSOURCE = 0x200;
constexpr uint32_t DM_DUPLEX = 0x1000;

// A printer's settings: orientation 1 portrait and 2 landscape; the paper
// by its number, a custom one (256) by its portrait length and width in
// tenths of a millimetre; the copies, the paper source and the duplex
// (1 one-sided, 2 turned on the long edge, 3 on the short one).
struct TqdzDeviceMode {
  uint32_t dmFields = 0;
  int dmOrientation = 1;
  int dmPaperSize = 9;
  int dmPaperLength = 0;
  int dmPaperWidth = 0;
  int dmCopies = 1;
  int dmDefaultSource = PaperSourceAuto;
  int dmDuplex = DuplexSimplex;
};

// The page the record describes, for the device.
TPrintPageSetup qdzPageSetupOf(const TqdzDeviceMode& Mode);

class TqdzPrinter : public TqdzCustomPrinter {
public:
  TqdzPrinter(std::string AName, std::string APort, TPrintSystem& ASystem);
  ~TqdzPrinter() override;

  // Opens the device and reads its capabilities, once. A printer that
  // cannot be opened, or reports no resolution, stays uninitialised, in
  // silence: printing on it ends with "Printer selected is not valid" as
  // the report's errors do.
  void Init() override;
  // Every document call raises the device's error (EPrinterError) when it
  // fails, after ending the document: the printer is ready for the next.
  //
  // Without an output file, a printer that only makes files asks the user
  // for one (".pdf") before the document begins; when the user declines,
  // no document begins and the page calls do nothing.
  void BeginDoc() override;
  void BeginPage() override;
  void EndPage() override;
  void EndDoc() override;
  void Abort() override;
  // To the output file when one is set, else to the printer as it is.
  void BeginRAWDoc() override;
  void WriteRAWDoc(std::string_view S) override;
  void EndRAWDoc() override;
  void SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                     TPrinterOrientation AOrientation) override;
  // EPrinterError ("Printer selected is not valid") when the device has no
  // resolution for them.
  void SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                      TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) override;
  // The page-setup dialog through the host services; the paper source and
  // duplex chosen there are used from then on.
  void PropertiesDlg() override;
  bool ShowPrintDialog() override { return false; }

  const TqdzDeviceMode& Mode() const { return FMode; }
  const std::string& Driver() const { return FDriver; }
  // The opened device; none before Init.
  TPrintDevice* Device() const { return FDevice.get(); }

private:
  bool UpdateDeviceCaps();
  // The document's end, whether the device ended it well or not.
  void FinishDoc();
  TPrintSystem& FSystem;
  std::unique_ptr<TPrintDevice> FDevice;
  std::string FDriver;
  TqdzDeviceMode FMode;
};

// The printers of the system qdzStartPrinters named, and its default one,
// from one look at it (TPrintSystem::Listing): a print server that fails
// leaves the printers that do not depend on it (the PDF printer), and the
// list's Failure says why.
class TqdzPrinters : public TqdzCustomPrinters {
public:
  TqdzPrinters();
  std::string GetDefaultPrinter() override { return FDefault; }
  void FillPrinters() override;

private:
  TPrintSystem& FSystem;
  std::string FDefault;
};

// Makes the engine's printer list from the machine's printers (Qt's and
// CUPS's), or from System's, from its next use on; a list already made is
// made anew.
void qdzStartPrinters();
void qdzStartPrinters(TPrintSystem& System);
// Back to the list without printers; frees the list and its devices (the
// program calls it before the user interface goes).
void qdzStopPrinters();

}  // namespace quil
