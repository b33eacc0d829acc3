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
#include "foundation/runtime/StringList.h"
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
  // The toolbar image, made when the icon is first drawn (null before):
  // a report's every data band has a dataset of this kind, never drawn.
  TBitmap* Image() const { return FImage.get(); }
  bool ImageIsLoaded() const { return FImageIsLoaded; }
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value) { FImageIndex = Value; }

  // The size is fixed.
  void SetWidth(double Value) override;
  void SetHeight(double Value) override;
  // The icon at Left, Top whatever the scale and offset: a light box with
  // the class's toolbar image and the name below it.
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;
  // "pLeft" and "pTop", the rounded position, when on a report.
  void DefineProperties(TFiler& Filer) override;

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
// ("qdzDBDataset1"), which a rename does not change once set. The base is
// a cursor over no fields whose range can end after a count of rows.
class TqdzDataSet : public TqdzDialogComponent {
public:
  using TCheckEOFEvent = std::function<void(TObject* Sender, bool& Eof)>;

  // Joins the global dataset list, which it leaves when freed.
  explicit TqdzDataSet(TComponent* AOwner = nullptr);
  ~TqdzDataSet() override;

  // The rename of the tree; a dataset without user name takes the new one.
  void SetName(std::string_view Value) override;
  const std::string& UserName() const { return FUserName; }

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
  // Forgotten when that report is freed.
  TqdzReport* ReportRef() const { return FReportRef; }
  void SetReportRef(TqdzReport* Value);
  bool Initialized() const { return FInitialized; }
  int32_t RecNo() const { return FRecNo; }

  // Index and FieldName are field names as templates write them.
  // Text to show; empty here.
  virtual std::string GetDisplayText(const std::string& Index);
  // Characters to show it in; 10 here.
  virtual int GetDisplayWidth(const std::string& Index);
  // Its kind; numeric here.
  virtual TqdzFieldType GetFieldType(const std::string& Index);
  // Its value; Null here.
  virtual Variant GetValue(const std::string& Index);
  // "prInvProp" for a name of blanks only.
  virtual void SetUserName(std::string_view Value);
  // Before and after a run: nothing here.
  virtual void Initialize() {}
  virtual void Finalize() {}
  // OnOpen, OnClose.
  virtual void Open();
  virtual void Close();
  // Row counting and the end of a counted range; the events.
  virtual void First();
  virtual void Next();
  virtual void Prior();
  // At the end of a counted range, as OnCheckEOF may decide otherwise.
  virtual bool Eof();
  virtual int FieldsCount() { return 0; }
  virtual bool IsBlobField(const std::string& FieldName) {
    (void)FieldName;
    return false;
  }
  // The count of a range from the first row to a count; else 0.
  virtual int RecordCount();
  // A blob's content into Obj (wide strings or a stream); nothing here.
  virtual void AssignBlobTo(const std::string& FieldName, TObject* Obj) { (void)FieldName, (void)Obj; }
  // The field names; none here.
  virtual void GetFieldList(TStrings& List) { List.Clear(); }
  // GetFieldList has the name (any case).
  bool HasField(const std::string& FieldName);

  TNotifyEvent OnFirst, OnNext, OnPrior, OnOpen, OnClose;
  TCheckEOFEvent OnCheckEOF;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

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

// A dataset whose values the program gives through its events.
class TqdzUserDataSet : public TqdzDataSet {
public:
  using TGetValueEvent = std::function<void(const std::string& VarName, Variant& Value)>;
  using TNewGetValueEvent = std::function<void(TObject* Sender, const std::string& VarName, Variant& Value)>;

  explicit TqdzUserDataSet(TComponent* AOwner = nullptr);

  TStringList& Fields() { return FFields; }
  const TStringList& Fields() const { return FFields; }
  void SetFields(const TStrings& Value) { FFields.Assign(Value); }

  void GetFieldList(TStrings& List) override { List.Assign(FFields); }
  int FieldsCount() override { return FFields.Count(); }
  // Null, then OnGetValue, then OnNewGetValue (which sees the first's value).
  Variant GetValue(const std::string& Index) override;
  // The text of each event's value, the second replacing the first.
  std::string GetDisplayText(const std::string& Index) override;

  TGetValueEvent OnGetValue;
  TNewGetValueEvent OnNewGetValue;

private:
  TStringList FFields;
};

// A dataset over fields with names of their own, shown under aliases
// ("FIELD=Alias"; a field written "-FIELD" is hidden).
class TqdzCustomDBDataSet : public TqdzDataSet {
public:
  explicit TqdzCustomDBDataSet(TComponent* AOwner = nullptr);

  TStringList& FieldAliases() { return FAliases; }
  const TStringList& FieldAliases() const { return FAliases; }
  void SetFieldAliases(const TStrings& Value) { FAliases.Assign(Value); }
  // The visible names, sorted.
  const TStringList& FieldNames() const { return FFields; }

  // The alias of the first line for the field (locale-aware, any case), or
  // the name itself.
  std::string GetAlias(std::string_view FieldName) const;
  // The field of the first line with that alias, or the alias itself.
  std::string ConvertAlias(std::string_view Alias) const;
  int FieldsCount() override;

protected:
  TStringList FAliases;
  TStringList FFields;
};

// Stand-ins for database connections, which this system does not have.
class TqdzDBComponents : public TComponent {
public:
  explicit TqdzDBComponents(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  std::string GetDescription() const { return {}; }
};

class TqdzCustomDatabase : public TqdzDialogComponent {
public:
  explicit TqdzCustomDatabase(TComponent* AOwner = nullptr) : TqdzDialogComponent(AOwner) {}
  bool Connected() const { return false; }
  void SetConnected(bool) {}
  std::string DatabaseName() const { return {}; }
  void SetDatabaseName(std::string_view) {}
  bool LoginPrompt() const { return false; }
  void SetLoginPrompt(bool) {}
  TStrings* Params() const { return nullptr; }
  void SetParams(const TStrings*) {}
  std::string ToString() const { return {}; }
  void FromString(std::string_view) {}
  void SetLogin(std::string_view Login, std::string_view Password) { (void)Login, (void)Password; }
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

  // Gives back the report's link with the dataset.
  ~TqdzDataSetItem() override;

private:
  void Bind(TqdzDataSet* Value);

  TqdzDataSet* FDataSet = nullptr;
  TComponent* FComponent = nullptr;
  // The report that holds a link with the dataset for this item: it hears
  // of the dataset's end, wherever the dataset lives, and frees the item.
  TComponent* FLinkedBy = nullptr;
  std::string FDataSetName;
};

class TqdzReportDataSets : public TCollection {
public:
  explicit TqdzReportDataSets(TqdzReport* AReport);

  TqdzReport* Report() const { return FReport; }
  TqdzDataSetItem* Add(TqdzDataSet* DataSet);
  TqdzDataSetItem* Items(int Index) const;
  // For every item with a dataset: ReportRef, then Initialize.
  void Initialize();
  // Finalize of every item's dataset.
  void Finalize();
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
// Every enabled dataset with a user name, in global order, under that name
// with the dataset attached.
void qdzGetDataSetList(TStrings& List);

}  // namespace quil
