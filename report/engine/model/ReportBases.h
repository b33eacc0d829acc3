#pragma once
// What the report talks to: its engine, its store of prepared pages with
// the store's outline, and a preview control, each through an abstract base
// whose concrete class lives in a higher layer. The engine, store and
// outline classes are registered at start-up (qdzRegisterEngineClasses);
// the report makes its own from them. The same goes for the pluggable
// template compressor and crypter, the export filters, the wizards and the
// designer: only their bases exist here, as the contract the report's code
// calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/List.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Geometry.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/ComponentTree.h"

namespace quil {

class TqdzReport;
class TqdzCustomPreviewPages;

enum TqdzMouseButton { mbLeft, mbRight, mbMiddle };
// The low 8 bits are what scripts see of it (qdzShiftToByte).
using TqdzShiftState = uint16_t;
using TqdzCursor = int16_t;

// How a page added to the store is placed.
enum TqdzAddPageAction { apWriteOver, apAdd };

class TqdzCustomEngine : public TPersistent {
public:
  explicit TqdzCustomEngine(TqdzReport* AReport);
  ~TqdzCustomEngine() override;
  TqdzCustomEngine(const TqdzCustomEngine&) = delete;
  TqdzCustomEngine& operator=(const TqdzCustomEngine&) = delete;

  virtual double GetPageHeight() { return FPageHeight; }
  virtual void EndPage() = 0;
  virtual void BreakAllKeep() {}
  virtual void NewColumn() = 0;
  virtual void NewPage() = 0;
  virtual void ShowBand(TqdzComponent* Band) = 0;
  // A band of the class of that name.
  virtual void ShowBand(const TClassInfo* BandClass) = 0;
  virtual double HeaderHeight() = 0;
  virtual double FooterHeight() = 0;
  virtual double FreeSpace() = 0;
  // The aggregate macros' answer: Name is "SUM", "AVG", "MIN", "MAX" or
  // "COUNT", Expression the argument's source text (empty for COUNT).
  virtual Variant GetAggregateValue(const std::string& Name, const std::string& Expression, TqdzComponent* Band,
                                    int Flags) = 0;
  // True when the report was prepared.
  virtual bool Run() = 0;
  // A report page freed during the run: Kept holds its layout, its bands
  // and its objects until the run ends, and stands for it from now on.
  virtual void PageFreed(TqdzComponent* Page, TqdzComponent* Kept) {
    (void)Page;
    (void)Kept;
  }

  // The report's engine option.
  bool GetDoublePass() const;
  // ShowBand of the report's object of that name (null when none has it).
  void ShowBandByName(std::string_view BandName);
  // The report's SetTerminated(True).
  void StopReport();

  TqdzReport* Report() const { return FReport; }
  TqdzCustomPreviewPages* PreviewPages() const { return FPreviewPages; }
  void SetPreviewPages(TqdzCustomPreviewPages* Value) { FPreviewPages = Value; }
  // Objects told of every printed band; emptied before each run.
  TList& NotifyList() { return FNotifyList; }

  int32_t CurColumn = 0;
  int32_t CurVColumn = 0;
  int32_t CurLine = 0;
  int32_t CurLineThrough = 0;
  double CurX = 0;
  double CurY = 0;
  bool FinalPass = false;
  double PageWidth = 0;
  bool Running = false;
  TDateTime StartDate = 0;
  TDateTime StartTime = 0;
  int32_t TotalPages = 0;
  std::function<void(TqdzComponent* Page)> OnRunDialog;
  bool SecondScriptCall = false;

protected:
  double FPageHeight = 0;

private:
  TList FNotifyList;
  TqdzCustomPreviewPages* FPreviewPages = nullptr;
  TqdzReport* FReport;
};

class TqdzCustomOutline : public TPersistent {
public:
  explicit TqdzCustomOutline(TqdzCustomPreviewPages* APreviewPages) : FPreviewPages(APreviewPages) {}

  virtual int GetCount() = 0;
  virtual void AddItem(const std::string& Text, int Top) = 0;
  virtual void LevelDown(int Index) = 0;
  virtual void LevelRoot() = 0;
  virtual void LevelUp() = 0;
  virtual void GetItem(int Index, std::string& Text, int& Page, int& Top) = 0;
  virtual void ShiftItems(TqdzXMLItem* From, int NewTop) = 0;
  virtual TqdzXMLItem* GetCurPosition() = 0;

  // The store's engine.
  TqdzCustomEngine* Engine() const;
  TqdzCustomPreviewPages* PreviewPages() const { return FPreviewPages; }
  TqdzXMLItem* CurItem = nullptr;

private:
  TqdzCustomPreviewPages* FPreviewPages;
};

class TqdzCustomPreviewPages : public TObject {
public:
  // Makes its outline from the registered outline class (none without one).
  explicit TqdzCustomPreviewPages(TqdzReport* AReport);
  ~TqdzCustomPreviewPages() override;
  TqdzCustomPreviewPages(const TqdzCustomPreviewPages&) = delete;
  TqdzCustomPreviewPages& operator=(const TqdzCustomPreviewPages&) = delete;

  virtual int GetCount() = 0;
  virtual TqdzComponent* GetPage(int Index) = 0;
  virtual TPointF GetPageSize(int Index) = 0;
  virtual void Clear() = 0;
  virtual void Initialize() = 0;
  virtual void AddObject(TqdzComponent* Obj) = 0;
  virtual void AddPage(TqdzComponent* Page) = 0;
  virtual void AddSourcePage(TqdzComponent* Page) = 0;
  virtual void AddToSourcePage(TqdzComponent* Obj) = 0;
  virtual void BeginPass() = 0;
  virtual void ClearFirstPassPages() = 0;
  virtual void CutObjects(int Position) = 0;
  virtual void Finish() = 0;
  virtual void IncLogicalPageNumber() = 0;
  virtual void ResetLogicalPageNumber() = 0;
  virtual void PasteObjects(double X, double Y) = 0;
  virtual void ShiftAnchors(int From, int NewTop) = 0;
  virtual void AddPicture(TqdzComponent* Picture) = 0;
  virtual bool BandExists(TqdzComponent* Band) = 0;
  virtual int GetCurPosition() = 0;
  virtual int GetAnchorCurPosition() = 0;
  virtual double GetLastY(double ColumnPosition = 0) = 0;
  virtual int GetLogicalPageNo() = 0;
  virtual int GetLogicalTotalPages() = 0;
  virtual void AddEmptyPage(int Index) = 0;
  virtual void DeletePage(int Index) = 0;
  virtual void ModifyPage(int Index, TqdzComponent* Page) = 0;
  virtual void DrawPage(int Index, TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                        long double OffsetY, const TRectF& WorkArea) = 0;
  virtual void ObjectOver(int Index, double X, double Y, TqdzMouseButton Button, TqdzShiftState Shift, double Scale,
                          double OffsetX, double OffsetY, bool Click, TqdzCursor& Cursor, bool DBClick = false) = 0;
  virtual void AddFrom(TqdzReport* Report) = 0;
  virtual void LoadFromStream(TStream& Stream, bool AllowPartialLoading = false) = 0;
  virtual void SaveToStream(TStream& Stream) = 0;
  virtual bool LoadFromFile(const std::string& FileName, bool ExceptionIfNotFound) = 0;
  virtual void SaveToFile(const std::string& FileName) = 0;
  virtual bool Print() = 0;
  // The filter is a TqdzCustomExportFilter.
  virtual bool Export(TComponent* Filter) = 0;
  // Scripts name places of the prepared pages: an anchor named Text at the
  // current page and the engine's vertical position; the page (from 1) of
  // the last anchor of that name, 1 when there is none.
  virtual void AddAnchor(const std::string& Text) = 0;
  virtual int GetAnchorPage(const std::string& Text) = 0;

  TqdzReport* Report() const { return FReport; }
  TqdzCustomEngine* Engine() const { return FEngine; }
  void SetEngine(TqdzCustomEngine* Value) { FEngine = Value; }
  TqdzCustomOutline* Outline() const { return FOutline.get(); }

  // Why the pages may not go out as a report, in the words of the output
  // named by Verb ("print", "export", "save"): there are none (a run that
  // failed left none, a damaged prepared report read was refused), or they
  // are what a run stopped before its end made.
  // Empty when they may. Every output asks it first.
  std::string OutputRefusal(std::string_view Verb);
  // The pages are what a run stopped before its end made, no whole report;
  // clearing the store forgets it.
  bool Stopped() const { return FStopped; }
  void SetStopped(bool Value) { FStopped = Value; }
  // Why the prepared report last read was refused (its first damage);
  // empty when none was. Clearing the store forgets it.
  const std::string& Damage() const { return FDamage; }
  void SetDamage(std::string Value) { FDamage = std::move(Value); }

  TqdzAddPageAction AddPageAction = apWriteOver;
  // "Page#" is this plus 1.
  int32_t CurPage = 0;
  int32_t CurPreviewPage = 0;
  int32_t FirstPage = 0;

private:
  TqdzCustomEngine* FEngine = nullptr;
  std::unique_ptr<TqdzCustomOutline> FOutline;
  TqdzReport* FReport;
  bool FStopped = false;
  std::string FDamage;
};

// A control showing prepared pages. It clears the report's reference to
// it when it is destroyed (SetPreview(nullptr)).
class TqdzCustomPreview : public TComponent {
public:
  explicit TqdzCustomPreview(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  virtual TCanvas* GetCanvas() = 0;
  virtual void Init() = 0;
  virtual void ShowHint(const TRectF& ARect, const std::string& Text) = 0;
  virtual void HideHint() = 0;
  virtual void ClearBackBuffer() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual void RefreshReport() = 0;
  virtual void InternalOnProgressStart(TqdzReport* Report, int ProgressType, int Progress) = 0;
  // Progress is the page index from 0.
  virtual void InternalOnProgress(TqdzReport* Report, int ProgressType, int Progress) = 0;
  virtual void InternalOnProgressStop(TqdzReport* Report, int ProgressType, int Progress) = 0;
  // What a click on a page link asks of the control: to show page PageNo
  // (from 1), to scroll to Top (report units) of page PageN (from 1), to
  // draw itself again. A control that cannot does nothing.
  virtual void SetPageNo(int PageNo) { (void)PageNo; }
  virtual void SetPosition(int PageN, int Top) { (void)PageN, (void)Top; }
  virtual void Repaint() {}

  TqdzReport* Report() const { return FReport; }
  void SetReport(TqdzReport* Value) { FReport = Value; }
  TqdzCustomPreviewPages* PreviewPages() const { return FPreviewPages; }
  void SetPreviewPages(TqdzCustomPreviewPages* Value) { FPreviewPages = Value; }
  bool UseReportHints = false;

private:
  TqdzCustomPreviewPages* FPreviewPages = nullptr;
  TqdzReport* FReport = nullptr;
};

// The classes the report makes its engine, store and the store's outline
// from. The run layer registers its own at start-up; until then a report
// has none and a run fails with an error line.
using TqdzEngineClass = std::function<std::unique_ptr<TqdzCustomEngine>(TqdzReport* Report)>;
using TqdzPreviewPagesClass = std::function<std::unique_ptr<TqdzCustomPreviewPages>(TqdzReport* Report)>;
using TqdzOutlineClass = std::function<std::unique_ptr<TqdzCustomOutline>(TqdzCustomPreviewPages* Pages)>;
void qdzRegisterEngineClasses(TqdzEngineClass Engine, TqdzPreviewPagesClass PreviewPages, TqdzOutlineClass Outline);
const TqdzEngineClass& qdzEngineClass();
const TqdzPreviewPagesClass& qdzPreviewPagesClass();
const TqdzOutlineClass& qdzOutlineClass();

// --- Template compressor and crypter -----------------------------------------

class TqdzCustomCompressor;
class TqdzCustomCrypter;
using TqdzCompressorClass = TqdzCustomCompressor* (*)(TComponent* AOwner);
using TqdzCrypterClass = TqdzCustomCrypter* (*)(TComponent* AOwner);
// The registered classes, none at first.
TqdzCompressorClass& qdzCompressorClass();
TqdzCrypterClass& qdzCrypterClass();

class TqdzCustomCompressor : public TComponent {
public:
  // Registers OwnClass, remembering the class registered before.
  TqdzCustomCompressor(TComponent* AOwner, TqdzCompressorClass OwnClass);
  // Puts the remembered class back; deletes TempFile.
  ~TqdzCustomCompressor() override;

  // True, with the data in Stream, when Source is compressed.
  virtual bool Decompress(TStream& Source) = 0;
  // Stream's content, compressed, into Dest.
  virtual void Compress(TStream& Dest) = 0;

  // A memory stream for a template or without the report's file cache;
  // else a new temporary file, without a name, in the system's temporary
  // folder, which TempFile tells.
  void CreateStream();
  TStream* Stream() const { return FStream.get(); }
  bool IsQDY3File = false;
  TqdzReport* Report = nullptr;
  // The folder of the stream's temporary file ('' without one): the file
  // has no name there, so that nothing of it outlives the stream.
  const std::string& TempFile() const { return FTempFile; }

private:
  TqdzCompressorClass FOldCompressor;
  std::unique_ptr<TStream> FStream;
  std::string FTempFile;
};

class TqdzCustomCrypter : public TComponent {
public:
  // Registers OwnClass, for good.
  TqdzCustomCrypter(TComponent* AOwner, TqdzCrypterClass OwnClass);

  // True, with the plain data in Stream, when Source decrypts with Key.
  virtual bool Decrypt(TStream& Source, const std::string& Key) = 0;
  virtual void Crypt(TStream& Dest, const std::string& Key) = 0;

  // A memory stream.
  void CreateStream();
  TStream* Stream() const { return FStream.get(); }

private:
  std::unique_ptr<TStream> FStream;
};

// --- Export filters, wizards and the designer --------------------------------

class TqdzCustomExportFilter : public TComponent {
public:
  // Joins the export-filter registry.
  explicit TqdzCustomExportFilter(TComponent* AOwner = nullptr);
  // Without owner, outside the registry.
  static std::unique_ptr<TqdzCustomExportFilter> CreateNoRegister(const std::function<TqdzCustomExportFilter*()>& Make);
  ~TqdzCustomExportFilter() override;

  virtual std::string GetDescription() { return {}; }
  // 1, the modal result of OK.
  virtual int ShowModal() { return 1; }
  virtual bool Start() { return true; }
  virtual void ExportObject(TqdzComponent* Obj) = 0;
  virtual void Finish() {}
  virtual void FinishPage(TqdzComponent* Page, int Index) { (void)Page, (void)Index; }
  virtual void StartPage(TqdzComponent* Page, int Index) { (void)Page, (void)Index; }

  bool NoRegister() const { return FNoRegister; }

  bool CurPage = false;
  bool ExportNotPrintable = false;
  std::string FileName;
  std::string PageNumbers;
  TqdzReport* Report = nullptr;
  bool ShowDialog = true;
  TStream* Stream = nullptr;
  bool UseFileCache = true;
  std::string DefaultPath;
  bool SlaveExport = false;
  bool ShowProgress = true;
  std::string DefaultExt;
  std::string FilterDesc;
  bool SuppressPageHeadersFooters = false;
  std::string Title;
  bool OverwritePrompt = false;
  std::unique_ptr<TStringList> Files;
  TNotifyEvent OnBeginExport;
  TDateTime CreationTime = 0;
  bool DataOnly = false;

private:
  bool FNoRegister;
};

class TqdzCustomDesigner;

class TqdzCustomWizard : public TComponent {
public:
  // The owner is a designer, whose report the wizard works on.
  explicit TqdzCustomWizard(TComponent* AOwner);
  virtual std::string GetDescription() { return {}; }
  virtual void Execute() = 0;

  TqdzCustomDesigner* Designer() const { return FDesigner; }
  TqdzReport* Report() const { return FReport; }

private:
  TqdzCustomDesigner* FDesigner;
  TqdzReport* FReport;
};

class TqdzCustomDesigner : public TComponent {
public:
  TqdzCustomDesigner(TComponent* AOwner, TqdzReport* AReport, bool APreviewDesigner = false);

  // True also marks the report modified.
  virtual void SetModified(bool Value);
  virtual void SetPage(TqdzComponent* Value) { FPage = Value; }
  virtual void FormShow(TObject* Sender) = 0;
  virtual bool InsertExpression(std::string& Expr) = 0;
  virtual void Lock() = 0;
  virtual void ReloadPages(int Index) = 0;
  virtual void ReloadReport() = 0;
  virtual void UpdateDataTree() = 0;
  virtual void UpdatePage() = 0;
  virtual void UpdateInspector() = 0;
  virtual void Done() = 0;
  virtual void Init() = 0;

  TqdzReport* Report() const { return FReport; }
  bool IsPreviewDesigner() const { return FIsPreviewDesigner; }
  bool Modified() const { return FModified; }
  TqdzComponent* Page() const { return FPage; }
  TList& Objects() { return FObjects; }
  TList& SelectedObjects() { return FSelectedObjects; }
  std::string MemoFontName;
  int MemoFontSize = 0;

private:
  TqdzReport* FReport;
  bool FIsPreviewDesigner;
  bool FModified = false;
  TList FObjects;
  TList FSelectedObjects;
  TqdzComponent* FPage = nullptr;
};

}  // namespace quil
