#pragma once
// The report component: the root of a template's object tree (its children
// are the pages), the owner of everything a run needs (datasets, variables,
// styles, the four option objects, the script, the expression cache, the
// engine and the store of prepared pages) and the entry the program calls:
// it sets the variables, then ShowReport.
//
// A run prepares the pages with the engine and shows them in a preview
// window; both reach the user only through the host services (message
// processing, the start timer, boxes, the progress and preview windows), so
// that a report without a host runs headless and shows nothing.
//
// Expressions ([EMPRESA_NOME], [qdzDBDataset1."AD_VALOR"], [SUM(...)]) go
// through Calc: a direct lookup of fields, system variables and variables
// first, else one small function of the report's script language per
// distinct text, compiled once a run. Each evaluation has a step budget, so
// no expression text can hang a run: a text that spends it ends as an error
// line. A variable whose value names itself, directly or through others,
// gives Null and an error line instead of recursing.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/model/ComponentTree.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/model/Variables.h"
#include "report/script/Script.h"

namespace quil {

// A run that stops because what it used was freed during it (an event, a
// dataset's or the interface's code freed it): a script's try-except lets
// it pass, as it does a spent budget.
class EqdzRunBroken : public EzkwRunAbort {
public:
  using EzkwRunAbort::EzkwRunAbort;
};

class TzkwProcVariable;
class TqdzReportPage;

enum TqdzProgressType { ptRunning, ptExporting, ptPrinting };
// What InheritFromTemplate does with the report's objects whose names the
// template also uses: ask the user, drop them, or keep them renamed.
enum TqdzInheriteMode { imDefault, imDelete, imRename };

// One compiled function per distinct expression text, in a script of its
// own whose parent is the script the expression runs in.
class TqdzExpressionCache : public TObject {
public:
  explicit TqdzExpressionCache(TzkwScript* AScript);
  ~TqdzExpressionCache() override;
  TqdzExpressionCache(const TqdzExpressionCache&) = delete;
  TqdzExpressionCache& operator=(const TqdzExpressionCache&) = delete;

  // Forgets every compiled function; numbering starts again at 0.
  void Clear();
  // The value of Expression run in AScript's scope (the main script for
  // none); Null with ErrorMsg set when it does not compile ("Error in
  // expression '<text>': <message>", compiled again next time) or raises.
  Variant Calc(std::string_view Expression, std::string& ErrorMsg, TzkwScript* AScript);

  // Texts that differ in letter case share a function unless set.
  bool CaseSensitive() const { return FExpressions.CaseSensitive(); }
  void SetCaseSensitive(bool Value) { FExpressions.SetCaseSensitive(Value); }
  const std::string& ScriptLanguage() const { return FScriptLanguage; }
  void SetScriptLanguage(std::string_view Value) { FScriptLanguage = Value; }
  // The texts compiled so far.
  int Count() const { return FExpressions.Count(); }
  // The script the functions live in; its limits bound every evaluation.
  TzkwScript& Script() { return *FScript; }

private:
  TStringList FExpressions;
  TzkwScript* FMainScript;
  std::unique_ptr<TzkwScript> FScript;
  std::string FScriptLanguage;
  // Evaluations under way, the outermost first.
  int FDepth = 0;
};

class TqdzReport : public TqdzComponent {
public:
  using TProgressEvent = std::function<void(TqdzReport* Sender, TqdzProgressType ProgressType, int Progress)>;
  using TGetValueEvent = std::function<void(const std::string& VarName, Variant& Value)>;
  using TNewGetValueEvent = std::function<void(TObject* Sender, const std::string& VarName, Variant& Value)>;
  using TUserFunctionEvent = std::function<Variant(const std::string& MethodName, Variant& Params)>;
  using TComponentEvent = std::function<void(TqdzComponent* Sender)>;
  using TPreviewClickEvent =
      std::function<void(TqdzComponent* Sender, TqdzMouseButton Button, TqdzShiftState Shift, bool& Modified)>;
  using TPrintPageEvent = std::function<void(TqdzComponent* Page, int CopyNo)>;
  using TLoadTemplateEvent = std::function<void(TqdzReport* Report, const std::string& TemplateName)>;

  // The steps an evaluation may take unless set otherwise.
  static constexpr uint64_t kDefaultExpressionSteps = 1000000;

  explicit TqdzReport(TComponent* AOwner = nullptr);
  // Closes a preview window still open, clears the tree, then frees what
  // the report owns.
  ~TqdzReport() override;

  // --- The tree's hooks -----------------------------------------------------
  bool IsReport() const override { return true; }
  bool StoresChildren() const override { return FStoreInDFM; }
  void SetCurrentSerializer(TqdzXMLSerializer* Serializer) override { FXMLSerializer = Serializer; }
  // Into the errors; while a template is read, also among the reasons it
  // is refused.
  void AddLoadErrors(const TStrings& E) override;
  // The dataset list, the variables and the styles, stored with the
  // template as lists of attribute texts.
  void DefineProperties(TFiler& Filer) override;
  // The key "obReport" of the message table.
  std::string GetDescription() override;
  // The tree, datasets, variables, options and styles; the defaults of a
  // new template.
  void Clear() override;
  TqdzGetAncestorEvent AncestorLookup() override;

  // --- Template storage -----------------------------------------------------
  // The template as report XML, through the registered compressor and
  // crypter when there are any; without a crypter the password is stored
  // shifted (EncodePwd). UseGetAncestor is not used.
  void SaveToStream(TStream& Stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                    bool UseGetAncestor = false) override;
  // Errors cleared, then the template: what the program set for showing
  // and running is kept (see the storage notes in ReportStorage.cpp), the
  // data page made, the password checked. Errors of the template end in the
  // error summary; a template that cannot be read is loaded as far as it
  // was read. A template not read whole (no report XML, a root of another
  // kind, a class or value its reader could not take) is refused: every run
  // answers false with the reasons until another is read or the report is
  // cleared. Loading evaluates nothing.
  void LoadFromStream(TStream& Stream) override;
  // Cleared first; false when the file does not exist (then an exception
  // only with ExceptionIfNotFound) or its template was refused.
  bool LoadFromFile(const std::string& AFileName, bool ExceptionIfNotFound = false);
  // Why the last template read is refused; empty when it is not.
  const std::vector<std::string>& LoadRefusal() const { return FLoadRefusal; }
  // A ParentReport with a drive letter becomes relative to the file's folder.
  void SaveToFile(const std::string& AFileName);
  // The step that reads: the loader hooks, else the serializer.
  void DoLoadFromStream();
  // A report without a data page gets one, "Data", first among the pages,
  // holding every dialog component of the report.
  void CheckDataPage();
  TStream* LoadStream() const { return FLoadStream; }

  // --- Running and showing --------------------------------------------------
  // Prepares and shows; nothing while a run is under way.
  void ShowReport(bool ClearLastReport = true);
  // True when the pages were prepared without errors; the errors are then
  // shown by the common error handler, and whatever pages the store holds
  // are dropped: a run that failed leaves nothing to show, print or
  // export. A run stopped before its end (Terminated) is false too, with a
  // line in Errors and no box: its pages stay to be looked at, marked in
  // the store as no whole report, which no output takes. False at once
  // while a run is under way.
  bool PrepareReport(bool ClearLastReport = true);
  // Why the last run left no pages: its error lines (none when it failed
  // without one). Empty after a run that prepared its pages.
  const std::vector<std::string>& RunRefusal() const { return FRunRefusal; }
  // Between the passes of a two-pass run: true when the first pass ended
  // as its template asks or ran to its end, and the final pass is to run
  // (a template's end no longer stopping it: its script ends it at the same
  // point again); false when its user, the program or an error stopped it.
  bool GoesOnToTheFinalPass();
  // The attached preview control, or a new preview window.
  void ShowPreparedReport();
  // False, with the reason in Errors and shown as ShowErrors says, when
  // nothing could be printed (or exported).
  bool Print();
  bool Export(TComponent* Filter);
  // Attaches a preview control (null detaches the one attached; one left
  // for another forgets this report).
  void SetPreview(TqdzCustomPreview* Value);
  // A report page freed while a run is under way (from an event of the
  // run): the bands and objects the run is using and the page's layout
  // live on in a page of the run's own until the run ends, the engine is
  // told to use that one, and the run stops with an error naming the page.
  // Nothing outside a run.
  void PageFreedDuringRun(TqdzReportPage* Page);
  // An object made before the run and freed while it is under way, when it
  // is one of the template's (in the report's tree, or owned by the
  // report: one the engine has taken out of its place for a moment too) or
  // a dataset the run reads: the run stops naming the first such object,
  // and no code the engine does not control runs for it any more (events,
  // the interface's messages); what was freed is known to the end of the
  // run (FreedDuringRun).
  void ObjectFreedDuringRun(TqdzComponent* Object, std::string_view Kind) override;
  // Raises EqdzRunBroken, while the run is under way, when something it
  // uses was freed: code that freed it returns to a run whose pointers to
  // it are gone, and the run ends before it uses one.
  void CheckRunIntact() override;
  bool RunBroken() const { return !FRunBroken.empty(); }
  // Whether the object was freed during the run under way: what the engine
  // puts back in place as a run stops is looked up here first.
  bool FreedDuringRun(const TComponent* Object) const { return FRunFreed.count(Object) > 0; }
  // True also stops the expression being evaluated, at its next statement.
  // Any thread may call it.
  void SetTerminated(bool Value);
  bool Terminated() const { return FTerminated; }
  // The template's own script ends the run here (its Engine.StopReport, or
  // Report.Terminated := True):
  // what the run made is the report the template asks for, whole, unlike
  // a run its user or the program stops (SetTerminated), which made part
  // of one.
  void EndAsTheTemplateAsks();
  // A run is under way.
  bool Preparing() const { return FPreparing; }

  // --- Progress -------------------------------------------------------------
  // One call of the host's message processing, unless thread safe, and
  // none once the run under way is broken (the messages may free what the
  // run uses: CheckRunIntact follows, unless the run is ending).
  void AppHandleMessage(bool StopIfBroken = true);
  // None of these does anything with EnableThreadSafe.
  virtual void InternalOnProgressStart(TqdzProgressType ProgressType);
  virtual void InternalOnProgress(TqdzProgressType ProgressType, int Progress);
  virtual void InternalOnProgressStop(TqdzProgressType ProgressType);
  void SetProgressMessage(const std::string& Value, bool IsHint = false);

  // --- Expressions ----------------------------------------------------------
  // The value of an expression evaluated in AScript (the report's script
  // for none). FromScriptCalc marks the call of the script function Calc:
  // its errors are reported to the caller only. Errors raise Exception.
  Variant Calc(std::string_view Expr, TzkwScript* AScript = nullptr, bool FromScriptCalc = false);
  // The lookup that needs no compiler; false when it did not answer.
  bool DoGetValue(std::string_view Expr, Variant& Value);
  // A field reference 'alias."field"' split; null and "" when it is none.
  void GetDatasetAndField(std::string_view ComplexName, TqdzDataSet*& Dataset, std::string& Field);
  // Binds the report's objects, Get, Set and the macro functions.
  bool PrepareScript();
  Variant GetScriptValue(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                         Variant& Params);
  Variant SetScriptValue(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                         Variant& Params);
  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName, Variant& Params);
  // The script variable "Value".
  Variant LocalValue() const;
  void SetLocalValue(const Variant& Value);
  // The object in the script variable "Self".
  TObject* SelfValue() const;
  void SetSelfValue(TObject* Value);
  bool CaseSensitiveExpressions() const { return FExpressionCache->CaseSensitive(); }
  void SetCaseSensitiveExpressions(bool Value) { FExpressionCache->SetCaseSensitive(Value); }
  // The budget of one evaluation: statements (0: none) and time (0: none).
  uint64_t ExpressionMaxSteps() const { return FExpressionCache->Script().MaxSteps(); }
  void SetExpressionMaxSteps(uint64_t Value) { FExpressionCache->Script().SetMaxSteps(Value); }
  std::chrono::milliseconds ExpressionMaxTime() const { return FExpressionCache->Script().MaxTime(); }
  void SetExpressionMaxTime(std::chrono::milliseconds Value) { FExpressionCache->Script().SetMaxTime(Value); }

  // --- Services -------------------------------------------------------------
  // The configuration file: IniFile, or QuorinFMX.config in the home folder.
  std::unique_ptr<TCustomIniFile> GetIniFile() const;
  std::string GetApplicationFolder() const;
  // PrintOptions.Printer becomes the current printer when the list has it.
  void SelectPrinter();
  void DoBeforePrint(TqdzReportComponent* C);
  void DoAfterPrint(TqdzReportComponent* C);
  // Script procedures named by event properties are not run.
  void DoNotifyEvent(TObject* Obj, const std::string& EventName, bool RunAlways = false);
  void DoParamEvent(const std::string& EventName, Variant& Params, bool RunAlways = false);
  void DoPreviewClick(TqdzReportComponent* View, TqdzMouseButton Button, TqdzShiftState Shift, bool& Modified,
                      bool DblClick = false);
  // A script function answered by OnUserFunction; it survives PrepareScript.
  void AddFunction(std::string_view FuncName, std::string_view Category = {}, std::string_view Description = {});
  TqdzDataSet* GetDataset(std::string_view Alias) const;
  // The datasets of the report's list under their user names, with the
  // dataset attached; with OnlyDB the user datasets are left out.
  void GetDataSetList(TStrings& List, bool OnlyDB = false) const;
  // The global list's with UseGlobalDataSetList, else the enabled list's.
  void GetActiveDataSetList(TStrings& List) const;
  std::string GetAlias(const TqdzDataSet* DataSet) const;
  TqdzComponent* Pages(int Index) const { return Objects()[static_cast<size_t>(Index)]; }
  int PagesCount() const { return static_cast<int>(Objects().size()); }
  const TStrings& GetScriptText() const { return IsWriting() && !FStoreInDFM ? FFakeScriptText : FScriptText; }
  void DesignReport(bool Modal = true, bool MDIChild = false) { (void)Modal, (void)MDIChild; }
  bool DesignPreviewPage() { return false; }

  // --- Properties -----------------------------------------------------------
  const std::string& Version() const { return FVersion; }
  // Always "2023.3.4" again.
  void SetVersion(std::string_view) { FVersion = kVersion; }
  const std::string& ParentReport() const { return FParentReport; }
  // Loads the ancestor template Value names into the report, keeps a copy
  // of it and marks every object as inherited; empty drops the ancestor.
  // The name is absolute when it starts with '/', else relative to the
  // report's folder, then to the application's. A name that is no regular
  // file, or one already being loaded further up the chain, adds an error
  // line and loads nothing; a missing file loads nothing either.
  void SetParentReport(std::string_view Value);
  // The copy of the ancestor as loaded; null without one.
  TqdzReport* ParentReportObject() const { return FParentReportObject.get(); }
  // Rebases the report on the template file: the template's objects come
  // first, marked as inherited, and the report's own are merged into them
  // (a page into the template's page of its name); the template's script
  // stays as a comment after the report's. Names that clash are settled by
  // the mode (imDefault asks the host; cancelling restores the report).
  // False, and nothing changed, for the report's own file or a cancel.
  bool InheritFromTemplate(const std::string& templName, TqdzInheriteMode InheriteMode = imDefault);
  TqdzDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TqdzDataSet* Value);
  std::string DataSetName() const;
  void SetDataSetName(std::string_view Value);
  bool DotMatrixReport() const { return FDotMatrixReport; }
  void SetDotMatrixReport(bool Value) { FDotMatrixReport = Value; }
  TqdzEngineOptions* EngineOptions() const { return FEngineOptions.get(); }
  void SetEngineOptions(const TqdzEngineOptions* Value) { FEngineOptions->Assign(Value); }
  TqdzPreviewOptions* PreviewOptions() const { return FPreviewOptions.get(); }
  void SetPreviewOptions(const TqdzPreviewOptions* Value) { FPreviewOptions->Assign(Value); }
  TqdzPrintOptions* PrintOptions() const { return FPrintOptions.get(); }
  void SetPrintOptions(const TqdzPrintOptions* Value) { FPrintOptions->Assign(Value); }
  TqdzReportOptions* ReportOptions() const { return FReportOptions.get(); }
  void SetReportOptions(const TqdzReportOptions* Value) { FReportOptions->Assign(Value); }
  TqdzStyles* Styles() const { return FStyles.get(); }
  // None clears the styles; others are copied and applied.
  void SetStyles(const TqdzStyles* Value);
  const std::string& IniFile() const { return FIniFile; }
  void SetIniFile(std::string_view Value) { FIniFile = Value; }
  bool OldStyleProgress() const { return FOldStyleProgress; }
  void SetOldStyleProgress(bool Value) { FOldStyleProgress = Value; }
  TqdzCustomPreview* Preview() const { return FPreview; }
  const std::string& ScriptLanguage() const { return FScriptLanguage; }
  void SetScriptLanguage(std::string_view Value) { FScriptLanguage = Value; }
  TStringList& ScriptText() { return FScriptText; }
  void SetScriptText(const TStrings& Value) { FScriptText.Assign(Value); }
  bool ShowProgress() const { return FShowProgress; }
  void SetShowProgress(bool Value) { FShowProgress = Value; }
  bool StoreInDFM() const { return FStoreInDFM; }
  void SetStoreInDFM(bool Value) { FStoreInDFM = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  TqdzReportDataSets* DataSets() const { return FDataSets.get(); }
  TqdzReportDataSets* EnabledDataSets() const { return FEnabledDataSets.get(); }
  TqdzVariables* Variables() const { return FVariables.get(); }
  TzkwScript* Script() const { return FScript.get(); }
  TqdzExpressionCache* ExpressionCache() const { return FExpressionCache.get(); }
  TqdzCustomEngine* Engine() const { return FEngine.get(); }
  TqdzCustomPreviewPages* PreviewPages() const { return FPreviewPages.get(); }
  TStringList& Errors() { return FErrors; }
  // The errors' summary ("clErrors" and the lines) to the common error
  // handler: a box, nothing (the lines stay in Errors) or an exception, as
  // the silent mode says. Every load, run, print or export ends its errors
  // this way.
  void ShowErrors();
  TStringList& DrillState() { return FDrillState; }
  const TStringList& SysVariables() const { return FSysVariables; }
  const std::string& CurObject() const { return FCurObject; }
  void SetCurObject(std::string_view Value) { FCurObject = Value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string_view Value) { FFileName = Value; }
  bool Reloading() const { return FReloading; }
  TqdzXMLSerializer* XMLSerializer() const { return FXMLSerializer; }
  // The preview window ShowPreparedReport opened, while it is open.
  TqdzPreviewWindow* PreviewForm() const { return FPreviewForm.As<TqdzPreviewWindow>(); }
  TqdzProgressWindow* Progress() const { return FProgress.get(); }
  // A 1 x 1 bitmap to measure text on.
  TBitmap* GetDrawBitmap() const { return FDrawBitmap.get(); }

  // Limits of a run, not stored with the template (zero: none): the time
  // of the whole run, which also bounds each evaluation in it, and its
  // pages. Either ends the run like a cancel, with an error line.
  std::chrono::milliseconds RunMaxTime{0};
  int32_t RunMaxPages = 0;

  // Names of script procedures, stored with the template only.
  std::string OnRunDialogs, OnStartReport, OnStopReport, OnReportPrint;

  TNotifyEvent OnBeginDoc, OnEndDoc, OnPreview, OnPrintReport, OnAfterPrintReport, OnClosePreview, OnAfterScriptCompile;
  TComponentEvent OnBeforePrint, OnAfterPrint, OnMouseOverObject, OnManualBuild;
  TGetValueEvent OnGetValue;
  TNewGetValueEvent OnNewGetValue;
  TUserFunctionEvent OnUserFunction;
  TProgressEvent OnProgressStart, OnProgress, OnProgressStop;
  TPreviewClickEvent OnClickObject, OnDblClickObject;
  TPrintPageEvent OnPrintPage;
  TLoadTemplateEvent OnLoadTemplate;

  static constexpr std::string_view kVersion = "2023.3.4";

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // Whether the dataset is one the run reads (compared as a component: it
  // may be being freed).
  bool ReadsDataSet(const TComponent* DataSet);
  void OnTimer();
  bool ProgressWindowWanted(TqdzProgressType ProgressType) const;
  bool RunEngine();
  Variant DoUserFunction(const std::string& MethodName, Variant& Params);
  Variant VariableValue(const std::string& Name, const Variant& Value);
  Variant Aggregate(const std::string& Name, Variant& Params, int First);
  void ClosePreviewForm();
  void BindDataSet(TqdzDataSet* Value);
  void BindPreview(TqdzCustomPreview* Value);

  std::string FCurObject;
  TqdzDataSet* FDataSet = nullptr;
  // The two as components, for telling them when they are freed.
  TComponent* FDataSetComponent = nullptr;
  TComponent* FPreviewComponent = nullptr;
  std::string FDataSetName;
  std::unique_ptr<TqdzReportDataSets> FDataSets;
  bool FDotMatrixReport = false;
  TStringList FDrillState;
  std::unique_ptr<TqdzReportDataSets> FEnabledDataSets;
  std::unique_ptr<TqdzEngineOptions> FEngineOptions;
  TStringList FErrors;
  std::string FFileName;
  std::string FIniFile;
  TzkwCustomVariable* FLocalValue = nullptr;
  TzkwCustomVariable* FSelfValue = nullptr;
  bool FModified = false;
  bool FOldStyleProgress = true;
  std::string FParentReport;
  std::unique_ptr<TqdzReport> FParentReportObject;
  // The copy of an ancestor only records the name of its own ancestor:
  // loading it again would repeat the whole chain for each copy.
  bool FAncestorCopy = false;
  // The files of the templates being loaded, this one's first, each by its
  // absolute path: an ancestor among them would load without end.
  std::vector<std::string> FInheritanceChain;
  TqdzCustomPreview* FPreview = nullptr;
  // A window freed on close (modeless) is known by a checked reference.
  ObjectRef FPreviewForm;
  std::unique_ptr<TqdzPreviewOptions> FPreviewOptions;
  std::unique_ptr<TqdzPrintOptions> FPrintOptions;
  std::unique_ptr<TqdzProgressWindow> FProgress;
  bool FReloading = false;
  // Why the last template read was refused (a file not of its format, too
  // deep, not readable with its password, not read whole), a line each: no
  // run starts until another is read or the report is cleared.
  std::vector<std::string> FLoadRefusal;
  std::vector<std::string> FRunRefusal;
  // What a run uses of a page freed during it, kept to the run's end, why
  // the run stops, and the objects freed.
  std::vector<std::unique_ptr<TqdzComponent>> FRunKept;
  std::string FRunBroken;
  std::unordered_set<const TComponent*> FRunFreed;
  // The errors of the read in progress, which refuse its template; null
  // outside a read. An ancestor read inside it gathers its own, which do
  // not refuse the descendant (they stay among its errors).
  std::vector<std::string>* FReadErrors = nullptr;
  std::unique_ptr<TqdzReportOptions> FReportOptions;
  std::unique_ptr<TzkwScript> FScript;
  std::string FScriptLanguage;
  TStringList FScriptText;
  TStringList FFakeScriptText;
  bool FShowProgress = true;
  bool FStoreInDFM = true;
  std::unique_ptr<TqdzStyles> FStyles;
  TStringList FSysVariables;
  std::atomic<bool> FTerminated{false};
  bool FEndedByTemplate = false;
  int FTimer = 0;
  std::unique_ptr<TqdzVariables> FVariables;
  std::string FVersion;
  TqdzXMLSerializer* FXMLSerializer = nullptr;
  std::unique_ptr<TBitmap> FDrawBitmap;
  std::unique_ptr<TqdzExpressionCache> FExpressionCache;
  std::unique_ptr<TqdzCustomEngine> FEngine;
  std::unique_ptr<TqdzCustomPreviewPages> FPreviewPages;
  bool FPreparing = false;
  TStream* FLoadStream = nullptr;
  // The variables whose values are being evaluated, innermost last.
  std::vector<std::string> FEvaluating;
  // Calls of Calc under way, the outermost first.
  int FCalcDepth = 0;
};

// The stored form of a password: each UTF-16 code unit 10 lower, with
// 16-bit wrap; DecodePwd undoes it exactly. Code units that pair up into no
// character are kept as three-byte sequences of their own.
std::string EncodePwd(std::string_view Password);
std::string DecodePwd(std::string_view Stored);

// The loader hooks: OnLoad may read a template itself (true: read), and
// OnAfterLoad follows every read. Nothing in this system sets them.
struct TqdzConverterEvents {
  std::function<bool(TqdzReport* Report, TStream& Stream)> OnLoad;
  std::function<void(TqdzReport* Report)> OnAfterLoad;
};
TqdzConverterEvents& qdzConverter();

// X to 8 decimal places, halves to even.
long double Round8(long double X);
// The two differ by more than 0.0001.
bool FloatDiff(double A, double B);
inline uint8_t ShiftToByte(TqdzShiftState Shift) { return static_cast<uint8_t>(Shift & 0xFF); }

// The report's start-up: the script engine's messages are taken from the
// message table. The first report made runs it; later calls do nothing.
void qdzInitializeReports();

}  // namespace quil
