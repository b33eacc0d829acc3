#pragma once
// The script engine's replaceable texts: compile and run errors that the
// report's start-up may replace by the texts of its own message table. Every
// text starts as its default; zkwSetMessage replaces one, zkwResetMessages
// puts the defaults back. Like the rest of the engine the table is meant for
// the UI thread: it is set at start-up, before any script compiles.
//
// Texts that are not replaceable live beside their only use, except the one
// of the script XML reader, which several places raise.
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"

namespace quil {

enum class TzkwMessage {
  SLangNotFound,
  SInvalidLanguage,
  SIdRedeclared,
  SUnknownType,
  SIncompatibleTypes,
  SIdUndeclared,
  SClassRequired,
  SIndexRequired,
  SStringError,
  SClassError,
  SArrayRequired,
  SVarRequired,
  SNotEnoughParams,
  STooManyParams,
  SLeftCantAssigned,
  SForError,
  SEventError,
  // A procedure bound to an event declares other parameters than the event's.
  SEventParamCount,
  SComponentError,
  SComponentAssignError,
  // A script nested deeper than the compiler's stack allows.
  SNestingTooDeep,
  // One expression of more terms and operators than the compiler takes.
  SExpressionTooLong,
  // Run-time errors of untrusted scripts: a member reached through nil or a
  // freed object, a run past its step budget or deadline, a recursion that
  // would exhaust the stack.
  SObjectNil,
  SExecutionLimit,
  SStackOverflow,
};

inline constexpr int zkwMessageCount = static_cast<int>(TzkwMessage::SStackOverflow) + 1;

// The text in force.
const std::string& zkwGetMessage(TzkwMessage message);
void zkwSetMessage(TzkwMessage message, std::string_view text);
// The key of a text in the report's message table ("SLangNotFound").
std::string_view zkwMessageKey(TzkwMessage message);
// The default text ("Language '%s' not found").
std::string_view zkwDefaultMessage(TzkwMessage message);
void zkwResetMessages();

// A character index outside the text, in a script's string access.
inline constexpr std::string_view SzkwRangeError = "Range check error";
QUIL_DECLARE_EXCEPTION(EzkwRangeError, Exception)

// The script XML document's only complaint.
inline constexpr std::string_view SzkwInvalidFileFormat = "Invalid file format";

}  // namespace quil
