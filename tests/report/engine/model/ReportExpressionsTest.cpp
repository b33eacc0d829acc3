// Expressions of templates through the real script engine: the direct
// lookup, the cache of compiled texts, the bound functions and macros, and
// what keeps an expression from hanging or crashing a run (the cycle guard
// of variables, the step budget, a stop from another thread).
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "tests/common/Errors.h"
#include "tests/common/SmallStack.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

using test::TRecordingEngine;
using test::TRecordingPages;
using test::TTestDataSet;

// One report with a dataset of typed and null fields and one band, its script already prepared so
// that tests can evaluate at once. The dataset belongs to the fixture and the band to the report.
class ReportExpressions : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    test::RegisterRecordingEngine();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
    Data = std::make_unique<TTestDataSet>();
    Data->SetName("qdzDBDataset1");
    // Three fields are null, one for each kind whose conversion differs. NUM_NULO has no entry in
    // Types, so the dataset reports it as numeric.
    Data->Values = {{"AD_VALOR", Variant(12.5)},
                    {"AD_NOME", Variant("Caf\xC3\xA9")},
                    {"NUM_NULO", Null()},
                    {"TXT_NULO", Null()},
                    {"LOG_NULO", Null()}};
    Data->Types = {{"AD_NOME", fftString}, {"TXT_NULO", fftString}, {"LOG_NULO", fftBoolean}};
    Report->DataSets()->Add(Data.get());
    Band = new TqdzDataPage(Report.get());
    Band->SetName("MasterData1");
    Report->PrepareScript();
    // This name is put in front of the errors, which is why the expected messages start with
    // "Memo1: ".
    Report->SetCurObject("Memo1");
  }
  void TearDown() override {
    // The report goes before the dataset its list refers to. Left to themselves the members would
    // be destroyed in reverse order of declaration, the dataset first.
    Report.reset();
    Data.reset();
  }

  // The value as text with its type, or the error raised.
  std::string Eval(const std::string& Expr) {
    try {
      const Variant v = Report->Calc(Expr);
      // Gives text such as "Integer 3" or "Double 12,5", with a decimal comma. A null or empty
      // value leaves only the type name and a trailing blank, as in "Null ".
      return VarTypeAsText(VarType(v)) + " " + VarToStr(v);
    } catch (const Exception& e) {
      return "error: " + e.Message();
    }
  }
  // The number of texts held in the cache now, not the number of compilations so far: a failed
  // text is not counted, and PrepareScript sets it back to zero.
  int Compiled() { return Report->ExpressionCache()->Count(); }
  TRecordingEngine& Engine() { return *static_cast<TRecordingEngine*>(Report->Engine()); }

  std::unique_ptr<TqdzReport> Report;
  std::unique_ptr<TTestDataSet> Data;
  TqdzComponent* Band = nullptr;
};

TEST_F(ReportExpressions, TheDirectLookupNeedsNoCompiler) {
  Report->Variables()->SetVariable("EMPRESA_NOME", "'ACME LTDA'");
  Report->Variables()->SetVariable("RESUMO", "linha 1\r\nlinha 2");
  Report->Variables()->SetVariable("TOTAL", 10);
  // The two counters get different values so that Line, which gives 3, cannot be mistaken for
  // Line#, which gives 7.
  Engine().CurLine = 3;
  Engine().CurLineThrough = 7;
  Engine().TotalPages = 0;
  struct TCase {
    std::string Expr;
    std::string Expected;
    // The cache size expected after the row, not the number the row adds, so the order of the rows
    // matters. The bracketed form brings it from 1 to 2 because its own text is compiled besides
    // the variable's.
    int Compiles;
  };
  const TCase cases[] = {
      {"qdzDBDataset1.\"AD_VALOR\"", "Double 12,5", 0},
      {"QDZDBDATASET1.\"AD_NOME\"", "UnicodeString Caf\xC3\xA9", 0},
      {"qdzDBDataset1.\"NUM_NULO\"", "Integer 0", 0},
      {"qdzDBDataset1.\"TXT_NULO\"", "UnicodeString ", 0},
      {"qdzDBDataset1.\"LOG_NULO\"", "Boolean False", 0},
      {"Page#", "Integer 1", 0},
      {"TotalPages#", "Integer 0", 0},
      {"Line", "Integer 3", 0},
      {"Line#", "Integer 7", 0},
      {"RESUMO", "UnicodeString linha 1\r\nlinha 2", 0},
      {"TOTAL", "Integer 10", 0},
      // A variable's value is an expression: the quoted text compiles once.
      {"EMPRESA_NOME", "UnicodeString ACME LTDA", 1},
      {"empresa_nome", "UnicodeString ACME LTDA", 1},
      {"<EMPRESA_NOME>", "UnicodeString ACME LTDA", 2},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Eval(c.Expr), c.Expected) << c.Expr;
    EXPECT_EQ(Compiled(), c.Compiles) << c.Expr;
  }
  EXPECT_TRUE(Report->Errors().Text().empty()) << Report->Errors().Text();

  // With conversion on, the null fields above came out as 0, empty text and False according to
  // their kind. With it off the null itself comes through.
  Report->EngineOptions()->SetConvertNulls(false);
  EXPECT_EQ(Eval("qdzDBDataset1.\"NUM_NULO\""), "Null ");
}

TEST_F(ReportExpressions, ABareWordIsCompiledAndFailsUnlessTheScriptKnowsIt) {
  // The value has no quotes of its own, so it is evaluated as the name Dezembro and not taken as
  // text.
  Report->Variables()->SetVariable("MES", "Dezembro");
  const std::string failure = Eval("MES");
  // Finding the prefix at position 0 means the message starts with it. The compiler's own wording
  // after the colon is left open.
  EXPECT_EQ(failure.rfind("error: Memo1: Error in expression 'Dezembro': ", 0), 0u) << failure;
  EXPECT_EQ(Report->Errors().Count(), 1);
  Report->Script()->AddVariable("Dezembro", "Integer", 12);
  EXPECT_EQ(Eval("MES"), "Integer 12");
}

TEST_F(ReportExpressions, EachTextCompilesOnceAndLetterCaseSharesUnlessAsked) {
  EXPECT_EQ(Eval("1 + 2"), "Integer 3");
  EXPECT_EQ(Eval("1 + 2"), "Integer 3");
  EXPECT_EQ(Compiled(), 1);
  EXPECT_EQ(Eval("UpperCase('a')"), "UnicodeString A");
  EXPECT_EQ(Eval("UPPERCASE('a')"), "UnicodeString A");
  EXPECT_EQ(Compiled(), 2);
  // Case now counts, so the lower-case spelling no longer finds the entry made for the other two
  // and is compiled as a third text.
  Report->SetCaseSensitiveExpressions(true);
  EXPECT_EQ(Eval("uppercase('a')"), "UnicodeString A");
  EXPECT_EQ(Compiled(), 3);
  // A new run starts with an empty cache.
  Report->PrepareScript();
  EXPECT_EQ(Compiled(), 0);
}

TEST_F(ReportExpressions, AFailingTextIsCompiledAgainEachTimeWithOneErrorLine) {
  const std::string first = Eval("Foo + 1");
  EXPECT_EQ(first.rfind("error: Memo1: Error in expression 'Foo + 1': ", 0), 0u) << first;
  EXPECT_EQ(Eval("Foo + 1"), first);
  EXPECT_EQ(Compiled(), 0);
  // The text failed twice with the same message, and a message already in the list is not added
  // again.
  EXPECT_EQ(Report->Errors().Count(), 1);
  // Seven characters are the length of "error: ", which Eval puts in front of the exception's
  // text.
  EXPECT_EQ(Report->Errors()[0], first.substr(7));
  // Not remembered as failing: once the name exists it compiles.
  Report->Script()->AddVariable("Foo", "Integer", 41);
  EXPECT_EQ(Eval("Foo + 1"), "Integer 42");
}

// An expression past the compiler's bound (a sum of a hundred thousand
// terms) is refused with one error line that quotes the start of it,
// not all of it.
TEST_F(ReportExpressions, AnExpressionPastTheBoundIsRefusedQuotingItsStart) {
  std::string sum = "1";
  // The finished text has 199999 characters: the first 1 and 99999 times "+1". The message quotes
  // the first 200 of them, followed by three dots.
  for (int i = 1; i < 100000; ++i) sum += "+1";
  const std::string failure = Eval(sum);
  EXPECT_EQ(failure, "error: Memo1: Error in expression '" + sum.substr(0, 200) + "...': Expression too long");
  EXPECT_EQ(Report->Errors().Count(), 1);
  // Within the bound the start is all there is.
  const std::string shorter = Eval("1 +");
  EXPECT_EQ(shorter.rfind("error: Memo1: Error in expression '1 +': ", 0), 0u) << shorter;
}

TEST_F(ReportExpressions, IIFEvaluatesOnlyTheBranchItTakes) {
  EXPECT_EQ(Eval("IIF(1 = 1, 'sim', 1 / 0)"), "UnicodeString sim");
  EXPECT_EQ(Eval("IIF(1 = 2, 1 / 0, 'n\xC3\xA3o')"), "UnicodeString n\xC3\xA3o");
  // A division by zero in the branch not taken would have left a line here, so the empty list
  // shows that it was never run.
  EXPECT_TRUE(Report->Errors().Text().empty()) << Report->Errors().Text();
  EXPECT_EQ(Eval("IIF(<qdzDBDataset1.\"AD_VALOR\"> > 10, 'alto', 'baixo')"), "UnicodeString alto");
}

TEST_F(ReportExpressions, AFieldReferenceWithoutItsClosingQuoteIsNoField) {
  TqdzDataSet* dataSet = nullptr;
  std::string field;
  Report->GetDatasetAndField("qdzDBDataset1.\"AD_VALOR", dataSet, field);
  // The dataset is still recognised from the part before the dot; only the field comes back empty.
  EXPECT_EQ(dataSet, Data.get());
  EXPECT_EQ(field, "");
  EXPECT_EQ(Eval("qdzDBDataset1.\"AD_VALOR").rfind("error: Memo1: Error in expression", 0), 0u);
  // The failure comes before any data is touched: neither call asked the dataset for a value.
  EXPECT_EQ(Data->Reads, 0);
}

TEST_F(ReportExpressions, UnknownNamesInAngleBracketsGiveNullAndAnErrorLine) {
  // Unlike a failing bare word this raises nothing: the value is null and the evaluation goes on,
  // with the problem noted in the error list.
  EXPECT_EQ(Eval("<NADA>"), "Null ");
  EXPECT_EQ(Report->Errors().Text(), "Unknown variable or datafield: NADA\r\n");
}

TEST_F(ReportExpressions, VariablesThatNameThemselvesGiveNullInsteadOfRecursing) {
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Variables;
    std::string Expr;
    std::string Expected;
    std::string Error;
  };
  // The first three rows are cycles: a bare name, a bracketed name, and two variables that name
  // each other in different letter case. The last two use one variable twice without a cycle, so
  // the guard may hold only the names now being evaluated. In the last, B is 2 + 1 = 3 and A is 3
  // * 3 = 9.
  const TCase cases[] = {
      {{{"A", "A"}}, "A", "Null ", "Memo1: Circular reference in variable A"},
      {{{"A", "<A>"}}, "A", "Null ", "Memo1: Circular reference in variable A"},
      {{{"A", "<B>"}, {"B", "<a>"}}, "A", "Null ", "Memo1: Circular reference in variable A"},
      {{{"A", "<B> + <B>"}, {"B", "2"}}, "A", "Integer 4", ""},
      {{{"A", "<B> * <B>"}, {"B", "<C> + 1"}, {"C", "2"}}, "A", "Integer 9", ""},
  };
  for (const TCase& c : cases) {
    // Variables and errors from the previous row would otherwise show up in this one, whose error
    // text is compared in full.
    Report->Variables()->Clear();
    Report->Errors().Clear();
    for (const auto& [name, value] : c.Variables) Report->Variables()->SetVariable(name, value);
    EXPECT_EQ(Eval(c.Expr), c.Expected) << c.Variables[0].second;
    EXPECT_EQ(Report->Errors().Text(), c.Error.empty() ? "" : c.Error + "\r\n") << c.Variables[0].second;
  }
  // Set makes the cycle from inside an expression.
  Report->Variables()->Clear();
  Report->Errors().Clear();
  // The part before the semicolon supplies the result, here 0, and what follows runs as a further
  // statement. That is how a test gets statements into an expression.
  EXPECT_EQ(Eval("0; Set('C', '<C>')"), "Integer 0");
  EXPECT_EQ(Eval("<C>"), "Null ");
  EXPECT_EQ(Report->Errors().Text(), "Memo1: Circular reference in variable C\r\n");
}

TEST_F(ReportExpressions, ALoopThatNeverEndsEndsAsAnErrorLine) {
  EXPECT_EQ(Report->ExpressionMaxSteps(), TqdzReport::kDefaultExpressionSteps);
  // Nothing in the loop can end it, so the step budget has to, and the evaluation fails although
  // the 0 was already given as its result.
  EXPECT_EQ(Eval("0; while True do begin end"), "error: Memo1: Execution limit exceeded");
  EXPECT_EQ(Report->Errors().Text(), "Memo1: Execution limit exceeded\r\n");
  // The next evaluation has a budget of its own.
  EXPECT_EQ(Eval("1 + 1"), "Integer 2");

  // A function of the template's script that loops.
  Report->SetExpressionMaxSteps(10000);
  // n starts at 1 and only grows, so the condition stays true far beyond the 10000 steps allowed.
  Report->Script()->Lines().SetText(
      "function Spin(n: Integer): Integer; begin while n > 0 do n := n + 1; end;\nbegin end.");
  // The changed text has to be compiled before an expression can call Spin; without it the next
  // check would fail for another reason.
  ASSERT_TRUE(Report->Script()->Compile()) << Report->Script()->ErrorMsg();
  EXPECT_EQ(Eval("Spin(1)"), "error: Memo1: Execution limit exceeded");
  // Inside a macro too the whole evaluation ends, with one error line.
  Report->Errors().Clear();
  // The limit is hit in an evaluation nested inside the macro. It ends the outer one too, and must
  // not be reported once per level.
  EXPECT_EQ(Eval("IIF(True, Spin(1), 0)"), "error: Memo1: Execution limit exceeded");
  EXPECT_EQ(Report->Errors().Text(), "Memo1: Execution limit exceeded\r\n");
}

TEST_F(ReportExpressions, TerminateFromAnotherThreadStopsTheEvaluation) {
  // Zero lifts the step limit, so that nothing but the stop from the other thread can end the
  // loop.
  Report->SetExpressionMaxSteps(0);
  std::promise<void> looping;
  bool signalled = false;
  Report->OnUserFunction = [&](const std::string&, Variant&) {
    // The loop calls the handler many times, but a promise accepts its value once and throws on a
    // second attempt. The flag is used on the evaluating thread alone and needs no lock.
    if (!signalled) {
      signalled = true;
      looping.set_value();
    }
    return Variant(0);
  };
  Report->AddFunction("function Signal: Integer");
  std::thread stopper([this, &looping] {
    // Waits until the loop is known to be running, so the stop falls in the middle of the
    // evaluation and not before it.
    looping.get_future().wait();
    Report->SetTerminated(true);
  });
  const std::string result = Eval("0; while True do Signal");
  // Joined before the assertions, and while the promise the thread refers to still exists.
  stopper.join();
  // A stop is not an error: the evaluation ends quietly and returns the 0 set before the loop.
  EXPECT_EQ(result, "Integer 0");
  EXPECT_TRUE(Report->Terminated());
  // The next run starts without the stop.
  Report->PrepareReport();
  EXPECT_FALSE(Report->Terminated());
  Report->PrepareScript();
  EXPECT_EQ(Eval("2 * 3"), "Integer 6");
}

TEST_F(ReportExpressions, AggregatesReceiveTheirArgumentsAsTheyAreWritten) {
  // The answer is the same for all calls, so the results say nothing about the sums; what is
  // checked is how each argument list was taken apart.
  Engine().AggregateAnswer = Variant(99.5);
  EXPECT_EQ(Eval("SUM(<qdzDBDataset1.\"AD_VALOR\">,MasterData1)"), "Double 99,5");
  EXPECT_EQ(Eval("COUNT(MasterData1, 1)"), "Double 99,5");
  EXPECT_EQ(Eval("MAX(<qdzDBDataset1.\"AD_VALOR\"> * 2)"), "Double 99,5");
  ASSERT_EQ(Engine().Aggregates.size(), 3u);
  EXPECT_EQ(Engine().Aggregates[0].Name, "SUM");
  // The argument arrives as source text with its brackets, not as the field's value, so the engine
  // can evaluate it later for each record.
  EXPECT_EQ(Engine().Aggregates[0].Expression, "<qdzDBDataset1.\"AD_VALOR\">");
  EXPECT_EQ(Engine().Aggregates[0].Band, Band);
  EXPECT_EQ(Engine().Aggregates[0].Flags, 0);
  EXPECT_EQ(Engine().Aggregates[1].Name, "COUNT");
  // COUNT has no expression: its first argument is the band and its second the flags, so the text
  // stays empty and 1 ends up in Flags.
  EXPECT_EQ(Engine().Aggregates[1].Expression, "");
  EXPECT_EQ(Engine().Aggregates[1].Band, Band);
  EXPECT_EQ(Engine().Aggregates[1].Flags, 1);
  EXPECT_EQ(Engine().Aggregates[2].Expression, "<qdzDBDataset1.\"AD_VALOR\"> * 2");
  // No band was written in the call, and the engine is told so with null.
  EXPECT_EQ(Engine().Aggregates[2].Band, nullptr);
  // Get hands an aggregate call on to Calc.
  EXPECT_EQ(Eval("<SUM(<qdzDBDataset1.\"AD_VALOR\">, MasterData1)>"), "Double 99,5");
}

TEST_F(ReportExpressions, DivisionByZeroIsIgnoredOnlyWhenAsked) {
  const std::string failure = Eval("1 / 0");
  EXPECT_EQ(failure, "error: Memo1: Floating point division by zero");
  Report->Errors().Clear();
  // The text that failed a moment ago now gives null and leaves no error line, so the option also
  // applies to expressions evaluated before it was set.
  Report->EngineOptions()->SetIgnoreDevByZero(true);
  EXPECT_EQ(Eval("1 / 0"), "Null ");
  EXPECT_TRUE(Report->Errors().Text().empty());
}

TEST_F(ReportExpressions, TheScriptFunctionCalcReportsToItsCallerOnly) {
  EXPECT_EQ(test::MessageOf([this] {
              // The third argument sends the failure to the caller alone: the message carries
              // another prefix and no object name, and the report's error list stays empty.
              Report->Calc("1 +", nullptr, true);
            }).rfind("Error in Calc expression:Error in expression '1 +': ", 0),
            0u);
  EXPECT_EQ(Report->Errors().Count(), 0);
}

TEST_F(ReportExpressions, ValueAndSelfAreScriptVariables) {
  Report->SetLocalValue(5);
  EXPECT_EQ(Eval("Value"), "Integer 5");
  EXPECT_EQ(Eval("Value + 1"), "Integer 6");
  // The object is handed out as a pointer to the same band, both from the report and from the
  // script variable. Null clears it again.
  Report->SetSelfValue(Band);
  EXPECT_EQ(Report->SelfValue(), Band);
  const Variant self = Report->Calc("Self");
  EXPECT_EQ(self.AsObject<TqdzComponent>(), Band);
  Report->SetSelfValue(nullptr);
  EXPECT_EQ(Report->SelfValue(), nullptr);
}

TEST_F(ReportExpressions, ValueEventsAnswerBeforeVariables) {
  Report->Variables()->SetVariable("MES", "'Janeiro'");
  // This handler replaces the variable's value, and the next one then receives "Fevereiro" and
  // appends to it. The variable's own 'Janeiro' never shows.
  Report->OnGetValue = [](const std::string& Name, Variant& Value) {
    if (Name == "MES") Value = "Fevereiro";
  };
  Report->OnNewGetValue = [](TObject*, const std::string& Name, Variant& Value) {
    if (Name == "MES") Value = Value + Variant("!");
  };
  EXPECT_EQ(Eval("MES"), "UnicodeString Fevereiro!");
}

TEST_F(ReportExpressions, ExpressionsInEveryLanguage) {
  const std::pair<const char*, const char*> languages[] = {
      {"PascalScript", "2 * 21"}, {"C++Script", "2 * 21"}, {"BasicScript", "2 * 21"}, {"JScript", "2 * 21"}};
  for (const auto& [language, text] : languages) {
    Report->SetScriptLanguage(language);
    // Preparing again empties the cache. Since the text is the same for all four languages, an
    // entry left from the previous one could otherwise answer in place of the new compiler.
    Report->PrepareScript();
    EXPECT_EQ(Eval(text), "Integer 42") << language;
  }
}

// A long chain of variables, each naming the next, evaluated on a thread with
// a small stack: the chain is longer than the stack allows.
TEST_F(ReportExpressions, AChainOfVariablesDeeperThanTheStackEndsAsAnErrorLine) {
  constexpr int kChain = 4000;
  // V0 holds "V1", V1 holds "V2" and so on, up to V3999, which holds 1. No name repeats, so the
  // cycle guard does not step in and the evaluation nests 4000 deep.
  for (int i = 0; i < kChain; ++i)
    Report->Variables()->SetVariable("V" + std::to_string(i), i + 1 < kChain ? "V" + std::to_string(i + 1) : "1");
  std::string result;
  // Half a megabyte of stack makes the chain too deep whatever stack the test program itself has.
  // The error must be caught inside that thread, which Eval does.
  ASSERT_TRUE(test::RunOnStack(512 * 1024, [&] { result = Eval("V0"); }));
  EXPECT_EQ(result, "error: Memo1: Stack overflow");
  EXPECT_EQ(Report->Errors().Text(), "Memo1: Stack overflow\r\n");
  // A short chain is no trouble.
  EXPECT_EQ(Eval("V" + std::to_string(kChain - 3)), "Integer 1");
}

TEST_F(ReportExpressions, ADeeplyNestedExpressionEndsAsAnErrorLine) {
  const std::string deep = std::string(200000, '(') + "1" + std::string(200000, ')');
  const std::string result = Eval(deep);
  // The text has 400001 characters and may be refused for its length or its nesting. The test asks
  // only for an orderly error, and prints no more than the first 200 characters if it fails.
  EXPECT_EQ(result.rfind("error: Memo1: ", 0), 0u) << result.substr(0, 200);
}

}  // namespace
}  // namespace quil
