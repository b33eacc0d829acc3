#pragma once
// What the compiler front end needs of the script it compiles for: the error
// fields it fills, where included units come from, and the look-up of named
// items (type, value, class ancestry) that the type rules and method
// declarations consult. The script component implements it; the front end
// never sees more of it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"

namespace quil {

// The script engine's type codes, in this order.
enum TzkwVarType {
  fvtInt,
  fvtBool,
  fvtFloat,
  fvtChar,
  fvtString,
  fvtClass,
  fvtArray,
  fvtVariant,
  fvtEnum,
  fvtConstructor,
  fvtInt64,
};

// A named item of a script as the front end sees it.
struct TzkwItemInfo {
  TzkwVarType Typ = fvtVariant;
  std::string TypeName;
  Variant Value;
  // For a bound class: its class name and those of its ancestors, nearest
  // first. Empty for every other item.
  std::vector<std::string> ClassAncestry;

  bool IsClass() const { return !ClassAncestry.empty(); }
};

class IzkwScriptHost {
public:
  virtual ~IzkwScriptHost() = default;

  // The last compile error: its text, its position ("line:column") and the
  // unit it lies in (empty for the main text).
  virtual std::string ErrorMsg() const = 0;
  virtual void SetErrorMsg(std::string_view value) = 0;
  virtual std::string ErrorPos() const = 0;
  virtual void SetErrorPos(std::string_view value) = 0;
  virtual std::string ErrorUnit() const = 0;
  virtual void SetErrorUnit(std::string_view value) = 0;

  // Folders searched, in order, for the files of included units.
  virtual const TStrings& IncludePath() const = 0;
  // The text of a unit from the script's own handler; false when the script
  // has none, and the unit is read from a file.
  virtual bool GetUnitText(std::string_view unitName, std::string& unitText) = 0;

  // The item of that name in the script or its parents (of several, the one
  // added last); nothing when there is none.
  virtual std::optional<TzkwItemInfo> FindItem(std::string_view name) const = 0;
};

}  // namespace quil
