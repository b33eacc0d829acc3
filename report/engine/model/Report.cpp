/*
 * Carries a report from template to pages: it owns the script, options, dataset lists and styles,
 * and drives the engine and the preview pages. PrepareReport is the centre: it resets the last
 * run's state, refuses to start while errors stand, runs the engine and decides whether the pages
 * made may stay. When the program frees something the run still needs, the cause is noted in
 * FRunBroken, and CheckRunIntact turns it into an exception at points where program code has just
 * run. A stop without an error goes through FTerminated instead, and FEndedByTemplate tells a
 * template that ends itself from a cancelled run. Showing, progress and printing build on the same
 * preview pages.
 */
#include "report/engine/model/Report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/CoreText.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// The script of a new template.
const std::vector<std::string> kDefaultScript = {"begin", "", "end."};

// The system variables, in the order DoGetValue switches on.
const std::vector<std::string> kSysVariables = {"Date",        "Time", "Page",  "Page#",    "TotalPages",
                                                "TotalPages#", "Line", "Line#", "CopyName#"};

// How long after ShowReport a run started from the timer begins.
constexpr int kStartDelayMs = 50;

// The defaults of ParentReport, DotMatrixReport and ScriptLanguage are the values Clear sets, so
// the two have to be changed together.
bool RegisterReport() {
  using R = TqdzReport;
  PublishedClass<R>("TqdzReport", "TqdzComponent")
      .Property(
          "Version", [](const R& r) { return r.Version(); }, [](R& r, std::string v) { r.SetVersion(v); })
      .Property(
          "ParentReport", [](const R& r) { return r.ParentReport(); },
          [](R& r, std::string v) { r.SetParentReport(v); })
      .Default(std::string())
      .Property("DataSet", &R::DataSet, &R::SetDataSet)
      .Type(ClassType("TqdzDataSet"))
      .Property(
          "DataSetName", [](const R& r) { return r.DataSetName(); }, [](R& r, std::string v) { r.SetDataSetName(v); })
      .Property("DotMatrixReport", &R::DotMatrixReport, &R::SetDotMatrixReport)
      .Default(false)
      .Property(
          "EngineOptions", [](const R& r) { return r.EngineOptions(); },
          [](R& r, TqdzEngineOptions* v) { r.SetEngineOptions(v); })
      .Type(ClassType("TqdzEngineOptions"))
      .Property(
          "IniFile", [](const R& r) { return r.IniFile(); }, [](R& r, std::string v) { r.SetIniFile(v); })
      .Default(std::string())
      .Property("OldStyleProgress", &R::OldStyleProgress, &R::SetOldStyleProgress)
      .Default(true)
      .Property("Preview", &R::Preview, &R::SetPreview)
      .Type(ClassType("TqdzCustomPreview"))
      .Property(
          "PreviewOptions", [](const R& r) { return r.PreviewOptions(); },
          [](R& r, TqdzPreviewOptions* v) { r.SetPreviewOptions(v); })
      .Type(ClassType("TqdzPreviewOptions"))
      .Property(
          "PrintOptions", [](const R& r) { return r.PrintOptions(); },
          [](R& r, TqdzPrintOptions* v) { r.SetPrintOptions(v); })
      .Type(ClassType("TqdzPrintOptions"))
      .Property(
          "ReportOptions", [](const R& r) { return r.ReportOptions(); },
          [](R& r, TqdzReportOptions* v) { r.SetReportOptions(v); })
      .Type(ClassType("TqdzReportOptions"))
      .Property(
          "ScriptLanguage", [](const R& r) { return r.ScriptLanguage(); },
          [](R& r, std::string v) { r.SetScriptLanguage(v); })
      .Default(std::string("PascalScript"))
      .Property(
          "ScriptText", [](const R& r) { return &r.GetScriptText(); },
          [](R& r, const TStrings* v) {
            // A null list leaves the present script as it is.
            if (v) r.SetScriptText(*v);
          })
      .Type(ClassType("TStrings"))
      .Property("ShowProgress", &R::ShowProgress, &R::SetShowProgress)
      .Default(true)
      .Property("StoreInDFM", &R::StoreInDFM, &R::SetStoreInDFM)
      .Default(true)
      .Property("OnRunDialogs", &R::OnRunDialogs)
      .Type(qdzNotifyEventType())
      .Property("OnStartReport", &R::OnStartReport)
      .Type(qdzNotifyEventType())
      .Property("OnStopReport", &R::OnStopReport)
      .Type(qdzNotifyEventType())
      .Property("OnReportPrint", &R::OnReportPrint)
      .Type(qdzNotifyEventType());
  // Has no properties of its own; it is registered because the Preview property above names it as
  // its type.
  PublishedClass<TqdzCustomPreview>("TqdzCustomPreview", "TComponent");
  return true;
}

// Runs the registration during static initialisation; the constructor mentions it so that it
// counts as used.
const bool kReportPublished = RegisterReport();

// Sets a flag for the lifetime of the object, and clears it afterwards.
class TFlagScope {
public:
  // The destructor writes false, not the earlier value, so two scopes must not nest on one flag.
  // PrepareReport makes sure of that by testing FPreparing before it opens one. The flag is also
  // cleared when an exception leaves the scope.
  explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& FFlag;
};

}  // namespace

// Reports may be constructed on several threads; one of them loads the resources while the others
// wait. Should loading throw, the next call tries again.
void qdzInitializeReports() {
  static std::once_flag once;
  std::call_once(once, [] { qdzUpdateZKWResources(); });
}

// Rounds to eight decimals: 1.234567891 becomes 123456789.1, then 123456789, then 1.23456789.
long double Round8(long double X) { return std::nearbyintl(X * 100000000.0L) / 100000000.0L; }

// The tolerance is absolute and does not grow with the values: 1 and 1.00005 count as equal, 1 and
// 1.001 as different. A NaN on either side gives false, that is, no difference.
bool FloatDiff(double A, double B) { return std::fabs(A - B) > 0.0001; }

// --- TqdzReport ------------------------------------------------------------------

TqdzReport::TqdzReport(TComponent* AOwner) : TqdzComponent(AOwner) {
  (void)kReportPublished;
  qdzInitializeReports();
  FVersion = kVersion;
  FDataSets = std::make_unique<TqdzReportDataSets>(this);
  FVariables = std::make_unique<TqdzVariables>();
  FScript = std::make_unique<TzkwScript>();
  FScript->ExtendedCharset = true;
  FScript->AddRTTI();
  FEngineOptions = std::make_unique<TqdzEngineOptions>();
  FPreviewOptions = std::make_unique<TqdzPreviewOptions>();
  FPrintOptions = std::make_unique<TqdzPrintOptions>();
  FReportOptions = std::make_unique<TqdzReportOptions>(this);
  // The cache works on the script through a bare pointer, so the script is made before it, and the
  // destructor frees the cache first.
  FExpressionCache = std::make_unique<TqdzExpressionCache>(FScript.get());
  SetExpressionMaxSteps(kDefaultExpressionSteps);
  // A list drops duplicates when it is sorted, so both settings are needed. The same complaint
  // from many objects then shows once, and the lines come in sorted order, not in the order they
  // arose.
  FErrors.SetSorted(true);
  FErrors.SetDuplicates(dupIgnore);
  FStyles = std::make_unique<TqdzStyles>(this);
  FEnabledDataSets = std::make_unique<TqdzReportDataSets>(this);
  // Engine and preview pages come from factories that may not be installed. Both pointers can
  // therefore stay null: RunEngine then throws, and Print and Export return false.
  if (const TqdzEngineClass& engine = qdzEngineClass()) FEngine = engine(this);
  if (const TqdzPreviewPagesClass& pages = qdzPreviewPagesClass()) FPreviewPages = pages(this);
  // The two know each other, so they are linked once both have been made.
  if (FEngine) FEngine->SetPreviewPages(FPreviewPages.get());
  if (FPreviewPages) FPreviewPages->SetEngine(FEngine.get());
  FDrawBitmap = NewBitmap(1, 1);
  // Comes last because it empties the lists and options made above and fills in the default
  // script.
  Clear();
}

TqdzReport::~TqdzReport() {
  // Pages kept from a run go first, while the report they worked for is still whole. The timer is
  // stopped next, since its callback holds a pointer to this report.
  FRunKept.clear();
  if (FTimer) qdzHostServices().StopTimer(FTimer);
  // Closes a preview window the report opened; SetPreview then lets go of a preview control the
  // program supplied, so that it keeps no pointer to a report that is gone.
  ClosePreviewForm();
  SetPreview(nullptr);
  // The tree goes first: its datasets leave the lists below as they go.
  TqdzComponent::Clear();
  // Frees the components still owned while the dataset lists exist, because Notification takes
  // them out of those lists.
  DestroyComponents();
  BindDataSet(nullptr);
  // From here on the users go before what they use: pages and engine, then the expression cache,
  // then the script.
  FPreviewPages.reset();
  FEngine.reset();
  FExpressionCache.reset();
  FScript.reset();
}

std::string TqdzReport::GetDescription() { return qdzResources().Get("obReport"); }

// Brings the template back to an empty one. Settings that belong to the program stay as they are:
// the ini file, the progress flags, the preview and its pages. The script event names are part of
// the template and are emptied, while native handlers such as OnBeforePrint are kept.
void TqdzReport::Clear() {
  TqdzComponent::Clear();
  FLoadRefusal.clear();
  FDataSets->Clear();
  FVariables->Clear();
  FEngineOptions->Clear();
  FPreviewOptions->Clear();
  FPrintOptions->Clear();
  FReportOptions->Clear();
  FStyles->Clear();
  BindDataSet(nullptr);
  FDataSetName.clear();
  FDotMatrixReport = false;
  FParentReport.clear();
  FParentReportObject.reset();
  FScriptLanguage = "PascalScript";
  FScriptText.Clear();
  FScriptText.AddStrings(kDefaultScript);
  FSysVariables.Clear();
  FSysVariables.AddStrings(kSysVariables);
  OnRunDialogs.clear();
  OnStartReport.clear();
  OnStopReport.clear();
}

void TqdzReport::DefineProperties(TFiler& Filer) {
  // Stores a collection under its own name beside the published properties; an empty one is not
  // written. The callbacks keep a reference to the collection, which is valid later because the
  // report owns it.
  auto collection = [this, &Filer](std::string_view Name, TCollection& Items) {
    Filer.DefineProperty(
        Name,
        [this, &Items](TReader& Reader) {
          // Within a load the load's serializer reads the items, so that
          // their references to datasets are resolved once every object of
          // the template exists.
          if (FXMLSerializer) {
            qdzReadCollection(Items, Reader, *FXMLSerializer);
            return;
          }
          TqdzXMLSerializer serializer;
          qdzReadCollection(Items, Reader, serializer);
        },
        [&Items](TWriter& Writer) {
          TqdzXMLSerializer serializer;
          qdzWriteCollection(Items, Writer, serializer);
        },
        Items.Count() > 0);
  };
  collection("Datasets", *FDataSets);
  collection("Variables", *FVariables);
  collection("Style", *FStyles);
}

// Clears the pointers to a component that leaves, so that none of them dangles. The lists are
// tested for null because a notification can arrive while the report is being built or torn down.
void TqdzReport::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // A component being freed is no dataset any more: compared as components.
  if (FDataSets) FDataSets->Remove(AComponent);
  if (FEnabledDataSets) FEnabledDataSets->Remove(AComponent);
  // The name is left alone, so DataSetName still answers with the stored one after the dataset has
  // gone.
  if (AComponent && AComponent == FDataSetComponent) {
    FDataSet = nullptr;
    ClearLink(FDataSetComponent);
  }
  // A preview that only changes owner is still shown, and still knows this
  // report; one that is freed has taken its link with it.
  if (AComponent && AComponent == FPreviewComponent && AComponent->Destroying()) {
    FPreview = nullptr;
    FPreviewComponent = nullptr;
  }
}

// Two pointers describe one object: the typed one for use, the component link for comparing when
// the object is being freed. They have to change together, so a new binding belongs here and not
// in an assignment elsewhere.
void TqdzReport::BindDataSet(TqdzDataSet* Value) {
  FDataSet = Value;
  SetLink(FDataSetComponent, static_cast<TComponent*>(Value));
}

void TqdzReport::BindPreview(TqdzCustomPreview* Value) {
  FPreview = Value;
  SetLink(FPreviewComponent, static_cast<TComponent*>(Value));
}

void TqdzReport::SetDataSet(TqdzDataSet* Value) {
  BindDataSet(Value);
  FDataSetName = Value ? Value->UserName() : std::string();
}

// The bound dataset's present name wins over the stored one, so renaming it is followed.
std::string TqdzReport::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is stored before the search and stands whatever the search finds, so a template can
// name a dataset that is not there yet.
void TqdzReport::SetDataSetName(std::string_view Value) {
  FDataSetName = Value;
  BindDataSet(FindDataSet(FDataSet, Value));
}

// Copies the styles instead of taking over the list. The name is set separately, and Apply comes
// last, when items and name are in place. Null empties the list and applies nothing.
void TqdzReport::SetStyles(const TqdzStyles* Value) {
  if (!Value) {
    FStyles->Clear();
    return;
  }
  FStyles->Assign(Value);
  FStyles->SetName(Value->Name());
  FStyles->Apply();
}

// --- Running and showing ---------------------------------------------------------

void TqdzReport::ShowReport(bool ClearLastReport) {
  // A call from an event of a run in progress is ignored.
  if (FPreparing) return;
  if (ClearLastReport && FPreviewPages) FPreviewPages->Clear();
  // With the old progress style the report is prepared first and then shown, and a failed run
  // shows nothing. Otherwise the preview opens at once and the run starts 50 ms later from the
  // timer, inside the window's message loop. The pages were cleared above if that was asked for,
  // so PrepareReport gets false and leaves kept ones alone.
  if (FOldStyleProgress) {
    if (!PrepareReport(false)) return;
  } else {
    // A timer still waiting is replaced, so that two quick calls start one run and not two.
    if (FTimer) qdzHostServices().StopTimer(FTimer);
    FTimer = qdzHostServices().StartTimer(kStartDelayMs, [this] { OnTimer(); });
  }
  ShowPreparedReport();
}

void TqdzReport::OnTimer() {
  // The timer has done its work; forgetting it here keeps ShowReport and the destructor from
  // stopping it later.
  FTimer = 0;
  PrepareReport(false);
}

// Prepares the pages and returns true when they are the whole report. A failed run loses its pages
// and leaves its reasons in FErrors and FRunRefusal. A run stopped on request also returns false,
// but keeps its pages, marked as stopped. A nested call returns false at once and touches none of
// the outer run's state.
bool TqdzReport::PrepareReport(bool ClearLastReport) {
  if (FPreparing) return false;
  TFlagScope preparing(FPreparing);
  if (ClearLastReport && FPreviewPages) FPreviewPages->Clear();
  FErrors.Clear();
  FRunRefusal.clear();
  FRunBroken.clear();
  FRunFreed.clear();
  SetTerminated(false);
  // SetTerminated(false) does not reach the script, so its own flags are cleared by hand.
  FEndedByTemplate = false;
  // A stop asked for in an earlier run ends nothing of this one.
  FScript->Terminated = false;
  FScript->ExitCalled = false;
  bool result = false;

  // Reasons a load was refused stay until Clear, so each attempt to prepare that template reports
  // them again and the engine does not start.
  for (const std::string& reason : FLoadRefusal) FErrors.Add(reason);
  for (int i = 0; i < FDataSets->Count(); ++i)
    if (!FDataSets->Items(i)->DataSet())
      FErrors.Add(Format(qdzResources().Get("clDSNotExist"), {FDataSets->Items(i)->DataSetName()}));

  if (FErrors.Count() == 0) {
    // With DestroyForms the template is saved before the run and read back
    // after it, undoing whatever the run changed in it.
    const std::string password = FReportOptions->Password;
    const int32_t splicingLine = FPrintOptions->SplicingLine;
    std::unique_ptr<TStream> saved;
    auto discard = [&] { saved.reset(); };
    if (FEngineOptions->DestroyForms()) {
      try {
        if (FEngineOptions->UseFileCache()) {
          // Without a name: nothing of it outlives the run, after a crash too.
          const std::string folder = qdyGetTemporaryFolder();
          saved = std::make_unique<TFileStream>(OpenTemporaryFile(folder), folder, true);
        } else {
          saved = std::make_unique<TMemoryStream>();
        }
        // Saved with an empty password, so that reading the stream back asks for none.
        FReportOptions->Password.clear();
        SaveToStream(*saved, true, false);
      } catch (...) {
        FReportOptions->Password = password;
        discard();
        throw;
      }
    }

    try {
      // The template was saved before this event, so with DestroyForms on, changes the handler
      // makes to it last for the run and are undone afterwards.
      if (OnBeginDoc) OnBeginDoc(this);
      const TqdzRunScope run(this);
      // The order counts: the script has to be prepared before the engine runs, and it may end the
      // run itself, which is why FTerminated is tested in between. If one of the steps fails, a
      // preview window opened for this run is closed.
      if (PrepareScript() && !FTerminated && RunEngine()) {
        if (OnEndDoc) OnEndDoc(this);
        result = true;
      } else if (PreviewForm()) {
        ClosePreviewForm();
      }
    } catch (const Exception& e) {
      FErrors.Add(e.Message());
    }
    // What the run kept of a page freed during it goes with the run; the
    // run failed, whether the event's return was heard or not.
    FRunKept.clear();
    // When CheckRunIntact threw, its text is already in the list. The line is missing when the
    // program's code swallowed the exception, or when the run ended before the next check.
    if (!FRunBroken.empty() && FErrors.IndexOf(FRunBroken) < 0) FErrors.Add(FRunBroken);
    FRunBroken.clear();
    FRunFreed.clear();

    if (saved) {
      // Reading the template back can change the error list, so the lines are kept as text and set
      // again at the end.
      const std::string errors = FErrors.Text();
      saved->SetPosition(0);
      // Shared by the normal way out and the failing one, so that a reload that throws still
      // leaves the password, the splicing line and the flag as they should be.
      auto restore = [&] {
        FReloading = false;
        FReportOptions->Password = password;
        FPrintOptions->SplicingLine = splicingLine;
        discard();
      };
      FReloading = true;
      try {
        LoadFromStream(*saved);
      } catch (...) {
        restore();
        throw;
      }
      restore();
      FErrors.SetText(errors);
    }
  }

  // Errors outweigh the engine's own verdict: a run that reached its end with error lines has
  // still failed.
  if (FErrors.Count() > 0) result = false;
  // A run stopped before its end (the progress box's or the preview's
  // cancel, the program) made part of the report: its pages stay to be
  // looked at, and every output says they are no report. A template that
  // ends its report itself made the whole of what it asks for.
  const bool stopped = result && FTerminated && !FEndedByTemplate && FPreviewPages;
  if (stopped) {
    result = false;
    FPreviewPages->SetStopped(true);
  } else if (!result) {
    // The pages a run made before it failed have fields it never filled
    // and rows it never reached: they are no report, to be printed as one.
    if (FPreviewPages) FPreviewPages->Clear();
    // Remembers why there are no pages, apart from FErrors.
    FRunRefusal.assign(FErrors.begin(), FErrors.end());
  }
  if (FErrors.Count() > 0) ShowErrors();
  // Asked for, the stop is told to the caller without a box.
  if (stopped) {
    // Added after the error box, so that it does not appear there. One page reads "the 1 page it
    // made is not the whole report", three read "the 3 pages it made are".
    const int count = FPreviewPages->GetCount();
    FErrors.Add("The report's preparation was stopped before its end: the " + std::to_string(count) +
                (count == 1 ? " page it made is" : " pages it made are") + " not the whole report");
  }
  return result;
}

void TqdzReport::ShowErrors() {
  qdzCommonErrorHandler(FEngineOptions->NewSilentMode(), qdzResources().Get("clErrors") + "\r\n" + FErrors.Text());
}

// Decides between two passes. A cancelled run stops here. A template that ended itself in the
// first pass goes on, with the stop flags of report and script cleared; left set, they would end
// the final pass before it made anything.
bool TqdzReport::GoesOnToTheFinalPass() {
  if (!FTerminated) return true;
  if (!FEndedByTemplate) return false;
  FEndedByTemplate = false;
  FTerminated = false;
  FScript->Terminated = false;
  FScript->ExitCalled = false;
  return true;
}

bool TqdzReport::RunEngine() {
  // Thrown inside PrepareReport's try block, so the caller meets it as an error line.
  if (!FEngine) throw Exception("No report engine is installed");
  return FEngine->Run();
}

void TqdzReport::ShowPreparedReport() {
  FPreviewForm = ObjectRef();
  // A preview control that is already bound is used in place, and no window is made.
  if (FPreview) {
    FPreview->SetReport(this);
    FPreview->SetPreviewPages(FPreviewPages.get());
    FPreview->Init();
    return;
  }
  std::unique_ptr<TqdzPreviewWindow> window = qdzHostServices().CreatePreviewWindow();
  // The host may have no window to give; the prepared pages then stay available for printing and
  // export.
  if (!window) return;
  FPreviewForm = ObjectRef(window.get());
  if (auto* control = dynamic_cast<TqdzCustomPreview*>(window->PreviewControl())) {
    control->SetReport(this);
    control->SetPreviewPages(FPreviewPages.get());
    // Binds without SetPreview, which would start the control by itself; here the window's Init
    // follows, after the double buffering is set.
    BindPreview(control);
  }
  window->SetDoubleBuffered(FPreviewOptions->DoubleBuffered);
  window->Init();
  if (OnPreview) OnPreview(this);
  if (FPreviewOptions->Maximized) window->SetPosition(TqdzWindowPosition::Designed);
  // The modal call returns when the window is closed. The preview control goes with the window, so
  // the link is dropped before the window is freed.
  if (FPreviewOptions->Modal) {
    window->ShowModal();
    BindPreview(nullptr);
    window.reset();
    FPreviewForm = ObjectRef();
  } else {
    // Ownership passes to the window itself, since it outlives this call. The report keeps a
    // reference, through which ClosePreviewForm finds it.
    window.release()->ShowModeless();
  }
}

void TqdzReport::ClosePreviewForm() {
  TqdzPreviewWindow* window = PreviewForm();
  // Forgotten before it is closed, so that code called back during closing finds no preview form
  // here.
  FPreviewForm = ObjectRef();
  if (!window) return;
  if (FPreview) {
    FPreview->SetReport(nullptr);
    FPreview->SetPreviewPages(nullptr);
    BindPreview(nullptr);
  }
  window->Close();
}

bool TqdzReport::Print() { return FPreviewPages && FPreviewPages->Print(); }

bool TqdzReport::Export(TComponent* Filter) { return FPreviewPages && FPreviewPages->Export(Filter); }

void TqdzReport::SetPreview(TqdzCustomPreview* Value) {
  // Letting go of the preview also forgets the form. When another control replaces it, the old one
  // is detached if it still shows this report; one taken over by another report keeps its link to
  // that one.
  if (FPreview && !Value) {
    FPreview->SetReport(nullptr);
    FPreview->SetPreviewPages(nullptr);
    FPreviewForm = ObjectRef();
  } else if (FPreview && FPreview != Value && FPreview->Report() == this) {
    // A control left for another keeps no pointer to this report, which
    // may be freed before it.
    FPreview->SetReport(nullptr);
    FPreview->SetPreviewPages(nullptr);
  }
  BindPreview(Value);
  if (Value) {
    Value->SetReport(this);
    Value->SetPreviewPages(FPreviewPages.get());
    Value->Init();
  }
}

// Keeps a run standing long enough to end in order when the program frees the page being worked
// on. A new page gets the layout settings and takes over the children, and the engine is told to
// use it in place of the old one. The run is then ended as broken. Outside a run nothing happens.
void TqdzReport::PageFreedDuringRun(TqdzReportPage* Page) {
  if (!Page || !FEngine || !FEngine->Running) return;
  auto kept = std::make_unique<TqdzReportPage>();
  kept->SetName(Page->Name());
  kept->SetFont(Page->Font());
  kept->SetOrientation(Page->Orientation());
  kept->SetPaperWidth(Page->PaperWidth());
  kept->SetPaperHeight(Page->PaperHeight());
  kept->SetLeftMargin(Page->LeftMargin());
  kept->SetTopMargin(Page->TopMargin());
  kept->SetRightMargin(Page->RightMargin());
  kept->SetBottomMargin(Page->BottomMargin());
  kept->SetColumns(Page->Columns());
  kept->SetColumnWidth(Page->ColumnWidth());
  kept->SetColumnPositions(Page->ColumnPositions());
  kept->SetEndlessHeight(Page->EndlessHeight());
  kept->SetEndlessWidth(Page->EndlessWidth());
  kept->SetTitleBeforeHeader(Page->TitleBeforeHeader());
  // Loops over a copy, because giving a child a new parent changes the list it came from.
  for (TqdzComponent* child : std::vector<TqdzComponent*>(Page->Objects())) child->SetParent(kept.get());
  for (int i = 0; i < Page->SubBands().Count(); ++i) kept->SubBands().Add(Page->SubBands()[i]);
  for (int i = 0; i < Page->VSubBands().Count(); ++i) kept->VSubBands().Add(Page->VSubBands()[i]);
  FEngine->PageFreed(Page, kept.get());
  // Owned here until PrepareReport clears the list once the engine has returned. The first cause
  // is the one reported; later ones do not overwrite it.
  FRunKept.push_back(std::move(kept));
  if (FRunBroken.empty()) FRunBroken = "The page " + Page->Name() + " was freed while the report was being prepared";
  SetTerminated(true);
}

// Breaks the run when something it depends on is freed. An object counts if the report owns it, if
// it stands below the report, or if it is a dataset the report reads; others are ignored.
void TqdzReport::ObjectFreedDuringRun(TqdzComponent* Object, std::string_view Kind) {
  if (!Object || !FEngine || !FEngine->Running) return;
  // Where it stood: the report's tree, or taken out of it by the engine
  // for a moment (its owner is still the report).
  bool ours = Object->Owner() == this;
  for (TqdzComponent* c = Object; c && !ours; c = c->Parent()) ours = c == this;
  if (!ours && !ReadsDataSet(Object)) return;
  FRunFreed.insert(Object);
  // A band named Band1, passed with the kind "band", gives "The band Band1 was freed while the
  // report was being prepared"; an empty name reads "The band without a name".
  if (FRunBroken.empty())
    FRunBroken = "The " + std::string(Kind) + " " + (Object->Name().empty() ? "without a name" : Object->Name()) +
                 " was freed while the report was being prepared";
  SetTerminated(true);
}

// Looks from the cheapest place to the dearest: the report's own dataset, the two lists, then the
// report pages and the data bands directly on them. Pointers are compared as components, so a
// dataset already being destroyed can be asked about without using its own members.
bool TqdzReport::ReadsDataSet(const TComponent* DataSet) {
  if (!DataSet) return false;
  if (DataSet == FDataSetComponent) return true;
  for (TqdzReportDataSets* list : {FDataSets.get(), FEnabledDataSets.get()})
    for (int i = 0; list && i < list->Count(); ++i)
      if (list->Items(i)->Holds(DataSet)) return true;
  for (int i = 0; i < PagesCount(); ++i) {
    auto* page = dynamic_cast<TqdzReportPage*>(Pages(i));
    if (!page) continue;
    if (static_cast<const TComponent*>(page->DataSet()) == DataSet) return true;
    for (TqdzComponent* c : page->Objects())
      if (auto* band = dynamic_cast<TqdzDataBand*>(c);
          band && static_cast<const TComponent*>(band->DataSet()) == DataSet)
        return true;
  }
  return false;
}

void TqdzReport::CheckRunIntact() {
  // The run goes on from here, and may take up what the program's code
  // made meanwhile; inside an evaluation, the script goes on instead, and
  // the run looks once it is back (Calc).
  if (FCalcDepth == 0) qdzRunLooks();
  // Throws while the engine is running and not otherwise, so the same check can stand in code that
  // is also reached outside a run. Callers must be ready to unwind here.
  if (FRunBroken.empty() || !FEngine || !FEngine->Running) return;
  throw EqdzRunBroken(FRunBroken);
}

// Sets the flag that makes this stop count as a complete report. SetTerminated alone means
// cancelled.
void TqdzReport::EndAsTheTemplateAsks() {
  FEndedByTemplate = true;
  SetTerminated(true);
}

// Passes a stop on to the script, but not its withdrawal: code that sets this back to false has to
// clear the script's flags itself, as PrepareReport does.
void TqdzReport::SetTerminated(bool Value) {
  FTerminated = Value;
  if (Value && FScript) FScript->Terminate();
}

// --- Progress --------------------------------------------------------------------

void TqdzReport::AppHandleMessage(bool StopIfBroken) {
  // No messages are handled in thread-safe mode, nor once a run is broken, because handling them
  // runs program code that could free still more.
  if (FEngineOptions->EnableThreadSafe() || !FRunBroken.empty()) return;
  qdzHostServices().ProcessMessages();
  if (FCalcDepth == 0) qdzRunLooks();
  if (StopIfBroken) CheckRunIntact();
}

// With the old style off, a running report shows its progress in the preview and needs no window;
// exporting and printing still get one. ShowProgress off means no window in any case.
bool TqdzReport::ProgressWindowWanted(TqdzProgressType ProgressType) const {
  return FShowProgress && (FOldStyleProgress || ProgressType != ptRunning);
}

// The program's event comes first, then the progress window, then the preview, which hears of a
// running report but not of printing or exporting. A handler that broke a run ends it before a
// window is made.
void TqdzReport::InternalOnProgressStart(TqdzProgressType ProgressType) {
  if (FEngineOptions->EnableThreadSafe()) return;
  if (OnProgressStart && FRunBroken.empty()) {
    OnProgressStart(this, ProgressType, 0);
    if (ProgressType == ptRunning) CheckRunIntact();
  }
  if (ProgressWindowWanted(ProgressType)) {
    // The old window goes before the new one is made, so that two do not stand side by side.
    FProgress.reset();
    FProgress = qdzHostServices().CreateProgressWindow();
    if (FProgress) FProgress->Execute(0, "", true, false);
  }
  if (FPreview && ProgressType == ptRunning) FPreview->InternalOnProgressStart(this, ProgressType, 0);
  AppHandleMessage();
}

void TqdzReport::InternalOnProgress(TqdzProgressType ProgressType, int Progress) {
  if (FEngineOptions->EnableThreadSafe()) return;
  if (OnProgress && FRunBroken.empty()) {
    OnProgress(this, ProgressType, Progress);
    if (ProgressType == ptRunning) CheckRunIntact();
  }
  if (ProgressWindowWanted(ProgressType) && FProgress) {
    std::string key;
    switch (ProgressType) {
      case ptRunning:
        // The message tells a first pass from the final one; without an engine it is worded as the
        // first.
        key = FEngine && FEngine->FinalPass ? "prRunning" : "prRunningFirst";
        break;
      case ptExporting:
        key = "prExporting";
        break;
      case ptPrinting:
        key = "prPrinting";
        break;
    }
    FProgress->SetMessage(Format(qdzResources().Get(key), {Progress}));
    // Cancelling in the window does not interrupt anything here: it sets the stop flag, and the
    // run ends where that flag is next looked at.
    if (FProgress->Terminated()) SetTerminated(true);
  }
  // The preview gets one less than the event does: progress 1 arrives as 0.
  if (FPreview && ProgressType == ptRunning) FPreview->InternalOnProgress(this, ProgressType, Progress - 1);
  AppHandleMessage();
}

// The handler is not followed by a check of the run, in contrast to the start and the steps, since
// nothing of the run is used any more.
void TqdzReport::InternalOnProgressStop(TqdzProgressType ProgressType) {
  if (FEngineOptions->EnableThreadSafe()) return;
  if (OnProgressStop && FRunBroken.empty()) OnProgressStop(this, ProgressType, 0);
  if (ProgressWindowWanted(ProgressType)) FProgress.reset();
  if (FPreview && ProgressType == ptRunning) FPreview->InternalOnProgressStop(this, ProgressType, 0);
  // As the run ends: what the messages free breaks it (its error line),
  // and nothing of the run is used after them.
  AppHandleMessage(false);
}

// The text goes to the progress window during an old-style run and to a preview form whenever one
// is open. Messages are then handled, so a broken run can throw out of this call.
void TqdzReport::SetProgressMessage(const std::string& Value, bool IsHint) {
  if (FOldStyleProgress && FEngine && FEngine->Running && FShowProgress && FProgress) FProgress->SetMessage(Value);
  if (TqdzPreviewWindow* window = PreviewForm()) window->SetMessageText(Value, IsHint);
  AppHandleMessage();
}

// --- Services --------------------------------------------------------------------

std::unique_ptr<TCustomIniFile> TqdzReport::GetIniFile() const {
  // A new object is made for each call and belongs to the caller. A file name that was set wins;
  // otherwise the file lies in the home folder, with a slash added if it is missing, or in the
  // current folder when HOME is not set.
  if (!FIniFile.empty()) return std::make_unique<TIniFile>(FIniFile);
  const char* home = std::getenv("HOME");
  std::string folder = home ? home : "";
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return std::make_unique<TIniFile>(folder + "QuorinFMX.config");
}

// The folder is the program's own, or the current one while designing, where it is given a closing
// slash so that a file name can be appended.
std::string TqdzReport::GetApplicationFolder() const {
  if (!IsDesigning()) return GetAppPath();
  std::string folder = std::filesystem::current_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

void TqdzReport::SelectPrinter() {
  TqdzCustomPrinters& printers = qdzPrinters();
  const int index = printers.IndexOf(FPrintOptions->Printer);
  // A printer name that is not known leaves the present choice as it is.
  if (index >= 0) printers.SetPrinterIndex(index);
}

void TqdzReport::DoBeforePrint(TqdzReportComponent* C) {
  // A run broken calls no more events: they are the program's code, which
  // may free more of what the run is putting back in place.
  if (!FRunBroken.empty()) return;
  if (OnBeforePrint) {
    OnBeforePrint(C);
    // The event may have freed C, or what holds it.
    CheckRunIntact();
  }
  // The native event runs before the script's, and this line is reached only when it left the run
  // whole, so C can still be used.
  DoNotifyEvent(C, C->OnBeforePrint());
}

// Mirrors DoBeforePrint: the native event, the check, then the script's event name, with nothing
// called in a broken run.
void TqdzReport::DoAfterPrint(TqdzReportComponent* C) {
  if (!FRunBroken.empty()) return;
  if (OnAfterPrint) {
    OnAfterPrint(C);
    CheckRunIntact();
  }
  DoNotifyEvent(C, C->OnAfterPrint());
}

// Neither hook runs anything: event names are accepted, and parameters come back as they were
// passed. Code that reads an answer out of them, such as DoPreviewClick, then gets its own value
// back.
void TqdzReport::DoNotifyEvent(TObject*, const std::string&, bool) {}

void TqdzReport::DoParamEvent(const std::string&, Variant&, bool) {}

void TqdzReport::DoPreviewClick(TqdzReportComponent* View, TqdzMouseButton Button, TqdzShiftState Shift, bool& Modified,
                                bool DblClick) {
  // Modified sits at index 3 and is read back from there after the script event. The native
  // handler runs after that and receives it directly, so its answer is the last word.
  Variant params = VarArrayOf({Variant::FromObject(View), Variant(static_cast<int>(Button)),
                               Variant(static_cast<int>(ShiftToByte(Shift))), Variant(Modified)});
  DoParamEvent(DblClick ? View->OnPreviewDblClick() : View->OnPreviewClick(), params, true);
  Modified = VarArrayGet(params, {3}).AsBoolean();
  const TPreviewClickEvent& event = DblClick ? OnDblClickObject : OnClickObject;
  if (event) event(View, Button, Shift, Modified);
}

// The functions added share one handler, which tells them apart by name. It holds a pointer to
// this report, which is sound because the report owns the script.
void TqdzReport::AddFunction(std::string_view FuncName, std::string_view Category, std::string_view Description) {
  FScript->AddedBy = nullptr;
  FScript->AddMethod(
      FuncName,
      [this](TObject*, const TClassInfo*, const std::string& MethodName, Variant& Params) {
        return DoUserFunction(MethodName, Params);
      },
      Category, Description);
}

// Checked on both sides of the call: before it, so that a broken run calls no more program code,
// and after it, because the handler may have broken the run. Without a handler the function
// returns an empty value.
Variant TqdzReport::DoUserFunction(const std::string& MethodName, Variant& Params) {
  if (!OnUserFunction) return Variant();
  CheckRunIntact();
  Variant result = OnUserFunction(MethodName, Params);
  CheckRunIntact();
  return result;
}

// Null means either an unknown alias or a known one that has no dataset bound.
TqdzDataSet* TqdzReport::GetDataset(std::string_view Alias) const {
  TqdzDataSetItem* item = FDataSets->Find(Alias);
  return item ? item->DataSet() : nullptr;
}

// A dataset outside the report's list gives a text for the reader, not an alias, so the result is
// not fit for looking a dataset up.
std::string TqdzReport::GetAlias(const TqdzDataSet* DataSet) const {
  if (!DataSet) return {};
  if (FDataSets->Find(DataSet)) return DataSet->UserName();
  return qdzResources().Get("clDSNotIncl");
}

}  // namespace quil
