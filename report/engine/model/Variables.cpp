/*
 * Keeps named values in one flat, ordered list, where position alone ties a variable to the header
 * above it. Lookups scan from the front, so the first of several equal names wins, and edits by
 * category work on the run between two headers. Loading goes from file to stream to XML item, and
 * saving runs the other way; both leave the attributes to the serializer. The keyed table for
 * scripts reuses the same item type, with its keys turned into text.
 */
#include "report/engine/model/Variables.h"

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

const bool kVariablePublished = PublishedClass<TqdzVariable>("TqdzVariable", "TCollectionItem")
                                    .Property(
                                        "Name", [](const TqdzVariable& v) { return v.Name(); },
                                        [](TqdzVariable& v, std::string s) { v.SetName(s); })
                                    .Property(
                                        "Value", [](const TqdzVariable& v) { return v.Value(); },
                                        [](TqdzVariable& v, Variant value) { v.SetValue(value); });

// The empty check comes first, so an unnamed variable counts as an ordinary one. For " Sales" this
// is true, and CategoryOf copies from the second character, giving "Sales".
bool IsHeader(const std::string& Name) { return !Name.empty() && Name[0] == ' '; }

// A header's category: the rest of its name, 255 characters at most.
std::string CategoryOf(const std::string& Header) { return Copy(Header, 2, 255); }

// Both collections create their items through this factory, which is what makes the static_casts
// to TqdzVariable below valid.
TCollectionItemFactory VariableFactory() {
  return []() -> TCollectionItem* { return new TqdzVariable(); };
}

}  // namespace

// TqdzVariable

TqdzVariable::TqdzVariable(TCollection* ACollection) : TCollectionItem(ACollection) { (void)kVariablePublished; }

// A null Source fails the cast too and changes nothing.
void TqdzVariable::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TqdzVariable*>(Source);
  if (!source) return;
  FName = source->FName;
  FValue = source->FValue;
}

// TqdzVariables

TqdzVariables::TqdzVariables() : TCollection(VariableFactory()) {}

TqdzVariable* TqdzVariables::Add() { return static_cast<TqdzVariable*>(TCollection::Add()); }

TqdzVariable* TqdzVariables::Insert(int Index) { return static_cast<TqdzVariable*>(TCollection::Insert(Index)); }

TqdzVariable* TqdzVariables::Items(int Index) const { return static_cast<TqdzVariable*>(TCollection::Items(Index)); }

// Headers take part with their leading space, so "Sales" does not find the header " Sales".
int TqdzVariables::IndexOf(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), Name)) return i;
  return -1;
}

// A stored Null and a missing name give the same result; IndexOf tells them apart.
Variant TqdzVariables::Variables(std::string_view Name) const {
  const int i = IndexOf(Name);
  return i < 0 ? Null() : Items(i)->Value();
}

// An existing variable keeps its place, and with it its category.
void TqdzVariables::SetVariable(std::string_view Name, const Variant& Value) {
  const int i = IndexOf(Name);
  TqdzVariable* variable = i < 0 ? Add() : Items(i);
  if (i < 0) variable->SetName(Name);
  variable->SetValue(Value);
}

int TqdzVariables::IndexOfCategory(std::string_view Name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& name = Items(i)->Name();
    if (IsHeader(name) && AnsiSameText(CategoryOf(name), Name)) return i;
  }
  return -1;
}

void TqdzVariables::GetCategoriesList(TStrings& List, bool ClearList) const {
  if (ClearList) List.Clear();
  for (int i = 0; i < Count(); ++i)
    if (IsHeader(Items(i)->Name())) List.Add(CategoryOf(Items(i)->Name()));
}

// With "A", " Sales", "B", "C", the category "Sales" has its header at 1, so reading starts at 2
// and lists B and C; "" starts at 0 and lists only A.
void TqdzVariables::GetVariablesList(std::string_view Category, TStrings& List) const {
  List.Clear();
  int start = 0;
  if (!Category.empty()) {
    start = IndexOfCategory(Category);
    if (start < 0) return;
    ++start;
  }
  for (int i = start; i < Count(); ++i) {
    const std::string& name = Items(i)->Name();
    if (name.empty() || IsHeader(name)) break;
    List.Add(name);
  }
}

void TqdzVariables::DeleteCategory(std::string_view Name) {
  const int header = IndexOfCategory(Name);
  if (header < 0) return;
  // Each deletion moves the next item down to this same index, so the loop below never advances
  // it.
  Delete(header);
  while (header < Count() && !IsHeader(Items(header)->Name())) Delete(header);
}

// Given a header's full name, space included, this removes the header alone, and its variables
// fall to the category before it.
void TqdzVariables::DeleteVariable(std::string_view Name) {
  const int i = IndexOf(Name);
  if (i >= 0) Delete(i);
}

void TqdzVariables::AddVariable(std::string_view ACategory, std::string_view AName, const Variant& AValue) {
  const int header = IndexOfCategory(ACategory);
  if (header < 0) return;
  // The search covers the whole list, so a variable found under another category stays there.
  if (const int i = IndexOf(AName); i >= 0) {
    Items(i)->SetValue(AValue);
    return;
  }
  // With the header at 1, two variables and the next header at 4, end stops at 4 and the new
  // variable goes in before that header.
  int end = header + 1;
  while (end < Count() && !IsHeader(Items(end)->Name())) ++end;
  TqdzVariable* variable = Insert(end);
  variable->SetName(AName);
  variable->SetValue(AValue);
}

void TqdzVariables::LoadFromFile(const std::string& FileName) {
  // Opened before anything is cleared, so a file that cannot be opened leaves the list as it was.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TqdzVariables::SaveToFile(const std::string& FileName) {
  WriteFileReplacing(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

void TqdzVariables::LoadFromStream(TStream& Stream) {
  // Cleared before parsing, so a document that fails to parse leaves the list empty.
  Clear();
  TqdzXMLDocument document;
  document.LoadFromStream(Stream);
  if (SameText(document.Root()->Name(), "variables")) LoadFromXMLItem(*document.Root(), document.OldVersion());
}

void TqdzVariables::LoadFromXMLItem(TqdzXMLItem& Item, bool OldXMLFormat) {
  Clear();
  TqdzXMLSerializer serializer;
  // Set before the first item is read, since it governs how the attributes are taken.
  serializer.SetOldFormat(OldXMLFormat);
  for (int i = 0; i < Item.Count(); ++i) {
    TqdzXMLItem& child = *Item.Items(i);
    if (!SameText(child.Name(), "item")) continue;
    // Items are appended in document order without merging equal names, which keeps variables
    // under their headers.
    serializer.XMLToObj(child.Text(), Add());
  }
}

void TqdzVariables::SaveToStream(TStream& Stream) {
  TqdzXMLDocument document;
  document.SetAutoIndent(true);
  // LoadFromStream accepts only this root name, in any letter case.
  document.Root()->SetName("variables");
  SaveToXMLItem(*document.Root());
  document.SaveToStream(Stream);
}

void TqdzVariables::SaveToXMLItem(TqdzXMLItem& Item) {
  TqdzXMLSerializer serializer;
  for (int i = 0; i < Count(); ++i) Item.Add("item")->SetText(serializer.ObjToXML(Items(i)));
}

// TqdzArray

TqdzArray::TqdzArray() : TCollection(VariableFactory()) {}

TqdzVariable* TqdzArray::Items(int Index) const { return static_cast<TqdzVariable*>(TCollection::Items(Index)); }

int TqdzArray::IndexOf(const Variant& Key) const {
  // Converted once for the whole scan; the number 1 and the text "1" reach the same entry.
  const std::string key = VarToStr(Key);
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), key)) return i;
  return -1;
}

Variant TqdzArray::Variables(const Variant& Key) const {
  const int i = IndexOf(Key);
  return i < 0 ? Null() : Items(i)->Value();
}

void TqdzArray::SetVariable(const Variant& Key, const Variant& Value) {
  const int i = IndexOf(Key);
  TqdzVariable* entry = i < 0 ? static_cast<TqdzVariable*>(Add()) : Items(i);
  if (i < 0) entry->SetName(VarToStr(Key));
  entry->SetValue(Value);
}

TqdzVariables& qdzGlobalVariables() {
  static TqdzVariables variables;
  return variables;
}

}  // namespace quil
