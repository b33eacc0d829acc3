#pragma once
// Report variables: named values a template's expressions use by name. A
// variable's value is itself an expression, so the program stores texts
// already quoted ("'Empresa'"). A variable whose name begins with a space
// is a category header: the variables after it, up to the next header,
// belong to that category (named by the rest of the header's name).
// Names compare ignoring letter case, the accented letters' too.
//
// Each report has its list; the global list (qdzGlobalVariables) is shared
// by every report of the process. A list is stored with its template, and
// as a file of its own: root "variables", one "item" element a variable
// with the attributes Name and Value. Values always read back as text.
#include <string>
#include <string_view>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "report/engine/core/ReportXML.h"

namespace quil {

class TqdzVariable : public TCollectionItem {
public:
  explicit TqdzVariable(TCollection* ACollection = nullptr);

  const std::string& Name() const { return FName; }
  void SetName(std::string_view Value) { FName = Value; }
  // Null for a new variable.
  const Variant& Value() const { return FValue; }
  void SetValue(const Variant& Value) { FValue = Value; }

  // Name and value of another variable; anything else changes nothing.
  void Assign(const TPersistent* Source) override;

private:
  std::string FName;
  Variant FValue = Null();
};

class TqdzVariables : public TCollection {
public:
  TqdzVariables();

  TqdzVariable* Add();
  TqdzVariable* Insert(int Index);
  TqdzVariable* Items(int Index) const;
  // The first variable of that name, -1 for none.
  int IndexOf(std::string_view Name) const;
  // The value of the variable, Null for none.
  Variant Variables(std::string_view Name) const;
  // Replaces the value, or appends a new variable (in the last category).
  void SetVariable(std::string_view Name, const Variant& Value);

  // Every category's name, in order (List cleared first when asked).
  void GetCategoriesList(TStrings& List, bool ClearList = true) const;
  // The names of the variables of Category (of those before the first
  // header for ""), up to the next header, the end or an empty name. An
  // unknown category lists nothing.
  void GetVariablesList(std::string_view Category, TStrings& List) const;
  // The header and every variable up to the next one.
  void DeleteCategory(std::string_view Name);
  void DeleteVariable(std::string_view Name);
  // Nothing for an unknown category; a variable of that name anywhere only
  // takes the value; else a new one ends the category.
  void AddVariable(std::string_view ACategory, std::string_view AName, const Variant& AValue);

  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // Cleared, then the variables of a document whose root is "variables";
  // any other root leaves the list empty. "Invalid file format" for bytes
  // that are no report XML.
  void LoadFromStream(TStream& Stream);
  // Cleared, then a variable for each "item" child, its attributes applied
  // by the template serializer.
  void LoadFromXMLItem(TqdzXMLItem& Item, bool OldXMLFormat = false);
  void SaveToStream(TStream& Stream);
  void SaveToXMLItem(TqdzXMLItem& Item);

private:
  // The header of the category, -1 for none.
  int IndexOfCategory(std::string_view Name) const;
};

// Variables as a keyed table for scripts: any key, compared as its text.
class TqdzArray : public TCollection {
public:
  TqdzArray();

  TqdzVariable* Items(int Index) const;
  int IndexOf(const Variant& Key) const;
  Variant Variables(const Variant& Key) const;
  void SetVariable(const Variant& Key, const Variant& Value);
};

// The process's global variables, made on first use.
TqdzVariables& qdzGlobalVariables();

}  // namespace quil
