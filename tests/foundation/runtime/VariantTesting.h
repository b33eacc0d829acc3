#pragma once
// Helpers of the variant and property tests: results as comparable text.
#include <charconv>
#include <functional>
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Variant.h"

namespace quil::testing {

// A value's text, or "!" and the message of what it raised.
inline std::string Try(const std::function<std::string()>& f) {
  try {
    return f();
  } catch (const Exception& e) {
    return "!" + e.Message();
  }
}

inline std::string Num(double value) {
  char buffer[400];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr);
}

// Type name and text: "Integer:5", "Null", "Empty".
inline std::string Show(const Variant& v) {
  if (VarIsNull(v)) return "Null";
  if (VarIsEmpty(v)) return "Empty";
  if (VarIsArray(v)) return VarTypeAsText(VarType(v));
  if (VarIsObject(v)) return v.AsObject() ? "Object" : "Object:nil";
  return VarTypeAsText(VarType(v)) + ":" + v.AsString();
}

}  // namespace quil::testing
