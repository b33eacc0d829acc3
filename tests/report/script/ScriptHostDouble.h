/*
 * Lets the script parser be tested without a whole script behind it. A test fills in named items,
 * unit texts and include path entries first; the code under test then reaches them through the
 * IzkwScriptHost interface and leaves its error message, position and unit here, where the test
 * reads them back. Nothing clears these between uses, so one object shared by several parses keeps
 * the last error written.
 */
#pragma once
// A stand-in for the script component: error fields, include path, a unit
// text handler that records what it was asked, and a table of named items.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ScriptHost.h"

namespace quil::test {

class TScriptHostDouble : public IzkwScriptHost {
public:
  // The path starts with one entry, so a walk over it makes at least one pass even when a test
  // adds none.
  TScriptHostDouble() { FIncludePath.Add(""); }

  std::string ErrorMsg() const override { return FErrorMsg; }
  void SetErrorMsg(std::string_view value) override { FErrorMsg = value; }
  std::string ErrorPos() const override { return FErrorPos; }
  void SetErrorPos(std::string_view value) override { FErrorPos = value; }
  std::string ErrorUnit() const override { return FErrorUnit; }
  void SetErrorUnit(std::string_view value) override { FErrorUnit = value; }
  const TStrings& IncludePath() const override { return FIncludePath; }
  TStringList& IncludePathList() { return FIncludePath; }

  // With Units set the answer is true even for a name not in the map; unitText then keeps what the
  // caller had in it. Requests are recorded only while Units is set.
  bool GetUnitText(std::string_view unitName, std::string& unitText) override {
    if (!Units) return false;
    UnitsAsked.emplace_back(unitName);
    for (const auto& [name, text] : *Units)
      if (AnsiSameText(name, unitName)) unitText = text;
    return true;
  }

  // Searches from the newest item back, so a later item hides an earlier one whose name differs
  // only in case.
  std::optional<TzkwItemInfo> FindItem(std::string_view name) const override {
    for (auto it = Items.rbegin(); it != Items.rend(); ++it)
      if (AnsiSameText(it->first, name)) return it->second;
    return std::nullopt;
  }

  void AddItem(std::string name, TzkwVarType typ, std::string typeName = {}, Variant value = Null()) {
    TzkwItemInfo info;
    info.Typ = typ;
    info.TypeName = std::move(typeName);
    info.Value = std::move(value);
    Items.emplace_back(std::move(name), std::move(info));
  }
  void AddClass(std::string name, std::vector<std::string> ancestry) {
    TzkwItemInfo info;
    info.Typ = fvtClass;
    // Copied here because name is moved from when the item is stored below.
    info.TypeName = name;
    info.ClassAncestry = std::move(ancestry);
    Items.emplace_back(std::move(name), std::move(info));
  }

  // Unit texts by name (ignoring case); unset: units come from files.
  std::optional<std::map<std::string, std::string>> Units;
  std::vector<std::string> UnitsAsked;
  std::vector<std::pair<std::string, TzkwItemInfo>> Items;

private:
  std::string FErrorMsg, FErrorPos, FErrorUnit;
  TStringList FIncludePath;
};

}  // namespace quil::test
