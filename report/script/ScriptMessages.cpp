/*
 * Holds the engine's messages in two parallel tables indexed by the enum value: the constant keys
 * and defaults, and the texts in force. Setting and resetting touch only the second table, so a
 * default can be put back at any time.
 */
#include "report/script/ScriptMessages.h"

#include <array>

namespace quil {

namespace {

struct TMessageEntry {
  std::string_view Key;
  std::string_view Default;
};

// Entries must stand in the order of TzkwMessage, because the enum value is the index:
// SUnknownType is 3 and picks the fourth row. A new message needs its row at the same place. With
// a row too few the array still compiles and its last entry is empty.
constexpr std::array<TMessageEntry, zkwMessageCount> kMessages = {{
    {"SLangNotFound", "Language '%s' not found"},
    {"SInvalidLanguage", "Invalid language definition"},
    {"SIdRedeclared", "Identifier redeclared: "},
    {"SUnknownType", "Unknown type: "},
    {"SIncompatibleTypes", "Incompatible types"},
    {"SIdUndeclared", "Undeclared identifier: "},
    {"SClassRequired", "Class type required"},
    {"SIndexRequired", "Index required"},
    {"SStringError", "Strings doesn't have properties or methods"},
    {"SClassError", "Class %s does not have a default property"},
    {"SArrayRequired", "Array type required"},
    {"SVarRequired", "Variable required"},
    {"SNotEnoughParams", "Not enough actual parameters"},
    {"STooManyParams", "Too many actual parameters"},
    {"SLeftCantAssigned", "Left side cannot be assigned to"},
    {"SForError", "For loop variable must be numeric variable"},
    {"SEventError", "Event handler must be a procedure"},
    {"SEventParamCount", "Event handler has wrong number of parameters"},
    {"SComponentError", "Component with name %s not found"},
    {"SComponentAssignError", "Can not assign value to component field %s"},
    {"SNestingTooDeep", "Nesting too deep"},
    {"SExpressionTooLong", "Expression too long"},
    {"SObjectNil", "Object is nil or freed"},
    {"SExecutionLimit", "Execution limit exceeded"},
    {"SStackOverflow", "Stack overflow"},
}};

// The texts in force, filled with the defaults on first use, so the table is
// usable before the engine's start-up has run.
std::array<std::string, zkwMessageCount>& Texts() {
  static std::array<std::string, zkwMessageCount> texts = [] {
    std::array<std::string, zkwMessageCount> defaults;
    for (size_t i = 0; i < kMessages.size(); ++i) defaults[i] = kMessages[i].Default;
    return defaults;
  }();
  return texts;
}

// There is no range check, so the value has to be a declared enumerator.
size_t IndexOf(TzkwMessage message) { return static_cast<size_t>(message); }

}  // namespace

// The reference points into the live table, so a later zkwSetMessage or zkwResetMessages changes
// the text seen through it.
const std::string& zkwGetMessage(TzkwMessage message) { return Texts()[IndexOf(message)]; }

// The text is stored as given, and an empty one does not fall back to the default. A replacement
// for a text with %s should keep the placeholder, since zkwGetLanguage, for one, formats the name
// into it.
void zkwSetMessage(TzkwMessage message, std::string_view text) { Texts()[IndexOf(message)] = text; }

std::string_view zkwMessageKey(TzkwMessage message) { return kMessages[IndexOf(message)].Key; }

std::string_view zkwDefaultMessage(TzkwMessage message) { return kMessages[IndexOf(message)].Default; }

void zkwResetMessages() {
  for (size_t i = 0; i < kMessages.size(); ++i) Texts()[i] = kMessages[i].Default;
}

}  // namespace quil
