// The store of a report's prepared pages. Every shown band is written into
// one XML document ("preparedreport") as the differences of its objects
// from copies of their template objects (the source objects); pages are
// rebuilt into report page objects on demand and kept in a small cache.
// The same document, written out, is the prepared-report file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Geometry.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/run/Dictionary.h"
#include "report/engine/run/PictureCache.h"

namespace quil {

class TqdzComponent;
class TqdzFastCanvasLayer;
class TqdzReport;
class TqdzReportComponent;
class TqdzReportPage;
class TqdzView;
class TqdzXMLSerializer;
class TqdzObjectText;

class TqdzPreviewPages : public TqdzCustomPreviewPages {
public:
  explicit TqdzPreviewPages(TqdzReport* AReport);
  // Unloaded pages and picture segments leave their temporary files behind
  // with the store.
  ~TqdzPreviewPages() override;

  // --- Pages ------------------------------------------------------------------

  int GetCount() override;
  // The page with all its objects, rebuilt from the document or taken from
  // the cache; null for an empty store or an index out of range. The store
  // owns it: it lives until it leaves the cache (ClearPageCache, or more
  // pages asked for than the report keeps).
  TqdzComponent* GetPage(int Index) override;
  // In pixels; (0, 0) for an index out of range.
  TPointF GetPageSize(int Index) override;
  void Clear() override;
  void Initialize() override;
  void AddObject(TqdzComponent* Obj) override;
  void AddPage(TqdzComponent* Page) override;
  void AddSourcePage(TqdzComponent* Page) override;
  void AddToSourcePage(TqdzComponent* Obj) override;
  void BeginPass() override;
  void ClearFirstPassPages() override;
  void CutObjects(int Position) override;
  void Finish() override;
  void PasteObjects(double X, double Y) override;
  void AddPicture(TqdzComponent* Picture) override;
  bool BandExists(TqdzComponent* Band) override;
  int GetCurPosition() override;
  double GetLastY(double ColumnPosition = 0) override;
  void AddEmptyPage(int Index) override;
  void DeletePage(int Index) override;
  void ModifyPage(int Index, TqdzComponent* Page) override;
  void AddFrom(TqdzReport* Report) override;
  void LoadFromStream(TStream& Stream, bool AllowPartialLoading = false) override;
  void SaveToStream(TStream& Stream) override;
  bool LoadFromFile(const std::string& FileName, bool ExceptionIfNotFound) override;
  void SaveToFile(const std::string& FileName) override;

  void ClearPageCache();
  // The drawn pages kept for the preview, all of them.
  void ClearPageBitmapCache();
  // With the dictionary, whose aliases name their objects.
  void ClearSourcePages();
  // The element of page CurPage.
  TqdzXMLItem* CurXMLPage();
  // The source object of an alias; null for an unknown alias.
  TqdzComponent* GetObject(const std::string& Alias);
  // The page's source page takes a custom paper of Width x Height pixels.
  void UpdatePageDimensions(TqdzComponent* Page, double Width, double Height);

  // --- Anchors and logical page numbers ---------------------------------------

  void IncLogicalPageNumber() override;
  void ResetLogicalPageNumber() override;
  void ShiftAnchors(int From, int NewTop) override;
  int GetAnchorCurPosition() override;
  int GetLogicalPageNo() override;
  int GetLogicalTotalPages() override;
  void AddAnchor(const std::string& Text) override;
  // The last anchor of that text (any letter case); null when none.
  TqdzXMLItem* FindAnchor(const std::string& Text);
  // Its page from 1; 1 when there is no such anchor.
  int GetAnchorPage(const std::string& Text) override;

  // Drawing, printing and export.

  // The page of Index on Canvas at the scales and offsets (device pixels),
  // only its views inside WorkArea (all of them for an empty one). In the
  // preview, pages drawn once at a zoom are kept as bitmaps when the
  // preview options ask for it.
  void DrawPage(int Index, TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                long double OffsetY, const TRectF& WorkArea) override;
  void DrawPageInternal(int Index, TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                        long double OffsetY, const TRectF& WorkArea);
  // The mouse at (X, Y) over page Index drawn at Scale and the offsets:
  // status texts, hints, the cursor, and on a click the view's link, the
  // report's preview click and drill-down.
  void ObjectOver(int Index, double X, double Y, TqdzMouseButton Button, TqdzShiftState Shift, double Scale,
                  double OffsetX, double OffsetY, bool Click, TqdzCursor& Cursor, bool DBClick = false) override;
  // The report on the current printer of the printer list as its print
  // options say; false when nothing was printed (no printer, the dialog
  // cancelled, an invalid printer, a cancelled run or a printer's error,
  // which is shown).
  bool Print() override;
  // The pages through an export filter (a TqdzCustomExportFilter); false
  // without one, when its dialog is cancelled or on an error, which goes to
  // the report's errors and its error handler.
  bool Export(TComponent* Filter) override;
  // Sheets across (X) and down (Y) that a page of A x B takes on sheets of
  // C x D, and whether the sheet is better turned.
  static void SplitPage(double A, double B, double C, double D, int& X, int& Y, bool& NeedChangeOrientation);
  // The target of a hyperlink clicked in the preview: a page, an anchor,
  // or an address the desktop opens; the status line says why nothing
  // happened.
  void OpenLink(const std::string& URL);

  // Copy being printed, 0 outside printing.
  int32_t CopyNo() const { return FCopyNo; }

private:
  struct TqdzPrintRun;
  void PrintDocument(TqdzPrintRun& Run);
  // The pages of Indexes in the run's mode.
  void PrintPages(TqdzPrintRun& Run, const std::vector<int>& Indexes);
  // The page of Run.Job; false when the run ends.
  bool PrintPage(TqdzPrintRun& Run);
  bool PrintSplit(TqdzPrintRun& Run);
  void PrintJoined(TqdzPrintRun& Run, const std::vector<int>& Indexes);
  // Before a page: the bin and duplex of its page, the duplex's blank page.
  void PageSettings(TqdzPrintRun& Run, TqdzComponent* Page, int Index, int& Bin, int& Duplex);
  // The page of Run.Job with its bin and duplex, after its copy number and
  // the report's event; no page when there is none or Terminated ended the
  // run (Run.Aborted).
  struct TqdzJobPage;
  TqdzJobPage JobPage(TqdzPrintRun& Run);
  void ExportPage(TqdzCustomExportFilter& Filter, int Index, TBitmap& Work);
  void ExportObject(TqdzCustomExportFilter& Filter, TqdzComponent* Obj, TBitmap& Work);

  int32_t FCopyNo = 0;
  long double FPrintScale = 1;
  long double FLastScale = 1;
  // Pages are being drawn on a printer.
  bool FPrinting = false;
  TqdzFastCanvasLayer* FFastCanvas = nullptr;
  std::unique_ptr<TqdzFastCanvasLayer> FFastPrintCanvas;
  // End of drawing, printing and export.

public:
  // --- Parts ------------------------------------------------------------------

  TqdzDictionary& Dictionary() { return *FDictionary; }
  TqdzPictureCache& PictureCache() { return *FPictureCache; }
  TqdzXMLDocument& XMLDoc() { return *FXMLDoc; }
  // The copies of the template pages, in order.
  const std::vector<std::unique_ptr<TqdzComponent>>& SourcePages() const { return FSourcePages; }
  bool AllowPartialLoading() const { return FAllowPartialLoading; }
  // The page index each cached page was rebuilt for, first used first.
  std::vector<int> CachedPages() const;

private:
  struct TqdzCachedPage {
    int Index;
    std::unique_ptr<TqdzComponent> Page;
  };
  struct TqdzCachedBitmap {
    int Index;
    std::unique_ptr<TBitmap> Bitmap;
  };

  // A child of the document's root, made when missing; or null when
  // missing.
  TqdzXMLItem* Section(std::string_view Name);
  TqdzXMLItem* ExistingSection(std::string_view Name) const;
  // The element of a page, read back when it was unloaded; null out of
  // range.
  TqdzXMLItem* PageItem(int Index);
  TqdzComponent* SourceObject(std::string_view Alias) const;
  bool DoublePassFinal() const;
  bool EngineRunning() const;
  // The engine option: page elements may go to the temporary file.
  bool UseFileCache() const;
  // The outline's items were replaced or removed.
  void OutlineChanged();
  void AddError(const std::string& Text);
  // What a source object keeps in its BaseName.
  std::string SourceText(TqdzComponent* Obj);
  // The source page copied from a template page; -1 when none.
  int SourcePageIndex(TqdzComponent* Page) const;
  void MakeSourceObject(TqdzComponent* Template, TqdzComponent* Copy, int PageIndex);
  // The names a source page's objects have, in upper case, and the last
  // number each base name was given.
  struct TSourceNames {
    std::unordered_set<std::string> Taken;
    std::unordered_map<std::string, int> Last;
  };
  void CopySourceObjects(TqdzComponent* From, TqdzComponent* To, int PageIndex, TSourceNames& Names);
  void UnloadPages();
  void WriteObject(TqdzXMLItem* Parent, TqdzComponent* Obj, bool FullForm);
  void ReadObject(TqdzXMLSerializer& Serializer, TqdzComponent* Parent, TqdzXMLItem& Item);
  TqdzObjectText& SourceObjectText(const TqdzComponent& Source);
  std::unique_ptr<TqdzComponent> RebuildPage(int Index, TqdzXMLItem& Item);
  std::unique_ptr<TqdzComponent> CopyOfSourcePage(size_t Index);
  void WriteFullPage(TqdzXMLItem* Item, TqdzComponent* Page);
  void CopyOutline(TqdzXMLItem* From, TqdzXMLItem* To, int PageShift);
  void PrepareSave();
  void ReadSourcePages(TqdzXMLSerializer& Serializer);
  void ReadDictionary();
  // The logical number element of CurPage; null when it has none.
  TqdzXMLItem* LogicalPage();

  bool FAllowPartialLoading = false;
  // While a prepared report is read: every error its reading meets, the
  // pages built from it included.
  std::vector<std::string>* FDamageFound = nullptr;
  std::unique_ptr<TqdzDictionary> FDictionary;
  int32_t FFirstObjectIndex = 0;
  int32_t FFirstPageIndex = 0;
  int32_t FFirstOutlineIndex = 0;
  int32_t FLogicalPageN = 0;
  std::vector<TqdzCachedPage> FPageCache;
  std::vector<TqdzCachedBitmap> FPageBitmapCache;
  TqdzXMLItem* FPagesItem = nullptr;
  std::unique_ptr<TqdzPictureCache> FPictureCache;
  std::vector<std::unique_ptr<TqdzComponent>> FSourcePages;
  // A source page's full text, as its copies are read from, and the source's
  // own text it was written against.
  struct TqdzSourcePageText {
    std::string Base;
    std::string Full;
  };
  std::vector<TqdzSourcePageText> FSourcePageTexts;
  // Each source object's text read once, for every object of the prepared
  // pages made from it.
  std::unordered_map<const TqdzComponent*, std::unique_ptr<TqdzObjectText>> FSourceObjectTexts;
  TStream* FTempStream = nullptr;
  std::unique_ptr<TqdzXMLDocument> FXMLDoc;
  int64_t FXMLSize = 0;
  double FLastY = 0;
  std::unique_ptr<TqdzXMLSerializer> FSerializer;
};

// Makes TqdzPreviewPages the class every report makes its store from.
void qdzRegisterPreviewPages();

}  // namespace quil
