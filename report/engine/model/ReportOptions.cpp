/*
 * Holds the settings a report carries (engine, preview, print and general options) and its
 * collection of named styles. One registration publishes the properties of these classes by name,
 * and the constructors touch its flag. Styles are saved and loaded as XML through the same
 * published properties, one item element to a style. Reading styles ends by applying them to the
 * report's objects, which refer to a style by its name and not by a pointer. Each class copies
 * itself with Assign, which ignores a source of another class.
 */
#include "report/engine/model/ReportOptions.h"

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// Names and types given here are the link between the XML and the C++ members. The enum and set
// types it asks for come from functions defined further down, each of which builds its type on
// first use.
bool RegisterOptions() {
  using E = TqdzEngineOptions;
  // The defaults have to agree with what a new object starts with: the serializer can leave out a
  // value equal to its default, and a reader then keeps what the object already has. ConvertNulls,
  // for one, is true both here and in Clear.
  PublishedClass<E>("TqdzEngineOptions", "TPersistent")
      .Property("ConvertNulls", &E::ConvertNulls, &E::SetConvertNulls)
      .Default(true)
      .Property("DoublePass", &E::DoublePass, &E::SetDoublePass)
      .Default(false)
      .Property("MaxMemSize", &E::MaxMemSize, &E::SetMaxMemSize)
      .Default(10)
      .Property("PrintIfEmpty", &E::PrintIfEmpty, &E::SetPrintIfEmpty)
      .Default(true)
      .Property("SilentMode", &E::SilentMode, &E::SetSilentMode)
      .Default(false)
      .Property("NewSilentMode", &E::NewSilentMode, &E::SetNewSilentMode)
      .Default(static_cast<int>(simMessageBoxes))
      .Property(
          "TempDir", [](const E& e) { return e.TempDir(); }, [](E& e, std::string v) { e.SetTempDir(v); })
      .Property("UseFileCache", &E::UseFileCache, &E::SetUseFileCache)
      .Default(false)
      .Property("IgnoreDevByZero", &E::IgnoreDevByZero, &E::SetIgnoreDevByZero)
      .Default(false);

  using P = TqdzPreviewOptions;
  // OutlineWidth 120 and PagesInCache 50 are repeated in Clear, so a change to one place needs the
  // same change in the other. Buttons names its set type explicitly, while ZoomMode gives its
  // default as the enum's number.
  PublishedClass<P>("TqdzPreviewOptions", "TPersistent")
      .Property("AllowEdit", &P::AllowEdit)
      .Default(true)
      .Property("Buttons", &P::Buttons)
      .Type(qdzPreviewButtonsType())
      .Property("DoubleBuffered", &P::DoubleBuffered)
      .Default(true)
      .Property("Maximized", &P::Maximized)
      .Default(true)
      .Property("MDIChild", &P::MDIChild)
      .Default(false)
      .Property("Modal", &P::Modal)
      .Default(true)
      .Property("OutlineExpand", &P::OutlineExpand)
      .Default(true)
      .Property("OutlineVisible", &P::OutlineVisible)
      .Default(false)
      .Property("OutlineWidth", &P::OutlineWidth)
      .Default(120)
      .Property("PagesInCache", &P::PagesInCache)
      .Default(50)
      .Property("ShowCaptions", &P::ShowCaptions)
      .Default(false)
      .Property("ThumbnailVisible", &P::ThumbnailVisible)
      .Default(false)
      .Property("Zoom", &P::Zoom)
      .Property("ZoomMode", &P::ZoomMode)
      .Default(static_cast<int>(zmDefault))
      .Property("PictureCacheInFile", &P::PictureCacheInFile)
      .Default(false);

  using R = TqdzPrintOptions;
  // SwapPageSize is published but marked as not stored. Duplex, SplicingLine and PrnOutFileName
  // are not published, so code that works through the published properties passes them by.
  PublishedClass<R>("TqdzPrintOptions", "TPersistent")
      .Property("Copies", &R::Copies)
      .Default(1)
      .Property("Collate", &R::Collate)
      .Default(true)
      .Property("PageNumbers", &R::PageNumbers)
      .Property("Printer", &R::Printer)
      .Property("PrintMode", &R::PrintMode)
      .Default(static_cast<int>(pmDefault))
      .Property("PrintOnSheet", &R::PrintOnSheet)
      .Property("PrintPages", &R::PrintPages)
      .Default(static_cast<int>(ppAll))
      .Property("Reverse", &R::Reverse)
      .Default(false)
      .Property("ShowDialog", &R::ShowDialog)
      .Default(true)
      .Property("SwapPageSize", &R::SwapPageSize)
      .Stored(false);

  using O = TqdzReportOptions;
  // Description and Picture have a getter and no setter: whoever reads them gets the object the
  // options own and fills it in place. The pointer itself cannot be exchanged through the
  // property.
  PublishedClass<O>("TqdzReportOptions", "TPersistent")
      .Property("Author", &O::Author)
      .Property("Compressed", &O::Compressed)
      .Default(false)
      .Property("CreateDate", &O::CreateDate)
      .Type(DateTimeType())
      .Property("Description", [](const O& o) { return &o.Description(); })
      .Type(ClassType("TStringList"))
      .Property("InitString", &O::InitString)
      .Property("Name", &O::Name)
      .Property("LastChange", &O::LastChange)
      .Type(DateTimeType())
      .Property("Password", &O::Password)
      .Property("Picture", [](const O& o) { return o.Picture(); })
      .Type(ClassType("TBitmap"))
      .Property("VersionBuild", &O::VersionBuild)
      .Property("VersionMajor", &O::VersionMajor)
      .Property("VersionMinor", &O::VersionMinor)
      .Property("VersionRelease", &O::VersionRelease)
      .Property("IsFMXReport", &O::IsFMXReport);

  using S = TqdzStyleItem;
  // The lambdas fit the item's accessors to the plain values a property carries. Name is set
  // through SetName, so a name that arrives by way of the property gets the same duplicate check
  // as one set in code.
  PublishedClass<S>("TqdzStyleItem", "TCollectionItem")
      .Property(
          "Name", [](const S& s) { return s.Name(); }, [](S& s, std::string v) { s.SetName(v); })
      .Property(
          "Color", [](const S& s) { return qdzColorValue(s.Color()); },
          [](S& s, int32_t v) { s.SetColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType())
      .Property(
          "Font", [](const S& s) { return s.Font(); }, [](S& s, TqdzFont* f) { s.SetFont(f); })
      .Type(ClassType("TqdzFont"))
      .Property(
          "Frame", [](const S& s) { return s.Frame(); }, [](S& s, TqdzFrame* f) { s.SetFrame(f); })
      .Type(ClassType("TqdzFrame"));
  return true;
}

// Initializing this constant runs the registration once. RegisterOptions returns a value only so
// that it can stand here, and the constructors mention the constant to count it as used.
const bool kOptionsPublished = RegisterOptions();

// Copies pixels into the bitmap the target already has, so the target object stays the same one. A
// null source leaves a picture of 0 by 0.
void CopyPicture(TBitmap& Target, const TBitmap* Source) {
  if (!Source) {
    Target.SetSize(0, 0);
    return;
  }
  Target.SetPixels(Source->Width(), Source->Height(), Source->Pixels());
}

// Items are made without a collection of their own. Add and Items cast without a check, which
// holds because this factory makes nothing but TqdzStyleItem.
TCollectionItemFactory StyleFactory() {
  return []() -> TCollectionItem* { return new TqdzStyleItem(); };
}

}  // namespace

// The argument only selects the overload by its type; its value is not used. The static inside is
// built on the first call, so the registration can ask for it during static initialization, and
// later calls return the same type.
PTypeInfo PublishedType(TqdzSilentMode) {
  static const PTypeInfo type = EnumType("TqdzSilentMode", {"simMessageBoxes", "simSilent", "simReThrow"});
  return type;
}

// A set of buttons has no enum argument to select an overload by, so this function has a name of
// its own and the registration calls it directly.
PTypeInfo qdzPreviewButtonsType() {
  static const PTypeInfo type =
      SetType("TqdzPreviewButtons", {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFullScreen", "pbOutline",
                                     "pbThumbnails", "pbPageSetup", "pbEdit", "pbNavigator", "pbClose"});
  return type;
}

PTypeInfo PublishedType(TqdzZoomMode) {
  static const PTypeInfo type = EnumType("TqdzZoomMode", {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"});
  return type;
}

PTypeInfo PublishedType(TqdzPrintMode) {
  static const PTypeInfo type = EnumType("TqdzPrintMode", {"pmDefault", "pmSplit", "pmJoin", "pmScale"});
  return type;
}

PTypeInfo PublishedType(TqdzPrintPages) {
  static const PTypeInfo type = EnumType("TqdzPrintPages", {"ppAll", "ppOdd", "ppEven"});
  return type;
}

PTypeInfo PublishedType(TqdzDuplexMode) {
  static const PTypeInfo type = EnumType("TqdzDuplexMode", {"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"});
  return type;
}

// TqdzEngineOptions

TqdzEngineOptions::TqdzEngineOptions() {
  (void)kOptionsPublished;
  Clear();
}

// A null source fails the cast like one of another class, and nothing changes. InheritFromTemplate
// copies the engine options this way before it loads its copy of the report, so that both reports
// work under the options copied here.
void TqdzEngineOptions::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzEngineOptions*>(Source);
  if (!source) return;
  FConvertNulls = source->FConvertNulls;
  FDoublePass = source->FDoublePass;
  FMaxMemSize = source->FMaxMemSize;
  FPrintIfEmpty = source->FPrintIfEmpty;
  FSilentMode = source->FSilentMode;
  FTempDir = source->FTempDir;
  FUseFileCache = source->FUseFileCache;
  FIgnoreDevByZero = source->FIgnoreDevByZero;
}

// Only these three settings go back; the memory limit, silent mode, temporary folder and the
// others keep their values. The constructor calls this too, so the others need their first values
// where they are declared.
void TqdzEngineOptions::Clear() {
  FConvertNulls = true;
  FIgnoreDevByZero = false;
  FDoublePass = false;
}

// TqdzPreviewOptions

TqdzPreviewOptions::TqdzPreviewOptions() {
  (void)kOptionsPublished;
  Clear();
}

void TqdzPreviewOptions::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzPreviewOptions*>(Source);
  if (!source) return;
  AllowEdit = source->AllowEdit;
  Buttons = source->Buttons;
  DoubleBuffered = source->DoubleBuffered;
  Maximized = source->Maximized;
  MDIChild = source->MDIChild;
  Modal = source->Modal;
  OutlineExpand = source->OutlineExpand;
  OutlineVisible = source->OutlineVisible;
  OutlineWidth = source->OutlineWidth;
  PagesInCache = source->PagesInCache;
  ShowCaptions = source->ShowCaptions;
  ThumbnailVisible = source->ThumbnailVisible;
  Zoom = source->Zoom;
  ZoomMode = source->ZoomMode;
  PictureCacheInFile = source->PictureCacheInFile;
}

// Returns the outline, thumbnail and page cache settings only. Zoom, the buttons and the window
// settings stay as they are.
void TqdzPreviewOptions::Clear() {
  OutlineExpand = true;
  OutlineVisible = false;
  OutlineWidth = 120;
  PagesInCache = 50;
  ThumbnailVisible = false;
}

// TqdzPrintOptions

TqdzPrintOptions::TqdzPrintOptions() {
  (void)kOptionsPublished;
  Clear();
}

void TqdzPrintOptions::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzPrintOptions*>(Source);
  if (!source) return;
  Copies = source->Copies;
  Collate = source->Collate;
  PageNumbers = source->PageNumbers;
  Printer = source->Printer;
  PrintMode = source->PrintMode;
  PrintOnSheet = source->PrintOnSheet;
  PrintPages = source->PrintPages;
  Reverse = source->Reverse;
  ShowDialog = source->ShowDialog;
  SplicingLine = source->SplicingLine;
}

// Also gives a new object its starting values, so a field added to the class and set here is
// covered in both cases.
void TqdzPrintOptions::Clear() {
  Copies = 1;
  Collate = true;
  PageNumbers.clear();
  // The starting printer is a text from the resources, so it follows whatever resources are in use
  // when this runs.
  Printer = qdzResources().Get("prDefault");
  PrintMode = pmDefault;
  PrintOnSheet = 0;
  PrintPages = ppAll;
  Reverse = false;
  ShowDialog = true;
  SwapPageSize = false;
  PrnOutFileName.clear();
  Duplex = dmNone;
  SplicingLine = 3;
}

// TqdzReportOptions

TqdzReportOptions::TqdzReportOptions(TqdzReport* AReport)
    : FDescription(std::make_unique<TStringList>()), FPicture(NewBitmap(0, 0)), FReport(AReport) {
  (void)kOptionsPublished;
  CreateDate = Now();
  // Taken from CreateDate and not from a second reading of the clock, so both dates of new options
  // are exactly equal.
  LastChange = CreateDate;
}

TqdzReportOptions::~TqdzReportOptions() = default;

// The pixels are copied, so the caller keeps its own bitmap; null empties the picture.
void TqdzReportOptions::SetPicture(const TBitmap* Value) { CopyPicture(*FPicture, Value); }

// The description and the picture are copied by content into the objects this one owns. FReport is
// left alone: the options still belong to their own report.
void TqdzReportOptions::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzReportOptions*>(Source);
  if (!source) return;
  Author = source->Author;
  Compressed = source->Compressed;
  CreateDate = source->CreateDate;
  FDescription->Assign(*source->FDescription);
  InitString = source->InitString;
  LastChange = source->LastChange;
  Name = source->Name;
  Password = source->Password;
  CopyPicture(*FPicture, source->FPicture.get());
  VersionBuild = source->VersionBuild;
  VersionMajor = source->VersionMajor;
  VersionMinor = source->VersionMinor;
  VersionRelease = source->VersionRelease;
}

void TqdzReportOptions::Clear() {
  // With Info set, the descriptive part (author, dates, description, picture, version) survives
  // the clearing, and only the connection, the init string, the name and the passwords below are
  // emptied.
  if (!Info) {
    // A new bitmap replaces the old one here, unlike in CopyPicture, so a pointer to the picture
    // should not be held across this call.
    FPicture = NewBitmap(0, 0);
    Author.clear();
    Compressed = false;
    CreateDate = Now();
    FDescription->Clear();
    LastChange = Now();
    VersionBuild.clear();
    VersionMajor.clear();
    VersionMinor.clear();
    VersionRelease.clear();
  }
  ConnectionName.clear();
  InitString.clear();
  Name.clear();
  Password.clear();
  PrevPassword.clear();
}

// TqdzStyleItem

TqdzStyleItem::TqdzStyleItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FFont(std::make_unique<TqdzFont>()), FFrame(std::make_unique<TqdzFrame>()) {
  (void)kOptionsPublished;
  FFont->SetName("Arial");
  FFont->SetSize(10);
}

TqdzStyleItem::~TqdzStyleItem() = default;

// Copies the name directly, without the duplicate check of SetName, so a copy made within one
// collection can end up with the same name as its source.
void TqdzStyleItem::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzStyleItem*>(Source);
  if (!source) return;
  FName = source->FName;
  FColor = source->FColor;
  FFont->Assign(source->FFont.get());
  FFrame->Assign(source->FFrame.get());
}

// Throws when another style of the same collection has the name, and FName then keeps its old
// value. Finding the item itself is no clash, so a style can change just the case of its name. An
// item outside a TqdzStyles collection takes any name.
void TqdzStyleItem::SetName(std::string_view Value) {
  if (const auto* list = dynamic_cast<const TqdzStyles*>(Collection())) {
    const TqdzStyleItem* other = list->Find(Value);
    if (other && other != this) throw Exception(qdzResources().Get("clDupName"));
  }
  FName = Value;
}

// Takes the lowest free number: with Style1 and Style3 in the list the result is Style2. The
// item's own present name counts as taken, so a lone Style1 becomes Style2. Without a collection
// the name is Style1.
void TqdzStyleItem::CreateUniqueName() {
  const auto* list = dynamic_cast<const TqdzStyles*>(Collection());
  for (int i = 1;; ++i) {
    const std::string name = "Style" + IntToStr(i);
    if (!list || !list->Find(name)) {
      FName = name;
      return;
    }
  }
}

// TqdzStyles

TqdzStyles::TqdzStyles(TqdzReport* AReport) : TCollection(StyleFactory()), FReport(AReport) {}

TqdzStyleItem* TqdzStyles::Add() { return static_cast<TqdzStyleItem*>(TCollection::Add()); }

TqdzStyleItem* TqdzStyles::Items(int Index) const { return static_cast<TqdzStyleItem*>(TCollection::Items(Index)); }

// The first match in list order, compared without regard to case, or null. The collection keeps
// ownership of the item.
TqdzStyleItem* TqdzStyles::Find(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), Name)) return Items(i);
  return nullptr;
}

void TqdzStyles::GetList(TStrings& List) const {
  List.Clear();
  for (int i = 0; i < Count(); ++i) List.Add(Items(i)->Name());
}

// Sets each object's style name anew even when it has not changed, which is how an object takes up
// a style that was edited or reloaded. Does nothing for a collection made without a report.
void TqdzStyles::Apply() {
  if (!FReport) return;
  // Following a style may change nothing of the tree, but walk a copy all
  // the same: the scratch list is refilled by anyone who asks for it.
  const std::vector<TqdzComponent*> objects = FReport->GetAllObjects();
  for (TqdzComponent* object : objects) {
    const std::string* style = object->StyleName();
    // Null means the object has no style name to follow, which differs from an empty name.
    if (!style) continue;
    // The pointer leads to a string held elsewhere, which SetStyleName may change while it runs,
    // so a copy is passed.
    const std::string name = *style;
    // A name no longer in the list is emptied: if the new styles lack Header, an object that used
    // Header ends up with no style.
    object->SetStyleName(Find(name) ? name : std::string());
  }
}

// The file is opened before LoadFromStream clears anything, so an open that throws leaves the
// present styles in place.
void TqdzStyles::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TqdzStyles::SaveToFile(const std::string& FileName) {
  WriteFileReplacing(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

// The old styles go before the document is read. If reading throws, or the root is not a style
// element, the collection stays empty and Apply is not reached, so the objects keep their style
// names.
void TqdzStyles::LoadFromStream(TStream& Stream) {
  Clear();
  TqdzXMLDocument document;
  document.LoadFromStream(Stream);
  if (SameText(document.Root()->Name(), "style")) LoadFromXMLItem(*document.Root(), document.OldVersion());
}

void TqdzStyles::LoadFromXMLItem(TqdzXMLItem& Item, bool OldXMLFormat) {
  // Needed although LoadFromStream has cleared already, since a caller can pass an element
  // directly; without it the styles read would join the old ones.
  Clear();
  FName = Item.Prop("Name");
  TqdzXMLSerializer serializer;
  serializer.SetOldFormat(OldXMLFormat);
  for (int i = 0; i < Item.Count(); ++i) {
    TqdzXMLItem& child = *Item.Items(i);
    // Each item joins the collection before its properties are read, so SetName can compare its
    // name with those of the items read earlier. Children with other names are skipped.
    if (SameText(child.Name(), "item")) serializer.XMLToObj(child.Text(), Add());
  }
  // Has to come after the loop: run on a half-filled list, it would empty the names of styles
  // still to be read.
  Apply();
}

void TqdzStyles::SaveToStream(TStream& Stream) {
  TqdzXMLDocument document;
  document.SetAutoIndent(true);
  SaveToXMLItem(*document.Root());
  document.SaveToStream(Stream);
}

// The element names are the ones the loading methods look for, so both sides change together.
// Items are added to whatever the element already holds, so it should come in without item
// children.
void TqdzStyles::SaveToXMLItem(TqdzXMLItem& Item) {
  Item.SetName("style");
  Item.SetProp("Name", FName);
  TqdzXMLSerializer serializer;
  for (int i = 0; i < Count(); ++i) Item.Add("item")->SetText(serializer.ObjToXML(Items(i)));
}

}  // namespace quil
