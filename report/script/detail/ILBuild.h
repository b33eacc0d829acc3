#pragma once
// Small shared pieces of the program builder.
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptXML.h"
#include "report/script/StackGuard.h"

namespace quil::detail {

[[noreturn]] inline void Fail(const std::string& Message) { throw Exception(Message); }

// A child the intermediate program must have; a document made elsewhere
// that lacks it is refused as the script XML reader refuses what it cannot
// read.
inline TzkwXMLItem* Child(TzkwXMLItem* Item, int Index) {
  if (Index < 0 || Index >= Item->Count()) Fail(std::string(SzkwInvalidFileFormat));
  return Item->Items(Index);
}

// Building recurses with the program's nesting: too deep a program is a
// compile error before the stack runs out.
inline void CheckNesting() {
  if (!StackRemains()) Fail(zkwGetMessage(TzkwMessage::SNestingTooDeep));
}

}  // namespace quil::detail
