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
//
// Made for a script component, it also builds the intermediate program into
// the script: items for the declarations, statements for the code,
// expression trees and name chains, with every semantic check (declared
// names, types, parameter counts, assignability). A check that fails is an
// exception carrying one of the script messages, which ParseILScript turns
// into the script's error fields.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/StringList.h"
#include "report/script/ScriptHost.h"
#include "report/script/ScriptParser.h"
#include "report/script/ScriptXML.h"

namespace quil {

class TzkwScript;
class TzkwStatement;
class TzkwExpression;
class TzkwSetExpression;
class TzkwDesignator;
class TzkwDesignatorItem;
class TzkwCustomVariable;
class TzkwProcVariable;
class TzkwClassVariable;

// How a name chain ends: as written, with the class's constructor appended
// (object creation), or with TObject.Free appended (object release).
enum TzkwEmitOp { emNone, emCreate, emFree };

// The most terms and operators one expression may have: a chain of
// operators is a tree as deep as it is long, which every later step walks.
inline constexpr int zkwMaxExpressionItems = 4096;

class TzkwILParser {
public:
  explicit TzkwILParser(IzkwScriptHost& program);
  // A compiler that can also build programs into the script.
  explicit TzkwILParser(TzkwScript& program);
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

  // Builds ILScript() into the script: false-free, the script's ErrorMsg,
  // ErrorPos and ErrorUnit tell whether it failed.
  void ParseILScript();
  // The builders of expressions, sets and name chains, for the names Prog
  // (the main script or a procedure's) can see. They raise on a semantic
  // error; a chain left for late binding calls DoDesignator again when it is
  // first used.
  TzkwExpression* DoExpression(TzkwXMLItem* xi, TzkwScript* Prog);
  TzkwSetExpression* DoSet(TzkwXMLItem* xi, TzkwScript* Prog);
  TzkwDesignator* DoDesignator(TzkwXMLItem* xi, TzkwScript* Prog, TzkwEmitOp EmitOp);
  // For a chain built again at its first use.
  void SetRebinding(bool Value) { FRebinding = Value; }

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
  // The parts of Run that build texts, out of its frame: Run recurses once
  // or more for each bracket of a script, so its frame is what bounds how
  // deep a script may nest.
  bool ReadStringToken(std::string& Token);
  void EmitFRStringCall(const std::string& Token);
  bool EmitAdded(const TGrammarNode& e, const std::string& Token);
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

  // The program builder.
  TzkwScript& Script();
  void DoProgram(TzkwXMLItem* xi, TzkwScript* Prog);
  void DeclareRoutines(TzkwXMLItem* xi, TzkwScript* Prog);
  void DoStmt(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void Register(TzkwXMLItem* xi, TzkwStatement* Statement, TzkwStatement* List);
  void DoVar(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  TzkwCustomVariable* CreateVar(TzkwXMLItem* xi, TzkwScript* Prog, const std::string& Name, TzkwStatement* List,
                                bool AsParam, bool IsVarParam);
  void DoArray(TzkwXMLItem* xi, TzkwScript* Prog, TzkwCustomVariable* Variable);
  Variant DoInit(TzkwXMLItem* xi, TzkwScript* Prog, TzkwVarType Typ, const std::string& TypeName);
  void DoConst(TzkwXMLItem* xi, TzkwScript* Prog);
  void DoParameters(TzkwXMLItem* xi, TzkwProcVariable* Proc);
  void DoParam(TzkwXMLItem* xi, TzkwProcVariable* Proc, bool ByReference);
  void DoProc1(TzkwXMLItem* xi, TzkwScript* Prog);
  void DoFunc1(TzkwXMLItem* xi, TzkwScript* Prog);
  void DoProc2(TzkwXMLItem* xi, TzkwScript* Prog, const std::string& Name);
  void DoUses(TzkwXMLItem* xi, TzkwScript* Prog);
  void DoAssign(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoCall(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoIf(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoCase(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoFor(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoVbFor(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoCppFor(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoWhile(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoRepeat(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoTry(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoReturn(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoWith(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  void DoDelete(TzkwXMLItem* xi, TzkwScript* Prog, TzkwStatement* List);
  TzkwCustomVariable* ForVariable(TzkwXMLItem* xi, TzkwScript* Prog);
  std::string CreateUniqueVariable(TzkwScript* Prog);

  // Look-ups and checks shared by the builders.
  void ErrorPos(TzkwXMLItem* e);
  void CheckIdent(TzkwScript* Prog, const std::string& Name);
  TzkwClassVariable* FindClass(const std::string& Name);
  TzkwCustomVariable* FindVar(TzkwScript* Prog, const std::string& Name);
  TzkwVarType FindType(std::string TypeName);
  void CheckTypeCompatibility(TzkwCustomVariable* V1, TzkwCustomVariable* V2);
  void DoExpressionItems(TzkwXMLItem* xi, TzkwExpression* e, TzkwScript* Prog);
  std::string GetSource(const std::string& Pos, const std::string& Pos1) const;
  bool FindInWithList(TzkwXMLItem* xi, TzkwScript* Prog, const std::string& Name, TzkwDesignator* d,
                      TzkwDesignatorItem* Item, bool& LateBound);

  std::string FErrorPos;
  TzkwXMLDocument FGrammar;
  TzkwXMLDocument FILScript;
  std::string FLangName;
  bool FNeedDeclareVars = true;
  TzkwParser FParser;
  IzkwScriptHost& FProgram;
  // The script being built, when this compiler builds programs.
  TzkwScript* FScript = nullptr;
  // Building a chain again at its first use: a name that would be deferred
  // once more refers to nothing.
  bool FRebinding = false;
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
  // The terms and operators read so far of each expression being read, the
  // innermost last.
  std::vector<int> FExpressionItems;
};

}  // namespace quil
