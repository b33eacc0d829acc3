#pragma once
// The report dataset over a memory table of the program, given directly or
// through a data source: the application's month report reads its rows
// through one ("qdzDBDataset1"). For the time of a run the dataset hooks
// itself into the table's open and close, so that a table closed from
// outside is opened again, with its field list rebuilt, at the next read.
#include <memory>
#include <string>
#include <vector>

#include "platform/data/MemTable.h"
#include "report/engine/model/DataSets.h"

namespace quil {

class TqdzDBDataset : public TqdzCustomDBDataSet {
public:
  explicit TqdzDBDataset(TComponent* AOwner = nullptr);
  // Gives the table its own hooks back when a run left them installed.
  ~TqdzDBDataset() override;

  TFDMemTable* DataSet() const { return FDataSet; }
  // Clears DataSource when set.
  void SetDataSet(TFDMemTable* Value);
  TDataSource* DataSource() const { return FDataSource; }
  // Clears DataSet when set.
  void SetDataSource(TDataSource* Value);
  // DataSet, else the data source's table, else none.
  TFDMemTable* GetDataSet() const;
  // The table read during a run.
  TFDMemTable* DS() const { return FDS; }
  bool BCDToCurrency() const { return FBCDToCurrency; }
  void SetBCDToCurrency(bool Value) { FBCDToCurrency = Value; }
  // The table and the source are stored only on a form, not in a report.
  bool IsDataStored() const;
  const TBookmark& Bookmark() const { return FBookmark; }

  // "dbNotConn" without a table; otherwise the table's hooks are taken over.
  void Initialize() override;
  // Back to the saved row, closed with CloseDataSource, hooks given back.
  void Finalize() override;
  // Opens the table whatever OpenDataSource says, rebuilds the field list
  // and keeps the current row for a range that starts or ends there.
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() override;
  int RecordCount() override;
  // The aliases of the visible fields, else the table's field names.
  void GetFieldList(TStrings& List) override;
  // Null and an error line in the report for a field it does not have.
  Variant GetValue(const std::string& Index) override;
  // The reference text itself while the table is closed.
  std::string GetDisplayText(const std::string& Index) override;
  int GetDisplayWidth(const std::string& Index) override;
  TqdzFieldType GetFieldType(const std::string& Index) override;
  bool IsBlobField(const std::string& FieldName) override;
  // Into TqdzWideStrings (memo text) or a stream (the bytes, rewound).
  void AssignBlobTo(const std::string& FieldName, TObject* Obj) override;

  // What the dataset does when the table opens or closes, from its own
  // Open and Close or, while hooked, from the table's events.
  void AfterOpen(TFDMemTable* Table);
  void BeforeClose(TFDMemTable* Table);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  // The attached field of a visible name, or null when the name is not in
  // the list (Found false).
  TField* FieldOf(const std::string& Index, bool& Found) const;
  // "Field not found:" with the user name and field, into the report's errors.
  std::string FieldNotFound(const std::string& Index);
  struct THookState;
  struct TTableHook;
  // The dataset's hook taken out of the chain that starts at the table's
  // Event, what it replaced put in its place; the hook's state let go.
  void Unchain(TDataSetNotifyEvent& Event, std::shared_ptr<THookState>& State);
  // The table's events without this dataset's hooks, whatever order the
  // datasets hooked on the same table come and go in.
  void Unhook();
  // FDS becomes the table given, with its link.
  void Bind();
  // What was read of the table: its fields, the kept row, the opening.
  void Forget();

  TBookmark FBookmark;
  TFDMemTable* FDataSet = nullptr;
  TDataSource* FDataSource = nullptr;
  TFDMemTable* FDS = nullptr;
  // The end a range that ends at the current row reached.
  bool FRangeEndReached = false;
  bool FBCDToCurrency = false;
  // The states of the hooks in the table's open and close.
  std::shared_ptr<THookState> FOpenHook;
  std::shared_ptr<THookState> FCloseHook;
  // The table whose hooks are ours.
  TFDMemTable* FHooked = nullptr;
  // The field of each entry of FFields, by index.
  std::vector<TField*> FFieldObjects;
};

}  // namespace quil
