/*
 * Registers the dataset classes for streaming and implements the base row cursor, the event-driven
 * and aliased datasets, and the lists that names are resolved through. A dataset enters the
 * process-wide list when built and leaves it when freed; in between, the base tracks a row number
 * and an end flag and leaves the data to events or subclasses. A report holds its datasets through
 * collection items, which link the report to each dataset so that it hears when one is freed.
 * Around a run the report's list sets ReportRef, then calls Initialize, and Finalize afterwards. A
 * name is looked up in the global list or in the report's own, as the engine options say.
 */
#include "report/engine/model/DataSets.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/DesignRegistries.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

// The icon a dialog component shows as.
constexpr int kIconSize = 28;
constexpr TAlphaColor kIconFill = 0xFFF5F5F5;
constexpr TAlphaColor kIconFrame = 0xFFC0C0C0;
constexpr TAlphaColor kBlack = 0xFF000000;

// The defaults repeat the field initialisers in the header (Enabled true, rbFirst, reLast, a count
// of 0, OpenDataSource true), so the two must change together.
bool RegisterDataSetClasses() {
  PublishedClass<TqdzDialogComponent>("TqdzDialogComponent", "TqdzReportComponent");
  PublishedClass<TqdzDataSet>("TqdzDataSet", "TqdzDialogComponent")
      .Property("Enabled", &TqdzDataSet::Enabled, &TqdzDataSet::SetEnabled)
      .Default(true)
      .Property("RangeBegin", &TqdzDataSet::RangeBegin, &TqdzDataSet::SetRangeBegin)
      .Default(static_cast<int>(rbFirst))
      .Property("RangeEnd", &TqdzDataSet::RangeEnd, &TqdzDataSet::SetRangeEnd)
      .Default(static_cast<int>(reLast))
      .Property("RangeEndCount", &TqdzDataSet::RangeEndCount, &TqdzDataSet::SetRangeEndCount)
      .Default(0)
      .Property(
          "UserName", [](const TqdzDataSet& d) { return d.UserName(); },
          [](TqdzDataSet& d, std::string v) { d.SetUserName(v); })
      .Event("OnCheckEOF", &TqdzDataSet::OnCheckEOF, "TqdzCheckEOFEvent")
      .Event("OnFirst", &TqdzDataSet::OnFirst)
      .Event("OnNext", &TqdzDataSet::OnNext)
      .Event("OnPrior", &TqdzDataSet::OnPrior);
  PublishedClass<TqdzUserDataSet>("TqdzUserDataSet", "TqdzDataSet")
      .Property(
          "Fields", [](const TqdzUserDataSet& d) { return &d.Fields(); },
          [](TqdzUserDataSet& d, const TStrings* v) {
            // A null list leaves the present fields as they are instead of clearing them.
            if (v) d.SetFields(*v);
          })
      .Type(ClassType("TStrings"))
      .Event("OnGetValue", &TqdzUserDataSet::OnGetValue, "TqdzGetValueEvent")
      .Event("OnNewGetValue", &TqdzUserDataSet::OnNewGetValue, "TqdzNewGetValueEvent");
  // OnOpen and OnClose are members of TqdzDataSet but are published from this class down; the
  // casts turn the base member pointers into pointers of this class.
  PublishedClass<TqdzCustomDBDataSet>("TqdzCustomDBDataSet", "TqdzDataSet")
      .Property("CloseDataSource", &TqdzCustomDBDataSet::CloseDataSource, &TqdzCustomDBDataSet::SetCloseDataSource)
      .Property(
          "FieldAliases", [](const TqdzCustomDBDataSet& d) { return &d.FieldAliases(); },
          [](TqdzCustomDBDataSet& d, const TStrings* v) {
            if (v) d.SetFieldAliases(*v);
          })
      .Type(ClassType("TStrings"))
      .Property("OpenDataSource", &TqdzCustomDBDataSet::OpenDataSource, &TqdzCustomDBDataSet::SetOpenDataSource)
      .Default(true)
      .Event("OnClose", static_cast<TNotifyEvent TqdzCustomDBDataSet::*>(&TqdzDataSet::OnClose))
      .Event("OnOpen", static_cast<TNotifyEvent TqdzCustomDBDataSet::*>(&TqdzDataSet::OnOpen));
  PublishedClass<TqdzCustomDatabase>("TqdzCustomDatabase", "TqdzDialogComponent");
  PublishedClass<TqdzDataSetItem>("TqdzDataSetItem", "TCollectionItem")
      .Property("DataSet", &TqdzDataSetItem::DataSet, &TqdzDataSetItem::SetDataSet)
      .Type(ClassType("TqdzDataSet"))
      .Property(
          "DataSetName", [](const TqdzDataSetItem& i) { return i.DataSetName(); },
          [](TqdzDataSetItem& i, std::string v) { i.SetDataSetName(v); });
  return true;
}

// Initialising this constant is what runs the registration, once; the constructors mention it so
// that it counts as used.
const bool kDataSetsPublished = RegisterDataSetClasses();

// The item is made without a collection, so it can link to a report only after it has been placed
// in one.
TCollectionItemFactory DataSetItemFactory() {
  return []() -> TCollectionItem* { return new TqdzDataSetItem(); };
}

bool IsReport(const TComponent* C) { return dynamic_cast<const TqdzReport*>(C) != nullptr; }

}  // namespace

// The names stand in the order of the enumerators, so that a name's position is its value:
// rbCurrent is 1.
PTypeInfo PublishedType(TqdzRangeBegin) {
  static const PTypeInfo type = EnumType("TqdzRangeBegin", {"rbFirst", "rbCurrent"});
  return type;
}

PTypeInfo PublishedType(TqdzRangeEnd) {
  static const PTypeInfo type = EnumType("TqdzRangeEnd", {"reLast", "reCurrent", "reCount"});
  return type;
}

// TqdzDialogComponent

TqdzDialogComponent::TqdzDialogComponent(TComponent* AOwner) : TqdzReportComponent(AOwner) {
  (void)kDataSetsPublished;
  // Called on the base by name, because this class's own SetWidth and SetHeight do nothing.
  TqdzComponent::SetWidth(kIconSize);
  TqdzComponent::SetHeight(kIconSize);
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csPreviewVisible));
}

TqdzDialogComponent::~TqdzDialogComponent() = default;

void TqdzDialogComponent::SetWidth(double) {}

void TqdzDialogComponent::SetHeight(double) {}

void TqdzDialogComponent::Draw(TCanvas& Canvas, long double, long double, long double, long double) {
  // The base setters can still be reached by a qualified call, so the fixed size is put back
  // before drawing.
  TqdzComponent::SetWidth(kIconSize);
  TqdzComponent::SetHeight(kIconSize);
  const float x = static_cast<float>(Left());
  const float y = static_cast<float>(Top());
  const float size = kIconSize;
  Canvas.Fill().SetKind(TBrushKind::Solid);
  Canvas.Fill().SetColor(kIconFill);
  Canvas.FillRect(TRectF{x, y, x + size, y + size}, 0, 0, AllCorners, 1, TCornerType::Round);
  Canvas.Stroke().SetKind(TBrushKind::Solid);
  Canvas.Stroke().SetThickness(1);
  Canvas.Stroke().SetColor(kBlack);
  Canvas.DrawRect(TRectF{x, y, x + size, y + size}, 0, 0, AllCorners, 1, TCornerType::Round);
  Canvas.Stroke().SetColor(kIconFrame);
  // The second frame lies one unit inside the first: 1 to 27 in a box of 28. These literals, and
  // those of the image below, must follow kIconSize if it changes.
  Canvas.DrawRect(TRectF{x + 1, y + 1, x + 27, y + 27}, 0, 0, AllCorners, 1, TCornerType::Round);

  if (!FImageIsLoaded) {
    // The toolbar image the class was registered with, once.
    FImageIsLoaded = true;
    // The flag is already set here, so a class without an image is not searched for again at each
    // draw.
    FImage = NewBitmap(kIconSize, kIconSize);
    TqdzObjectCollection& objects = qdzObjects();
    for (int i = 0; i < objects.Count(); ++i) {
      const TqdzObjectItem* item = objects.Items(i);
      // Matched by the object's own class name, so a subclass needs its own registration. Without
      // one the index stays as it was, -1 unless SetImageIndex changed it.
      if (item->ClassRef && item->ClassRef->ClassName() == ClassName()) {
        FImageIndex = item->ButtonImageIndex;
        if (FImageIndex >= 0) qdzImageResources().LoadImageFromResouce(*FImage, FImageIndex);
        break;
      }
    }
  }
  if (FImageIndex >= 0 && FImage)
    Canvas.DrawBitmap(*FImage, TRectF{0, 0, static_cast<float>(FImage->Width()), static_cast<float>(FImage->Height())},
                      TRectF{x + 4, y + 4, x + 25, y + 25}, 1, false);

  Canvas.Font().SetFamily("Tahoma");
  Canvas.Font().SetSize(10);
  Canvas.Fill().SetColor(kBlack);
  // The name is centred under the icon with one unit to spare on both sides. At x = 100 with a
  // text 40 wide the middle is 114 and the box runs from 93 to 135.
  const float textWidth = Canvas.TextWidth(Name());
  const float middle = x + size / 2;
  Canvas.FillText(TRectF{middle - textWidth / 2 - 1, y + size + 4, middle + textWidth / 2 + 1, y + size + 20}, Name(),
                  false, 1, 0, TCanvasTextAlign::Center, TCanvasTextAlign::Leading);
}

void TqdzDialogComponent::DefineProperties(TFiler& Filer) {
  TqdzReportComponent::DefineProperties(Filer);
  const bool onReport = GetReport() != nullptr;
  // Positions are stored as integers; nearbyint takes halves to the even number in the default
  // rounding mode, so 12.5 is written as 12 and 13.5 as 14.
  Filer.DefineProperty(
      "pLeft", [this](TReader& Reader) { SetLeft(static_cast<double>(Reader.ReadInteger())); },
      [this](TWriter& Writer) { Writer.WriteInteger(static_cast<int64_t>(std::nearbyint(Left()))); }, onReport);
  Filer.DefineProperty(
      "pTop", [this](TReader& Reader) { SetTop(static_cast<double>(Reader.ReadInteger())); },
      [this](TWriter& Writer) { Writer.WriteInteger(static_cast<int64_t>(std::nearbyint(Top()))); }, onReport);
}

// TqdzDataSet

TqdzDataSet::TqdzDataSet(TComponent* AOwner) : TqdzDialogComponent(AOwner) { qdzDataSets().Add(this); }

// Done here and not in a base destructor, since by then the object is no longer a dataset. The
// runs are told before the list drops it.
TqdzDataSet::~TqdzDataSet() {
  TellRunsFreed("dataset");
  qdzDataSets().Remove(this);
}

void TqdzDataSet::SetReportRef(TqdzReport* Value) { SetLink(FReportRef, Value); }

void TqdzDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzDialogComponent::Notification(AComponent, Operation);
  // Without this the dataset would keep a pointer to a freed report, which it uses for errors.
  if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(FReportRef)) ClearLink(FReportRef);
}

void TqdzDataSet::SetName(std::string_view Value) {
  TqdzDialogComponent::SetName(Value);
  if (!Value.empty() && FUserName.empty()) FUserName = Value;
}

void TqdzDataSet::SetUserName(std::string_view Value) {
  // Trimming serves the test alone: " Sales " is stored with its blanks. The throw comes before
  // the assignment, so a refused name leaves the old one in place.
  if (Trim(Value).empty()) throw Exception(qdzResources().Get("prInvProp"));
  FUserName = Value;
}

Variant TqdzDataSet::GetValue(const std::string&) { return Null(); }

TqdzFieldType TqdzDataSet::GetFieldType(const std::string&) { return fftNumeric; }

std::string TqdzDataSet::GetDisplayText(const std::string&) { return {}; }

int TqdzDataSet::GetDisplayWidth(const std::string&) { return 10; }

// Each event is the program's code: a run it freed something of stops as
// the event returns, before the dataset (perhaps freed itself) goes on.
void TqdzDataSet::Open() {
  if (OnOpen) {
    OnOpen(this);
    qdzCheckRunsIntact();
  }
}

void TqdzDataSet::Close() {
  if (OnClose) {
    OnClose(this);
    qdzCheckRunsIntact();
  }
}

void TqdzDataSet::First() {
  FRecNo = 0;
  FEof = false;
  if (OnFirst) {
    OnFirst(this);
    qdzCheckRunsIntact();
  }
}

void TqdzDataSet::Next() {
  FEof = false;
  ++FRecNo;
  // Rows count from 0. With a count of 3 the third Next reaches 3, goes back to 2 and sets the end
  // flag. It returns before OnNext, so the program's own cursor stays on the last row.
  if (FRangeEnd == reCount && FRecNo >= FRangeEndCount) {
    FRecNo = FRangeEndCount - 1;
    FEof = true;
    return;
  }
  if (OnNext) {
    OnNext(this);
    qdzCheckRunsIntact();
  }
}

void TqdzDataSet::Prior() {
  --FRecNo;
  if (OnPrior) {
    OnPrior(this);
    qdzCheckRunsIntact();
  }
}

bool TqdzDataSet::Eof() {
  // The number alone catches an empty range, where 0 >= 0 holds right after First. The flag
  // catches the usual end, since Next has put the number back on the last row. For other range
  // ends this is false, and OnCheckEOF has to end the loop.
  bool result = FRangeEnd == reCount && (FRecNo >= FRangeEndCount || FEof);
  if (OnCheckEOF) {
    OnCheckEOF(this, result);
    qdzCheckRunsIntact();
  }
  return result;
}

int TqdzDataSet::RecordCount() { return FRangeBegin == rbFirst && FRangeEnd == reCount ? FRangeEndCount : 0; }

// The list is built anew through the virtual GetFieldList, so the answer follows the subclass's
// present fields at the cost of a full listing per call.
bool TqdzDataSet::HasField(const std::string& FieldName) {
  TStringList list;
  GetFieldList(list);
  for (int i = 0; i < list.Count(); ++i)
    if (SameText(list[i], FieldName)) return true;
  return false;
}

// TqdzUserDataSet

TqdzUserDataSet::TqdzUserDataSet(TComponent* AOwner) : TqdzDataSet(AOwner) {}

Variant TqdzUserDataSet::GetValue(const std::string& Index) {
  Variant value = Null();
  if (OnGetValue) {
    OnGetValue(Index, value);
    qdzCheckRunsIntact();
  }
  if (OnNewGetValue) {
    OnNewGetValue(this, Index, value);
    qdzCheckRunsIntact();
  }
  return value;
}

// Both events start from a fresh Null here, so OnNewGetValue does not see what OnGetValue gave,
// unlike in GetValue.
std::string TqdzUserDataSet::GetDisplayText(const std::string& Index) {
  std::string result;
  if (OnGetValue) {
    Variant value = Null();
    OnGetValue(Index, value);
    qdzCheckRunsIntact();
    result = VarToStr(value);
  }
  if (OnNewGetValue) {
    Variant value = Null();
    OnNewGetValue(this, Index, value);
    qdzCheckRunsIntact();
    result = VarToStr(value);
  }
  return result;
}

// TqdzCustomDBDataSet

namespace {

// The field and alias parts of an alias line; the alias is after the first "=".
std::pair<std::string, std::string> AliasLine(const std::string& Line) {
  // Later "=" signs belong to the alias: "PRICE=A=B" gives "PRICE" and "A=B".
  const size_t eq = Line.find('=');
  if (eq == std::string::npos) return {Line, std::string()};
  return {Line.substr(0, eq), Line.substr(eq + 1)};
}

}  // namespace

TqdzCustomDBDataSet::TqdzCustomDBDataSet(TComponent* AOwner) : TqdzDataSet(AOwner) {
  // Duplicates are dropped only in a sorted list, so both settings are needed. Subclasses may pair
  // data with these names by index, as TqdzDBDataset does with its fields.
  FFields.SetSorted(true);
  FFields.SetDuplicates(dupIgnore);
}

// The minus of a hidden field is part of the compared text, so the line "-PRICE=Cost" does not
// match "PRICE", which then comes back unchanged.
std::string TqdzCustomDBDataSet::GetAlias(std::string_view FieldName) const {
  for (int i = 0; i < FAliases.Count(); ++i) {
    auto [field, alias] = AliasLine(FAliases[i]);
    if (AnsiSameText(field, FieldName)) return alias;
  }
  return std::string(FieldName);
}

// The way back from GetAlias: with "PRICE=Cost", "cost" gives "PRICE". When two fields share an
// alias, the first line wins.
std::string TqdzCustomDBDataSet::ConvertAlias(std::string_view Alias) const {
  for (int i = 0; i < FAliases.Count(); ++i) {
    auto [field, alias] = AliasLine(FAliases[i]);
    if (AnsiSameText(alias, Alias)) return field;
  }
  return std::string(Alias);
}

// Counted through GetFieldList and not from FFields, because a subclass may list names from
// elsewhere, as TqdzDBDataset does with the table's own fields.
int TqdzCustomDBDataSet::FieldsCount() {
  TStringList list;
  GetFieldList(list);
  return list.Count();
}

// TqdzDataSetItem

TqdzDataSetItem::TqdzDataSetItem(TCollection* ACollection) : TCollectionItem(ACollection) { (void)kDataSetsPublished; }

TqdzDataSetItem::~TqdzDataSetItem() {
  if (FLinkedBy) FLinkedBy->RemoveFreeNotification(FComponent);
}

void TqdzDataSetItem::Bind(TqdzDataSet* Value) {
  // The old link goes first, while FComponent still names the old dataset. An item outside a
  // report's list gets no new link and so hears nothing of its dataset's end. FDataSetName is left
  // to the callers.
  if (FLinkedBy) FLinkedBy->RemoveFreeNotification(FComponent);
  FLinkedBy = nullptr;
  FDataSet = Value;
  FComponent = Value;
  auto* list = dynamic_cast<TqdzReportDataSets*>(Collection());
  if (Value && list && list->Report()) {
    FLinkedBy = list->Report();
    FLinkedBy->FreeNotification(Value);
  }
}

void TqdzDataSetItem::SetDataSet(TqdzDataSet* Value) {
  Bind(Value);
  FDataSetName = Value ? Value->UserName() : std::string();
}

// The dataset's present name comes first, so a later SetUserName on it shows here without touching
// the item.
std::string TqdzDataSetItem::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TqdzDataSetItem::SetDataSetName(std::string_view Value) {
  // Stored before the lookup, so a name that resolves to nothing is still kept and reported.
  FDataSetName = Value;
  if (Value.empty()) {
    Bind(nullptr);
    return;
  }
  auto* list = dynamic_cast<TqdzReportDataSets*>(Collection());
  // The current dataset goes in as the fallback. Under the global list an unknown name therefore
  // keeps it, while under the report's own list the item ends up with none.
  if (list && list->Report()) Bind(list->Report()->FindDataSet(FDataSet, Value));
}

void TqdzDataSetItem::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzDataSetItem*>(Source);
  if (!source) return;
  // Bind makes the link with the report of this item's collection, not with that of the source.
  Bind(source->FDataSet);
  FDataSetName = source->FDataSetName;
}

// TqdzReportDataSets

TqdzReportDataSets::TqdzReportDataSets(TqdzReport* AReport) : TCollection(DataSetItemFactory()), FReport(AReport) {}

TqdzDataSetItem* TqdzReportDataSets::Add(TqdzDataSet* DataSet) {
  auto* item = static_cast<TqdzDataSetItem*>(TCollection::Add());
  // Set after the item has joined the collection, because Bind finds the report through it.
  item->SetDataSet(DataSet);
  return item;
}

TqdzDataSetItem* TqdzReportDataSets::Items(int Index) const {
  return static_cast<TqdzDataSetItem*>(TCollection::Items(Index));
}

// Asking for null finds the first item that holds no dataset.
TqdzDataSetItem* TqdzReportDataSets::Find(const TqdzDataSet* DataSet) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->DataSet() == DataSet) return Items(i);
  return nullptr;
}

TqdzDataSetItem* TqdzReportDataSets::Find(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i) {
    // An item with a stored name but no dataset is passed over, even when that name matches.
    const TqdzDataSet* dataSet = Items(i)->DataSet();
    if (dataSet && SameText(dataSet->UserName(), Name)) return Items(i);
  }
  return nullptr;
}

// Frees the item and not the dataset. When no item matches, deleting null does nothing.
void TqdzReportDataSets::Delete(std::string_view Name) { delete Find(Name); }

void TqdzReportDataSets::Initialize() {
  for (int i = 0; i < Count(); ++i)
    if (TqdzDataSet* dataSet = Items(i)->DataSet()) {
      // Set before Initialize, so that errors raised there already have a report to go to.
      dataSet->SetReportRef(FReport);
      dataSet->Initialize();
    }
}

void TqdzReportDataSets::Finalize() {
  for (int i = 0; i < Count(); ++i)
    if (TqdzDataSet* dataSet = Items(i)->DataSet()) dataSet->Finalize();
}

void TqdzReportDataSets::Remove(const TComponent* Component) {
  // Runs backwards because freeing an item moves the later ones down; going forwards would skip
  // the one after it.
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Holds(Component)) delete Items(i);
}

// The global list

void TqdzGlobalDataSetList::Remove(TqdzDataSet* DataSet) {
  // Looked for from the end: a report frees its objects last first, and
  // the datasets it made (one for each data band) go in that order.
  const auto it = std::find(FItems.rbegin(), FItems.rend(), DataSet);
  // A reverse iterator's base lies one past its element, so it is advanced first. For the element
  // at index 3, base() is at 4 and next(it).base() at 3.
  if (it != FItems.rend()) FItems.erase(std::next(it).base());
}

// Made at the first call, which may come from a dataset's constructor during static
// initialisation. The list is then complete before that dataset and is destroyed after it.
TqdzGlobalDataSetList& qdzDataSets() {
  static TqdzGlobalDataSetList list;
  return list;
}

TqdzDataSet* qdzFindDataSet(TqdzDataSet* DataSet, std::string_view Name, TComponent* Owner) {
  if (Name.empty()) return nullptr;
  if (!Owner) return DataSet;
  TqdzGlobalDataSetList& list = qdzDataSets();
  list.Lock();
  TqdzDataSet* result = DataSet;
  for (int i = 0; i < list.Count(); ++i) {
    TqdzDataSet* candidate = list.Items(i);
    if (!AnsiSameText(candidate->UserName(), Name)) continue;
    // Looks at the direct owner only. A dataset owned by a form, or by nothing, may serve any
    // report, while one owned by another report is skipped and the search goes on.
    if (IsReport(Owner) && IsReport(candidate->Owner()) && candidate->Owner() != Owner) continue;
    result = candidate;
    break;
  }
  list.Unlock();
  return result;
}

void qdzGetDataSetList(TStrings& List) {
  TqdzGlobalDataSetList& list = qdzDataSets();
  list.Lock();
  List.Clear();
  for (int i = 0; i < list.Count(); ++i) {
    TqdzDataSet* dataSet = list.Items(i);
    if (!dataSet->UserName().empty() && dataSet->Enabled()) List.AddObject(dataSet->UserName(), dataSet);
  }
  list.Unlock();
}

namespace {

void AddDataSets(const TqdzReportDataSets& Items, TStrings& List, bool OnlyDB) {
  List.Clear();
  for (int i = 0; i < Items.Count(); ++i) {
    TqdzDataSet* dataSet = Items.Items(i)->DataSet();
    // OnlyDB leaves out user datasets and keeps every other kind. Unlike the global listing, this
    // one does not look at Enabled.
    if (!dataSet || (OnlyDB && dynamic_cast<TqdzUserDataSet*>(dataSet))) continue;
    List.AddObject(dataSet->UserName(), dataSet);
  }
}

}  // namespace

void TqdzReport::GetDataSetList(TStrings& List, bool OnlyDB) const { AddDataSets(*FDataSets, List, OnlyDB); }

void TqdzReport::GetActiveDataSetList(TStrings& List) const {
  if (FEngineOptions->UseGlobalDataSetList())
    qdzGetDataSetList(List);
  else
    AddDataSets(*FEnabledDataSets, List, false);
}

// The tree's resolution of a dataset name

TqdzDataSet* TqdzComponent::FindDataSet(TqdzDataSet* DataSet, std::string_view DSName) {
  auto* report = dynamic_cast<TqdzReport*>(IsReport() ? this : GetReport());
  // Outside a report the owner passed on is null, so the given DataSet comes back for a name that
  // is not empty. The report's own list ignores DataSet and gives null when the name is not in it.
  if (!report || report->EngineOptions()->UseGlobalDataSetList()) return qdzFindDataSet(DataSet, DSName, report);
  TqdzDataSetItem* item = report->DataSets()->Find(DSName);
  return item ? item->DataSet() : nullptr;
}

}  // namespace quil
