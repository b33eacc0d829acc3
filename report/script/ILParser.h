#pragma once
// The script compiler object: it selects a language (its grammar document
// configures the tokenizer) and translates source text into the intermediate
// program, an XML document whose elements name the constructs found, each
// with its source position. The translation interprets the grammar's rules
// over the tokenizer, recursively and with backtracking; no language has
// code of its own here.
//
// One object serves one compilation (and one more is made per included
// unit). Errors of the source go to the script's error fields, never out as
// exceptions; what does escape is an unknown language, a grammar that names
// a rule it lacks, and a unit file that cannot be opened.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "report/script/ScriptHost.h"
#include "report/script/ScriptParser.h"
#include "report/script/ScriptXML.h"

namespace quil {

class TzkwILParser {
public:
  explicit TzkwILParser(IzkwScriptHost& program);
  ~TzkwILParser();
  TzkwILParser(const TzkwILParser&) = delete;
  TzkwILParser& operator=(const TzkwILParser&) = delete;

  // Resets the tokenizer and every setting, loads the language's grammar and
  // applies its settings and keywords.
  void SelectLanguage(std::string_view langName);
  // Translates the text into ILScript(). True on success; the script's
  // ErrorMsg and ErrorPos are set either way (both empty on success). A
  // compiler that has no language yet selects PascalScript, every script's
  // default.
  bool MakeILScript(std::string_view text);

  IzkwScriptHost& Program() { return FProgram; }
  TzkwParser& Parser() { return FParser; }
  TzkwXMLDocument& Grammar() { return FGrammar; }
  TzkwXMLDocument& ILScript() { return FILScript; }
  const std::string& LangName() const { return FLangName; }
  // Undeclared identifiers are errors (the grammar may make them variables).
  bool NeedDeclareVars() const { return FNeedDeclareVars; }
  // The unit being compiled; empty for the main script.
  const std::string& UnitName() const { return FUnitName; }
  void SetUnitName(std::string_view value) { FUnitName = value; }
  // Units already included in this compilation.
  TStringList& UsesList() { return FUsesList; }
  // For the program builder: the position of the element it builds, the
  // program or procedure element it works in, the active with-variables.
  const std::string& ErrorPos() const { return FErrorPos; }
  void SetErrorPos(std::string_view value) { FErrorPos = value; }
  TzkwXMLItem* ProgRoot() const { return FProgRoot; }
  void SetProgRoot(TzkwXMLItem* value) { FProgRoot = value; }
  TStringList& WithList() { return FWithList; }

private:
  struct TGrammarNode;
  struct TCompiledGrammar;

  void CompileGrammar();
  bool Run(const TGrammarNode& e);
  bool RunLoop(const TGrammarNode& e, int p0);
  void CheckPropNode(const TGrammarNode& e, bool success, size_t& n0, int p0);
  void IncludeUnits(size_t& n0);
  std::string UnitIL(const std::string& unitName);
  void AddError(const TGrammarNode& e, int p0);
  void NoteAttempt(int position);
  void Emit(std::string line) { FLines.push_back(std::move(line)); }
  std::string ErrorText(std::string_view entry);
  // Ends the translation with this error: every rule returns at once.
  void Abort(std::string message, int position);
  void RequireWholeText();
  void BuildILDocument();

  std::string FErrorPos;
  TzkwXMLDocument FGrammar;
  TzkwXMLDocument FILScript;
  std::string FLangName;
  bool FNeedDeclareVars = true;
  TzkwParser FParser;
  IzkwScriptHost& FProgram;
  TzkwXMLItem* FProgRoot = nullptr;
  TzkwXMLItem* FRoot = nullptr;
  std::string FUnitName;
  TStringList FUsesList;
  TStringList FWithList;

  std::unique_ptr<TCompiledGrammar> FCompiled;
  // The state of one translation: the IL tag lines, the first error and
  // whether it only ends a list, the furthest position a token was sought.
  std::vector<std::string> FLines;
  std::string FRunErrorMsg;
  std::string FRunErrorPos;
  bool FTermError = false;
  bool FAborted = false;
  int FFurthest = 0;
};

}  // namespace quil
