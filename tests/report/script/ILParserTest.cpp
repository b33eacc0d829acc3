// The grammar interpreter: the intermediate program it builds, the errors
// and positions it reports, language lines, included units, and the limits
// that keep hostile text from taking the host down.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "report/script/ILParser.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/ScriptMessages.h"
#include "report/script/ScriptTools.h"
#include "tests/common/Errors.h"
#include "tests/common/SmallStack.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/ScriptHostDouble.h"

namespace quil {
namespace {

// Fixture whose Host is shared by the compiles of one test, while Compile and Shape each build a
// parser that ends with the call. The parser reports failure through the host, so message,
// position, unit name and the list of units asked for can still be read from Host once the parser
// is gone.
class ILParser : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test and runs this first, so a test starts with an
  // unused Host.
  void SetUp() override { zkwInitialize(); }

  // Compiles; the IL as one line when it succeeds, else "error: message at pos".
  std::string Compile(const std::string& language, const std::string& text) {
    TzkwILParser parser(Host);
    parser.SelectLanguage(language);
    if (!parser.MakeILScript(text)) return "error: " + Host.ErrorMsg() + " at " + Host.ErrorPos();
    // Host may still hold the error of an earlier compile in the same test. A compile that
    // succeeds must leave both texts empty; the 200-bracket case further down relies on this after
    // six failed nests.
    EXPECT_EQ(Host.ErrorMsg(), "");
    EXPECT_EQ(Host.ErrorPos(), "");
    return parser.ILScript().SaveToString();
  }

  // The elements of the IL, without attributes, in document order.
  std::string Shape(const std::string& language, const std::string& text) {
    TzkwILParser parser(Host);
    parser.SelectLanguage(language);
    // A failed compile gives its error text in place of a shape. The expected shapes begin with
    // "program", so the comparison fails and shows the message.
    if (!parser.MakeILScript(text)) return "error: " + Host.ErrorMsg() + " at " + Host.ErrorPos();
    std::string shape;
    AppendShape(*parser.ILScript().Root(), shape);
    return shape;
  }

  // Writes an element's name, then calls itself for the children, in brackets with one space
  // between them. Attributes are left out, so two programs that differ in texts or positions alone
  // have the same shape.
  static void AppendShape(const TzkwXMLItem& item, std::string& out) {
    out += item.Name();
    // Returning before the bracket opens makes a childless element a bare name: "begin end." gives
    // "program(compoundstmt types)", not "types()".
    if (item.Count() == 0) return;
    out += "(";
    for (int i = 0; i < item.Count(); ++i) {
      if (i > 0) out += " ";
      AppendShape(*item.Items(i), out);
    }
    out += ")";
  }

  // Belongs to the fixture so that it outlives the parsers built on it.
  test::TScriptHostDouble Host;
};

// Positions are line:column from 1, and they come in two kinds. Statements, dsgn and expr carry
// the column where they start: x is at 7, the expression at 12. Tokens carry the column just after
// their last character: the node x has 8, the number 1 at column 12 has 13. The pos1 of an
// expression is its end, here 17, just after the 2.
TEST_F(ILParser, TheWorkedExample) {
  EXPECT_EQ(Compile("PascalScript", "begin x := 1 + 2; end."),
            "<?xml version=\"1.0\"?><program>"
            "<compoundstmt pos=\"1:1\">"
            "<assignstmt pos=\"1:7\">"
            "<dsgn pos=\"1:7\"><node text=\"x\" pos=\"1:8\"/></dsgn>"
            "<expr pos=\"1:12\" pos1=\"1:17\">"
            "<number text=\"1\" pos=\"1:13\"/>"
            "<op text=\"+\" pos=\"1:15\"/>"
            "<number text=\"2\" pos=\"1:17\"/>"
            "</expr>"
            "</assignstmt>"
            "</compoundstmt>"
            "<types/>"
            "</program>");
}

// The quoted ">" does not end the embedded expression; the one after the closing quote, at column
// 37, does. The elements made for the call have no text of their own in the source, so they take
// that column, while the outer expr keeps its real start, 12, and its end, 38.
TEST_F(ILParser, EmbeddedReportExpressionsBecomeCallsOfGet) {
  EXPECT_EQ(Compile("PascalScript", "begin x := <qdzDBDataset1.\"AD>VALOR\">; end."),
            "<?xml version=\"1.0\"?><program><compoundstmt pos=\"1:1\"><assignstmt pos=\"1:7\">"
            "<dsgn pos=\"1:7\"><node text=\"x\" pos=\"1:8\"/></dsgn>"
            "<expr pos=\"1:12\" pos1=\"1:38\">"
            "<dsgn pos=\"1:37\"><node text=\"Get\" pos=\"1:37\"/><expr pos=\"1:37\">"
            "<string text=\"'qdzDBDataset1.&#34;AD&#62;VALOR&#34;'\" pos=\"1:37\"/></expr></dsgn>"
            "</expr></assignstmt></compoundstmt><types/></program>");
}

TEST_F(ILParser, LiteralsKeepTheirTextsThroughTheDocument) {
  // An ampersand, a reference look-alike and quotes come back as written.
  TzkwILParser parser(Host);
  // The test needs the element tree itself, not its text, so it keeps a parser of its own. The
  // element pointers taken below belong to that parser's document.
  parser.SelectLanguage("PascalScript");
  ASSERT_TRUE(parser.MakeILScript("begin s := '&#65; & \"x\" <y>'#13#10; end."));
  // Down from the root: the compoundstmt, its assignstmt, and there the second child, as the first
  // is the dsgn being assigned to.
  const TzkwXMLItem* expr = parser.ILScript().Root()->Items(0)->Items(0)->Items(1);
  EXPECT_EQ(expr->Items(0)->Name(), "string");
  // #13#10 joins the literal before it, so the line end lands inside the closing quote. The five
  // characters "&#65;" must not turn into "A" on their way through the escaped attribute.
  EXPECT_EQ(expr->Items(0)->Prop("text"), "'&#65; & \"x\" <y>\r\n'");
}

// One faulty text and the error it must give. Position is line:column in Text, both counted from
// 1.
struct TErrorCase {
  const char* Language;
  const char* Text;
  const char* Message;
  const char* Position;
};

// The reported position is where the expected token should have stood, which is often the start of
// the next token. In "begin if x y := 1; end." the y at column 12 stands where THEN should. When
// the text runs out it is one past the end: "begin end" has 9 characters and fails at 1:10.
TEST_F(ILParser, ErrorsAndTheirPositions) {
  // Some rows depend on how tokens are read. ":=" is two tokens that must touch, so "x : = 1"
  // misses its "=". C++Script tells case apart, so "If (a)" is a call and the error is a missing
  // ";" before b. An unclosed "<" is searched to the end of the text, hence 1:20.
  const TErrorCase cases[] = {
      {"PascalScript", "begin end", "'.' expected", "1:10"},
      {"PascalScript", "begin x : = 1 end.", "'=' expected", "1:11"},
      {"PascalScript", "x := 1.", "'BEGIN' expected", "1:1"},
      {"PascalScript", "begin x := ; end.", "Expression expected", "1:12"},
      {"PascalScript", "begin\r\n  x := 'abc;\r\nend.", "Expression expected", "2:8"},
      {"PascalScript", "begin if x y := 1; end.", "'THEN' expected", "1:12"},
      {"PascalScript", "begin while x y; end.", "'DO' expected", "1:15"},
      {"PascalScript", "begin for i = 1 to 2 do; end.", "':' expected", "1:13"},
      {"PascalScript", "begin for i := 1 upto 2 do; end.", "'TO' or 'DOWNTO' expected", "1:18"},
      {"PascalScript", "begin repeat x until ; end.", "Expression expected", "1:22"},
      {"PascalScript", "begin try x; end; end.", "'FINALLY' or 'EXCEPT' expected", "1:14"},
      {"PascalScript", "begin case x 1: ; end; end.", "'OF' expected", "1:14"},
      {"PascalScript", "begin x := a[1; end.", "']' expected", "1:15"},
      {"PascalScript", "begin x := f(1; end.", "')' expected", "1:15"},
      {"PascalScript", "begin x := <a; end.", "'>' expected", "1:20"},
      {"PascalScript", "program ; begin end.", "Identifier expected", "1:9"},
      {"PascalScript", "const a 1; begin end.", "'=' expected", "1:9"},
      {"PascalScript", "var a Integer; begin end.", "':' expected", "1:7"},
      {"PascalScript", "function F; begin end; begin end.", "':' expected", "1:11"},
      {"PascalScript", "begin x := #99999999999; end.", "'99999999999' is not a valid integer value", "1:12"},
      {"C++Script", "{ If (a) b(); }", "';' expected", "1:10"},
      {"C++Script", "{ x = 1 }", "';' expected", "1:9"},
      {"C++Script", "{ if x) y(); }", "'(' expected", "1:6"},
      {"C++Script", "#define 1 { }", "Identifier expected", "1:9"},
      {"C++Script", "# undef x { }", "'DEFINE' expected", "1:3"},
      {"C++Script", "{ do { } x (y); }", "'WHILE' expected", "1:10"},
      {"C++Script", "{ switch (x) case 1: ; }", "'{' expected", "1:14"},
      {"C++Script", "{ x = \"\\x100000000\"; }", "'$100000000' is not a valid integer value", "1:7"},
      {"BasicScript", "If a Then\r\n  b = 1\r\n", "'END' expected", "3:1"},
      {"BasicScript", "If a Then\r\n  b = 1\r\nEnd\r\n", "'IF' expected", "3:4"},
      {"BasicScript", "If a b = 1\r\n", "'THEN' expected", "1:6"},
      {"BasicScript", "For i 1 To 2\r\nNext\r\n", "'=' expected", "1:7"},
      {"BasicScript", "For i = 1 2\r\nNext\r\n", "'TO' expected", "1:11"},
      {"BasicScript", "While x\r\n", "'WEND' expected", "2:1"},
      {"BasicScript", "x = 1 y = 2\r\n", "End of line expected", "1:7"},
      {"BasicScript", "x = 1", "End of line expected", "1:6"},
      {"BasicScript", "Select x\r\nEnd Select\r\n", "'CASE' expected", "1:8"},
      {"BasicScript", "Sub S\r\nEnd Function\r\n", "'SUB' expected", "2:5"},
      {"JScript", "if x) y;", "'(' expected", "1:4"},
      {"JScript", "function (a) { }", "Expression expected", "1:10"},
      {"JScript", "{ x = 1;", "'}' expected", "1:9"},
      {"JScript", "do x; y (1);", "'WHILE' expected", "1:7"},
  };
  // The rows share Host, so a row also shows that a new failure replaces the message and position
  // left by the row before.
  for (const TErrorCase& c : cases) {
    EXPECT_EQ(Compile(c.Language, c.Text), std::string("error: ") + c.Message + " at " + c.Position)
        << c.Language << ": " << c.Text;
  }
}

// A rule may fail without recording a message. The compile must then still fail with a text and a
// position, or the host would have nothing to show.
TEST_F(ILParser, AStartRuleThatFailsSilentlyStillReportsAnError) {
  // The first line cannot start a statement, and no rule says why.
  EXPECT_EQ(Compile("BasicScript", "1 = 2\r\nx = 1\r\n"), "error: End of line expected at 1:1");
  EXPECT_EQ(Compile("BasicScript", "x = 1\r\n  ) = 2\r\n"), "error: End of line expected at 2:3");
}

TEST_F(ILParser, BasicAndJScriptProgramsMustUseTheWholeText) {
  // "End If" without an If cannot start a statement, so the statement list ends there. Without a
  // check for leftover text the compile would succeed and silently drop "y = 2".
  EXPECT_EQ(Compile("BasicScript", "x = 1\r\nEnd If\r\ny = 2\r\n"), "error: End of line expected at 2:1");
  // The same check in JScript: the stray "}" at column 8 ends the list, and the message names a
  // statement instead of a line end.
  EXPECT_EQ(Compile("JScript", "x = 1; } y = 2;"), "error: Statement expected at 1:8");
  // Blanks, comments and line ends may follow.
  EXPECT_EQ(Shape("BasicScript", "x = 1\r\n\r\n' done\r\n  rem really\r\n"),
            "program(compoundstmt(assignstmt(dsgn(node) expr(number))) types(decimal))");
  // The childless types element is expected here too; BasicScript lists decimal in it and
  // C++Script four names, which is why the shapes differ at the end.
  EXPECT_EQ(Shape("JScript", "x = 1; // done\r\n/* really */  \r\n"),
            "program(compoundstmt(assignstmt(dsgn(node) expr(number))) types)");
  // PascalScript reads nothing after the final full stop.
  EXPECT_EQ(Shape("PascalScript", "begin end. whatever ( it is"), "program(compoundstmt types)");
  // C++Script stops in the same way at the brace that closes its main block.
  EXPECT_EQ(Shape("C++Script", "{ } whatever ( it is"), "program(compoundstmt types(int long void bool float))");
}

// A list tries one more element after each it has read, and the try that fails must not fail the
// compile. Here "begin" is tried as a third constant name, then read again as the start of the
// main block.
TEST_F(ILParser, ListsEndWithoutErrorOnTheFirstElementThatCannotStart) {
  // The identifier rule records "Identifier expected" on "begin", flagged to
  // end the list only.
  EXPECT_EQ(Shape("PascalScript", "const a = 1; b = 'x'; begin end."),
            "program(const(ident expr(number)) const(ident expr(string)) compoundstmt types)");
  // Names declared together share one var element and its type, while the next declaration gets a
  // var of its own. The initial value nil is an ordinary name here, so it appears as a dsgn.
  EXPECT_EQ(
      Shape("PascalScript", "var a, b: Integer; c: array[1..2] of String = nil; begin end."),
      "program(var(ident ident type) var(ident array(dim(expr(number) expr(number))) type init(expr(dsgn(node)))) "
      "compoundstmt types)");
  // A CASE list may end with ";" before END.
  EXPECT_EQ(Shape("PascalScript", "begin case x of 1: a; 2, 3..4: b; end; end."),
            "program(compoundstmt(casestmt(expr(dsgn(node)) caseselector(set(expr(number)) callstmt(dsgn(node))) "
            "caseselector(set(expr(number) expr(number) range expr(number)) callstmt(dsgn(node))))) types)");
}

// Forms that are particular to one language, or that several languages bring to the same elements.
TEST_F(ILParser, LanguageCorners) {
  // C++Script: a declared variable incremented; "If" is no keyword there.
  EXPECT_EQ(Shape("C++Script", "{ int i = 0; i++; }"),
            "program(compoundstmt(var(type ident init(expr(number))) callstmt(dsgn(node) modificator)) "
            "types(int long void bool float))");
  // The do loop becomes a repeatstmt, with an inverse element after its condition.
  EXPECT_EQ(Shape("C++Script", "{ do { } while (x); }"),
            "program(compoundstmt(repeatstmt(compoundstmt expr(dsgn(node)) inverse)) types(int long void bool float))");
  // BasicScript: ":" separates statements like line ends; a one-line If needs no End If.
  EXPECT_EQ(Shape("BasicScript", "a = 1 : b = 2\r\n"), Shape("BasicScript", "a = 1\r\nb = 2\r\n"));
  // The one-line If runs to the end of the line, so both assignments belong to thenstmt and "c =
  // 2" depends on the condition as well.
  EXPECT_EQ(Shape("BasicScript", "If a Then b = 1 : c = 2\r\n"),
            "program(compoundstmt(ifstmt(expr(dsgn(node)) thenstmt(assignstmt(dsgn(node) expr(number)) "
            "assignstmt(dsgn(node) expr(number))))) types(decimal))");
  // The function element ends with an exit element after its body, though the source has no exit
  // statement.
  EXPECT_EQ(Shape("BasicScript", "Function F As Integer\r\nF = 1\r\nEnd Function\r\n"),
            "program(compoundstmt(function(name type compoundstmt(assignstmt(dsgn(node) expr(number))) exit)) "
            "types(decimal))");
  // JScript: a var declared and added to; a for whose first part is a var.
  EXPECT_EQ(Shape("JScript", "var x = 1; x += 2;"),
            "program(compoundstmt(var(ident init(expr(number))) assignstmt(dsgn(node) modificator expr(number))) "
            "types)");
  // The children of cppforstmt keep the order of the source: first part, condition, step, body.
  EXPECT_EQ(Shape("JScript", "for (var i = 0; i < 3; i++) {}"),
            "program(compoundstmt(cppforstmt(var(ident init(expr(number))) expr(dsgn(node) op number) "
            "callstmt(dsgn(node) modificator) compoundstmt)) types)");
  // JScript is not case-sensitive.
  EXPECT_EQ(Shape("JScript", "IF (x) Y();"), Shape("JScript", "if (x) Y();"));
}

// MakeILScript picks PascalScript when SelectLanguage was not called, and LangName then reports
// it.
TEST_F(ILParser, ACompilerWithoutALanguageCompilesPascalScript) {
  TzkwILParser parser(Host);
  EXPECT_TRUE(parser.MakeILScript("begin end."));
  EXPECT_EQ(parser.LangName(), "PascalScript");
  // A language that fails to load leaves nothing of the one before.
  zkwRegisterLanguage("Broken", "no document");
  // Loading fails with an exception, not with a false result, as the fault lies in the language
  // and not in a script.
  EXPECT_THROW(parser.SelectLanguage("Broken"), Exception);
  // After the failed load the parser must neither go on with PascalScript, which it used a moment
  // ago, nor fall back to it as a new parser does.
  EXPECT_THROW(parser.MakeILScript("begin end."), Exception);
}

TEST_F(ILParser, LanguageLines) {
  // From the second line on the text is BasicScript.
  EXPECT_EQ(Shape("PascalScript", "#language BasicScript\r\nx = 1\r\n"),
            "program(compoundstmt(assignstmt(dsgn(node) expr(number))) types(decimal))");
  {
    // A parser of its own, since the language it ends up with is what is checked.
    TzkwILParser parser(Host);
    parser.SelectLanguage("C++Script");
    // The directive is matched without regard to case, blanks around the name are dropped, and the
    // line wins over the language chosen by SelectLanguage.
    ASSERT_TRUE(parser.MakeILScript("#LANGUAGE   pascalscript  \r\nbegin end."));
    // LangName keeps the spelling of the line, so code that compares it must ignore case.
    EXPECT_EQ(parser.LangName(), "pascalscript");
    // The parser's settings change with the language: C++Script tells case apart, PascalScript
    // does not.
    EXPECT_FALSE(parser.Parser().CaseSensitive());
  }
  // Only "language" makes a language line.
  EXPECT_EQ(Compile("PascalScript", "#languages BasicScript\r\nbegin end."), "error: 'BEGIN' expected at 1:1");
  // An unknown language raises an exception, so the message is caught here and does not come back
  // as an "error:" text.
  EXPECT_EQ(test::MessageOf([this] { Compile("PascalScript", "#language Logo\r\nbegin end."); }),
            "Language 'Logo' not found");
  // A language line alone is an empty program.
  EXPECT_EQ(Shape("JScript", "#language JScript"), "program(compoundstmt types)");
}

// Adds a map of unit texts to the host, so that units are served from memory. The plain ILParser
// tests leave Host.Units without a value, and there units come from files.
class ILParserUnits : public ILParser {
protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the base has to be called for the initialization
    // to happen.
    ILParser::SetUp();
    // Units() dereferences Host.Units, so it must hold a map, even an empty one, before a test
    // touches it.
    Host.Units.emplace();
  }
  // Returns a reference, so what a test stores is what the host serves.
  std::map<std::string, std::string>& Units() { return *Host.Units; }
};

TEST_F(ILParserUnits, UnitsAreIncludedInReverseOrderOncePerCompilation) {
  Units()["a.pas"] = "uses 'c.pas';\r\nvar a: Integer;\r\nbegin end.";
  Units()["b.pas"] = "uses 'c.pas';\r\nvar b: Integer;\r\nbegin end.";
  Units()["c.pas"] = "var c: Integer;\r\nbegin end.";
  TzkwILParser parser(Host);
  parser.SelectLanguage("PascalScript");
  // The main program asks for b.pas first, which brings in c.pas. When a.pas then names c.pas, it
  // is already on the list and is not asked for again.
  ASSERT_TRUE(parser.MakeILScript("uses 'a.pas', 'b.pas';\r\nbegin end."));
  // The clause's last unit first; c.pas comes in with b.pas, and a.pas finds it there.
  EXPECT_EQ(Host.UnitsAsked, (std::vector<std::string>{"b.pas", "c.pas", "a.pas"}));
  const TzkwXMLItem* root = parser.ILScript().Root();
  // Two uses elements, the main block and types.
  ASSERT_EQ(root->Count(), 4);
  EXPECT_EQ(root->Items(0)->Name(), "uses");
  EXPECT_EQ(root->Items(0)->Prop("unit"), "b.pas");
  EXPECT_EQ(root->Items(1)->Prop("unit"), "a.pas");
  EXPECT_EQ(root->Items(2)->Name(), "compoundstmt");
  // A uses element wraps the whole program element of its unit.
  const TzkwXMLItem* b = root->Items(0)->Items(0);
  EXPECT_EQ(b->Name(), "program");
  EXPECT_EQ(b->Items(0)->Prop("unit"), "c.pas");
  EXPECT_EQ(b->Items(1)->Name(), "var");
  EXPECT_EQ(b->Items(1)->Items(0)->Prop("pos"), "2:6");  // in the unit's own text
  const TzkwXMLItem* a = root->Items(1)->Items(0);
  // No uses element stands before the var: the clause in a.pas named a unit that was already
  // included.
  EXPECT_EQ(a->Items(0)->Name(), "var");
  EXPECT_EQ(parser.UsesList().CommaText(), "b.pas,c.pas,a.pas");

  // A unit named twice in one clause comes in once.
  Host.UnitsAsked.clear();
  // Names are compared without case, and the clause is worked from its end, so the spelling that
  // reaches the host is the last one, "C.PAS". A new parser starts with an empty list, so the unit
  // is asked for again.
  EXPECT_EQ(Shape("PascalScript", "uses 'c.pas', 'C.PAS'; begin end."),
            "program(uses(program(var(ident type) compoundstmt types)) compoundstmt types)");
  EXPECT_EQ(Host.UnitsAsked, (std::vector<std::string>{"C.PAS"}));
}

TEST_F(ILParserUnits, AClauseThatFailsStillIncludesItsUnits) {
  Units()["a.pas"] = "begin end.";
  EXPECT_EQ(Compile("PascalScript", "uses 'a.pas' begin end."), "error: ';' expected at 1:14");
  // Units are fetched even though the missing ";" makes the compile fail, so a failed compile can
  // still have called the host.
  EXPECT_EQ(Host.UnitsAsked, (std::vector<std::string>{"a.pas"}));
}

TEST_F(ILParserUnits, ErrorsInUnitsNameTheInnermostUnit) {
  Units()["outer.pas"] = "uses 'inner.pas';\r\nbegin end.";
  Units()["inner.pas"] = "begin\r\n  x := ;\r\nend.";
  // The position counts lines in inner.pas, where the ";" is at 2:8. It is of no use without the
  // unit name checked next.
  EXPECT_EQ(Compile("PascalScript", "uses 'outer.pas';\r\nbegin end."), "error: Expression expected at 2:8");
  EXPECT_EQ(Host.ErrorUnit(), "inner.pas");

  // Cleared by hand, so that the name found below must come from the second compile.
  Host.SetErrorUnit("");
  Units()["deep.pas"] = "begin x := " + std::string(100000, '(') + "1 end.";
  // Stored first because the next line reads Host.ErrorPos(), which has to happen after the
  // compile; the arguments of one call have no fixed order.
  const std::string result = Compile("PascalScript", "uses 'deep.pas'; begin end.");
  EXPECT_EQ(result, "error: Nesting too deep at " + Host.ErrorPos());
  EXPECT_EQ(Host.ErrorUnit(), "deep.pas");
}

// PascalScript and C++Script put uses beside the main block, whereas BasicScript and JScript put
// it inside the compoundstmt, among the statements.
TEST_F(ILParserUnits, EveryLanguageIncludesItsWay) {
  Units()["u"] = "x = 1\r\n";
  Units()["j"] = "var j;";
  Units()["c"] = "{ }";
  // The unit brings its own language line.
  Units()["p"] = "#language BasicScript\r\ny = 2\r\n";
  EXPECT_EQ(Shape("BasicScript", "Imports \"u\", \"p\"\r\nz = 3\r\n"),
            "program(compoundstmt(uses(program(compoundstmt(assignstmt(dsgn(node) expr(number))) types(decimal))) "
            "uses(program(compoundstmt(assignstmt(dsgn(node) expr(number))) types(decimal))) "
            "assignstmt(dsgn(node) expr(number))) types(decimal))");
  EXPECT_EQ(Shape("JScript", "import \"j\"; x = 1;"),
            "program(compoundstmt(uses(program(compoundstmt(var(ident)) types)) assignstmt(dsgn(node) expr(number))) "
            "types)");
  // "#include" is no language line.
  EXPECT_EQ(Shape("C++Script", "#include \"c\"\r\n{ }"),
            "program(uses(program(compoundstmt types(int long void bool float))) compoundstmt "
            "types(int long void bool float))");
  // An empty unit is an empty block.
  Units()["empty"] = "";
  // The uses element stays, but without a program element inside, so code that walks the tree must
  // expect a childless uses.
  EXPECT_EQ(Shape("PascalScript", "uses 'empty'; begin end."), "program(uses compoundstmt types)");
  // Names are taken as written: unescaped, without their quotes.
  Units()["a&b \"c\".pas"] = "begin end.";
  EXPECT_EQ(Shape("PascalScript", "uses 'a&b \"c\".pas'; begin end."),
            "program(uses(program(compoundstmt types)) compoundstmt types)");
  // The list has grown through the whole test; the last entry belongs to the compile just above.
  EXPECT_EQ(Host.UnitsAsked.back(), "a&b \"c\".pas");
}

// Uses the plain fixture, so no map answers and the include path is searched. The file is in the
// second directory alone, so the first must be passed over.
TEST_F(ILParser, UnitFilesComeFromTheIncludePath) {
  test::TempDir first, second;
  test::WriteFile(second.File("lib.pas"), "var fromFile: Integer;\r\nbegin end.");
  Host.IncludePathList().Clear();
  Host.IncludePathList().Add(first.Path().string());
  // Given with a closing slash, unlike the first, so both ways of writing a directory are on the
  // path.
  Host.IncludePathList().Add(second.Path().string() + "/");
  EXPECT_EQ(Shape("PascalScript", "uses 'lib.pas'; begin end."),
            "program(uses(program(var(ident type) compoundstmt types)) compoundstmt types)");
  // A unit that cannot be found raises an exception instead of giving a compile error.
  EXPECT_THROW(Compile("PascalScript", "uses 'missing.pas'; begin end."), EFOpenError);
}

TEST_F(ILParser, NestingBeyondTheStackIsACompileError) {
  const std::string deep(100000, '(');
  // Expressions and statements nest through different grammar rules, so both are tried. The second
  // text is built in a loop because the string constructor can repeat a single character but not a
  // word.
  const std::pair<std::string, std::string> texts[] = {
      {"PascalScript", "begin x := " + deep + "1 end."},
      {"PascalScript", "begin\r\n" +
                           [] {
                             std::string s;
                             for (int i = 0; i < 100000; ++i) s += "begin ";
                             return s;
                           }()},
      {"C++Script", "{ x = " + deep + "1; }"},
      {"BasicScript", "x = " + deep + "1\r\n"},
      {"JScript", "x = " + deep + "1;"},
      {"JScript", std::string(100000, '{')},
  };
  for (const auto& [language, text] : texts) {
    const std::string result = Compile(language, text);
    EXPECT_EQ(result, "error: Nesting too deep at " + Host.ErrorPos()) << language;
    // The position is that of a token of the nest.
    const TzkwPoint at = zkwPosToPoint(Host.ErrorPos());
    // The column where the nest is cut depends on the stack at hand, so no exact value is
    // expected. Being past column 1 shows that the parser got into the nest.
    EXPECT_GT(at.X, 1) << language;
  }
  // Deep, but within the stack: compiles.
  const std::string fine = std::string(200, '(') + "1" + std::string(200, ')');
  // Six characters tell the outcomes apart: a program starts with "<?xml " and a failure with
  // "error:".
  EXPECT_EQ(Compile("PascalScript", "begin x := " + fine + " end.").substr(0, 6), "<?xml ");
  // The text is replaceable like the others.
  zkwSetMessage(TzkwMessage::SNestingTooDeep, "Aninhamento profundo demais");
  // 34 is the length of "error: " (7) and the new message (27), which cuts off the position.
  EXPECT_EQ(Compile("JScript", "x = " + deep + "1;").substr(0, 34), "error: Aninhamento profundo demais");
}

// A compile on a thread of its own, with a stack of the given size.
std::string CompileOnThread(size_t stackSize, const std::string& language, const std::string& text) {
  std::string result;
  // The host and the parser are made inside the lambda, on the thread under test. It writes to
  // result by reference, and result is read after RunOnStack has returned.
  const bool ran = test::RunOnStack(stackSize, [&] {
    test::TScriptHostDouble host;
    TzkwILParser parser(host);
    parser.SelectLanguage(language);
    result = parser.MakeILScript(text) ? "ok" : host.ErrorMsg();
  });
  // A thread that could not be started gives a text that neither expectation accepts, so it cannot
  // pass for a compile.
  return ran ? result : "no thread";
}

TEST_F(ILParser, ThreadsWithSmallStacksCompileAndStopDeepNestsAsWell) {
  // 100000 brackets on 524288 bytes leave about 5 bytes a level, and on 4 MiB about 42, too little
  // for a call frame each. The depth check must therefore act in both, while the ordinary
  // expression still has to compile on the smaller stack.
  for (const size_t stackSize : {size_t{512} * 1024, size_t{4} * 1024 * 1024}) {
    EXPECT_EQ(CompileOnThread(stackSize, "PascalScript", "begin x := (1 + 2) * 3; end."), "ok") << stackSize;
    EXPECT_EQ(CompileOnThread(stackSize, "JScript", "x = " + std::string(100000, '(') + "1;"), "Nesting too deep")
        << stackSize;
  }
}

}  // namespace
}  // namespace quil
