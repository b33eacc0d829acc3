#pragma once
// The three process-wide registries a designer would read: the report
// object classes it offers (with toolbar picture, hint and category), the
// property editors of an object inspector, and the export filters that
// exist; and the property editors themselves. No designer exists here: the
// registries are filled at start-up and their lookups answer as a designer
// would ask them (dialog components take their icons from the object
// registry).
//
// A class is registered by its entry in the property registry, which is
// also where the template serializer finds classes by name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/EnumSet.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/Canvas.h"

namespace quil {

enum TqdzObjectCategory { ctData, ctReport, ctDialog, ctDMP };
using TqdzObjectCategories = TEnumSet<TqdzObjectCategory>;

class TqdzObjectItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;

  // None for a category entry.
  const TClassInfo* ClassRef = nullptr;
  // Not owned.
  TBitmap* ButtonBmp = nullptr;
  int32_t ButtonImageIndex = -1;
  std::string ButtonHint;
  std::string CategoryName;
  uint16_t Flags = 0;
  TqdzObjectCategories Category;
};

class TqdzObjectCollection : public TCollection {
public:
  TqdzObjectCollection();

  // Nothing when the class is there with the same flags already. Without
  // a category, a class gets [ctData] for datasets and database
  // components, [ctDialog] for dialog controls and components, [ctReport]
  // otherwise.
  void RegisterObject1(const TClassInfo* ClassRef, TBitmap* ButtonBmp, std::string_view ButtonHint = {},
                       std::string_view CategoryName = {}, int Flags = 0, int ImageIndex = -1,
                       TqdzObjectCategories Category = {});
  void RegisterObject(const TClassInfo* ClassRef, TBitmap* ButtonBmp, std::string_view CategoryName = {});
  // An entry without class.
  void RegisterCategory(std::string_view CategoryName, TBitmap* ButtonBmp, int ImageIndex = -1,
                        std::string_view ButtonHint = {});
  // Every entry of the class.
  void Unregister(const TClassInfo* ClassRef);
  TqdzObjectItem* Items(int Index) const;
};

class TqdzPropertyEditor;
// Makes an editor for a designer.
using TqdzPropertyEditorClass = std::unique_ptr<TqdzPropertyEditor> (*)(TObject* Designer);

class TqdzPropertyEditorItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;

  PTypeInfo PropertyType;
  // None: any class.
  const TClassInfo* ComponentClass = nullptr;
  // Empty: any property.
  std::string PropertyName;
  TqdzPropertyEditorClass EditorClass = nullptr;
};

class TqdzPropertyEditorCollection : public TCollection {
public:
  TqdzPropertyEditorCollection();

  void Register(PTypeInfo PropertyType, const TClassInfo* ComponentClass, TqdzPropertyEditorClass EditorClass,
                std::string_view PropertyName);
  // An item with the editor alone, remembered as the event editor.
  void RegisterEventEditor(TqdzPropertyEditorClass EditorClass);
  // Every item of the editor.
  void UnRegister(TqdzPropertyEditorClass EditorClass);
  // The index of the editor for a property of Component, -1 for none:
  // script events take the event editor; otherwise the latest item for
  // Component's class (or an ancestor of it) and the property name, or
  // the latest item for the type and the name, wins; else the earliest
  // item for the type alone.
  int GetPropertyEditor(const PTypeInfo& PropertyType, const TObject* Component, std::string_view PropName) const;
  TqdzPropertyEditorItem* Items(int Index) const;
  int EventEditorItem() const { return FEventEditorItem; }

private:
  int FEventEditorItem = -1;
};

class TqdzExportFilterItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;

  // An export filter (a component); not owned.
  TComponent* Filter = nullptr;
};

class TqdzExportFilterCollection : public TCollection {
public:
  TqdzExportFilterCollection();

  // None, and a filter already there, are ignored.
  void Register(TComponent* Filter);
  void Unregister(TComponent* Filter);
  TqdzExportFilterItem* Items(int Index) const;
};

// The single registries, made on first use. The property-editor registry
// starts with the editors of names, colours, font names, modal results,
// cursors, date-times, dates and times, in that order.
TqdzObjectCollection& qdzObjects();
TqdzPropertyEditorCollection& qdzPropertyEditors();
TqdzExportFilterCollection& qdzExportFilters();

// Property editors

enum TqdzPropertyAttribute {
  paValueList,
  paSortList,
  paDialog,
  paMultiSelect,
  paSubProperties,
  paReadOnly,
  paOwnerDraw
};
using TqdzPropertyAttributes = TEnumSet<TqdzPropertyAttribute>;

// Edits one published property of one or more objects: reads go to the
// first object, writes to every object whose property can be written.
class TqdzPropertyEditor : public TObject {
public:
  explicit TqdzPropertyEditor(TObject* Designer);
  TqdzPropertyEditor(const TqdzPropertyEditor&) = delete;
  TqdzPropertyEditor& operator=(const TqdzPropertyEditor&) = delete;

  // An object and its property (of that object's class) to edit.
  void Add(TObject* Component, const TPropInfo* PropInfo);

  virtual TqdzPropertyAttributes GetAttributes() { return {paMultiSelect}; }
  std::string GetName() const;
  TObject* GetComponent() const;
  // The first object when it is a report object, else none.
  TObject* GetfrComponent() const;
  const TPropInfo* GetPropInfo() const;
  virtual std::string GetValue() { return "(Unknown)"; }
  virtual void SetValue(const std::string& Value) { (void)Value; }
  double GetFloatValue() const;
  int64_t GetOrdValue() const;
  std::string GetStrValue() const;
  void SetFloatValue(double Value);
  void SetOrdValue(int64_t Value);
  void SetStrValue(const std::string& Value);
  // The value list, cleared and sorted (with paSortList) around GetValues.
  const TStringList& Values();
  // Steps to the value after the current one in the list (the first after
  // the last): true when there was a list.
  virtual bool Edit();

  // A list item: white background, the text in black ItemHeight + 4 units
  // from the left, 1 from the top.
  virtual void OnDrawLBItem(TCanvas& Canvas, int Index, const TRectF& ARect);
  // The current value's text ItemHeight - 2 units from the left.
  virtual void OnDrawItem(TCanvas& Canvas, const TRectF& ARect);
  virtual int GetExtraLBSize() { return FItemHeight + 2; }
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value) { FItemHeight = Value; }
  TObject* Designer() const { return FDesigner; }

protected:
  // Fills FValues; nothing here.
  virtual void GetValues() {}
  void DrawText(TCanvas& Canvas, const TRectF& ARect, float Indent, const std::string& Text);

  TStringList FValues;

private:
  TObject* FDesigner;
  std::vector<TObject*> FCompList;
  std::vector<const TPropInfo*> FPropList;
  int FItemHeight = 16;
};

class TqdzIntegerProperty : public TqdzPropertyEditor {
public:
  using TqdzPropertyEditor::TqdzPropertyEditor;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
};

class TqdzStringProperty : public TqdzPropertyEditor {
public:
  using TqdzPropertyEditor::TqdzPropertyEditor;
  std::string GetValue() override { return GetStrValue(); }
  void SetValue(const std::string& Value) override { SetStrValue(Value); }
};

class TqdzNameProperty : public TqdzStringProperty {
public:
  using TqdzStringProperty::TqdzStringProperty;
  TqdzPropertyAttributes GetAttributes() override { return {}; }
};

class TqdzColorProperty : public TqdzIntegerProperty {
public:
  using TqdzIntegerProperty::TqdzIntegerProperty;
  TqdzPropertyAttributes GetAttributes() override { return {paValueList, paMultiSelect, paOwnerDraw}; }
  // The colour's name without "cla", "#AARRGGBB" for a colour without one.
  std::string GetValue() override;
  // A name (with or without "cla") or a number.
  void SetValue(const std::string& Value) override;
  // Swatches outlined in 0xFF696969 before the texts.
  void OnDrawLBItem(TCanvas& Canvas, int Index, const TRectF& ARect) override;
  void OnDrawItem(TCanvas& Canvas, const TRectF& ARect) override;

protected:
  void GetValues() override;

private:
  void DrawSwatch(TCanvas& Canvas, const TRectF& ARect, TAlphaColor Color);
};

class TqdzFontNameProperty : public TqdzStringProperty {
public:
  using TqdzStringProperty::TqdzStringProperty;
  TqdzPropertyAttributes GetAttributes() override { return {paValueList, paSortList, paMultiSelect}; }

protected:
  // The installed font families, read once.
  void GetValues() override;
};

class TqdzModalResultProperty : public TqdzIntegerProperty {
public:
  using TqdzIntegerProperty::TqdzIntegerProperty;
  TqdzPropertyAttributes GetAttributes() override { return {paValueList, paMultiSelect}; }
  // "mrNone" to "mrYesToAll" for 0 to 14, decimal above.
  std::string GetValue() override;
  // A name (any case), a number, or "" for 0.
  void SetValue(const std::string& Value) override;

protected:
  void GetValues() override;
};

class TqdzCursorProperty : public TqdzIntegerProperty {
public:
  using TqdzIntegerProperty::TqdzIntegerProperty;
  TqdzPropertyAttributes GetAttributes() override { return {paValueList, paSortList, paMultiSelect}; }
  std::string GetValue() override;
  // A name (any case) or a number.
  void SetValue(const std::string& Value) override;

protected:
  void GetValues() override;
};

class TqdzDateTimeProperty : public TqdzPropertyEditor {
public:
  using TqdzPropertyEditor::TqdzPropertyEditor;
  // "" for 0.
  std::string GetValue() override;
  // "" sets 0.
  void SetValue(const std::string& Value) override;

protected:
  virtual std::string ToText(double Value);
  virtual double FromText(const std::string& Value);
};

class TqdzDateProperty : public TqdzDateTimeProperty {
public:
  using TqdzDateTimeProperty::TqdzDateTimeProperty;

protected:
  std::string ToText(double Value) override;
  double FromText(const std::string& Value) override;
};

class TqdzTimeProperty : public TqdzDateTimeProperty {
public:
  using TqdzDateTimeProperty::TqdzDateTimeProperty;

protected:
  std::string ToText(double Value) override;
  double FromText(const std::string& Value) override;
};

// The makers of the editor classes, as the registry holds them.
template <class T>
std::unique_ptr<TqdzPropertyEditor> qdzMakePropertyEditor(TObject* Designer) {
  return std::make_unique<T>(Designer);
}

}  // namespace quil
