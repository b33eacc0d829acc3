/*
 * Turns a runtime type name into a bare class name: it is demangled, then loses its
 * anonymous-namespace markers and qualifiers. If demangling fails, the raw name goes through the
 * same stripping.
 */
#include "foundation/runtime/Object.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace quil {

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  std::string full = status == 0 && demangled ? demangled.get() : type.name();
  static constexpr std::string_view kAnonymous = "(anonymous namespace)::";
  for (size_t at; (at = full.find(kAnonymous)) != std::string::npos;) full.erase(at, kAnonymous.size());
  // Drop every "ns::" qualifier, also inside template arguments.
  std::string name;
  size_t start = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    const char c = full[i];
    if (c == ':' && i + 1 < full.size() && full[i + 1] == ':') {
      // Cuts back to where the current identifier began. In "std::vector<quil::TFoo>" start is 0
      // at the first "::" and 7 after the '<', which leaves "vector<TFoo>".
      name.resize(start);
      ++i;
      continue;
    }
    name += c;
    const bool identChar = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    if (!identChar) start = name.size();
  }
  return name;
}

std::string TObject::ClassName() const { return ClassNameOf(typeid(*this)); }

}  // namespace quil
