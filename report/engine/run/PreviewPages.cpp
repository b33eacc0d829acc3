// The store of prepared pages: the document of differences, the source
// pages it refers to, rebuilt pages and the prepared-report file.
#include "report/engine/run/PreviewPages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/model/Views.h"
#include "report/engine/model/XMLSerializer.h"
#include "report/engine/run/Outline.h"

namespace quil {

namespace {

// These name the children of the document's root, in memory and in the saved file alike, so a
// changed name would leave that section of existing files unread. The last one is a holding place
// that CutObjects fills and PasteObjects removes.
constexpr std::string_view kPagesItem = "previewpages";
constexpr std::string_view kLogicalItem = "logicalpagenumbers";
constexpr std::string_view kAnchorsItem = "anchors";
constexpr std::string_view kReportItem = "report";
constexpr std::string_view kSourcePagesItem = "sourcepages";
constexpr std::string_view kDictionaryItem = "dictionary";
constexpr std::string_view kPictureCacheItem = "picturecache";
constexpr std::string_view kCuttedItem = "cutted";

// What a save writes of the report, and all a load takes of it.
constexpr const char* kReportAttributes[] = {"DotMatrixReport", "PreviewOptions.OutlineVisible",
                                             "PreviewOptions.OutlineWidth", "ReportOptions.Name"};

// The page is given as a person counts it, from 1; the source page is given as the text that
// stands in the element's name.
constexpr const char* kNoSourcePage =
    "Page %s of the prepared report refers to source page %s, which the report does not have";
constexpr const char* kNoSourceObject = "The prepared report's object %s refers to %s, which the report does not have";

// The decimal integer at the start of Text; false for none, or one that
// does not fit.
bool LeadingInt(std::string_view Text, int& Value) {
  // Text after the digits is ignored, so "12abc" gives 12, while a leading blank or plus sign
  // gives false.
  const char* end = Text.data() + Text.size();
  const auto [ptr, ec] = std::from_chars(Text.data(), end, Value);
  return ec == std::errc() && ptr != Text.data();
}

// A position attribute as the store writes it; Default when it is missing
// or holds no number.
double NumberProp(const TqdzXMLItem& Item, std::string_view Name, double Default) {
  // Callers that know the source object pass its own position as Default, because a difference
  // text may leave out an attribute equal to the source's.
  if (!Item.PropExists(Name)) return Default;
  try {
    return qdzStrToFloat(Item.GetProp(Name));
  } catch (const Exception&) {
    return Default;
  }
}

// Text without a leading integer, empty text included, gives Default.
int IntProp(const TqdzXMLItem& Item, std::string_view Name, int Default = 0) {
  int value = Default;
  const std::string text = Item.GetProp(Name);
  if (!LeadingInt(text, value)) return Default;
  return value;
}

// A page element in reference form: "page" and the source page's index.
bool IsReferencePage(const TqdzXMLItem& Item) {
  // "page0" is a reference, "page" alone is not. Other names are taken as class names of pages
  // written in full.
  const std::string& name = Item.Name();
  return name.size() > 4 && SameText(name.substr(0, 4), "page");
}

// A new page of the dot-matrix kind or the ordinary one.
std::unique_ptr<TqdzComponent> NewPage(bool DotMatrix) {
  if (DotMatrix) return std::make_unique<TqdzDMPPage>();
  return std::make_unique<TqdzReportPage>();
}

// A copy of Page of its own kind, with its properties and its name.
std::unique_ptr<TqdzComponent> CopyOfPage(TqdzComponent* Page) {
  std::unique_ptr<TqdzComponent> copy = NewPage(dynamic_cast<TqdzDMPPage*>(Page) != nullptr);
  copy->Assign(Page);
  copy->SetName(Page->Name());
  return copy;
}

// ComponentStyle is a set of bits, and qdzStyle gives the bit of one style.
bool HasStyle(const TqdzComponent& C, TqdzComponentStyle S) { return (C.ComponentStyle() & qdzStyle(S)) != 0; }

// WriteObject leaves before its children when this is false, so a hidden container hides all it
// holds.
bool Stored(const TqdzComponent& C) { return C.Visible() && HasStyle(C, csPreviewVisible); }

// Whether an element stands for an object of that class (or one derived
// from it): an alias by its source object's class, others by their name.
bool ElementIs(TqdzComponent* Source, const TqdzXMLItem& Item, const char* ClassName) {
  if (Source) {
    // A class that is not registered answers false, so such an element counts as neither band nor
    // footer.
    const TClassInfo* info = FindClassInfo(Source->ClassName());
    return info && info->InheritsFrom(ClassName);
  }
  const TClassInfo* info = FindClassInfo(Item.Name());
  return info && info->InheritsFrom(ClassName);
}

}  // namespace

// The store starts without a page: CurPage is -1, so the first AddPage steps to index 0. The
// outline keeps its entries in this same document and has to be given it here, and again through
// OutlineChanged whenever the document's content is replaced.
TqdzPreviewPages::TqdzPreviewPages(TqdzReport* AReport)
    : TqdzCustomPreviewPages(AReport),
      FDictionary(std::make_unique<TqdzDictionary>()),
      FPictureCache(std::make_unique<TqdzPictureCache>()),
      FXMLDoc(std::make_unique<TqdzXMLDocument>()),
      FSerializer(std::make_unique<TqdzXMLSerializer>()) {
  FXMLDoc->Root()->SetName("preparedreport");
  CurPage = -1;
  if (auto* outline = dynamic_cast<TqdzOutline*>(Outline())) outline->SetDocument(FXMLDoc.get());
}

TqdzPreviewPages::~TqdzPreviewPages() {
  // Rebuilt pages go before the source pages they were read against.
  FPageBitmapCache.clear();
  FPageCache.clear();
  FSourcePages.clear();
}

// --- Parts and helpers --------------------------------------------------------

std::vector<int> TqdzPreviewPages::CachedPages() const {
  // The indexes come in the cache's order, the page last asked for in front.
  std::vector<int> result;
  for (const auto& entry : FPageCache) result.push_back(entry.Index);
  return result;
}

// For writers, who add to the result without testing it. Readers take ExistingSection instead,
// where null stands for an empty section and looking makes no element.
TqdzXMLItem* TqdzPreviewPages::Section(std::string_view Name) { return FXMLDoc->Root()->FindItem(Name); }

TqdzXMLItem* TqdzPreviewPages::ExistingSection(std::string_view Name) const {
  const int index = FXMLDoc->Root()->Find(Name);
  return index < 0 ? nullptr : FXMLDoc->Root()->Items(index);
}

TqdzXMLItem* TqdzPreviewPages::PageItem(int Index) {
  TqdzXMLItem* pages = ExistingSection(kPagesItem);
  if (!pages || Index < 0 || Index >= pages->Count()) return nullptr;
  TqdzXMLItem* item = pages->Items(Index);
  // A page the file cache has sent out is read in again here. Code that takes an element straight
  // from the section must test Loaded itself before it looks at the content.
  if (!item->Loaded()) FXMLDoc->LoadItem(item);
  return item;
}

// True only in the second of two passes, when the logical page numbers collected by the first must
// stay as they are.
bool TqdzPreviewPages::DoublePassFinal() const {
  TqdzCustomEngine* engine = Engine();
  return engine && Report() && engine->GetDoublePass() && engine->FinalPass;
}

bool TqdzPreviewPages::EngineRunning() const { return Engine() && Engine()->Running; }

// This is the engine's option for page elements. Pictures follow a separate one,
// PictureCacheInFile, which Initialize passes on.
bool TqdzPreviewPages::UseFileCache() const { return Report() && Report()->EngineOptions()->UseFileCache(); }

void TqdzPreviewPages::OutlineChanged() {
  if (auto* outline = dynamic_cast<TqdzOutline*>(Outline())) {
    // The outline's current level may be an element that was just deleted, so it goes back to the
    // root after taking the document.
    outline->SetDocument(FXMLDoc.get());
    outline->LevelRoot();
  }
}

void TqdzPreviewPages::AddError(const std::string& Text) {
  if (Report()) Report()->Errors().Add(Text);
  // FDamageFound is set only while LoadFromStream runs. What is added then makes the whole load
  // fail, not just show a message.
  if (FDamageFound) FDamageFound->push_back(Text);
}

std::string TqdzPreviewPages::SourceText(TqdzComponent* Obj) {
  // For this style the base text is the class name alone; WriteObject tests the same style to
  // choose AllDiff, and the two choices belong together.
  if (HasStyle(*Obj, csDefaultDiff)) return Obj->ClassName();
  return FSerializer->WriteComponentStr(Obj);
}

// Page is the template page, matched by address with the link AddSourcePage sets. Finish cuts
// these links, so afterwards every page gives -1.
int TqdzPreviewPages::SourcePageIndex(TqdzComponent* Page) const {
  for (size_t i = 0; i < FSourcePages.size(); ++i)
    if (Page && FSourcePages[i]->OriginalComponent() == Page) return static_cast<int>(i);
  return -1;
}

// --- Pages --------------------------------------------------------------------

int TqdzPreviewPages::GetCount() {
  TqdzXMLItem* pages = ExistingSection(kPagesItem);
  return pages ? pages->Count() : 0;
}

void TqdzPreviewPages::ClearPageCache() { FPageCache.clear(); }

void TqdzPreviewPages::ClearPageBitmapCache() { FPageBitmapCache.clear(); }

void TqdzPreviewPages::ClearSourcePages() {
  // Pages rebuilt from them and the aliases naming their objects go too.
  ClearPageCache();
  // The dictionary holds plain pointers to objects of the source pages, so it is emptied before
  // they are freed.
  FDictionary->Clear();
  FSourcePages.clear();
  FSourcePageTexts.clear();
  // The keys are addresses of source objects. Kept past those objects, an entry could be met again
  // by a new object at the same address.
  FSourceObjectTexts.clear();
}

// Also the first step of a load, and the last one of a load that failed. Since it resets the
// damage text and the stopped mark, either must be set after this call to last.
void TqdzPreviewPages::Clear() {
  ClearPageCache();
  ClearPageBitmapCache();
  ClearSourcePages();
  // The pointer leads into the document, whose elements go with the next line.
  FPagesItem = nullptr;
  FXMLDoc->Clear();
  FXMLDoc->Root()->SetName("preparedreport");
  FPictureCache->Clear();
  // Comes after the root is emptied and named, so the outline starts from the new state.
  OutlineChanged();
  CurPage = -1;
  FXMLSize = 0;
  FLastY = 0;
  SetStopped(false);
  SetDamage({});
}

void TqdzPreviewPages::Initialize() {
  if (!Report()) return;
  // The cache takes this only while it has no segment, so a store that still holds pictures keeps
  // its present kind.
  FPictureCache->SetUseFileCache(Report()->PreviewOptions()->PictureCacheInFile);
  FXMLDoc->SetTempDir(Report()->EngineOptions()->TempDir());
  Report()->InternalOnProgressStart(ptRunning);
}

void TqdzPreviewPages::Finish() {
  FLastY = 0;
  ClearPageCache();
  ClearPageBitmapCache();
  // The source pages stay, as rebuilding needs them, but they let go of the template pages, which
  // may change or be freed after the run.
  for (auto& page : FSourcePages) page->SetOriginalComponent(nullptr);
  if (Report()) Report()->InternalOnProgressStop(ptRunning);
}

// Null while CurPage is -1 or past the last page; the methods that write or measure test for it.
TqdzXMLItem* TqdzPreviewPages::CurXMLPage() { return PageItem(CurPage); }

TqdzComponent* TqdzPreviewPages::GetObject(const std::string& Alias) { return SourceObject(Alias); }

// An alias the dictionary lacks gives null, and callers then read the element's name as a class
// name.
TqdzComponent* TqdzPreviewPages::SourceObject(std::string_view Alias) const {
  return dynamic_cast<TqdzComponent*>(FDictionary->GetObject(Alias));
}

// --- Source pages -------------------------------------------------------------

void TqdzPreviewPages::MakeSourceObject(TqdzComponent* Template, TqdzComponent* Copy, int PageIndex) {
  Template->SetOriginalComponent(Copy);
  Copy->SetOriginalComponent(Template);
  std::string base = "b";
  // BaseName is still the one the object came with here. Further down it is overwritten with the
  // object's base text, so the letter must be taken first.
  if (!dynamic_cast<TqdzBand*>(Copy)) base = LowerCase(Copy->BaseName().substr(0, 1));
  const std::string alias = FDictionary->AddUnique(base, "Page" + std::to_string(PageIndex) + "." + Copy->Name(), Copy);
  if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(Copy)) {
    // Cleared before the base text is written, so that neither the copy nor its text keeps a link
    // to data.
    memo->SetDataSet(nullptr);
    memo->SetDataField("");
  }
  // From here on BaseName holds the text that ReadObject starts from, with the element's
  // differences applied over it.
  Copy->SetBaseName(SourceText(Copy));
  Copy->SetAliasName(alias);
  Template->SetAliasName(alias);
}

void TqdzPreviewPages::CopySourceObjects(TqdzComponent* From, TqdzComponent* To, int PageIndex, TSourceNames& Names) {
  // The list is copied first, so a child that changes the parent's list while it is handled does
  // not upset the loop.
  for (TqdzComponent* child : std::vector<TqdzComponent*>(From->Objects())) {
    if (!HasStyle(*child, csPreviewVisible)) {
      // An object that is not shown in the preview gets no copy itself, but may offer others;
      // AddToSourcePage takes such objects in.
      child->AddSourceObjects();
      continue;
    }
    const TClassInfo* info = FindClassInfo(child->ClassName());
    TqdzComponent* copy = info ? TqdzComponent::CreateByClass(*info, To) : nullptr;
    // A class that cannot be created is passed over together with its children.
    if (!copy) continue;
    copy->Assign(child);
    if (child->Name().empty()) {
      // The prepared-report file finds a source object by its page and its
      // name: one without a name gets one no other object of its page has.
      const std::string base = copy->BaseName();
      // The count goes on per base name, compared in upper case. With MEMO1 taken and no count
      // yet, "Memo1" fails to insert and "Memo2" is used; the next unnamed memo starts at 3.
      int& last = Names.Last[UpperCase(base)];
      std::string name;
      do name = base + std::to_string(++last);
      while (!Names.Taken.insert(UpperCase(name)).second);
      copy->SetName(name);
    } else {
      copy->SetName(child->Name());
    }
    // The source keeps no image, and it is emptied before the base text is written. The printed
    // images are kept in the picture cache, one per number.
    if (auto* picture = dynamic_cast<TqdzPictureView*>(copy))
      if (picture->Picture()) picture->Picture()->SetSize(0, 0);
    MakeSourceObject(child, copy, PageIndex);
    CopySourceObjects(child, copy, PageIndex, Names);
  }
}

void TqdzPreviewPages::AddSourcePage(TqdzComponent* Page) {
  std::unique_ptr<TqdzComponent> copy = CopyOfPage(Page);
  // SourcePageIndex knows the page by this link; without it AddPage could not name the source
  // page.
  copy->SetOriginalComponent(Page);
  // The page keeps its text too, for UpdatePageDimensions to change.
  copy->SetBaseName(FSerializer->WriteComponentStr(copy.get()));
  TqdzComponent* page = copy.get();
  // The page is in the list before its objects are copied: its index, size minus one, goes into
  // their dictionary names and must equal the number in "page" elements.
  FSourcePages.push_back(std::move(copy));
  TSourceNames names;
  // Names from the whole page, nested objects included, are gathered first, so a made-up name
  // cannot take one that occurs further on.
  for (TqdzComponent* obj : Page->GetAllObjects())
    if (!obj->Name().empty()) names.Taken.insert(UpperCase(obj->Name()));
  CopySourceObjects(Page, page, static_cast<int>(FSourcePages.size()) - 1, names);
}

void TqdzPreviewPages::AddToSourcePage(TqdzComponent* Obj) {
  // The object joins the source page added last, so AddSourcePage must have run before.
  if (FSourcePages.empty() || !Obj) return;
  const TClassInfo* info = FindClassInfo(Obj->ClassName());
  TqdzComponent* copy = info ? TqdzComponent::CreateByClass(*info, FSourcePages.back().get()) : nullptr;
  if (!copy) return;
  copy->Assign(Obj);
  // The copy needs its own name before MakeSourceObject, which enters it in the dictionary.
  copy->CreateUniqueName();
  MakeSourceObject(Obj, copy, static_cast<int>(FSourcePages.size()) - 1);
}

// --- Writing pages ------------------------------------------------------------

void TqdzPreviewPages::UnloadPages() {
  // The limit is in megabytes: 10 means 10485760 bytes. It is computed in 64 bits, as an int would
  // overflow from 2048 on.
  if (!UseFileCache() || FXMLSize <= int64_t{Report()->EngineOptions()->MaxMemSize()} * 1048576) return;
  TqdzXMLItem* pages = ExistingSection(kPagesItem);
  // The walk starts at the last page but one, so the page before the new one stays in memory, and
  // goes back towards the first.
  for (int i = (pages ? pages->Count() : 0) - 2; i >= 0; --i) {
    TqdzXMLItem* item = pages->Items(i);
    // Pages before one that is already out are taken to be out as well, which keeps the walk short
    // in long reports.
    if (!item->Loaded()) break;
    if (item->Unloadable()) FXMLDoc->UnloadItem(item);
  }
  // Counting starts again, so the next sweep waits until as much new text has been written.
  FXMLSize = 0;
}

void TqdzPreviewPages::AddPage(TqdzComponent* Page) {
  FPagesItem = Section(kPagesItem);
  UnloadPages();
  CurPage += 1;
  // When the next page exists already and no new one is asked for, writing goes on in it; it gets
  // no second element and no second logical number.
  if (CurPage < FPagesItem->Count() && AddPageAction != apAdd) return;
  TqdzXMLItem* item = FPagesItem->Add("page" + std::to_string(SourcePageIndex(Page)));
  // Only pages from the third on may be sent out; LoadFromStream sets the same marks after reading
  // a file.
  if (FPagesItem->Count() > 2) item->SetUnloadable(true);
  if (Report()) Report()->InternalOnProgress(ptRunning, CurPage + 1);
  // A request to add serves one page, then the action falls back to writing over.
  AddPageAction = apWriteOver;
  // The element went to the end, which need not be the next index: with 5 pages and CurPage moved
  // from 1 to 2, an added page has index 5.
  CurPage = FPagesItem->Count() - 1;
  IncLogicalPageNumber();
}

// Writes Obj and its children as elements under Parent. With a known source the element is named
// by the alias and holds differences; otherwise, or in full form, it is named by the class and
// holds everything. ReadObject tells the two apart by looking the name up in the dictionary.
void TqdzPreviewPages::WriteObject(TqdzXMLItem* Parent, TqdzComponent* Obj, bool FullForm) {
  if (!Stored(*Obj)) return;
  // The source object is taken only when the dictionary has it under the
  // object's alias: a template object may still point at the source object
  // of an earlier run, freed since.
  TqdzComponent* source = nullptr;
  if (!FullForm && Obj->OriginalComponent() && !Obj->AliasName().empty()) {
    TqdzComponent* known = SourceObject(Obj->AliasName());
    if (known == Obj->OriginalComponent()) source = known;
  }
  TqdzXMLItem* item = nullptr;
  if (!source) {
    item = Parent->Add(Obj->ClassName());
    item->SetText(Obj->AllDiff(nullptr));
  } else {
    item = Parent->Add(source->AliasName());
    // The first pass of a double-pass run takes InternalDiff; the final pass and a single pass
    // choose between the other two by style.
    if (Engine() && Report() && Engine()->GetDoublePass() && !Engine()->FinalPass)
      item->SetText(Obj->InternalDiff(source));
    else if (HasStyle(*Obj, csDefaultDiff))
      item->SetText(Obj->AllDiff(source));
    else
      item->SetText(Obj->Diff(source));
  }
  // The text reads back without the blanks before its first attribute.
  const size_t first = item->Text().find_first_not_of(' ');
  item->SetText(first == std::string::npos ? std::string() : item->Text().substr(first));
  // An estimate of the memory used, not a measure: name, text, the element itself and 16 more.
  // UnloadPages compares it with the limit.
  FXMLSize += static_cast<int64_t>(item->Name().size() + item->Text().size() + 16 + sizeof(TqdzXMLItem));
  // Children go under their parent's element in the same form, and ReadObject rebuilds the nesting
  // from that.
  for (TqdzComponent* child : Obj->Objects()) WriteObject(item, child, FullForm);
}

void TqdzPreviewPages::AddObject(TqdzComponent* Obj) {
  TqdzXMLItem* page = CurXMLPage();
  if (!page || !Obj) return;
  // A page rewritten by ModifyPage or joined by AddFrom was written in full, so what is added to a
  // page not in reference form is written in full too.
  WriteObject(page, Obj, !IsReferencePage(*page));
}

void TqdzPreviewPages::AddPicture(TqdzComponent* Picture) {
  // Must come before AddObject for the same view: a rebuilt view finds its picture by the number
  // read from its text.
  if (auto* view = dynamic_cast<TqdzPictureView*>(Picture)) FPictureCache->AddPicture(*view);
}

bool TqdzPreviewPages::BandExists(TqdzComponent* Band) {
  TqdzXMLItem* page = CurXMLPage();
  if (!page || !Band) return false;
  // Footers are matched by kind, so any page footer already on the page counts for another one.
  // Other bands match only by being written from the same source object.
  const bool pageFooter = dynamic_cast<TqdzPageFooter*>(Band) != nullptr;
  const bool columnFooter = dynamic_cast<TqdzColumnFooter*>(Band) != nullptr;
  for (int i = 0; i < page->Count(); ++i) {
    const TqdzXMLItem& item = *page->Items(i);
    TqdzComponent* source = SourceObject(item.Name());
    if (source && source == Band->OriginalComponent()) return true;
    if (pageFooter && ElementIs(source, item, "TqdzPageFooter")) return true;
    if (columnFooter && ElementIs(source, item, "TqdzColumnFooter")) return true;
  }
  return false;
}

// The count is also the position of the next object, so it can be kept and given to CutObjects
// later.
int TqdzPreviewPages::GetCurPosition() {
  TqdzXMLItem* page = CurXMLPage();
  return page ? page->Count() : 0;
}

// Moves the elements from Position on to the holding section in their order: with 5 elements and
// Position 3, the fourth and fifth go. AddItem takes an element out of its old parent, which is
// what ends the loop. PasteObjects brings them back, on whatever page is then current.
void TqdzPreviewPages::CutObjects(int Position) {
  TqdzXMLItem* page = CurXMLPage();
  if (!page) return;
  TqdzXMLItem* cutted = Section(kCuttedItem);
  Position = std::max(Position, 0);
  while (page->Count() > Position) cutted->AddItem(page->Items(Position));
}

void TqdzPreviewPages::PasteObjects(double X, double Y) {
  TqdzXMLItem* cutted = ExistingSection(kCuttedItem);
  if (!cutted) return;
  TqdzXMLItem* page = CurXMLPage();
  if (cutted->Count() > 0 && page) {
    const TqdzXMLItem& first = *cutted->Items(0);
    // One shift serves the whole block, so distances inside it are kept: tops of 900 and 950
    // pasted at 40 become 40 and 90.
    const double dx = X - NumberProp(first, "l", 0);
    const double dy = Y - NumberProp(first, "t", 0);
    while (cutted->Count() > 0) {
      // Index 0 every time, since AddItem moves the element away and the next one takes its place.
      TqdzXMLItem* item = cutted->Items(0);
      item->SetProp("l", FloatToStr(NumberProp(*item, "l", 0) + dx));
      item->SetProp("t", FloatToStr(NumberProp(*item, "t", 0) + dy));
      page->AddItem(item);
    }
  }
  // The section goes even when there is no page to paste on, so a later cut starts empty.
  delete cutted;
}

double TqdzPreviewPages::GetLastY(double ColumnPosition) {
  double result = 0;
  if (TqdzXMLItem* page = CurXMLPage()) {
    for (int i = 0; i < page->Count(); ++i) {
      const TqdzXMLItem& item = *page->Items(i);
      TqdzComponent* source = SourceObject(item.Name());
      // Only bands count, and neither page footers nor overlays, which do not show how far the
      // running content has come.
      if (!ElementIs(source, item, "TqdzBand") || ElementIs(source, item, "TqdzPageFooter") ||
          ElementIs(source, item, "TqdzOverlay"))
        continue;
      const double left = NumberProp(item, "l", source ? source->Left() : 0);
      // A ColumnPosition of 0 takes all columns. For any other, a band counts if its left edge is
      // within 0.001 of it, while page headers and report titles count for each column.
      if (ColumnPosition == 0 || std::fabs(ColumnPosition - left) < 0.001 ||
          ElementIs(source, item, "TqdzPageHeader") || ElementIs(source, item, "TqdzReportTitle")) {
        // The lowest bottom edge wins, not the last band written: a top of 100 and a height of 50
        // give 150.
        const double bottom =
            NumberProp(item, "t", source ? source->Top() : 0) + NumberProp(item, "h", source ? source->Height() : 0);
        result = std::max(result, bottom);
      }
    }
  }
  // FLastY is the end of a report joined by AddFrom, used while the current page itself gives no
  // height.
  if (result == 0 && FLastY != 0) result = FLastY;
  return result;
}

void TqdzPreviewPages::BeginPass() {
  // Marks what was there before the pass, so that ClearFirstPassPages can go back to it. An empty
  // store gives -1; a store of 3 pages gives 2, and then the number of objects on that page and of
  // top outline entries are kept too, as the pass may go on writing there.
  FFirstPageIndex = GetCount() - 1;
  if (FFirstPageIndex >= 0) {
    FFirstObjectIndex = PageItem(FFirstPageIndex)->Count();
    auto* outline = dynamic_cast<TqdzOutline*>(Outline());
    TqdzXMLItem* root = outline ? outline->Root() : nullptr;
    FFirstOutlineIndex = root ? root->Count() : 0;
  }
  ResetLogicalPageNumber();
}

void TqdzPreviewPages::ClearFirstPassPages() {
  ClearPageCache();
  // Nothing stood before the pass, so every section is emptied except the anchors and logical
  // numbers, which the final pass reads.
  if (FFirstPageIndex == -1) {
    TqdzXMLItem* root = FXMLDoc->Root();
    for (int i = 0; i < root->Count(); ++i) {
      TqdzXMLItem* item = root->Items(i);
      if (!SameText(item->Name(), kAnchorsItem) && !SameText(item->Name(), kLogicalItem)) item->Clear();
    }
  } else if (TqdzXMLItem* page = PageItem(FFirstPageIndex)) {
    while (page->Count() > FFirstObjectIndex) delete page->Items(page->Count() - 1);
    // Pages and outline entries behind the marks go from the end. Deleting an element takes it out
    // of its parent, and the loops end by that.
    TqdzXMLItem* pages = ExistingSection(kPagesItem);
    while (pages->Count() > FFirstPageIndex + 1) delete pages->Items(pages->Count() - 1);
    if (TqdzXMLItem* outline = ExistingSection("outline"))
      while (outline->Count() > std::max(FFirstOutlineIndex, 0)) delete outline->Items(outline->Count() - 1);
  }
  OutlineChanged();
  ResetLogicalPageNumber();
  // Set only after ResetLogicalPageNumber, which walks back from the old CurPage to fill in
  // totals. The next AddPage then steps to the first page after the mark.
  CurPage = FFirstPageIndex;
  FXMLSize = 0;
}

// --- Rebuilding pages ---------------------------------------------------------

void TqdzPreviewPages::ReadObject(TqdzXMLSerializer& Serializer, TqdzComponent* Parent, TqdzXMLItem& Item) {
  TqdzComponent* source = SourceObject(Item.Name());
  TqdzComponent* obj = nullptr;
  if (source) {
    // The source's base text comes first and the element's differences go over it, so what the
    // element leaves out has the source's value.
    obj = Serializer.ReadComponentStr(Parent, SourceObjectText(*source), Item.Text());
    if (obj) {
      obj->SetName(source->Name());
      // A picture the text itself brought is kept; only an empty view asks the cache.
      if (auto* picture = dynamic_cast<TqdzPictureView*>(obj))
        if (!picture->Picture() || picture->Picture()->IsEmpty()) FPictureCache->GetPicture(*picture);
    }
  } else {
    // No source by that name: the name is a class, and the text holds the attributes in full.
    obj = Serializer.ReadComponentStr(Parent, Item.Name() + " " + Item.Text());
  }
  // An object that could not be read takes its children with it, as they would have no parent.
  if (!obj) return;
  for (int i = 0; i < Item.Count(); ++i) ReadObject(Serializer, obj, *Item.Items(i));
}

TqdzObjectText& TqdzPreviewPages::SourceObjectText(const TqdzComponent& Source) {
  // Read again only when the source's text is no longer the one read.
  std::unique_ptr<TqdzObjectText>& text = FSourceObjectTexts[&Source];
  if (std::string base = Source.BaseName(); !text || text->Text() != base)
    text = std::make_unique<TqdzObjectText>(std::move(base));
  return *text;
}

std::unique_ptr<TqdzComponent> TqdzPreviewPages::CopyOfSourcePage(size_t Index) {
  // Every page printed from a source page starts as its copy: the source's
  // full text is written once for all of them, again only when its own
  // text (which UpdatePageDimensions changes) is no longer the one it was
  // written from.
  TqdzComponent* source = FSourcePages[Index].get();
  // Grows with the list of source pages, and the texts already written stay.
  if (FSourcePageTexts.size() < FSourcePages.size()) FSourcePageTexts.resize(FSourcePages.size());
  TqdzSourcePageText& text = FSourcePageTexts[Index];
  if (text.Full.empty() || text.Base != source->BaseName()) {
    TMemoryStream written;
    source->SaveToStream(written, false, true);
    text.Base = source->BaseName();
    written.TakeBytes(text.Full);
  }
  std::unique_ptr<TqdzComponent> copy = NewPage(dynamic_cast<TqdzDMPPage*>(source) != nullptr);
  TMemoryStream stream;
  stream.WriteBytes(text.Full);
  // Writing left the position at the end; reading has to start at the front.
  stream.SetPosition(0);
  copy->LoadFromStream(stream);
  copy->SetName(source->Name());
  return copy;
}

// Builds a page anew from its element, without looking at the cache. Errors go to the report and,
// during a load, to the damage list as well, which is why LoadFromStream can call this just to
// test a page and drop the result.
std::unique_ptr<TqdzComponent> TqdzPreviewPages::RebuildPage(int Index, TqdzXMLItem& Item) {
  TqdzXMLSerializer serializer;
  serializer.SetOldFormat(FXMLDoc->OldVersion());
  serializer.SetOwner(nullptr);
  std::unique_ptr<TqdzComponent> page;
  if (IsReferencePage(Item)) {
    int source = -1;
    // At most five digits are read: "page12" gives "12" and so source page 12, counted from 0.
    const std::string digits = Item.Name().substr(4, 5);
    if (!LeadingInt(digits, source) || source < 0 || source >= static_cast<int>(FSourcePages.size())) {
      AddError(Format(kNoSourcePage, {IntToStr(Index + 1), Item.Name().substr(4)}));
      // Callers go on to use the result, so they get an empty page and the error is told
      // separately.
      return std::make_unique<TqdzReportPage>();
    }
    page = CopyOfSourcePage(static_cast<size_t>(source));
    for (int i = 0; i < Item.Count(); ++i) ReadObject(serializer, page.get(), *Item.Items(i));
  } else {
    page = NewPage(SameText(Item.Name(), "TqdzDMPPage"));
    serializer.ReadRootComponent(page.get(), &Item);
  }
  if (Report() && serializer.Errors().Count() > 0) Report()->AddLoadErrors(serializer.Errors());
  if (FDamageFound)
    for (int i = 0; i < serializer.Errors().Count(); ++i) FDamageFound->push_back(serializer.Errors()[i]);
  return page;
}

// Gives a page the cache owns: the pointer holds only until the page is dropped from the cache or
// the cache is cleared, so callers must not keep it over further calls.
TqdzComponent* TqdzPreviewPages::GetPage(int Index) {
  if (Index < 0 || Index >= GetCount()) return nullptr;
  // While the engine runs, pages are still being written to and a cached one may be out of date,
  // so it is built again.
  if (!EngineRunning()) {
    for (size_t i = 0; i < FPageCache.size(); ++i) {
      if (FPageCache[i].Index != Index) continue;
      // The found page changes places with the front one, so the page asked for last is never at
      // the back, where pages are dropped.
      std::swap(FPageCache[0], FPageCache[i]);
      return FPageCache[0].Page.get();
    }
  }
  TqdzXMLItem* item = PageItem(Index);
  std::unique_ptr<TqdzComponent> page = RebuildPage(Index, *item);
  page->AlignChildren();
  TqdzComponent* result = page.get();
  FPageCache.insert(FPageCache.begin(), TqdzCachedPage{Index, std::move(page)});
  const int pagesInCache = Report() ? Report()->PreviewOptions()->PagesInCache : 50;
  // The new page always stays, even for a limit of 0, since the result points to it.
  if (FPageCache.size() > 1 && static_cast<int>(FPageCache.size()) > pagesInCache) {
    const int dropped = FPageCache.back().Index;
    FPageCache.pop_back();
    TqdzXMLItem* pages = ExistingSection(kPagesItem);
    if (UseFileCache() && pages && dropped >= 0 && dropped < pages->Count()) {
      TqdzXMLItem* element = pages->Items(dropped);
      // The element can leave memory with its page; PageItem reads it back when it is next asked
      // for.
      if (element->Unloadable()) FXMLDoc->UnloadItem(element);
    }
  }
  return result;
}

TPointF TqdzPreviewPages::GetPageSize(int Index) {
  TqdzXMLItem* item = PageItem(Index);
  if (!item) return {0, 0};
  TqdzComponent* page = nullptr;
  int source = -1;
  // The source page already has the size, so a page in reference form need not be rebuilt for it.
  if (IsReferencePage(*item) && LeadingInt(item->Name().substr(4, 5), source) && source >= 0 &&
      source < static_cast<int>(FSourcePages.size()))
    page = FSourcePages[static_cast<size_t>(source)].get();
  else
    page = GetPage(Index);
  if (!page) return {0, 0};
  return {static_cast<float>(std::round(page->Width())), static_cast<float>(std::round(page->Height()))};
}

void TqdzPreviewPages::UpdatePageDimensions(TqdzComponent* Page, double Width, double Height) {
  // Page is the template page, so this works only while Finish has not yet cut the links.
  const int index = SourcePageIndex(Page);
  if (index < 0) return;
  auto* source = dynamic_cast<TqdzReportPage*>(FSourcePages[static_cast<size_t>(index)].get());
  if (!source) return;
  source->SetPaperSize(qdzCustomPaper);
  // Width and Height come in the report's units, while the paper is kept in millimetres.
  source->SetPaperWidth(Width / qdzUnitsPerMM);
  source->SetPaperHeight(Height / qdzUnitsPerMM);
  // The base text is a class name and an attribute text: the attributes
  // are replaced where they stand.
  const std::string base = source->BaseName();
  const size_t space = base.find(' ');
  // An element serves here just to parse and change attribute text; it joins no document.
  TqdzXMLItem attributes;
  attributes.SetText(space == std::string::npos ? std::string() : base.substr(space + 1));
  attributes.SetProp("PaperSize", IntToStr(qdzCustomPaper));
  attributes.SetProp("PaperWidth", FloatToStr(source->PaperWidth()));
  attributes.SetProp("PaperHeight", FloatToStr(source->PaperHeight()));
  // The changed text tells CopyOfSourcePage to write its stored full text anew. Pages already
  // printed from this source get the new size too when they are next rebuilt.
  source->SetBaseName((space == std::string::npos ? base : base.substr(0, space)) + " " + attributes.Text());
}

void TqdzPreviewPages::WriteFullPage(TqdzXMLItem* Item, TqdzComponent* Page) {
  // Old objects and attributes go first, or the full form would be added to the differences.
  Item->Clear();
  Item->SetText("");
  TqdzXMLSerializer serializer;
  serializer.WriteRootComponent(Page, true, Item);
  // From now on the element stays in memory, as UnloadPages and GetPage send out only marked ones.
  Item->SetUnloadable(false);
}

void TqdzPreviewPages::ModifyPage(int Index, TqdzComponent* Page) {
  TqdzXMLItem* item = PageItem(Index);
  if (!item || !Page) return;
  // Page may be one that GetPage gave out, so it is written before the cache that owns it is
  // emptied. The caller must not use such a page afterwards.
  WriteFullPage(item, Page);
  ClearPageCache();
  ClearPageBitmapCache();
}

void TqdzPreviewPages::AddEmptyPage(int Index) {
  TqdzXMLItem* item = PageItem(Index);
  if (!item) return;
  auto* empty = new TqdzXMLItem;
  // With the name of the page now at Index and no objects, a reference element rebuilds as the
  // bare source page. It goes before that page, so Index must be an existing one.
  empty->SetName(item->Name());
  ExistingSection(kPagesItem)->InsertItem(Index, empty);
  ClearPageCache();
  ClearPageBitmapCache();
}

void TqdzPreviewPages::DeletePage(int Index) {
  // The last remaining page is never deleted.
  if (GetCount() < 2 || Index < 0 || Index >= GetCount()) return;
  // Both caches are emptied, as the pages behind the deleted one move down by one index.
  ClearPageCache();
  ClearPageBitmapCache();
  delete ExistingSection(kPagesItem)->Items(Index);
}

void TqdzPreviewPages::CopyOutline(TqdzXMLItem* From, TqdzXMLItem* To, int PageShift) {
  for (int i = 0; i < From->Count(); ++i) {
    const TqdzXMLItem& item = *From->Items(i);
    TqdzXMLItem* copy = To->Add("item");
    copy->SetProp("text", qdzXMLToStr(item.GetProp("text")));
    // Pages are counted from 0, so the shift is the number of pages there before: page 2 joined to
    // 10 pages becomes 12.
    copy->SetProp("page", IntToStr(PageShift + IntProp(item, "page")));
    copy->SetProp("top", IntToStr(IntProp(item, "top")));
    CopyOutline(From->Items(i), copy, PageShift);
  }
}

void TqdzPreviewPages::AddFrom(TqdzReport* AReport) {
  auto* other = AReport ? dynamic_cast<TqdzPreviewPages*>(AReport->PreviewPages()) : nullptr;
  // Joining a store to itself would lengthen the list of pages while the loop walks over it.
  if (!other || other == this) return;
  // Taken before any page is added, since anchors and outline entries are shifted by the old
  // count.
  const int n = GetCount();
  // Part of a report makes part of the one it joins.
  if (other->Stopped()) SetStopped(true);
  FPagesItem = Section(kPagesItem);
  for (int i = 0; i < other->GetCount(); ++i) {
    TqdzComponent* page = other->GetPage(i);
    if (!page) continue;
    // Written in full: the aliases and source pages of the other store mean nothing in this one.
    WriteFullPage(FPagesItem->Add(), page);
  }
  if (TqdzXMLItem* anchors = other->ExistingSection(kAnchorsItem)) {
    TqdzXMLItem* own = Section(kAnchorsItem);
    for (int i = 0; i < anchors->Count(); ++i) {
      const TqdzXMLItem& anchor = *anchors->Items(i);
      TqdzXMLItem* copy = own->Add("item");
      copy->SetProp("text", qdzXMLToStr(anchor.GetProp("text")));
      copy->SetProp("page", IntToStr(n + IntProp(anchor, "page")));
      copy->SetProp("top", IntToStr(IntProp(anchor, "top")));
    }
  }
  auto* ownOutline = dynamic_cast<TqdzOutline*>(Outline());
  auto* otherOutline = dynamic_cast<TqdzOutline*>(other->Outline());
  if (ownOutline && otherOutline) {
    // Both outlines go to their top level first, so the copy starts at the roots and not at a
    // level a run left open.
    ownOutline->LevelRoot();
    otherOutline->LevelRoot();
    if (otherOutline->Root()) CopyOutline(otherOutline->Root(), ownOutline->Root(), n);
  }
  if (other->GetCount() > 0) {
    // GetLastY measures the current page, so the other store is put on its last page for a moment.
    // The result lets the next report start below the joined one.
    other->CurPage = other->GetCount() - 1;
    FLastY = other->GetLastY(0);
    other->CurPage = -1;
  }
  ClearPageCache();
  ClearPageBitmapCache();
}

// --- The prepared-report file -------------------------------------------------

void TqdzPreviewPages::PrepareSave() {
  TqdzXMLItem* report = Section(kReportItem);
  // Each section is emptied before it is filled, so saving twice does not double its content.
  report->Clear();
  if (Report()) {
    TqdzXMLItem* own = report->Add(Report()->ClassName());
    // The values pair with kReportAttributes by index: a new attribute needs an entry in both, at
    // the same place.
    const std::string values[] = {qdzValueToXML(Variant(Report()->DotMatrixReport())),
                                  qdzValueToXML(Variant(Report()->PreviewOptions()->OutlineVisible)),
                                  IntToStr(Report()->PreviewOptions()->OutlineWidth), Report()->ReportOptions()->Name};
    for (size_t i = 0; i < std::size(kReportAttributes); ++i) own->SetProp(kReportAttributes[i], values[i]);
  }
  TqdzXMLItem* sources = Section(kSourcePagesItem);
  sources->Clear();
  // The order matters: "page" elements and dictionary names refer to source pages by their index
  // here.
  for (auto& page : FSourcePages) {
    TqdzXMLSerializer serializer;
    serializer.WriteRootComponent(page.get(), true, sources->Add());
  }
  TqdzXMLItem* dictionary = Section(kDictionaryItem);
  dictionary->Clear();
  // One element for each alias, with the source object's page and name in "name", as
  // ReadDictionary takes it apart.
  for (const auto& alias : FDictionary->Names())
    dictionary->Add(alias.Name)->SetProp("name", FDictionary->SourceNames()[static_cast<size_t>(alias.Source)].Name);
  FPictureCache->SaveToXML(*Section(kPictureCacheItem));
}

void TqdzPreviewPages::SaveToStream(TStream& Stream) {
  // A prepared-report file is a report: what a failed or stopped run left
  // is not written as one.
  if (const std::string refusal = OutputRefusal("save"); !refusal.empty()) throw Exception(refusal);
  FTempStream = &Stream;
  PrepareSave();
  // The source pages are written out; in memory only the copies count.
  struct TDropSources {
    // As a destructor it also runs when writing raises, so the section is emptied either way.
    TqdzPreviewPages& Self;
    ~TDropSources() {
      if (TqdzXMLItem* sources = Self.ExistingSection(kSourcePagesItem)) sources->Clear();
    }
  } drop{*this};
  // Compression needs both the report's option and a registered compressor; without either the
  // document is written plain.
  if (Report() && Report()->ReportOptions()->Compressed && qdzCompressorClass()) {
    std::unique_ptr<TqdzCustomCompressor> compressor(qdzCompressorClass()(nullptr));
    compressor->Report = Report();
    compressor->CreateStream();
    FXMLDoc->SaveToStream(*compressor->Stream());
    compressor->Compress(Stream);
  } else {
    FXMLDoc->SaveToStream(Stream);
  }
}

void TqdzPreviewPages::SaveToFile(const std::string& FileName) {
  // Refused before the file is touched.
  if (const std::string refusal = OutputRefusal("save"); !refusal.empty()) throw Exception(refusal);
  // SaveToStream asks about a refusal again, but by then the writing has begun.
  WriteFileReplacing(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TqdzPreviewPages::ReadSourcePages(TqdzXMLSerializer& Serializer) {
  TqdzXMLItem* sources = ExistingSection(kSourcePagesItem);
  if (!sources) return;
  for (int i = 0; i < sources->Count(); ++i) {
    TqdzXMLItem* item = sources->Items(i);
    std::unique_ptr<TqdzComponent> page = NewPage(SameText(item->Name(), "TqdzDMPPage"));
    Serializer.ReadRootComponent(page.get(), item);
    // Base texts are not taken from the file but written again from the objects read, the same way
    // AddSourcePage and MakeSourceObject do it.
    page->SetBaseName(FSerializer->WriteComponentStr(page.get()));
    for (TqdzComponent* obj : std::vector<TqdzComponent*>(page->GetAllObjects())) obj->SetBaseName(SourceText(obj));
    FSourcePages.push_back(std::move(page));
  }
  // The pages now live in FSourcePages, and their elements are no longer needed.
  sources->Clear();
}

// Ties each alias to its object on a source page, so it must run after ReadSourcePages and before
// any page is rebuilt.
void TqdzPreviewPages::ReadDictionary() {
  TqdzXMLItem* dictionary = ExistingSection(kDictionaryItem);
  if (!dictionary) return;
  for (int i = 0; i < dictionary->Count(); ++i) {
    const TqdzXMLItem& entry = *dictionary->Items(i);
    const std::string source = entry.GetProp("name");
    // "Page", the source page's index, ".", the object's name.
    TqdzComponent* obj = nullptr;
    const size_t dot = source.find('.');
    int page = -1;
    // For "Page1.Memo3" the dot is at 5, so the one character from 4 on gives page 1, and the rest
    // is the name "Memo3".
    if (source.size() > 4 && SameText(source.substr(0, 4), "Page") && dot != std::string::npos &&
        LeadingInt(source.substr(4, dot - 4), page) && page >= 0 && page < static_cast<int>(FSourcePages.size()))
      obj = FSourcePages[static_cast<size_t>(page)]->FindObject(source.substr(dot + 1, 255));
    if (!obj) {
      // During a load this also enters the damage list, so an alias without its object makes the
      // file refused.
      AddError(Format(kNoSourceObject, {entry.Name(), source}));
      continue;
    }
    FDictionary->Add(entry.Name(), source, obj);
  }
}

// Replaces the store's content with a prepared report. The order is fixed: document, report
// attributes, source pages, dictionary, pictures, then a trial build of the loaded pages, each
// step leaning on those before it. Damage or an exception while reading leaves the store empty and
// raises.
void TqdzPreviewPages::LoadFromStream(TStream& Stream, bool AllowPartialLoading) {
  Clear();
  std::vector<std::string> damage;
  FDamageFound = &damage;
  struct TForget {
    // Refers to the member itself and clears it on each way out, as it points to a local list.
    std::vector<std::string>*& Found;
    ~TForget() { Found = nullptr; }
  } forget{FDamageFound};
  FTempStream = &Stream;
  FAllowPartialLoading = AllowPartialLoading;
  TStream* source = &Stream;
  std::unique_ptr<TqdzCustomCompressor> compressor;
  if (qdzCompressorClass()) {
    // With a compressor registered the document may come from a stream that ends with this call,
    // so nothing can be left for later reading.
    FAllowPartialLoading = false;
    compressor.reset(qdzCompressorClass()(nullptr));
    compressor->Report = Report();
    try {
      compressor->CreateStream();
      // False means the data was not compressed: the stream is rewound and read as plain text.
      if (compressor->Decompress(Stream))
        source = compressor->Stream();
      else
        Stream.SetPosition(0);
    } catch (const Exception&) {
      // Set after the Clear at the top, which would wipe it. This failure is shown through the
      // report and returns without raising.
      SetDamage(qdzResources().Get("clDecompressError"));
      if (Report()) {
        Report()->Errors().Add(qdzResources().Get("clDecompressError"));
        Report()->ShowErrors();
      }
      return;
    }
    source->SetPosition(0);
  }
  try {
    FXMLDoc->LoadFromStream(*source, FAllowPartialLoading);
    // The document came through the compressor's handling, so the caller's stream is not kept for
    // it.
    if (compressor) FTempStream = nullptr;
    TqdzXMLSerializer serializer;
    // The old-format mark is known only once the document is read, so it is passed on here.
    serializer.SetOldFormat(FXMLDoc->OldVersion());
    FPagesItem = Section(kPagesItem);
    // A full read drops the marks of the pages the file cache may send out:
    // the pages in reference form from the third on, as they were written.
    for (int i = 2; i < FPagesItem->Count(); ++i)
      if (FPagesItem->Items(i)->Loaded() && IsReferencePage(*FPagesItem->Items(i)))
        FPagesItem->Items(i)->SetUnloadable(true);
    if (TqdzXMLItem* report = ExistingSection(kReportItem); report && report->Count() > 0 && Report()) {
      // A prepared report comes from anywhere: of the report it sets only
      // what a save writes, never a script, a file name or a password.
      TqdzXMLItem taken;
      for (const char* name : kReportAttributes)
        if (report->Items(0)->PropExists(name)) taken.SetProp(name, report->Items(0)->GetProp(name));
      serializer.XMLToObj(taken.Text(), Report());
    }
    // The dictionary looks its objects up in these pages, and the trial build needs both.
    ReadSourcePages(serializer);
    ReadDictionary();
    if (TqdzXMLItem* pictures = ExistingSection(kPictureCacheItem)) FPictureCache->LoadFromXML(*pictures);
    if (Report() && serializer.Errors().Count() > 0) Report()->AddLoadErrors(serializer.Errors());
    for (int i = 0; i < serializer.Errors().Count(); ++i) damage.push_back(serializer.Errors()[i]);
    // Every page read is built once: a page that refers to what the file
    // lacks, or holds what cannot be read, is found now, not as it prints.
    for (int i = 0; i < FPagesItem->Count(); ++i)
      if (TqdzXMLItem* item = FPagesItem->Items(i); item->Loaded()) RebuildPage(i, *item);
  } catch (...) {
    // What a damaged file gave up to the failure is not kept half-read.
    Clear();
    throw;
  }
  if (!damage.empty()) {
    // Shown or printed, a damaged file would pass for the report it was:
    // it is refused as a run that failed is, its pages dropped.
    Clear();
    // Clear resets the damage text, so it is set after that call; the local list still holds the
    // message.
    SetDamage(damage.front());
    throw Exception("The prepared report is damaged: " + damage.front());
  }
  // Reading may have given the root another name; a later save should write the usual one.
  FXMLDoc->Root()->SetName("preparedreport");
  OutlineChanged();
}

bool TqdzPreviewPages::LoadFromFile(const std::string& FileName, bool ExceptionIfNotFound) {
  // Prepared pages that are not there are no error unless asked; any other
  // file that cannot be read is told, by the one look its opening takes.
  std::unique_ptr<TFileStream> stream;
  // Only the opening stands in the try: a missing file met later, while loading, is not mistaken
  // for this one.
  try {
    stream = std::make_unique<TFileStream>(FileName, fmOpenRead);
  } catch (const EFNotFound&) {
    if (ExceptionIfNotFound) throw;
    return false;
  }
  // Partial loading is off because the stream ends with this method, so all pages must be read
  // now.
  LoadFromStream(*stream, false);
  return true;
}

// --- Anchors and logical page numbers -----------------------------------------

void TqdzPreviewPages::AddAnchor(const std::string& Text) {
  TqdzXMLItem* item = Section(kAnchorsItem)->Add("item");
  item->SetProp("text", Text);
  // The page is kept counted from 0, so that AddFrom can shift it; GetAnchorPage adds 1 for the
  // reader.
  item->SetProp("page", IntToStr(CurPage));
  item->SetProp("top", IntToStr(Engine() ? static_cast<int>(std::lround(Engine()->CurY)) : 0));
}

TqdzXMLItem* TqdzPreviewPages::FindAnchor(const std::string& Text) {
  TqdzXMLItem* anchors = ExistingSection(kAnchorsItem);
  if (!anchors) return nullptr;
  // Searched from the end: when a text occurs twice, as after a second pass, the anchor added last
  // counts. Letter case makes no difference.
  for (int i = anchors->Count() - 1; i >= 0; --i)
    if (AnsiSameText(anchors->Items(i)->GetProp("text"), Text)) return anchors->Items(i);
  return nullptr;
}

int TqdzPreviewPages::GetAnchorPage(const std::string& Text) {
  TqdzXMLItem* anchor = FindAnchor(Text);
  // An unknown anchor gives page 1.
  return anchor ? IntProp(*anchor, "page") + 1 : 1;
}

int TqdzPreviewPages::GetAnchorCurPosition() {
  TqdzXMLItem* anchors = ExistingSection(kAnchorsItem);
  // The index of the last anchor, or -1 for none. Kept before a block is written, it is the From
  // by which ShiftAnchors finds the anchors added since.
  return (anchors ? anchors->Count() : 0) - 1;
}

void TqdzPreviewPages::ShiftAnchors(int From, int NewTop) {
  TqdzXMLItem* anchors = ExistingSection(kAnchorsItem);
  const int first = std::max(From + 1, 0);
  if (!anchors || first >= anchors->Count()) return;
  // The block goes where the engine now writes: the next page, or the
  // next column of the same page.
  const int firstTop = IntProp(*anchors->Items(first), "top");
  for (int i = first; i < anchors->Count(); ++i) {
    TqdzXMLItem* anchor = anchors->Items(i);
    anchor->SetProp("page", IntToStr(std::max(CurPage, 0)));
    anchor->SetProp("top", IntToStr(NewTop + IntProp(*anchor, "top") - firstTop));
  }
}

void TqdzPreviewPages::IncLogicalPageNumber() {
  if (DoublePassFinal()) return;
  FLogicalPageN += 1;
  // One entry for each new page, so entries and pages share their index, and LogicalPage relies on
  // that.
  Section(kLogicalItem)->Add("page")->SetProp("n", IntToStr(FLogicalPageN));
}

// Closes a run of logical numbers by writing its total to its pages. With numbers 1, 2, 3 on the
// last three pages, all three get a total of 3 and the walk stops at the one numbered 1. Pages
// from before the pass are not touched, and the final pass leaves the first one's totals alone.
void TqdzPreviewPages::ResetLogicalPageNumber() {
  if (DoublePassFinal()) return;
  if (TqdzXMLItem* numbers = ExistingSection(kLogicalItem)) {
    for (int i = std::min(CurPage, numbers->Count() - 1); i > FFirstPageIndex && i >= 0; --i) {
      TqdzXMLItem* page = numbers->Items(i);
      page->SetProp("t", IntToStr(FLogicalPageN));
      if (page->GetProp("n") == "1") break;
    }
  }
  // The next page added starts again at 1.
  FLogicalPageN = 0;
}

TqdzXMLItem* TqdzPreviewPages::LogicalPage() {
  TqdzXMLItem* numbers = ExistingSection(kLogicalItem);
  if (!numbers || CurPage < 0 || CurPage >= numbers->Count()) return nullptr;
  return numbers->Items(CurPage);
}

int TqdzPreviewPages::GetLogicalPageNo() {
  TqdzXMLItem* page = LogicalPage();
  // Without an entry the number is counted from FirstPage: CurPage 4 and FirstPage 2 give 3.
  if (!page) return CurPage - FirstPage + 1;
  return IntProp(*page, "n");
}

int TqdzPreviewPages::GetLogicalTotalPages() {
  TqdzXMLItem* page = LogicalPage();
  if (!page) return (Engine() ? Engine()->TotalPages : 0) - FirstPage;
  // Reads 0 until ResetLogicalPageNumber has closed the run the page belongs to.
  return IntProp(*page, "t");
}

void qdzRegisterPreviewPages() {
  // Passes on the engine class already registered and sets the makers of the store and the outline
  // beside it.
  qdzRegisterEngineClasses(
      qdzEngineClass(), [](TqdzReport* Report) { return std::make_unique<TqdzPreviewPages>(Report); },
      [](TqdzCustomPreviewPages* Pages) { return std::make_unique<TqdzOutline>(Pages); });
}

namespace {

// A program holding the store makes every report's store from it.
[[maybe_unused]] const bool kStoreRegistered = (qdzRegisterPreviewPages(), true);

}  // namespace

}  // namespace quil
