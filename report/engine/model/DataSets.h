#pragma once
// What the report knows of its data: the non-visual dialog component that
// datasets are, the abstract dataset with the user name templates refer to
// it by, the report's list of the datasets it uses, and the process-wide
// list of every dataset alive, through which names are resolved.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/Variant.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/model/ComponentTree.h"

namespace quil {

class TqdzReport;

// A report object that wraps a non-visual component and shows as a 28 x 28
// icon; not printed, so no prepared page shows it.
class TqdzDialogComponent : public TqdzReportComponent {
public:
  explicit TqdzDialogComponent(TComponent* AOwner = nullptr);
  ~TqdzDialogComponent() override;

  TComponent* Component() const { return FComponent.get(); }
  TBitmap* Image() const { return FImage.get(); }
  bool ImageIsLoaded() const { return FImageIsLoaded; }
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value) { FImageIndex = Value; }

  // The size is fixed.
  void SetWidth(double Value) override;
  void SetHeight(double Value) override;

protected:
  std::unique_ptr<TComponent> FComponent;
  std::unique_ptr<TBitmap> FImage;
  bool FImageIsLoaded = false;
  int32_t FImageIndex = -1;
};

enum TqdzRangeBegin { rbFirst, rbCurrent };
enum TqdzRangeEnd { reLast, reCurrent, reCount };
enum TqdzFieldType { fftNumeric, fftString, fftBoolean };
PTypeInfo PublishedType(TqdzRangeBegin);
PTypeInfo PublishedType(TqdzRangeEnd);

// A named source of rows and fields. Templates name it by its user name
// ("qdzDBDataset1"), which a rename does not change once set.
class TqdzDataSet : public TqdzDialogComponent {
public:
  using TCheckEOFEvent = std::function<void(TObject* Sender, bool& Eof)>;

  // Joins the global dataset list, which it leaves when freed.
  explicit TqdzDataSet(TComponent* AOwner = nullptr);
  ~TqdzDataSet() override;

  // The rename of the tree; a dataset without user name takes the new one.
  void SetName(std::string_view Value) override;
  const std::string& UserName() const { return FUserName; }
  // "prInvProp" for a name of blanks only.
  virtual void SetUserName(std::string_view Value);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool CloseDataSource() const { return FCloseDataSource; }
  void SetCloseDataSource(bool Value) { FCloseDataSource = Value; }
  bool OpenDataSource() const { return FOpenDataSource; }
  void SetOpenDataSource(bool Value) { FOpenDataSource = Value; }
  TqdzRangeBegin RangeBegin() const { return FRangeBegin; }
  void SetRangeBegin(TqdzRangeBegin Value) { FRangeBegin = Value; }
  TqdzRangeEnd RangeEnd() const { return FRangeEnd; }
  void SetRangeEnd(TqdzRangeEnd Value) { FRangeEnd = Value; }
  int32_t RangeEndCount() const { return FRangeEndCount; }
  void SetRangeEndCount(int32_t Value) { FRangeEndCount = Value; }
  // The report that initialised the dataset for a run; its errors go there.
  TqdzReport* ReportRef() const { return FReportRef; }
  void SetReportRef(TqdzReport* Value) { FReportRef = Value; }

  // The value of a field as templates name it; Null here.
  virtual Variant GetValue(const std::string& Index);
  // Its kind; numeric here.
  virtual TqdzFieldType GetFieldType(const std::string& Index);

  TNotifyEvent OnFirst, OnNext, OnPrior, OnOpen, OnClose;
  TCheckEOFEvent OnCheckEOF;

protected:
  bool FCloseDataSource = false;
  bool FEnabled = true;
  bool FEof = false;
  bool FOpenDataSource = true;
  TqdzRangeBegin FRangeBegin = rbFirst;
  TqdzRangeEnd FRangeEnd = reLast;
  int32_t FRangeEndCount = 0;
  TqdzReport* FReportRef = nullptr;
  std::string FUserName;
  bool FInitialized = false;
  int32_t FRecNo = 0;
};

class TqdzReportDataSets;

class TqdzDataSetItem : public TCollectionItem {
public:
  explicit TqdzDataSetItem(TCollection* ACollection = nullptr);

  TqdzDataSet* DataSet() const { return FDataSet; }
  // Also takes the dataset's user name (empty for none).
  void SetDataSet(TqdzDataSet* Value);
  // The dataset's user name when one is set, else the name stored.
  std::string DataSetName() const;
  // Stores the name; none for an empty one, else the report's resolution.
  void SetDataSetName(std::string_view Value);

  void Assign(const TPersistent* Source) override;
  // The item's dataset is Component: compared as the component it was when
  // set, since a dataset being freed is no dataset any more.
  bool Holds(const TComponent* Component) const { return Component && Component == FComponent; }

private:
  void Bind(TqdzDataSet* Value);

  TqdzDataSet* FDataSet = nullptr;
  TComponent* FComponent = nullptr;
  std::string FDataSetName;
};

class TqdzReportDataSets : public TCollection {
public:
  explicit TqdzReportDataSets(TqdzReport* AReport);

  TqdzReport* Report() const { return FReport; }
  TqdzDataSetItem* Add(TqdzDataSet* DataSet);
  TqdzDataSetItem* Items(int Index) const;
  // The item holding the dataset, or null.
  TqdzDataSetItem* Find(const TqdzDataSet* DataSet) const;
  // Frees every item holding that component (a dataset being freed).
  void Remove(const TComponent* Component);
  // The first item whose dataset's user name is Name (ASCII case ignored).
  TqdzDataSetItem* Find(std::string_view Name) const;
  // Frees that item.
  void Delete(std::string_view Name);

private:
  TqdzReport* FReport;
};

// Every dataset alive, in creation order.
class TqdzGlobalDataSetList {
public:
  // Nothing to lock here: one thread uses the list.
  void Lock() {}
  void Unlock() {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TqdzDataSet* Items(int Index) const { return FItems[static_cast<size_t>(Index)]; }
  void Add(TqdzDataSet* DataSet) { FItems.push_back(DataSet); }
  void Remove(TqdzDataSet* DataSet);

private:
  std::vector<TqdzDataSet*> FItems;
};

TqdzGlobalDataSetList& qdzDataSets();

// None for an empty name; DataSet without an owner; otherwise the first
// dataset of the global list with that user name (locale-aware, any case)
// that belongs to no other report; DataSet when none does.
TqdzDataSet* qdzFindDataSet(TqdzDataSet* DataSet, std::string_view Name, TComponent* Owner);

}  // namespace quil
