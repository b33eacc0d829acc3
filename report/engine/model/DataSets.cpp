#include "report/engine/model/DataSets.h"

#include <algorithm>

#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

// The icon a dialog component shows as.
constexpr int kIconSize = 28;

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
  PublishedClass<TqdzDataSetItem>("TqdzDataSetItem", "TCollectionItem")
      .Property("DataSet", &TqdzDataSetItem::DataSet, &TqdzDataSetItem::SetDataSet)
      .Type(ClassType("TqdzDataSet"))
      .Property(
          "DataSetName", [](const TqdzDataSetItem& i) { return i.DataSetName(); },
          [](TqdzDataSetItem& i, std::string v) { i.SetDataSetName(v); });
  return true;
}

const bool kDataSetsPublished = RegisterDataSetClasses();

TCollectionItemFactory DataSetItemFactory() {
  return []() -> TCollectionItem* { return new TqdzDataSetItem(); };
}

bool IsReport(const TComponent* C) { return dynamic_cast<const TqdzReport*>(C) != nullptr; }

}  // namespace

PTypeInfo PublishedType(TqdzRangeBegin) {
  static const PTypeInfo type = EnumType("TqdzRangeBegin", {"rbFirst", "rbCurrent"});
  return type;
}

PTypeInfo PublishedType(TqdzRangeEnd) {
  static const PTypeInfo type = EnumType("TqdzRangeEnd", {"reLast", "reCurrent", "reCount"});
  return type;
}

// TqdzDialogComponent

TqdzDialogComponent::TqdzDialogComponent(TComponent* AOwner)
    : TqdzReportComponent(AOwner), FImage(NewBitmap(kIconSize, kIconSize)) {
  (void)kDataSetsPublished;
  TqdzComponent::SetWidth(kIconSize);
  TqdzComponent::SetHeight(kIconSize);
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csPreviewVisible));
}

TqdzDialogComponent::~TqdzDialogComponent() = default;

void TqdzDialogComponent::SetWidth(double) {}

void TqdzDialogComponent::SetHeight(double) {}

// TqdzDataSet

TqdzDataSet::TqdzDataSet(TComponent* AOwner) : TqdzDialogComponent(AOwner) { qdzDataSets().Add(this); }

TqdzDataSet::~TqdzDataSet() { qdzDataSets().Remove(this); }

void TqdzDataSet::SetName(std::string_view Value) {
  TqdzDialogComponent::SetName(Value);
  if (!Value.empty() && FUserName.empty()) FUserName = Value;
}

void TqdzDataSet::SetUserName(std::string_view Value) {
  if (Trim(Value).empty()) throw Exception(qdzResources().Get("prInvProp"));
  FUserName = Value;
}

Variant TqdzDataSet::GetValue(const std::string&) { return Null(); }

TqdzFieldType TqdzDataSet::GetFieldType(const std::string&) { return fftNumeric; }

// TqdzDataSetItem

TqdzDataSetItem::TqdzDataSetItem(TCollection* ACollection) : TCollectionItem(ACollection) { (void)kDataSetsPublished; }

void TqdzDataSetItem::Bind(TqdzDataSet* Value) {
  FDataSet = Value;
  FComponent = Value;
  // The report hears of the dataset's end wherever the dataset lives.
  auto* list = dynamic_cast<TqdzReportDataSets*>(Collection());
  if (Value && list && list->Report()) list->Report()->FreeNotification(Value);
}

void TqdzDataSetItem::SetDataSet(TqdzDataSet* Value) {
  Bind(Value);
  FDataSetName = Value ? Value->UserName() : std::string();
}

std::string TqdzDataSetItem::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TqdzDataSetItem::SetDataSetName(std::string_view Value) {
  FDataSetName = Value;
  if (Value.empty()) {
    Bind(nullptr);
    return;
  }
  auto* list = dynamic_cast<TqdzReportDataSets*>(Collection());
  if (list && list->Report()) Bind(list->Report()->FindDataSet(FDataSet, Value));
}

void TqdzDataSetItem::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzDataSetItem*>(Source);
  if (!source) return;
  Bind(source->FDataSet);
  FDataSetName = source->FDataSetName;
}

// TqdzReportDataSets

TqdzReportDataSets::TqdzReportDataSets(TqdzReport* AReport) : TCollection(DataSetItemFactory()), FReport(AReport) {}

TqdzDataSetItem* TqdzReportDataSets::Add(TqdzDataSet* DataSet) {
  auto* item = static_cast<TqdzDataSetItem*>(TCollection::Add());
  item->SetDataSet(DataSet);
  return item;
}

TqdzDataSetItem* TqdzReportDataSets::Items(int Index) const {
  return static_cast<TqdzDataSetItem*>(TCollection::Items(Index));
}

TqdzDataSetItem* TqdzReportDataSets::Find(const TqdzDataSet* DataSet) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->DataSet() == DataSet) return Items(i);
  return nullptr;
}

TqdzDataSetItem* TqdzReportDataSets::Find(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i) {
    const TqdzDataSet* dataSet = Items(i)->DataSet();
    if (dataSet && SameText(dataSet->UserName(), Name)) return Items(i);
  }
  return nullptr;
}

void TqdzReportDataSets::Delete(std::string_view Name) { delete Find(Name); }

void TqdzReportDataSets::Remove(const TComponent* Component) {
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Holds(Component)) delete Items(i);
}

// The global list

void TqdzGlobalDataSetList::Remove(TqdzDataSet* DataSet) {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), DataSet), FItems.end());
}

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
    if (IsReport(Owner) && IsReport(candidate->Owner()) && candidate->Owner() != Owner) continue;
    result = candidate;
    break;
  }
  list.Unlock();
  return result;
}

// The tree's resolution of a dataset name

TqdzDataSet* TqdzComponent::FindDataSet(TqdzDataSet* DataSet, std::string_view DSName) {
  auto* report = dynamic_cast<TqdzReport*>(IsReport() ? this : GetReport());
  if (!report || report->EngineOptions()->UseGlobalDataSetList()) return qdzFindDataSet(DataSet, DSName, report);
  TqdzDataSetItem* item = report->DataSets()->Find(DSName);
  return item ? item->DataSet() : nullptr;
}

}  // namespace quil
