/*
 * Drives a platform print device for the report engine and lists the printers of a print system.
 * Init opens the device and fills a settings record from its defaults; the view and print
 * parameters edit that record, and the document and page calls turn it into a page setup for the
 * device. When beginning or ending a document or page fails, FinishDoc clears up before the error
 * goes on. A printer whose device did not open ignores these calls.
 */
#include "report/engine/print/Printers.h"

#include <algorithm>
#include <atomic>

#include "foundation/runtime/Rounding.h"
#include "platform/print/QtPrinters.h"
#include "report/engine/core/HostServices.h"

namespace quil {

namespace {

// A driver lists at most this many papers or bins.
constexpr size_t MaxChoices = 256;

// Null stands for the Qt print system. A printer list reads this in its constructor and keeps the
// reference, so a later change does not reach it.
std::atomic<TPrintSystem*> gSystem{nullptr};

// Millimetres, rounded to whole numbers, of pixels at a resolution.
double Millimetres(int Pixels, int Dpi) { return RoundHalfToEven(Pixels / static_cast<double>(Dpi) * 25.4, 0); }

int Tenths(long double Millimetres) { return static_cast<int>(RoundHalfToEven(10 * Millimetres, 0)); }

// The name a file prompt proposes for a document: its title, without the
// characters a file name cannot hold.
std::string FileNameOf(std::string Title) {
  std::replace(Title.begin(), Title.end(), '/', '-');
  return Title;
}

}  // namespace

// Any orientation other than 2 comes out as portrait, and a width of 2100 tenths as 210.0 mm.
// dmFields is not consulted: a value reaches the setup whether its flag is set or not.
TPrintPageSetup qdzPageSetupOf(const TqdzDeviceMode& Mode) {
  TPrintPageSetup setup;
  setup.Paper = Mode.dmPaperSize;
  setup.PaperWidth = Mode.dmPaperWidth / 10.0;
  setup.PaperHeight = Mode.dmPaperLength / 10.0;
  setup.Orientation = Mode.dmOrientation == 2 ? poLandscape : poPortrait;
  setup.Source = Mode.dmDefaultSource;
  setup.Duplex = Mode.dmDuplex;
  setup.Copies = Mode.dmCopies;
  return setup;
}

// --- TqdzPrinter -----------------------------------------------------------------

TqdzPrinter::TqdzPrinter(std::string AName, std::string APort, TPrintSystem& ASystem)
    : TqdzCustomPrinter(std::move(AName), std::move(APort)), FSystem(ASystem) {}

TqdzPrinter::~TqdzPrinter() {
  if (FDevice && FDevice->Printing()) FDevice->Abort();
}

void TqdzPrinter::Init() {
  if (FInitialized) return;
  try {
    FDevice = FSystem.Open(FName);
  } catch (const EPrinterError&) {
    // FInitialized stays false, so a later Init tries to open the device again.
    FDevice.reset();
    return;
  }
  const TPrintPageSetup defaults = FDevice->Defaults();
  FMode = {};
  FMode.dmPaperSize = defaults.Paper;
  FMode.dmOrientation = defaults.Orientation == poLandscape ? 2 : 1;
  if (defaults.Paper == PaperCustom) {
    FMode.dmPaperWidth = Tenths(defaults.PaperWidth);
    FMode.dmPaperLength = Tenths(defaults.PaperHeight);
  }
  FMode.dmDefaultSource = defaults.Source;
  FMode.dmDuplex = defaults.Duplex;
  FMode.dmCopies = std::max(defaults.Copies, 1);
  // Without a resolution the device is let go, and the null FDevice is what makes the later calls
  // return at once.
  if (!UpdateDeviceCaps()) {
    FDevice.reset();
    FCanvas = nullptr;
    return;
  }
  FDefPaper = FMode.dmPaperSize;
  FDefBin = FMode.dmDefaultSource;
  FDefDuplex = FMode.dmDuplex;
  FPaper = FDefPaper;
  FDefPaperWidth = FPaperWidth;
  FDefPaperHeight = FPaperHeight;
  FDefOrientation = FMode.dmOrientation == 1 ? poPortrait : poLandscape;
  FOrientation = FDefOrientation;
  const std::vector<TPrintChoice> papers = FDevice->Papers();
  // The limit applies to positions in the driver's list, so a skipped custom paper still uses up
  // one of the 256 places.
  for (size_t i = 0; i < papers.size() && i < MaxChoices; ++i)
    if (papers[i].Code != PaperCustom) FPapers.Add(papers[i].Name, papers[i].Code);
  const std::vector<TPrintChoice> bins = FDevice->Sources();
  for (size_t i = 0; i < bins.size() && i < MaxChoices; ++i)
    if (bins[i].Code != PaperSourceAuto) FBins.Add(bins[i].Name, bins[i].Code);
  FCanvas = &FDevice->Canvas();
  // Minus one means nothing was picked in the properties dialog.
  FBin = -1;
  FDuplex = -1;
  FInitialized = true;
}

// Measures the page the record describes now, so FMode must be up to date first. A zero resolution
// returns before the divisions, leaving the old sizes and margins but the new FDPI.
bool TqdzPrinter::UpdateDeviceCaps() {
  const TPrintDeviceCaps caps = FDevice->Caps(qdzPageSetupOf(FMode));
  FDPI = {caps.DpiX, caps.DpiY};
  if (caps.DpiX == 0 || caps.DpiY == 0) return false;
  FPaperHeight = Millimetres(caps.PhysicalHeight, caps.DpiY);
  FPaperWidth = Millimetres(caps.PhysicalWidth, caps.DpiX);
  FLeftMargin = Millimetres(caps.PhysicalOffsetX, caps.DpiX);
  FTopMargin = Millimetres(caps.PhysicalOffsetY, caps.DpiY);
  // The far margins are what remains of the paper. At 600 dpi, 4960 pixels of paper give 210 mm,
  // an offset of 100 gives 4 and 4760 printable pixels give 202, so the right margin is 210 - 202
  // - 4 = 4.
  FRightMargin = FPaperWidth - Millimetres(caps.PrintableWidth, caps.DpiX) - FLeftMargin;
  FBottomMargin = FPaperHeight - Millimetres(caps.PrintableHeight, caps.DpiY) - FTopMargin;
  return true;
}

void TqdzPrinter::SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                TPrinterOrientation AOrientation) {
  if (!FDevice) return;
  if (APaperSize == PaperCustom) {
    // Paper 9 supplies the resolution and margins, then the custom width and height replace the
    // measured ones. The record keeps 9 as its paper; SetPrintParams writes the custom size there
    // for printing.
    SetViewParams(9, 0, 0, AOrientation);
    FPaperWidth = static_cast<double>(APaperWidth);
    FPaperHeight = static_cast<double>(APaperHeight);
    FPaper = PaperCustom;
    return;
  }
  FMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  FMode.dmPaperSize = APaperSize;
  FMode.dmOrientation = AOrientation == poLandscape ? 2 : 1;
  if (!UpdateDeviceCaps()) return;
  FPaper = APaperSize;
  FOrientation = AOrientation;
}

void TqdzPrinter::SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                 TPrinterOrientation AOrientation, int ABin, int ADuplex, int ACopies) {
  if (!FDevice) return;
  FMode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE;
  if (APaperSize == PaperCustom) {
    FMode.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    // The record's length and width are the paper's as it is fed, portrait.
    if (AOrientation == poLandscape) {
      // A landscape page 297 wide and 210 high is stored as length 2970 and width 2100.
      FMode.dmPaperLength = Tenths(APaperWidth);
      FMode.dmPaperWidth = Tenths(APaperHeight);
    } else {
      FMode.dmPaperLength = Tenths(APaperHeight);
      FMode.dmPaperWidth = Tenths(APaperWidth);
    }
  } else {
    FMode.dmPaperLength = 0;
    FMode.dmPaperWidth = 0;
  }
  FMode.dmPaperSize = APaperSize;
  FMode.dmOrientation = AOrientation == poLandscape ? 2 : 1;
  FMode.dmCopies = ACopies;
  // A source the report names wins; for the automatic one the dialog's pick comes first, then the
  // printer's default.
  FMode.dmDefaultSource = ABin == PaperSourceAuto ? (FBin != -1 ? FBin : FDefBin) : ABin;
  // The report's duplex mode: none (the printer's own), vertical,
  // horizontal, simplex; a duplex picked in the properties dialog wins.
  int duplex = ADuplex == 0 ? FDefDuplex : ADuplex + 1;
  // The report's modes sit one below the record's: 1 becomes 2, 2 becomes 3, and 3 becomes 4,
  // which is turned into one-sided here.
  if (duplex == 4) duplex = DuplexSimplex;
  if (FDuplex != -1) duplex = FDuplex;
  if (duplex != DuplexSimplex) FMode.dmFields |= DM_DUPLEX;
  FMode.dmDuplex = duplex;
  // Within a print run: the run ends with the error, the report's way.
  if (!UpdateDeviceCaps()) throw EPrinterError(SPrinterNotValid);
  FPaper = APaperSize;
  FOrientation = AOrientation;
}

void TqdzPrinter::BeginDoc() {
  if (!FDevice) return;
  // The open document is dropped without FinishDoc, so a source or duplex picked in the dialog
  // still applies to the new one.
  if (FDevice->Printing()) FDevice->Abort();
  const std::string title = FTitle.empty() ? "Quorin Document" : FTitle;
  std::string file = FFileName;
  if (file.empty() && FDevice->NeedsOutputFile()) {
    TqdzFilePrompt prompt;
    prompt.Kind = TqdzFilePromptKind::Save;
    prompt.Filter = "PDF (*.pdf)|*.pdf";
    prompt.DefaultExt = "pdf";
    prompt.FileName = FileNameOf(title) + ".pdf";
    if (!qdzHostServices().PromptForFile(prompt) || prompt.FileName.empty()) return;
    file = prompt.FileName;
  }
  FPrinting = true;
  try {
    FDevice->BeginDoc(title, file, qdzPageSetupOf(FMode));
  } catch (...) {
    FinishDoc();
    throw;
  }
  if (OnDocStarted) OnDocStarted(this);
}

void TqdzPrinter::BeginPage() {
  if (!FDevice || !FDevice->Printing()) return;
  try {
    FDevice->BeginPage(qdzPageSetupOf(FMode));
  } catch (...) {
    FinishDoc();
    throw;
  }
  // The scene opens on a page the device has already begun, and EndPage closes it before the
  // device ends that page.
  FDevice->Canvas().BeginScene();
}

void TqdzPrinter::EndPage() {
  if (!FDevice || !FDevice->Printing()) return;
  FDevice->Canvas().EndScene();
  try {
    FDevice->EndPage();
  } catch (...) {
    FinishDoc();
    throw;
  }
}

void TqdzPrinter::EndDoc() {
  if (!FDevice) return;
  try {
    if (FDevice->Printing()) FDevice->EndDoc();
  } catch (...) {
    FinishDoc();
    throw;
  }
  FinishDoc();
}

// Brings the printer back to its state between documents. Callers must have checked FDevice, which
// is used here untested. Source and duplex return to the printer's defaults, so the dialog's picks
// last for one document; paper and orientation stay as set.
void TqdzPrinter::FinishDoc() {
  if (FDevice->Printing()) FDevice->Abort();
  FPrinting = false;
  FBin = -1;
  FDuplex = -1;
  FMode.dmDefaultSource = FDefBin;
  FMode.dmDuplex = FDefDuplex;
  FMode.dmFields |= DM_DEFAULTSOURCE | DM_DUPLEX;
  FCanvas = &FDevice->Canvas();
}

void TqdzPrinter::Abort() {
  if (!FDevice) return;
  FDevice->Abort();
  EndDoc();
}

// The raw calls bypass the record and FinishDoc: no page setup is sent, and the dialog's picks
// stay.
void TqdzPrinter::BeginRAWDoc() {
  if (FDevice) FDevice->BeginRawDoc(FTitle, FFileName);
}

void TqdzPrinter::WriteRAWDoc(std::string_view S) {
  if (FDevice) FDevice->WriteRawDoc(S);
}

void TqdzPrinter::EndRAWDoc() {
  if (FDevice) FDevice->EndRawDoc();
}

void TqdzPrinter::PropertiesDlg() {
  if (!FDevice) return;
  TqdzPrinterSetup setup{FName, FDevice->Papers(), FDevice->Sources(), qdzPageSetupOf(FMode)};
  if (!qdzHostServices().PrinterSetup(setup)) return;
  const TPrintPageSetup& chosen = setup.Setup;
  FMode.dmPaperSize = chosen.Paper;
  FMode.dmOrientation = chosen.Orientation == poLandscape ? 2 : 1;
  if (chosen.Paper == PaperCustom) {
    FMode.dmPaperWidth = Tenths(chosen.PaperWidth);
    FMode.dmPaperLength = Tenths(chosen.PaperHeight);
  }
  FBin = setup.Setup.Source;
  FMode.dmDefaultSource = setup.Setup.Source;
  // An unchanged duplex is not taken as a pick, so the report's own mode can still apply in
  // SetPrintParams.
  if (setup.Setup.Duplex != FMode.dmDuplex) {
    FDuplex = setup.Setup.Duplex;
    FMode.dmDuplex = setup.Setup.Duplex;
  }
}

// --- TqdzPrinters ----------------------------------------------------------------

TqdzPrinters::TqdzPrinters() : FSystem(gSystem.load() ? *gSystem.load() : QtPrintSystem()) {}

void TqdzPrinters::FillPrinters() {
  Clear();
  TPrinterListing listing = FSystem.Listing();
  for (const std::string& name : listing.Names) AddPrinter(std::make_unique<TqdzPrinter>(name, "", FSystem));
  FDefault = std::move(listing.Default);
  SetFailure(std::move(listing.Failure));
}

void qdzStartPrinters() { qdzStartPrinters(QtPrintSystem()); }

// The pointer is stored before the reset because a new list reads it in its constructor. System is
// kept by address and must outlive the lists and printers that refer to it.
void qdzStartPrinters(TPrintSystem& System) {
  gSystem.store(&System);
  qdzRegisterPrintersClass(&TqdzCustomPrinters::Create<TqdzPrinters>);
  qdzResetPrinters();
}

// The old list goes while its system is still registered; the pointer is cleared last.
void qdzStopPrinters() {
  qdzRegisterPrintersClass(nullptr);
  qdzResetPrinters();
  gSystem.store(nullptr);
}

}  // namespace quil
