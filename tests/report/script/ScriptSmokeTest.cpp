/*
 * Runs one short program in each of four script languages: a loop joins the numbers 1 to 3 onto an
 * empty text, and printing it through the test module must give 123 and a line end.
 */
#include <gtest/gtest.h>

#include "tests/report/script/ScriptTestModule.h"

namespace quil {
namespace {

using test::RunScript;

TEST(ScriptSmoke, EachLanguageRuns) {
  EXPECT_EQ(
      RunScript("PascalScript",
                "var i: Integer; s: String;\nbegin\n  for i := 1 to 3 do s := s + IntToStr(i);\n  Print(s);\nend."),
      "123\n");
  EXPECT_EQ(RunScript("C++Script", "int i; string s;\n{ for (i = 1; i <= 3; i++) s = s + IntToStr(i); Print(s); }"),
            "123\n");
  EXPECT_EQ(RunScript("BasicScript", "dim s = \"\"\nfor i = 1 to 3\n s = s & i\nnext\nPrint(s)\n"), "123\n");
  EXPECT_EQ(RunScript("JScript", "var s = \"\"; for (i = 1; i <= 3; i++) s = s + IntToStr(i); Print(s);"), "123\n");
}

}  // namespace
}  // namespace quil
