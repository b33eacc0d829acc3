/*
 * Keeps the script languages as pairs of name and grammar text in one list that is searched from
 * front to back. zkwInitialize fills it after restoring the message table, whose text
 * zkwGetLanguage needs to report an unknown name.
 */
#include "report/script/ScriptLanguages.h"

#include <utility>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Utf8.h"
#include "report/script/ScriptMessages.h"
#include "report/script/detail/Grammars.h"

namespace quil {

namespace {

using TRegistry = std::vector<std::pair<std::string, std::string>>;

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

void zkwRegisterLanguage(std::string_view name, std::string_view grammar) {
  // A match replaces the stored spelling of the name along with the grammar, so names stay unique
  // without regard to case.
  for (auto& [registered, text] : Registry()) {
    if (AnsiSameText(registered, name)) {
      registered = name;
      text = grammar;
      return;
    }
  }
  Registry().emplace_back(name, grammar);
}

std::string zkwGetLanguage(std::string_view name) {
  for (const auto& [registered, text] : Registry())
    if (AnsiSameText(registered, name)) return text;
  throw Exception(Format(zkwGetMessage(TzkwMessage::SLangNotFound), {name}));
}

void zkwInitialize() {
  // Texts set with zkwSetMessage before this call are lost.
  zkwResetMessages();
  zkwRegisterLanguage("PascalScript", detail::PascalScriptGrammar());
  zkwRegisterLanguage("C++Script", detail::CppScriptGrammar());
  zkwRegisterLanguage("BasicScript", detail::BasicScriptGrammar());
  zkwRegisterLanguage("JScript", detail::JScriptGrammar());
}

}  // namespace quil
