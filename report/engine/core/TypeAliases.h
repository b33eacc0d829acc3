#pragma once
// The enumerations of the user-interface framework that stored templates
// and forms name by value, and their members' older names: "alClient" for
// the member now named Client. Registered, the old names find the members
// wherever an enumeration value is read by name; a value still converts to
// its current name.
//
// Two groups, each with its start-up and shut-down call: the base types
// (alignments, corners, strokes, brushes, keyboards...) and the form types
// (border style, position, state).
#include <string_view>

#include "foundation/runtime/Properties.h"

namespace quil {

// The framework's enumeration of that name (members by their current
// names), or null for a name neither group has.
PTypeInfo qdyFrameworkEnumType(std::string_view Name);

void qdyRegisterBaseTypeAliases();
void qdyUnregisterBaseTypeAliases();
void qdyRegisterFormTypeAliases();
void qdyUnregisterFormTypeAliases();

}  // namespace quil
