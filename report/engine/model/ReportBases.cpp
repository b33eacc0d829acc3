/*
 * Holds the process-wide hooks through which higher layers plug in the report's engine, page
 * store, outline, compressor and crypter, and implements the shared behaviour of their base
 * classes. Engine factories are set together through qdzRegisterEngineClasses; a page store calls
 * the outline factory while it is being constructed, so registration has to come first.
 * Compressors and crypters register a class from their own constructors, while export filters
 * enter and leave a registry with their lifetime unless made through CreateNoRegister.
 */
#include "report/engine/model/ReportBases.h"

#include "foundation/runtime/FileWriting.h"
#include "report/engine/core/CoreText.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/DesignRegistries.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

struct TEngineClasses {
  TqdzEngineClass Engine;
  TqdzPreviewPagesClass PreviewPages;
  TqdzOutlineClass Outline;
};

// A function-local static is built on first use, so a registration made during another source
// file's static initialisation finds it ready.
TEngineClasses& EngineClasses() {
  static TEngineClasses classes;
  return classes;
}

// Set while CreateNoRegister makes its filter, read by the constructor.
thread_local bool tCreatingUnregistered = false;

bool RegisterExportFilter() {
  PublishedClass<TqdzCustomExportFilter>("TqdzCustomExportFilter", "TComponent")
      .Property("ShowDialog", &TqdzCustomExportFilter::ShowDialog)
      .Default(true)
      .Property("FileName", &TqdzCustomExportFilter::FileName)
      .Property("ExportNotPrintable", &TqdzCustomExportFilter::ExportNotPrintable)
      .Default(false)
      .Property("UseFileCache", &TqdzCustomExportFilter::UseFileCache)
      .Property("DefaultPath", &TqdzCustomExportFilter::DefaultPath)
      .Property("ShowProgress", &TqdzCustomExportFilter::ShowProgress)
      .Property("OverwritePrompt", &TqdzCustomExportFilter::OverwritePrompt)
      .Property("CreationTime", &TqdzCustomExportFilter::CreationTime)
      .Type(DateTimeType())
      .Property("DataOnly", &TqdzCustomExportFilter::DataOnly)
      .Event("OnBeginExport", &TqdzCustomExportFilter::OnBeginExport);
  return true;
}

// Initialising this constant runs the publishing once during static initialisation; the returned
// true merely gives it a value.
const bool kExportFilterPublished = RegisterExportFilter();

}  // namespace

void qdzRegisterEngineClasses(TqdzEngineClass Engine, TqdzPreviewPagesClass PreviewPages, TqdzOutlineClass Outline) {
  EngineClasses() = {std::move(Engine), std::move(PreviewPages), std::move(Outline)};
}

// Before registration this is an empty std::function: test it before calling, since calling an
// empty one throws std::bad_function_call.
const TqdzEngineClass& qdzEngineClass() { return EngineClasses().Engine; }

const TqdzPreviewPagesClass& qdzPreviewPagesClass() { return EngineClasses().PreviewPages; }

const TqdzOutlineClass& qdzOutlineClass() { return EngineClasses().Outline; }

// TqdzCustomEngine

TqdzCustomEngine::TqdzCustomEngine(TqdzReport* AReport) : FReport(AReport) {}

TqdzCustomEngine::~TqdzCustomEngine() = default;

bool TqdzCustomEngine::GetDoublePass() const { return FReport->EngineOptions()->DoublePass(); }

void TqdzCustomEngine::ShowBandByName(std::string_view BandName) { ShowBand(FReport->FindObject(BandName)); }

void TqdzCustomEngine::StopReport() { FReport->SetTerminated(true); }

// TqdzCustomOutline

TqdzCustomEngine* TqdzCustomOutline::Engine() const { return FPreviewPages->Engine(); }

// TqdzCustomPreviewPages

TqdzCustomPreviewPages::TqdzCustomPreviewPages(TqdzReport* AReport) : FReport(AReport) {
  // The derived store is not constructed yet, so the factory must not call the store's virtual
  // methods, and Engine() is still null until SetEngine.
  if (const TqdzOutlineClass& outline = qdzOutlineClass()) FOutline = outline(this);
}

TqdzCustomPreviewPages::~TqdzCustomPreviewPages() = default;

std::string TqdzCustomPreviewPages::OutputRefusal(std::string_view Verb) {
  const std::string start = "There is nothing to " + std::string(Verb) + ": ";
  const int count = GetCount();
  // Tested before FStopped, so a run stopped before its first page is reported as having no pages.
  if (count == 0) {
    std::string reason = start + "the report has no prepared pages";
    // Damage takes precedence over a failed preparation, and of the run's refusals the first alone
    // is quoted.
    if (!FDamage.empty())
      reason += ", the prepared report read was damaged (" + FDamage + ")";
    else if (FReport && !FReport->RunRefusal().empty())
      reason += ", its preparation failed (" + FReport->RunRefusal().front() + ")";
    return reason;
  }
  // With Verb "print" and one page, the text ends "and the 1 page it made is not the whole
  // report"; with three, "the 3 pages it made are".
  if (FStopped)
    return start + "the report's preparation was stopped before its end, and the " + std::to_string(count) +
           (count == 1 ? " page it made is" : " pages it made are") + " not the whole report";
  return {};
}

// Compressor and crypter

TqdzCompressorClass& qdzCompressorClass() {
  static TqdzCompressorClass registered = nullptr;
  return registered;
}

TqdzCrypterClass& qdzCrypterClass() {
  static TqdzCrypterClass registered = nullptr;
  return registered;
}

TqdzCustomCompressor::TqdzCustomCompressor(TComponent* AOwner, TqdzCompressorClass OwnClass)
    : TComponent(AOwner), FOldCompressor(qdzCompressorClass()) {
  // The initialiser list has already saved the previous class; assigning earlier would make
  // FOldCompressor remember OwnClass itself.
  qdzCompressorClass() = OwnClass;
}

TqdzCustomCompressor::~TqdzCustomCompressor() {
  // Compressors destroyed in reverse order of creation unwind the registrations one by one.
  qdzCompressorClass() = FOldCompressor;
  FStream.reset();
}

void TqdzCustomCompressor::CreateStream() {
  // IsQDY3File and Report are read here, so set them before the call. A later call replaces the
  // stream and drops its data.
  if (IsQDY3File || !Report || !Report->EngineOptions()->UseFileCache()) {
    FStream = std::make_unique<TMemoryStream>();
    return;
  }
  // A file without a name: nothing of it outlives the stream, after a
  // crash too.
  FTempFile = qdyGetTemporaryFolder();
  FStream = std::make_unique<TFileStream>(OpenTemporaryFile(FTempFile), FTempFile, true);
}

TqdzCustomCrypter::TqdzCustomCrypter(TComponent* AOwner, TqdzCrypterClass OwnClass) : TComponent(AOwner) {
  qdzCrypterClass() = OwnClass;
}

void TqdzCustomCrypter::CreateStream() { FStream = std::make_unique<TMemoryStream>(); }

// TqdzCustomExportFilter

TqdzCustomExportFilter::TqdzCustomExportFilter(TComponent* AOwner)
    : TComponent(tCreatingUnregistered ? nullptr : AOwner), FNoRegister(tCreatingUnregistered) {
  (void)kExportFilterPublished;
  // The derived filter is not built yet at this point, so the registry gets a pointer to an object
  // whose virtual calls still resolve to this base.
  if (!FNoRegister) qdzExportFilters().Register(this);
}

std::unique_ptr<TqdzCustomExportFilter> TqdzCustomExportFilter::CreateNoRegister(
    const std::function<TqdzCustomExportFilter*()>& Make) {
  // While set, the constructor also replaces the owner with null, leaving the returned unique_ptr
  // as the filter's owner. Being thread-local, the flag leaves filters made on other threads
  // alone.
  tCreatingUnregistered = true;
  std::unique_ptr<TqdzCustomExportFilter> filter;
  try {
    filter.reset(Make());
  } catch (...) {
    // Left set, it would keep later filters on this thread out of the registry and without owner.
    tCreatingUnregistered = false;
    throw;
  }
  tCreatingUnregistered = false;
  return filter;
}

TqdzCustomExportFilter::~TqdzCustomExportFilter() {
  // FNoRegister is fixed at construction, so this matches what the constructor did.
  if (!FNoRegister) qdzExportFilters().Unregister(this);
}

// TqdzCustomWizard

TqdzCustomWizard::TqdzCustomWizard(TComponent* AOwner)
    : TComponent(AOwner), FDesigner(dynamic_cast<TqdzCustomDesigner*>(AOwner)) {
  // An owner that is null or no designer gives a null designer and report. The report is taken
  // once, at construction.
  FReport = FDesigner ? FDesigner->Report() : nullptr;
}

// TqdzCustomDesigner

TqdzCustomDesigner::TqdzCustomDesigner(TComponent* AOwner, TqdzReport* AReport, bool APreviewDesigner)
    : TComponent(AOwner), FReport(AReport), FIsPreviewDesigner(APreviewDesigner) {}

void TqdzCustomDesigner::SetModified(bool Value) {
  FModified = Value;
  // False clears the designer's flag alone; the report stays marked as modified.
  if (Value && FReport) FReport->SetModified(true);
}

}  // namespace quil
