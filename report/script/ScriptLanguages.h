#pragma once
// The registry of script languages: a language is a name and the text of its
// grammar document. The engine's start-up registers the four built-in
// languages; registering a name again replaces its grammar, which is how a
// host adds or alters a language. Names compare without regard to case.
//
// The registry is process-wide and, like the engine, meant for one thread:
// it is filled at start-up, before any script compiles.
#include <string>
#include <string_view>

namespace quil {

// The start-up of the script engine: the message table gets its default
// texts and the languages "PascalScript", "C++Script", "BasicScript" and
// "JScript" their built-in grammars. Call it once before the first compile
// (again puts the defaults back).
void zkwInitialize();

void zkwRegisterLanguage(std::string_view name, std::string_view grammar);
// The grammar text; Exception "Language '<name>' not found" for a name that
// is not registered.
std::string zkwGetLanguage(std::string_view name);

}  // namespace quil
