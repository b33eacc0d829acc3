#pragma once
// The built-in functions module: the first registration module of every
// script. It gives all four languages the same basic type names, the
// constants (True, False, nil, Null, the variant type codes), the string and
// array accessors the compiler attaches to indexing, the two variables a
// try-except fills, and 67 functions in six categories: conversions, dates,
// formatting, mathematics, strings and others.
//
// Conversions and formatting are the runtime's, under the process-wide
// format settings, as the report's display formats are. "Now" and the random
// numbers come from the runtime's injectable clock and generator. Strings are
// counted in characters.
#include <functional>
#include <string>

#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

class TzkwSysFunctions : public TzkwRTTIModule {
public:
  explicit TzkwSysFunctions(TzkwScript* AScript);

private:
  // The seven dispatchers, each comparing the upper-case name with its own
  // functions: conversions, formatting, dates, strings, mathematics, the
  // procedures of the other category, its functions.
  Variant CallMethod1(const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMethod2(const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMethod3(const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMethod4(const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMethod5(const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMethod6(const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMethod7(const std::string& MethodName, TzkwMethodHelper& Caller);
};

// Where ShowMessage sends its text: the program's start-up points it at the
// UI's message box, tests record it. Without one the text goes nowhere (a
// host without a UI has nowhere to show it). Returns the hook it replaces.
using TzkwShowMessageHook = std::function<void(const std::string& Text)>;
TzkwShowMessageHook zkwSetShowMessageHook(TzkwShowMessageHook Hook);

// Start-up: puts the module first in the module list, once; and takes it
// out again.
void zkwAddSysFunctions();
void zkwRemoveSysFunctions();

}  // namespace quil
