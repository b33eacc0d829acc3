/*
 * Keeps three process-wide lists of object classes, property editors and export filters, and reads
 * and writes object properties as text through the editors. A caller asks GetPropertyEditor for an
 * index, makes the editor from that item's EditorClass, gives it objects through Add, then works
 * with GetValue, SetValue, Values or Edit. The editor subclasses mostly translate between text and
 * number, and the base class moves the result to and from the objects. The lists hold plain
 * pointers to classes, bitmaps and filters, and list positions matter, because they decide which
 * editor wins. FValues is shared between filling, stepping and drawing, so Values must run before
 * a list item is drawn.
 */
#include "report/engine/model/DesignRegistries.h"

#include <algorithm>
#include <string>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/Cursors.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/model/ComponentTree.h"

namespace quil {

namespace {

constexpr TAlphaColor kSwatchOutline = 0xFF696969;

// Types match by kind and name: type records are made afresh by whoever
// publishes a property.
bool SameType(const PTypeInfo& A, const PTypeInfo& B) {
  // An empty type matches nothing, not even another empty type. That keeps the event editor's
  // item, which has no type, out of the ordinary search.
  return A && B && A->Kind == B->Kind && SameText(A->Name, B->Name);
}

bool Inherits(const TClassInfo* Class, std::string_view Ancestor) { return Class && Class->InheritsFrom(Ancestor); }

// The position in this table is the stored number: mrNone is 0 and mrYesToAll is 14. Reordering or
// inserting names would change the meaning of values already saved.
constexpr const char* kModalResultNames[] = {"mrNone",     "mrOk",       "mrCancel", "mrAbort",   "mrRetry",
                                             "mrIgnore",   "mrYes",      "mrNo",     "mrClose",   "mrHelp",
                                             "mrTryAgain", "mrContinue", "mrAll",    "mrNoToAll", "mrYesToAll"};

// A cursor's current name: the last of the names its number has.
const char* CursorName(int Value) {
  // Returns the table's own pointer, null when the number has no name.
  // TqdzCursorProperty::GetValues relies on getting that very pointer back.
  const char* name = nullptr;
  for (const TCursorIdent& ident : kCursorIdents)
    if (ident.Value == Value) name = ident.Name;
  return name;
}

}  // namespace

// Object registry

TqdzObjectCollection::TqdzObjectCollection() : TCollection([]() -> TCollectionItem* { return new TqdzObjectItem(); }) {}

TqdzObjectItem* TqdzObjectCollection::Items(int Index) const {
  // The cast holds because the factory given to TCollection in the constructor makes
  // TqdzObjectItem and nothing else.
  return static_cast<TqdzObjectItem*>(TCollection::Items(Index));
}

void TqdzObjectCollection::RegisterObject1(const TClassInfo* ClassRef, TBitmap* ButtonBmp, std::string_view ButtonHint,
                                           std::string_view CategoryName, int Flags, int ImageIndex,
                                           TqdzObjectCategories Category) {
  // Cut to 16 bits before the comparison, so that it is compared in the form it is stored: 0x10001
  // counts as 1.
  const auto flags = static_cast<uint16_t>(Flags);
  // The first registration stays: a repeat with the same flags changes neither picture, hint nor
  // category. The same class with other flags gets a second entry, and entries without a class are
  // not checked for duplicates.
  for (int i = 0; i < Count(); ++i)
    if (ClassRef && Items(i)->ClassRef == ClassRef && Items(i)->Flags == flags) return;
  auto* item = static_cast<TqdzObjectItem*>(Add());
  item->ClassRef = ClassRef;
  item->ButtonBmp = ButtonBmp;
  item->ButtonImageIndex = ImageIndex;
  item->ButtonHint = ButtonHint;
  item->CategoryName = CategoryName;
  item->Flags = flags;
  item->Category = Category;
  // A category given by the caller is kept as it is. Category entries have no class to derive one
  // from, so theirs can stay empty.
  if (ClassRef && Category.Empty()) {
    if (Inherits(ClassRef, "TqdzDataSet") || Inherits(ClassRef, "TqdzCustomDatabase"))
      item->Category = {ctData};
    else if (Inherits(ClassRef, "TqdzDialogControl") || Inherits(ClassRef, "TqdzDialogComponent"))
      item->Category = {ctDialog};
    else
      item->Category = {ctReport};
  }
}

void TqdzObjectCollection::RegisterObject(const TClassInfo* ClassRef, TBitmap* ButtonBmp,
                                          std::string_view CategoryName) {
  RegisterObject1(ClassRef, ButtonBmp, {}, CategoryName, 0, -1);
}

void TqdzObjectCollection::RegisterCategory(std::string_view CategoryName, TBitmap* ButtonBmp, int ImageIndex,
                                            std::string_view ButtonHint) {
  RegisterObject1(nullptr, ButtonBmp, ButtonHint, CategoryName, 0, ImageIndex);
}

void TqdzObjectCollection::Unregister(const TClassInfo* ClassRef) {
  // Runs from the end so that a deletion moves only items already visited. A null ClassRef matches
  // the category entries.
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->ClassRef == ClassRef) Delete(i);
}

// Property-editor registry

TqdzPropertyEditorCollection::TqdzPropertyEditorCollection()
    : TCollection([]() -> TCollectionItem* { return new TqdzPropertyEditorItem(); }) {}

TqdzPropertyEditorItem* TqdzPropertyEditorCollection::Items(int Index) const {
  return static_cast<TqdzPropertyEditorItem*>(TCollection::Items(Index));
}

// Duplicates are kept, and position settles the choice later: among items with a property name the
// newest wins, among items for a type alone the oldest.
void TqdzPropertyEditorCollection::Register(PTypeInfo PropertyType, const TClassInfo* ComponentClass,
                                            TqdzPropertyEditorClass EditorClass, std::string_view PropertyName) {
  auto* item = static_cast<TqdzPropertyEditorItem*>(Add());
  item->PropertyType = std::move(PropertyType);
  item->ComponentClass = ComponentClass;
  item->EditorClass = EditorClass;
  item->PropertyName = PropertyName;
}

// The item has neither type nor class, so the search loop can't return it; it is reached through
// FEventEditorItem alone. A second call moves the index to the new item and leaves the earlier one
// in the list.
void TqdzPropertyEditorCollection::RegisterEventEditor(TqdzPropertyEditorClass EditorClass) {
  auto* item = static_cast<TqdzPropertyEditorItem*>(Add());
  item->EditorClass = EditorClass;
  FEventEditorItem = item->Index();
}

void TqdzPropertyEditorCollection::UnRegister(TqdzPropertyEditorClass EditorClass) {
  for (int i = Count() - 1; i >= 0; --i) {
    if (Items(i)->EditorClass != EditorClass) continue;
    // Later items move down by one, so the remembered index must follow: with the event editor at
    // 8, deleting item 3 leaves it at 7.
    Delete(i);
    // The event editor keeps pointing at its own item.
    if (FEventEditorItem == i)
      FEventEditorItem = -1;
    else if (FEventEditorItem > i)
      --FEventEditorItem;
  }
}

int TqdzPropertyEditorCollection::GetPropertyEditor(const PTypeInfo& PropertyType, const TObject* Component,
                                                    std::string_view PropName) const {
  if (PropertyType) {
    const std::string type = LowerCase(PropertyType->Name);
    // "TqdzNotifyEvent" has 15 characters with "event" at 10, so it matches. The size test matters
    // for the bare name "tqdz": 4 - 5 wraps round to npos, which is also what find returns there.
    // A match ends the search even when no event editor is registered, giving -1.
    if (StartsStr("tqdz", type) && type.size() >= 5 && type.find("event") == type.size() - 5) return FEventEditorItem;
  }
  const TClassInfo* componentClass = Component ? ClassInfoOf(*Component) : nullptr;
  // The walk goes from newest to oldest and overwrites this at each match for the type alone, so
  // the lowest index remains. Such a match doesn't end the walk, since an older item with the
  // right name still goes first. With items 2 and 7 for a type alone and 5 for the same type and
  // "Name", "Name" gives 5 and "Size" gives 2.
  int general = -1;
  for (int i = Count() - 1; i >= 0; --i) {
    const TqdzPropertyEditorItem& item = *Items(i);
    if (!item.ComponentClass) {
      if (!SameType(item.PropertyType, PropertyType)) continue;
      if (item.PropertyName.empty())
        general = i;
      else if (SameText(item.PropertyName, PropName))
        return i;
    } else if (componentClass && componentClass->InheritsFrom(item.ComponentClass->ClassName()) &&
               SameText(item.PropertyName, PropName)) {
      // Class and name decide here; the item's own PropertyType is not compared.
      return i;
    }
  }
  return general;
}

// Export-filter registry

TqdzExportFilterCollection::TqdzExportFilterCollection()
    : TCollection([]() -> TCollectionItem* { return new TqdzExportFilterItem(); }) {}

TqdzExportFilterItem* TqdzExportFilterCollection::Items(int Index) const {
  return static_cast<TqdzExportFilterItem*>(TCollection::Items(Index));
}

// The list keeps a bare pointer, so a filter has to be unregistered before it is destroyed.
void TqdzExportFilterCollection::Register(TComponent* Filter) {
  if (!Filter) return;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Filter == Filter) return;
  static_cast<TqdzExportFilterItem*>(Add())->Filter = Filter;
}

void TqdzExportFilterCollection::Unregister(TComponent* Filter) {
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Filter == Filter) Delete(i);
}

// The single registries

TqdzObjectCollection& qdzObjects() {
  // A local static is built at the first call, so start-up code in other places can register
  // whatever the order of static initialisation.
  static TqdzObjectCollection objects;
  return objects;
}

TqdzPropertyEditorCollection& qdzPropertyEditors() {
  static TqdzPropertyEditorCollection editors;
  // Runs once, after editors is built. The lambda works on editors directly, because calling
  // qdzPropertyEditors from inside it would re-enter this unfinished initialisation.
  static const bool filled = [] {
    TqdzPropertyEditorCollection* e = &editors;
    e->Register(StringType("TComponentName"), nullptr, qdzMakePropertyEditor<TqdzNameProperty>, "Name");
    e->Register(IntegerType("TAlphaColor"), nullptr, qdzMakePropertyEditor<TqdzColorProperty>, "");
    // The class is looked up once, at the first use of the registry. A null result would mean any
    // class, and this editor would then serve every property called "Name" of this string type.
    e->Register(StringType(), FindClassInfo("TqdzFont"), qdzMakePropertyEditor<TqdzFontNameProperty>, "Name");
    e->Register(IntegerType("TModalResult"), nullptr, qdzMakePropertyEditor<TqdzModalResultProperty>, "");
    e->Register(IntegerType("TCursor"), nullptr, qdzMakePropertyEditor<TqdzCursorProperty>, "");
    e->Register(DateTimeType(), nullptr, qdzMakePropertyEditor<TqdzDateTimeProperty>, "");
    e->Register(DateType(), nullptr, qdzMakePropertyEditor<TqdzDateProperty>, "");
    e->Register(TimeType(), nullptr, qdzMakePropertyEditor<TqdzTimeProperty>, "");
    return true;
  }();
  (void)filled;
  return editors;
}

TqdzExportFilterCollection& qdzExportFilters() {
  static TqdzExportFilterCollection filters;
  return filters;
}

// TqdzPropertyEditor

TqdzPropertyEditor::TqdzPropertyEditor(TObject* Designer) : FDesigner(Designer) {}

// The two lists run in parallel: entry i of one belongs to entry i of the other. The setters
// dereference both without a check, so neither pointer may be null.
void TqdzPropertyEditor::Add(TObject* Component, const TPropInfo* PropInfo) {
  FCompList.push_back(Component);
  FPropList.push_back(PropInfo);
}

std::string TqdzPropertyEditor::GetName() const {
  const TPropInfo* prop = GetPropInfo();
  return prop ? prop->Name : std::string();
}

TObject* TqdzPropertyEditor::GetComponent() const { return FCompList.empty() ? nullptr : FCompList.front(); }

TObject* TqdzPropertyEditor::GetfrComponent() const { return dynamic_cast<TqdzComponent*>(GetComponent()); }

const TPropInfo* TqdzPropertyEditor::GetPropInfo() const { return FPropList.empty() ? nullptr : FPropList.front(); }

double TqdzPropertyEditor::GetFloatValue() const {
  return GetComponent() ? GetPropValue(*GetComponent(), *GetPropInfo(), false).AsDouble() : 0;
}

int64_t TqdzPropertyEditor::GetOrdValue() const {
  return GetComponent() ? GetPropValue(*GetComponent(), *GetPropInfo(), false).AsInt64() : 0;
}

std::string TqdzPropertyEditor::GetStrValue() const {
  return GetComponent() ? GetPropValue(*GetComponent(), *GetPropInfo()).AsString() : std::string();
}

void TqdzPropertyEditor::SetFloatValue(double Value) {
  // Writability is tested object by object, so with several objects some may take the value while
  // others keep theirs.
  for (size_t i = 0; i < FCompList.size(); ++i)
    if (FPropList[i]->IsWritable()) SetPropValue(*FCompList[i], *FPropList[i], Variant(Value));
}

void TqdzPropertyEditor::SetOrdValue(int64_t Value) {
  for (size_t i = 0; i < FCompList.size(); ++i)
    if (FPropList[i]->IsWritable()) SetPropValue(*FCompList[i], *FPropList[i], Variant(Value));
}

void TqdzPropertyEditor::SetStrValue(const std::string& Value) {
  for (size_t i = 0; i < FCompList.size(); ++i)
    if (FPropList[i]->IsWritable()) SetPropValue(*FCompList[i], *FPropList[i], Variant(Value));
}

// The result refers to FValues and changes with the next call. Sorting comes after GetValues, so
// overrides can add in any order.
const TStringList& TqdzPropertyEditor::Values() {
  FValues.Clear();
  GetValues();
  if (GetAttributes().Contains(paSortList)) FValues.Sort();
  return FValues;
}

bool TqdzPropertyEditor::Edit() {
  const TStringList& values = Values();
  if (values.Count() == 0) return false;
  const int current = values.IndexOf(GetValue());
  // At the last of 15 values, (14 + 1) % 15 gives 0, the first. A current value not in the list
  // has index -1 and also leads to the first.
  SetValue(values[(current + 1) % values.Count()]);
  return true;
}

void TqdzPropertyEditor::DrawText(TCanvas& Canvas, const TRectF& ARect, float Indent, const std::string& Text) {
  Canvas.Fill().SetColor(0xFF000000);
  Canvas.FillText(TRectF{ARect.Left + Indent, ARect.Top + 1, ARect.Right, ARect.Bottom}, Text, false, 1, 0,
                  TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
}

// Index counts in the list as Values last left it, sorted or not.
void TqdzPropertyEditor::OnDrawLBItem(TCanvas& Canvas, int Index, const TRectF& ARect) {
  Canvas.Fill().SetColor(0xFFFFFFFF);
  Canvas.FillRect(ARect, 0, 0, AllCorners, 1, TCornerType::Round);
  DrawText(Canvas, ARect, static_cast<float>(FItemHeight + 4), FValues[Index]);
}

void TqdzPropertyEditor::OnDrawItem(TCanvas& Canvas, const TRectF& ARect) {
  Canvas.Fill().SetColor(0xFF000000);
  Canvas.FillText(TRectF{ARect.Left + static_cast<float>(FItemHeight - 2), ARect.Top, ARect.Right, ARect.Bottom},
                  GetValue(), false, 1, 0, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
}

// The editors

std::string TqdzIntegerProperty::GetValue() { return IntToStr(GetOrdValue()); }

void TqdzIntegerProperty::SetValue(const std::string& Value) { SetOrdValue(StrToInt64(Value)); }

std::string TqdzColorProperty::GetValue() {
  // The property may hold the colour as a negative 32-bit number; the cast brings back the
  // unsigned form, so -16777216 is compared as 0xFF000000. When several names share a colour, the
  // first in the table is shown.
  const auto color = static_cast<TAlphaColor>(GetOrdValue());
  for (const TNamedAlphaColor& named : NamedAlphaColors())
    if (named.Color == color) return named.Name;
  return "#" + IntToHex(static_cast<int>(color), 8);
}

void TqdzColorProperty::SetValue(const std::string& Value) {
  // Stored as signed 32 bits, the counterpart of the cast in GetValue: 0xFF000000 is written as
  // -16777216.
  SetOrdValue(static_cast<int32_t>(StringToAlphaColor(Value)));
}

void TqdzColorProperty::GetValues() {
  for (const TNamedAlphaColor& named : NamedAlphaColors()) FValues.Add(named.Name);
}

void TqdzColorProperty::DrawSwatch(TCanvas& Canvas, const TRectF& ARect, TAlphaColor Color) {
  // The width follows ItemHeight, not the row: at the default 16 the swatch runs from 2 to 16
  // units, clear of list text starting at 20.
  const TRectF swatch{ARect.Left + 2, ARect.Top + 2, ARect.Left + static_cast<float>(ItemHeight()), ARect.Bottom - 2};
  Canvas.Fill().SetColor(Color);
  Canvas.FillRect(swatch, 0, 0, AllCorners, 1, TCornerType::Round);
  Canvas.Stroke().SetColor(kSwatchOutline);
  Canvas.Stroke().SetThickness(1);
  Canvas.DrawRect(swatch, 0, 0, AllCorners, 1, TCornerType::Round);
}

void TqdzColorProperty::OnDrawLBItem(TCanvas& Canvas, int Index, const TRectF& ARect) {
  // The base method paints the whole row white, so the swatch has to come after it.
  TqdzPropertyEditor::OnDrawLBItem(Canvas, Index, ARect);
  DrawSwatch(Canvas, ARect, StringToAlphaColor("cla" + FValues[Index]));
}

void TqdzColorProperty::OnDrawItem(TCanvas& Canvas, const TRectF& ARect) {
  DrawSwatch(Canvas, ARect, static_cast<TAlphaColor>(GetOrdValue()));
  TqdzPropertyEditor::OnDrawItem(Canvas, ARect);
}

void TqdzFontNameProperty::GetValues() {
  // One list serves all editors for the life of the process, so fonts installed later don't
  // appear. Values sorts the copy in FValues and leaves this one alone.
  static const TStringList families = [] {
    TStringList list;
    FillFontsList(list);
    return list;
  }();
  FValues.Assign(families);
}

std::string TqdzModalResultProperty::GetValue() {
  const int64_t value = GetOrdValue();
  // Both bounds guard the table index: 15 gives "15" and -1 gives "-1".
  if (value >= 0 && value < static_cast<int64_t>(std::size(kModalResultNames))) return kModalResultNames[value];
  return IntToStr(value);
}

void TqdzModalResultProperty::SetValue(const std::string& Value) {
  if (Value.empty()) {
    SetOrdValue(0);
    return;
  }
  // Names are tried before numbers, so StrToInt sees only text that is no name. "MROK" matches at
  // index 1 and stores 1.
  for (size_t i = 0; i < std::size(kModalResultNames); ++i)
    if (SameText(Value, kModalResultNames[i])) {
      SetOrdValue(static_cast<int64_t>(i));
      return;
    }
  SetOrdValue(StrToInt(Value));
}

void TqdzModalResultProperty::GetValues() {
  for (const char* name : kModalResultNames) FValues.Add(name);
}

std::string TqdzCursorProperty::GetValue() {
  const int64_t value = GetOrdValue();
  if (const char* name = CursorName(static_cast<int>(value))) return name;
  return IntToStr(value);
}

void TqdzCursorProperty::SetValue(const std::string& Value) {
  // Any name of a cursor is accepted, also one that GetValue would not show.
  for (const TCursorIdent& ident : kCursorIdents)
    if (SameText(Value, ident.Name)) {
      SetOrdValue(ident.Value);
      return;
    }
  SetOrdValue(StrToInt(Value));
}

void TqdzCursorProperty::GetValues() {
  // Compares pointers, not text, to keep just the name GetValue returns for each number. If "A"
  // and "B" both stood for -21 in that order, only "B" would be listed, and Edit could find the
  // current value.
  for (const TCursorIdent& ident : kCursorIdents)
    if (CursorName(ident.Value) == ident.Name) FValues.Add(ident.Name);
}

std::string TqdzDateTimeProperty::GetValue() {
  const double value = GetFloatValue();
  // Zero stands for no value and doesn't reach ToText. This holds for the date and time editors
  // too, so a time of exactly midnight, stored as 0, shows as empty text.
  return value == 0 ? std::string() : ToText(value);
}

void TqdzDateTimeProperty::SetValue(const std::string& Value) { SetFloatValue(Value.empty() ? 0 : FromText(Value)); }

// ToText and FromText form a pair: a subclass that changes one must change the other, or text from
// GetValue may not go back through SetValue.
std::string TqdzDateTimeProperty::ToText(double Value) { return DateTimeToStr(Value); }

double TqdzDateTimeProperty::FromText(const std::string& Value) { return StrToDateTime(Value); }

std::string TqdzDateProperty::ToText(double Value) { return DateToStr(Value); }

double TqdzDateProperty::FromText(const std::string& Value) { return StrToDate(Value); }

std::string TqdzTimeProperty::ToText(double Value) { return TimeToStr(Value); }

double TqdzTimeProperty::FromText(const std::string& Value) { return StrToTime(Value); }

}  // namespace quil
