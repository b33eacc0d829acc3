#include "report/engine/model/DBDataSet.h"

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/WideStrings.h"
#include "report/engine/model/Report.h"

namespace quil {

namespace {

bool RegisterDBDataSet() {
  // The program's table classes, as the dataset's properties name them.
  PublishedClass<TFDMemTable>("TFDMemTable", "TComponent");
  PublishedClass<TDataSource>("TDataSource", "TComponent");
  PublishedClass<TqdzDBDataset>("TqdzDBDataset", "TqdzCustomDBDataSet")
      .Property("DataSet", &TqdzDBDataset::DataSet, &TqdzDBDataset::SetDataSet)
      .Type(ClassType("TFDMemTable"))
      .Stored(&TqdzDBDataset::IsDataStored)
      .Property("DataSource", &TqdzDBDataset::DataSource, &TqdzDBDataset::SetDataSource)
      .Type(ClassType("TDataSource"))
      .Stored(&TqdzDBDataset::IsDataStored)
      .Property("BCDToCurrency", &TqdzDBDataset::BCDToCurrency, &TqdzDBDataset::SetBCDToCurrency);
  return true;
}

const bool kDBDataSetPublished = RegisterDBDataSet();

}  // namespace

TqdzDBDataset::TqdzDBDataset(TComponent* AOwner) : TqdzCustomDBDataSet(AOwner) { (void)kDBDataSetPublished; }

TqdzDBDataset::~TqdzDBDataset() {
  TellRunsFreed("dataset");
  Unhook();
}

bool TqdzDBDataset::IsDataStored() const { return dynamic_cast<const TqdzReport*>(Owner()) == nullptr; }

void TqdzDBDataset::Bind() {
  // The table read is the one given, directly or through the source, with
  // a link of its own: a source's table freed, or replaced in the source
  // and freed, is forgotten too.
  TFDMemTable* table = GetDataSet();
  if (table != FDS) Forget();
  SetLink(FDS, table);
}

void TqdzDBDataset::Forget() {
  FFieldObjects.assign(FFieldObjects.size(), nullptr);
  FBookmark.clear();
  FInitialized = false;
}

void TqdzDBDataset::SetDataSet(TFDMemTable* Value) {
  SetLink(FDataSet, Value);
  if (Value) SetLink(FDataSource, static_cast<TDataSource*>(nullptr));
  Bind();
}

void TqdzDBDataset::SetDataSource(TDataSource* Value) {
  SetLink(FDataSource, Value);
  if (Value) SetLink(FDataSet, static_cast<TFDMemTable*>(nullptr));
  Bind();
}

TFDMemTable* TqdzDBDataset::GetDataSet() const {
  if (FDataSet) return FDataSet;
  if (FDataSource) return FDataSource->DataSet();
  return nullptr;
}

void TqdzDBDataset::Notification(TComponent* AComponent, TOperation Operation) {
  TqdzCustomDBDataSet::Notification(AComponent, Operation);
  // A table or source that only changes owner is still read, with its link
  // and the events this dataset hooked on it: the dataset hands them back
  // when it ends. One that is freed has taken every link with it already;
  // the pointers follow.
  if (Operation != opRemove || !AComponent || !AComponent->Destroying()) return;
  if (AComponent == FHooked) {
    FHooked = nullptr;
    Unhook();
  }
  if (AComponent == FDS) {
    FDS = nullptr;
    Forget();
  }
  const bool sourceGone = AComponent == FDataSource;
  if (AComponent == FDataSet) FDataSet = nullptr;
  if (AComponent == FDataSource) FDataSource = nullptr;
  // Without its source the dataset reads no table; a run keeps the table
  // it hooked until its end.
  if (sourceGone && !FHooked) Bind();
}

// A dataset's hook in one of a table's events. Each hook calls the handler
// it replaced, so the datasets hooked on one table form a chain from the
// table's event down to the table's own handler; a hook of this type is
// told apart from any other handler, so that a dataset leaving finds its
// place in the chain, whoever hooked after it. The dataset and what the
// hook replaced are held in a state the hook shares with the dataset: a
// handler of the program's own, put over the hook and calling it, may keep
// a copy of the hook for longer than the dataset lives. The dataset leaving
// clears the state's dataset, and such a copy then only passes the call on.
struct TqdzDBDataset::THookState {
  TqdzDBDataset* Data = nullptr;
  TDataSetNotifyEvent Replaced;
};

struct TqdzDBDataset::TTableHook {
  std::shared_ptr<THookState> State;
  bool Open;
  void operator()(TFDMemTable& Table) const {
    // The call may replace the handler holding this hook: the state lives
    // on to its end.
    const std::shared_ptr<THookState> state = State;
    const bool open = Open;
    if (open) {
      if (state->Data) state->Data->AfterOpen(&Table);
      if (state->Replaced) state->Replaced(Table);
    } else {
      if (state->Replaced) state->Replaced(Table);
      // The handler passed to may have freed the dataset.
      if (state->Data) state->Data->BeforeClose(&Table);
    }
  }
};

void TqdzDBDataset::Unchain(TDataSetNotifyEvent& Event, std::shared_ptr<THookState>& State) {
  if (!State) return;
  // The dataset's hook calls what it replaced: whatever called the hook
  // calls that now. A handler of another kind met first was put over the
  // chain by someone else, who keeps what it replaced: the hook stays
  // there, passing calls on and calling this dataset no more.
  TDataSetNotifyEvent* link = &Event;
  while (const TTableHook* hook = link->target<TTableHook>()) {
    if (hook->State == State) {
      TDataSetNotifyEvent replaced = std::move(State->Replaced);
      *link = std::move(replaced);
      break;
    }
    link = &hook->State->Replaced;
  }
  State->Data = nullptr;
  State.reset();
}

void TqdzDBDataset::Unhook() {
  if (!FHooked) {
    // A table freed took its events with it; copies of the hooks kept
    // elsewhere call this dataset no more.
    for (std::shared_ptr<THookState>* state : {&FOpenHook, &FCloseHook})
      if (*state) {
        (*state)->Data = nullptr;
        state->reset();
      }
    return;
  }
  Unchain(FHooked->AfterOpen, FOpenHook);
  Unchain(FHooked->BeforeClose, FCloseHook);
  SetLink(FHooked, static_cast<TFDMemTable*>(nullptr));
}

void TqdzDBDataset::Initialize() {
  Bind();
  if (!FDS) throw Exception(Format(qdzResources().Get("dbNotConn"), {Name()}));
  Unhook();
  SetLink(FHooked, FDS);
  FOpenHook = std::make_shared<THookState>(THookState{this, std::move(FDS->AfterOpen)});
  FCloseHook = std::make_shared<THookState>(THookState{this, std::move(FDS->BeforeClose)});
  FDS->AfterOpen = TTableHook{FOpenHook, true};
  FDS->BeforeClose = TTableHook{FCloseHook, false};
  FRangeEndReached = false;
  FInitialized = false;
}

void TqdzDBDataset::Finalize() {
  if (FDS) {
    if (!FBookmark.empty()) {
      if (FDS->Active() && FDS->BookmarkValid(FBookmark)) {
        FDS->GotoBookmark(FBookmark);
        qdzCheckRunsIntact();
      }
      FDS->FreeBookmark(FBookmark);
    }
    if (FCloseDataSource) Close();
    Unhook();
  }
  FInitialized = false;
}

void TqdzDBDataset::Open() {
  if (FInitialized) return;
  if (!FDS) Bind();
  if (!FDS) throw Exception(Format(qdzResources().Get("dbNotConn"), {Name()}));
  FInitialized = true;
  // The table's events are the program's code: a run it freed something
  // of stops as each returns.
  FDS->Open();
  qdzCheckRunsIntact();
  AfterOpen(FDS);
  if (FRangeBegin == rbCurrent || FRangeEnd == reCurrent)
    FBookmark = FDS->GetBookmark();
  else
    FDS->FreeBookmark(FBookmark);
  TqdzDataSet::Open();
}

void TqdzDBDataset::Close() {
  TqdzDataSet::Close();
  BeforeClose(FDS);
  if (FDS) {
    FDS->Close();
    qdzCheckRunsIntact();
  }
}

void TqdzDBDataset::AfterOpen(TFDMemTable*) {
  TStringList names;
  GetFieldList(names);
  FFields.Clear();
  FFields.AddStrings(names);
  FFieldObjects.assign(static_cast<size_t>(FFields.Count()), nullptr);
  for (int i = 0; i < FFields.Count(); ++i)
    FFieldObjects[static_cast<size_t>(i)] = FDS ? FDS->FindField(ConvertAlias(FFields[i])) : nullptr;
}

void TqdzDBDataset::BeforeClose(TFDMemTable*) {
  if (FDS) FDS->FreeBookmark(FBookmark);
  FInitialized = false;
}

void TqdzDBDataset::First() {
  Open();
  if (FRangeBegin == rbCurrent && !FBookmark.empty() && FDS->BookmarkValid(FBookmark))
    FDS->GotoBookmark(FBookmark);
  else
    FDS->First();
  qdzCheckRunsIntact();
  FRangeEndReached = false;
  TqdzDataSet::First();
}

void TqdzDBDataset::Next() {
  Open();
  FRangeEndReached = false;
  if (FRangeEnd == reCurrent && FDS->CompareBookmarks(FDS->GetBookmark(), FBookmark) == 0) {
    FRangeEndReached = true;
    return;
  }
  FDS->Next();
  qdzCheckRunsIntact();
  TqdzDataSet::Next();
}

void TqdzDBDataset::Prior() {
  Open();
  FDS->Prior();
  qdzCheckRunsIntact();
  TqdzDataSet::Prior();
}

bool TqdzDBDataset::Eof() {
  Open();
  return TqdzDataSet::Eof() || FDS->Eof() || FRangeEndReached;
}

int TqdzDBDataset::RecordCount() {
  Open();
  return FDS->RecordCount();
}

void TqdzDBDataset::GetFieldList(TStrings& List) {
  List.Clear();
  if (FAliases.Count() > 0) {
    for (int i = 0; i < FAliases.Count(); ++i) {
      const std::string line = FAliases[i];
      const size_t eq = line.find('=');
      const std::string field = eq == std::string::npos ? line : line.substr(0, eq);
      if (StartsStr("-", field)) continue;
      List.Add(eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
    return;
  }
  TFDMemTable* table = GetDataSet();
  if (!table) return;
  try {
    for (int i = 0; i < table->FieldCount(); ++i) List.Add(table->Fields(i)->FieldName());
  } catch (const Exception&) {
    // What was listed stays.
  }
}

TField* TqdzDBDataset::FieldOf(const std::string& Index, bool& Found) const {
  const int i = FFields.IndexOf(Index);
  Found = i >= 0;
  if (!Found || static_cast<size_t>(i) >= FFieldObjects.size()) return nullptr;
  return FFieldObjects[static_cast<size_t>(i)];
}

std::string TqdzDBDataset::FieldNotFound(const std::string& Index) {
  const std::string text = qdzResources().Get("dbFldNotFound") + " " + FUserName + ".\"" + Index + "\"";
  if (FReportRef) FReportRef->Errors().Add(FReportRef->CurObject() + ": " + text);
  return text;
}

Variant TqdzDBDataset::GetValue(const std::string& Index) {
  Open();
  bool found = false;
  TField* field = FieldOf(Index, found);
  if (!found) {
    FieldNotFound(Index);
    return Null();
  }
  if (!field || field->IsNull()) return Null();
  switch (field->DataType()) {
    case ftLargeint:
      return Variant(static_cast<long long>(field->AsLargeInt()));
    case ftBlob:
    case ftMemo:
      return Variant(field->AsString());
    case ftSingle:
      return Variant(field->AsFloat());
    default:
      return field->Value();
  }
}

std::string TqdzDBDataset::GetDisplayText(const std::string& Index) {
  TFDMemTable* table = GetDataSet();
  if (!table || !table->Active()) return FUserName + ".\"" + Index + "\"";
  Open();
  if (FFields.Count() > 0) {
    bool found = false;
    TField* field = FieldOf(Index, found);
    if (!found) return FieldNotFound(Index);
    return field ? field->DisplayText() : std::string();
  }
  return FDS->FieldByName(Index)->DisplayText();
}

int TqdzDBDataset::GetDisplayWidth(const std::string& Index) {
  const std::string name = ConvertAlias(Index);
  TFDMemTable* table = GetDataSet();
  if (!table) return 10;
  if (TField* field = table->FindField(name)) return field->DisplayWidth();
  const int def = table->FieldDefs().IndexOf(name);
  if (def < 0) return 10;
  switch (table->FieldDefs()[def].DataType) {
    case ftString:
      return table->FieldDefs()[def].Size;
    case ftDateTime:
      return 20;
    case ftLargeint:
      return 15;
    default:
      return 10;
  }
}

TqdzFieldType TqdzDBDataset::GetFieldType(const std::string& Index) {
  TFDMemTable* table = GetDataSet();
  TField* field = table ? table->FindField(ConvertAlias(Index)) : nullptr;
  if (!field) return fftNumeric;
  switch (field->DataType()) {
    case ftString:
    case ftMemo:
      return fftString;
    case ftBoolean:
      return fftBoolean;
    default:
      return fftNumeric;
  }
}

bool TqdzDBDataset::IsBlobField(const std::string& FieldName) {
  bool found = false;
  TField* field = FieldOf(FieldName, found);
  return found && field && field->IsBlob();
}

void TqdzDBDataset::AssignBlobTo(const std::string& FieldName, TObject* Obj) {
  Open();
  bool found = false;
  TField* field = FieldOf(FieldName, found);
  if (!field || !field->IsBlob() || !Obj) return;
  if (auto* lines = dynamic_cast<TqdzWideStrings*>(Obj)) {
    if (field->DataType() == ftMemo) lines->SetText(field->AsString());
  } else if (auto* stream = dynamic_cast<TStream*>(Obj)) {
    field->SaveToStream(*stream);
    stream->SetPosition(0);
  }
}

}  // namespace quil
