/*
 * Turns paper numbers into sizes, models a printer that prints nothing, and builds the one printer
 * list the program shares. qdzPrinters makes that list under a lock; Build fills it, falls back to
 * the virtual printer when it stays empty, and selects a printer, which initialises it. AddPrinter
 * keeps names and printers in step in two vectors, so an index found by name serves for the
 * printer too.
 */
#include "report/engine/core/PrinterModel.h"

#include <algorithm>
#include <mutex>

#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"

namespace quil {

const std::vector<TPaperInfo>& PaperInfo() {
  static const std::vector<TPaperInfo> table = [] {
    std::vector<TPaperInfo> papers;
    for (const TStandardPaper& p : StandardPapers()) papers.push_back({p.Code, p.Name, p.Width, p.Height});
    return papers;
  }();
  return table;
}

namespace {

const TPaperInfo* FindPaper(int PaperSize) {
  const std::vector<TPaperInfo>& table = PaperInfo();
  const auto it =
      std::find_if(table.begin(), table.end(), [PaperSize](const TPaperInfo& p) { return p.Typ == PaperSize; });
  // The table is static and does not change once built, so the pointer stays valid.
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

bool qdzGetPaperDimensions(int PaperSize, double& Width, double& Height) {
  const TPaperInfo* paper = FindPaper(PaperSize);
  if (!paper) return false;
  // The table holds tenths of a millimetre; dividing by 10.0 rather than 10 keeps the fraction, so
  // 2159 gives 215.9.
  Width = paper->X / 10.0;
  Height = paper->Y / 10.0;
  return true;
}

int TqdzNumberedNames::IndexOfNumber(int Number) const {
  for (int i = 0; i < Count(); ++i)
    if (Numbers(i) == Number) return i;
  return -1;
}

int TqdzNumberedNames::IndexOfName(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i)
    if (Names(i) == Name) return i;
  return -1;
}

// --- TqdzCustomPrinter -----------------------------------------------------------

TqdzCustomPrinter::TqdzCustomPrinter(std::string AName, std::string APort)
    : FName(std::move(AName)), FPort(std::move(APort)) {
  // The name lookups fall back on these first entries, so whatever fills the lists later must keep
  // them at index 0.
  FBins.Add(qdzResources().Get("prDefault"), PaperSourceAuto);
  FPapers.Add(qdzResources().Get("prCustom"), PaperCustom);
}

TqdzCustomPrinter::~TqdzCustomPrinter() = default;

int TqdzCustomPrinter::BinNameToNumber(std::string_view ABin) const {
  const int i = FBins.IndexOfName(ABin);
  return FBins.Numbers(i < 0 ? 0 : i);
}

int TqdzCustomPrinter::PaperNameToNumber(std::string_view APaper) const {
  const int i = FPapers.IndexOfName(APaper);
  return FPapers.Numbers(i < 0 ? 0 : i);
}

// --- TqdzVirtualPrinter ----------------------------------------------------------

void TqdzVirtualPrinter::Init() {
  // SetPrinterIndex calls this at every selection; without the guard the papers would be added
  // again.
  if (FInitialized) return;
  FDPI = {600, 600};
  FDefPaper = 9;
  FDefOrientation = poPortrait;
  FDefPaperWidth = 210;
  FDefPaperHeight = 297;
  for (const TPaperInfo& p : PaperInfo()) FPapers.Add(p.Name, p.Typ);
  FBin = -1;
  FDuplex = -1;
  FInitialized = true;
}

void TqdzVirtualPrinter::SetViewParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                       TPrinterOrientation AOrientation) {
  if (const TPaperInfo* paper = FindPaper(APaperSize)) {
    FPaperWidth = paper->X / 10.0;
    FPaperHeight = paper->Y / 10.0;
    // Only table sizes are turned, since they are portrait: 210 by 297 becomes 297 by 210. A
    // custom size is taken as given.
    if (AOrientation == poLandscape) std::swap(FPaperWidth, FPaperHeight);
    FPaper = APaperSize;
  } else {
    FPaperWidth = static_cast<double>(APaperWidth);
    FPaperHeight = static_cast<double>(APaperHeight);
    FPaper = PaperCustom;
  }
  FOrientation = AOrientation;
  FLeftMargin = FTopMargin = FRightMargin = FBottomMargin = 5;
}

void TqdzVirtualPrinter::SetPrintParams(int APaperSize, long double APaperWidth, long double APaperHeight,
                                        TPrinterOrientation AOrientation, int ABin, int, int) {
  SetViewParams(APaperSize, APaperWidth, APaperHeight, AOrientation);
  FBin = ABin;
}

// --- TqdzCustomPrinters ----------------------------------------------------------

TqdzCustomPrinters::~TqdzCustomPrinters() { Clear(); }

void TqdzCustomPrinters::Build() {
  // A printing system that fails half-way leaves the printers found so
  // far, and says why.
  try {
    FillPrinters();
  } catch (const std::exception& e) {
    FFailure = e.what();
  }
  if (!FPrinterList.empty()) {
    FHasPhysicalPrinters = true;
    // A default printer that is not in the list gives -1; the first one is taken then, since
    // passing -1 on would leave no printer current.
    const int current = IndexOf(GetDefaultPrinter());
    SetPrinterIndex(current < 0 ? 0 : current);
  } else {
    // Added to FPrinterList alone, not through AddPrinter, so its name is not listed and IndexOf
    // cannot find it.
    FPrinterList.push_back(std::make_unique<TqdzVirtualPrinter>(qdzResources().Get("prVirtual"), ""));
    FHasPhysicalPrinters = false;
    SetPrinterIndex(0);
  }
}

void TqdzCustomPrinters::AddPrinter(std::unique_ptr<TqdzCustomPrinter> Printer) {
  // The name is read before the move empties the pointer.
  FPrinters.push_back(Printer->Name());
  FPrinterList.push_back(std::move(Printer));
}

TqdzCustomPrinter* TqdzCustomPrinters::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FPrinterList[static_cast<size_t>(Index)].get();
}

int TqdzCustomPrinters::IndexOf(std::string_view AName) const {
  for (size_t i = 0; i < FPrinters.size(); ++i)
    if (AnsiSameText(FPrinters[i], AName)) return static_cast<int>(i);
  return -1;
}

void TqdzCustomPrinters::SetPrinterIndex(int Value) {
  const int index = Value == -1 ? IndexOf(GetDefaultPrinter()) : Value;
  // -1 passes here: it means the default printer was not found, and no printer becomes current.
  if (index < -1 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  FPrinterIndex = index;
  if (index != -1) FPrinterList[static_cast<size_t>(index)]->Init();
}

void TqdzCustomPrinters::Clear() {
  FPrinterList.clear();
  FPrinters.clear();
}

// --- The program's list ----------------------------------------------------------

namespace {

struct TPrintersState {
  std::mutex Lock;
  TqdzPrintersClass Class = nullptr;
  std::unique_ptr<TqdzCustomPrinters> List;
};

TPrintersState& State() {
  static TPrintersState state;
  return state;
}

}  // namespace

void qdzRegisterPrintersClass(TqdzPrintersClass Class) {
  std::lock_guard<std::mutex> guard(State().Lock);
  State().Class = Class;
}

TqdzCustomPrinters& qdzPrinters() {
  TPrintersState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  // Made under the lock so that two threads cannot build two lists. The registered function must
  // not call qdzPrinters itself, because the mutex is not recursive.
  if (!state.List) state.List = state.Class ? state.Class() : TqdzCustomPrinters::Create<TqdzCustomPrinters>();
  return *state.List;
}

void qdzResetPrinters() {
  // Declared before the guard, so it is destroyed after the unlock: the printers' destructors run
  // without the lock held.
  std::unique_ptr<TqdzCustomPrinters> list;
  std::lock_guard<std::mutex> guard(State().Lock);
  list = std::move(State().List);
}

}  // namespace quil
