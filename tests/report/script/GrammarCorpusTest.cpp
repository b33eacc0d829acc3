// Every statement form of each language, compiled to the intermediate
// program and compared with the program recorded for it (no other compiler
// of these grammars exists to judge).
#include <gtest/gtest.h>

#include <string>

#include "report/script/ILParser.h"
#include "report/script/ScriptLanguages.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/ScriptHostDouble.h"

namespace quil {
namespace {

struct TCorpus {
  const char* Language;
  const char* File;  // under tests/data/report/script/, with .script and .il
  const char* Unit;
  const char* UnitText;
};

const TCorpus kCorpora[] = {
    {"PascalScript", "PascalScript", "unit1.pas", "var u: Integer;\r\nbegin end."},
    {"C++Script", "CppScript", "unit1.cpp", "int u;\r\n{ }"},
    {"BasicScript", "BasicScript", "unit1.vb", "Dim u\r\n"},
    {"JScript", "JScript", "unit1.js", "var u;"},
};

// The IL of a corpus, one element per line.
std::string CompileCorpus(const TCorpus& corpus, const std::string& source, std::string& error) {
  test::TScriptHostDouble host;
  host.Units.emplace();
  (*host.Units)[corpus.Unit] = corpus.UnitText;
  TzkwILParser parser(host);
  parser.SelectLanguage(corpus.Language);
  if (!parser.MakeILScript(source)) {
    error = host.ErrorMsg() + " at " + host.ErrorPos();
    return {};
  }
  parser.ILScript().SetAutoIndent(true);
  return parser.ILScript().SaveToString();
}

TEST(GrammarCorpus, EveryStatementFormGivesTheRecordedProgram) {
  zkwInitialize();
  for (const TCorpus& corpus : kCorpora) {
    const std::string base = std::string(QUIL_TEST_DATA_DIR) + "/report/script/" + corpus.File;
    const std::string source = test::ReadFile(base + ".script");
    ASSERT_FALSE(source.empty()) << base;
    std::string error;
    const std::string il = CompileCorpus(corpus, source, error);
    EXPECT_EQ(error, "") << corpus.Language;
    EXPECT_EQ(il, test::ReadFile(base + ".il")) << corpus.Language;

    // The program is XML that other parsers accept.
    test::TempDir dir;
    test::WriteFile(dir.File("il.xml"), il);
    EXPECT_EQ(test::Run({"xmllint", "--noout", dir.File("il.xml")}).ExitStatus, 0) << corpus.Language;
  }
}

}  // namespace
}  // namespace quil
