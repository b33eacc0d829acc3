// The language registry, the message table, and the four grammar documents
// as data: their counts, settings and internal references, read by python's
// XML parser as well as ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/script/ILParser.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/ScriptMessages.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/ScriptHostDouble.h"

namespace quil {
namespace {

// Message texts and registered grammars are shared by the whole process and outlive a test.
// Initializing on both sides gives each test the built-in tables and leaves none of its
// replacements to whatever runs next.
class ScriptLanguages : public ::testing::Test {
protected:
  void SetUp() override { zkwInitialize(); }
  void TearDown() override { zkwInitialize(); }
};

TEST_F(ScriptLanguages, MessageTableDefaultsKeysAndReplacement) {
  // The rows stand in the order of the TzkwMessage values, since the loop below turns a row's
  // index into the message. A new message needs its row at the same place.
  const std::pair<const char*, const char*> expected[] = {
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
  };
  // Asserted rather than expected: the loop runs to zkwMessageCount and would read past the table
  // if it had fewer rows.
  ASSERT_EQ(static_cast<size_t>(zkwMessageCount), std::size(expected));
  for (int i = 0; i < zkwMessageCount; ++i) {
    const auto message = static_cast<TzkwMessage>(i);
    EXPECT_EQ(zkwMessageKey(message), expected[i].first);
    // The current text and the default are both compared, as they may differ only after a
    // replacement, and none has been made yet.
    EXPECT_EQ(zkwGetMessage(message), expected[i].second);
    EXPECT_EQ(zkwDefaultMessage(message), expected[i].second);
  }
  // The replacement keeps its %s, and the error raised by a failed lookup shows that the name is
  // filled into the current text, not into the default one.
  zkwSetMessage(TzkwMessage::SLangNotFound, "Linguagem '%s' desconhecida");
  EXPECT_EQ(test::MessageOf([] { zkwGetLanguage("Cobol"); }), "Linguagem 'Cobol' desconhecida");
  zkwResetMessages();
  EXPECT_EQ(test::MessageOf([] { zkwGetLanguage("Cobol"); }), "Language 'Cobol' not found");
}

// The registry is checked first by the grammar texts it returns, then by replacing PascalScript
// under a name in capitals and selecting it again in mixed case. If names were compared exactly,
// the second parser would still get the built-in grammar.
TEST_F(ScriptLanguages, NamesIgnoreCaseAndRegisteringAgainReplaces) {
  EXPECT_EQ(zkwGetLanguage("pascalscript"), zkwGetLanguage("PascalScript"));
  EXPECT_NE(zkwGetLanguage("JSCRIPT"), zkwGetLanguage("BasicScript"));

  // Declared before both parsers so that it outlives them: they report their errors into it.
  test::TScriptHostDouble host;
  {
    // This parser shows that the built-in grammar takes the text, and is gone before the language
    // is replaced. The refusal of the same text further down can then only come from the new
    // grammar.
    TzkwILParser parser(host);
    parser.SelectLanguage("PascalScript");
    EXPECT_TRUE(parser.MakeILScript("begin end."));
  }
  // A language of one statement: the word "go".
  zkwRegisterLanguage("PASCALSCRIPT",
                      "<?xml version=\"1.0\"?><language text=\"PascalScript\"><parser><errors>"
                      "<err1 text=\"'GO' expected\"/></errors></parser><types/><empty/>"
                      "<program><keyword text=\"GO\" err=\"err1\" add=\"go\"/></program></language>");
  TzkwILParser parser(host);
  parser.SelectLanguage("PascalScript");
  EXPECT_FALSE(parser.MakeILScript("begin end."));
  // The message comes from the new grammar's own errors: the keyword names err1, and err1 holds
  // the text.
  EXPECT_EQ(host.ErrorMsg(), "'GO' expected");
  EXPECT_TRUE(parser.MakeILScript("go"));
  // The element is named by the keyword's add, and its position is the one behind the word: "go"
  // fills columns 1 and 2, so pos is 1:3. The same parser succeeds here right after a refused
  // text, so a failure does not stick to it.
  EXPECT_EQ(parser.ILScript().SaveToString(),
            "<?xml version=\"1.0\"?><program><go text=\"go\" pos=\"1:3\"/><types/></program>");
}

// Registering takes a grammar text unchecked, so a bad one shows up later. Where it does depends
// on the fault: an unknown name or an unreadable document raises on selection, a reference to a
// missing rule only when a text is parsed.
TEST_F(ScriptLanguages, UnknownLanguagesAndBrokenGrammarsRaise) {
  test::TScriptHostDouble host;
  TzkwILParser parser(host);
  EXPECT_EQ(test::MessageOf([&] { parser.SelectLanguage("Logo"); }), "Language 'Logo' not found");
  // Well-formed XML, but without the leading <?xml the grammars below have, and the reader refuses
  // it.
  zkwRegisterLanguage("Broken", "<language/>");
  EXPECT_EQ(test::MessageOf([&] { parser.SelectLanguage("Broken"); }), "Invalid file format");
  zkwRegisterLanguage("Dangling", "<?xml?><language><program><nowhere/></program></language>");
  // Selecting succeeds, which is why this call is not wrapped: the reference to "nowhere" is
  // looked up only once parsing reaches it.
  parser.SelectLanguage("Dangling");
  EXPECT_EQ(test::MessageOf([&] { parser.MakeILScript("x"); }), "Invalid language definition");
  // A grammar without a program matches anything: the text behind is not read.
  zkwRegisterLanguage("Empty", "<?xml?><language/>");
  parser.SelectLanguage("Empty");
  EXPECT_TRUE(parser.MakeILScript("whatever"));
  // Even with nothing matched, the intermediate code has its program root and a types element in
  // it.
  EXPECT_EQ(parser.ILScript().SaveToString(), "<?xml version=\"1.0\"?><program><types/></program>");
}

// What a language's grammar must set in the parser. A block comment is written as its opening and
// closing marks with a comma between, so "{,}" means from { to }.
struct TSettingsRow {
  const char* Language;
  const char* CommentLine1;
  const char* CommentLine2;
  const char* CommentBlock1;
  const char* CommentBlock2;
  const char* StringQuotes;
  const char* HexSequence;
  bool SpecStrChar;
  bool CaseSensitive;
  bool NeedDeclareVars;
  bool SkipEOL;
  const char* SkipChar;
};

TEST_F(ScriptLanguages, SelectingALanguageAppliesItsSettingsAndNothingOfTheOneBefore) {
  const TSettingsRow rows[] = {
      {"PascalScript", "//", "", "{,}", "(*,*)", "'", "$", false, false, true, true, ""},
      {"C++Script", "//", "", "/*,*/", "/*,*/", "\"", "0x", true, true, true, true, ""},
      {"BasicScript", "'", "rem", "/\\,/\\", "/\\,/\\", "\"", "0x", false, false, false, false, "_"},
      {"JScript", "//", "", "/*,*/", "/*,*/", "\"", "0x", true, false, false, true, ""},
  };
  test::TScriptHostDouble host;
  TzkwILParser parser(host);
  // Every language after every other, so that no setting leaks.
  for (const TSettingsRow& before : rows) {
    // Four languages after four make 16 pairs, each language after itself included. A setting that
    // a grammar leaves out, and that selection does not reset, would show up in the pair where the
    // language before had set it.
    for (const TSettingsRow& row : rows) {
      parser.SelectLanguage(before.Language);
      parser.SelectLanguage(row.Language);
      const TzkwParser& p = parser.Parser();
      // Names the pair, since a failure depends on the language before as much as on the one being
      // checked.
      const std::string where = std::string(before.Language) + " then " + row.Language;
      EXPECT_EQ(parser.LangName(), row.Language);
      EXPECT_EQ(p.CommentLine1(), row.CommentLine1) << where;
      EXPECT_EQ(p.CommentLine2(), row.CommentLine2) << where;
      EXPECT_EQ(p.CommentBlock1(), row.CommentBlock1) << where;
      EXPECT_EQ(p.CommentBlock2(), row.CommentBlock2) << where;
      EXPECT_EQ(p.StringQuotes(), row.StringQuotes) << where;
      EXPECT_EQ(p.HexSequence(), row.HexSequence) << where;
      EXPECT_EQ(p.SpecStrChar(), row.SpecStrChar) << where;
      EXPECT_EQ(p.CaseSensitive(), row.CaseSensitive) << where;
      EXPECT_EQ(parser.NeedDeclareVars(), row.NeedDeclareVars) << where;
      EXPECT_EQ(p.SkipEOL(), row.SkipEOL) << where;
      EXPECT_EQ(p.SkiPChar(), row.SkipChar) << where;
    }
  }
}

// Keywords are matched by the selected language's own case rule: C++Script tells "If" from "if",
// JScript does not tell "IF" from "if". Selecting another language on the same parser must bring
// its own keyword list along.
TEST_F(ScriptLanguages, KeywordsAreNoIdentifiersEvenWhereNoRuleUsesThem) {
  test::TScriptHostDouble host;
  TzkwILParser parser(host);
  parser.SelectLanguage("C++Script");
  EXPECT_TRUE(parser.Parser().IsKeyWord("if"));
  EXPECT_FALSE(parser.Parser().IsKeyWord("If"));
  parser.SelectLanguage("JScript");
  EXPECT_TRUE(parser.Parser().IsKeyWord("IF"));
  parser.SelectLanguage("PascalScript");
  EXPECT_TRUE(parser.Parser().IsKeyWord("goto"));
  // The word is refused as a variable's name because it is in the keyword list, although the rule
  // here asks for an identifier.
  EXPECT_FALSE(parser.MakeILScript("var goto: Integer; begin end."));
  EXPECT_EQ(host.ErrorMsg(), "Identifier expected");
  // Column 5 is where "goto" begins, after the four characters of "var " with its space.
  EXPECT_EQ(host.ErrorPos(), "1:5");
  // A keyword counts only as a whole word; a longer name that starts with one is still an
  // identifier.
  EXPECT_TRUE(parser.MakeILScript("var gotox: Integer; begin end."));
}

// The grammar documents as python's XML parser reads them: the root's
// elements (types included), keywords and error entries, then every
// reference that names no rule and every err that names no entry.
constexpr char kGrammarCheck[] = R"(
import sys, xml.etree.ElementTree as ET
kinds = {'char', 'keyword', 'ident', 'number', 'string', 'frstring', 'eol', 'sequence',
         'switch', 'optionalswitch', 'loop', 'optionalloop', 'optional'}
root = ET.parse(sys.argv[1]).getroot()
parser = root.find('parser')
rules = [e for e in root if e.tag != 'parser']
names = {e.tag.lower() for e in root}
errors = {e.tag for e in parser.find('errors')}
keywords = [e.tag for e in parser.find('keywords')]
problems = []
for rule in rules:
    if rule.tag == 'types':
        continue
    for e in rule.iter():
        if e is not rule and e.tag.lower() not in kinds and e.tag.lower() not in names:
            problems.append('rule ' + e.tag)
        if e.get('err') is not None and e.get('err') not in errors:
            problems.append('err ' + e.get('err'))
problems += ['keyword ' + k for k in keywords if k != k.lower()]
print(root.get('text'), len(rules), len(keywords), len(errors))
print(' '.join(problems) or 'ok')
)";

// Each grammar is written to a file and read by three readers: python, which counts the entries
// and checks that references resolve, xmllint, which checks that it is well-formed, and the
// parser's own. Agreement on the counts shows that our reader neither drops nor adds elements.
TEST_F(ScriptLanguages, GrammarsHoldTheirRulesKeywordsAndErrors) {
  struct TExpected {
    const char* Language;
    int Elements;
    int Keywords;
    int Errors;
  };
  const TExpected expected[] = {
      {"PascalScript", 49, 40, 20},
      {"C++Script", 48, 19, 18},
      {"BasicScript", 48, 40, 28},
      {"JScript", 43, 22, 17},
  };
  for (const TExpected& e : expected) {
    // A directory for each language, so that no check can read the grammar of the one before.
    test::TempDir dir;
    const std::string file = dir.File("grammar.xml");
    test::WriteFile(file, zkwGetLanguage(e.Language));
    const test::RunResult python = test::RunPython(kGrammarCheck, {file});
    // Without a successful run there is no output worth comparing, so the test stops here.
    ASSERT_EQ(python.ExitStatus, 0) << e.Language;
    // Two lines are expected: the language's name with its three counts, as in "JScript 43 22 17",
    // then "ok", which the script prints only if it found no problems.
    EXPECT_EQ(test::Lines(python.Output),
              (std::vector<std::string>{std::string(e.Language) + " " + std::to_string(e.Elements) + " " +
                                            std::to_string(e.Keywords) + " " + std::to_string(e.Errors),
                                        "ok"}));
    EXPECT_EQ(test::Run({"xmllint", "--noout", file}).ExitStatus, 0) << e.Language;

    // Our reader sees the same document.
    test::TScriptHostDouble host;
    TzkwILParser parser(host);
    parser.SelectLanguage(e.Language);
    TzkwXMLItem* root = parser.Grammar().Root();
    EXPECT_EQ(root->Prop("text"), e.Language);
    // The root's parser element is left out, as the python script leaves it out of its rules, so
    // PascalScript's root has 50 children for 49 counted.
    EXPECT_EQ(root->Count() - 1, e.Elements);
    EXPECT_EQ(parser.Parser().Keywords().Count(), e.Keywords);
    EXPECT_EQ(root->FindItem("parser")->FindItem("errors")->Count(), e.Errors);
    // The first four elements have fixed places: the settings, the types, the empty rule, then the
    // program.
    EXPECT_EQ(root->Items(0)->Name(), "parser");
    EXPECT_EQ(root->Items(1)->Name(), "types");
    EXPECT_EQ(root->Items(2)->Name(), "empty");
    EXPECT_EQ(root->Items(3)->Name(), "program");
  }
}

// The entries are compared by number because rules refer to them by name, and one number may mean
// different things: err10 asks for 'BEGIN' in PascalScript but for 'TO' in BasicScript.
TEST_F(ScriptLanguages, TheErrorTableOfEachLanguage) {
  // err1..err28 of PascalScript, C++Script, BasicScript and JScript: "=" the
  // same text as PascalScript's, "-" no such entry.
  const char* const table[][4] = {
      {"Identifier expected", "=", "=", "="},
      {"Expression expected", "=", "=", "="},
      {"Statement expected", "=", "End of line expected", "="},
      {"':' expected", "=", "=", "="},
      {"';' expected", "=", "=", "="},
      {"'.' expected", "=", "=", "="},
      {"')' expected", "=", "=", "="},
      {"']' expected", "=", "=", "="},
      {"'=' expected", "=", "=", "="},
      {"'BEGIN' expected", "'{' expected", "'TO' expected", "'{' expected"},
      {"'END' expected", "'}' expected", "'END' expected", "'}' expected"},
      {"'OF' expected", "'(' expected", "'(' expected", "'(' expected"},
      {"'THEN' expected", "'DEFINE' expected", "'THEN' expected", "-"},
      {"'UNTIL' expected", "'WHILE' expected", "'WHILE' expected", "'WHILE' expected"},
      {"'TO' or 'DOWNTO' expected", "-", "'CASE' expected", "-"},
      {"'DO' expected", "-", "'SELECT' expected", "-"},
      {"'FINALLY' or 'EXCEPT' expected", "=", "'FINALLY' or 'CATCH' expected", "="},
      {"'[' expected", "=", "=", "="},
      {"'..' expected", "=", "=", "="},
      {"'>' expected", "=", "=", "="},
      {"-", "-", "'WEND' expected", "-"},
      {"-", "-", "'NEXT' expected", "-"},
      {"-", "-", "'WITH' expected", "-"},
      {"-", "-", "'TRY' expected", "-"},
      {"-", "-", "'SUB' expected", "-"},
      {"-", "-", "'FUNCTION' expected", "-"},
      {"-", "-", "'ELSE' expected", "-"},
      {"-", "-", "'IF' expected", "-"},
  };
  // In the order of the table's columns; l picks both the grammar and its column.
  const char* const languages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
  for (size_t l = 0; l < std::size(languages); ++l) {
    TzkwXMLDocument grammar;
    grammar.LoadFromString(zkwGetLanguage(languages[l]));
    TzkwXMLItem* errors = grammar.Root()->FindItem("parser")->FindItem("errors");
    for (size_t n = 0; n < std::size(table); ++n) {
      // Rows count from 0 and entries from 1, so the first row is err1 and the last, row 27, is
      // err28.
      const std::string entry = "err" + std::to_string(n + 1);
      // "=" takes the text of the first column, so a change to a PascalScript message here changes
      // what the other languages are held to as well.
      const std::string text = std::string(table[n][l]) == "=" ? table[n][0] : table[n][l];
      // Checks absence as well as presence. C++Script has "-" at err15, err16 and err21 to err28,
      // which leaves the 18 entries counted in the test above.
      EXPECT_EQ(errors->Find(entry) >= 0, text != "-") << languages[l] << " " << entry;
      if (text != "-") {
        EXPECT_EQ(errors->FindItem(entry)->Prop("text"), text) << languages[l] << " " << entry;
      }
    }
  }
}

// The types element maps a language's own type names to those of the script engine. All of them
// are joined into one string, so a missing, extra or reordered alias fails the comparison.
TEST_F(ScriptLanguages, TypeAliases) {
  const std::pair<const char*, const char*> expected[] = {
      {"PascalScript", ""},
      {"C++Script", "int=integer long=integer void=integer bool=boolean float=extended "},
      {"BasicScript", "decimal=extended "},
      {"JScript", ""},
  };
  for (const auto& [language, aliases] : expected) {
    TzkwXMLDocument grammar;
    grammar.LoadFromString(zkwGetLanguage(language));
    std::string found;
    const TzkwXMLItem* types = grammar.Root()->FindItem("types");
    // Each alias adds "name=type" and a space, which is why the expected texts end in one:
    // BasicScript's single entry gives "decimal=extended ".
    for (int i = 0; i < types->Count(); ++i)
      found += types->Items(i)->Name() + "=" + types->Items(i)->Prop("type") + " ";
    EXPECT_EQ(found, aliases) << language;
  }
}

}  // namespace
}  // namespace quil
