// The memo: formatting under both number settings, inline formats, zero
// hiding, repeated texts, macros that wait for the drawing, the difference
// text; and its layout on the recording canvas (fixed metrics: a character
// is half the font size wide, a line 1.25 times it high).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportOptions.h"
#include "report/engine/model/Variables.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// Each row runs on a fresh memo and format. An empty separator falls back to the one of the
// settings in force. In the first row the decimal point is set but the thousand separator stays
// the pt-BR ".", so 1234.5 comes out as "1.234.50", with both marks alike.
TEST(MemoFormat, NumbersDatesAndBooleansUnderBothSettings) {
  struct TCase {
    bool EnUS;
    TqdzFormatKind Kind;
    const char* FormatStr;
    const char* Decimal;
    const char* Thousand;
    Variant Value;
    const char* Expected;
  } cases[] = {
      {false, TqdzFormatKind::fkNumeric, "###,##0.00", ".", "", Variant(1234.5), "1.234.50"},
      {false, TqdzFormatKind::fkNumeric, "###,##0.00", ".", ",", Variant(1234.5), "1,234.50"},
      {false, TqdzFormatKind::fkNumeric, "###,##0.00", "", "", Variant(1234.5), "1.234,50"},
      {true, TqdzFormatKind::fkNumeric, "###,##0.00", "", "", Variant(1234.5), "1,234.50"},
      {true, TqdzFormatKind::fkNumeric, "###,##0.00", ",", ".", Variant(1234.5), "1.234,50"},
      // Halves away from zero (0.125 is exact in binary).
      {false, TqdzFormatKind::fkNumeric, "0.00", "", "", Variant(0.125), "0,13"},
      {false, TqdzFormatKind::fkNumeric, "%2.2f", ".", "", Variant(1.5), "1.50"},
      {true, TqdzFormatKind::fkNumeric, "%2.2f", ",", "", Variant(1.5), "1,50"},
      {false, TqdzFormatKind::fkNumeric, "%d", "", "", Variant(42), "42"},
      {false, TqdzFormatKind::fkBoolean, "Nao,Sim", "", "", Variant(true), "Sim"},
      {false, TqdzFormatKind::fkBoolean, "Nao,Sim", "", "", Variant(false), "Nao"},
      {false, TqdzFormatKind::fkBoolean, "Sim", "", "", Variant(true), "Sim"},
      {false, TqdzFormatKind::fkBoolean, "Sim", "", "", Variant(false), ""},
      {false, TqdzFormatKind::fkText, "", "", "", Variant(1.5), "1,5"},
      {true, TqdzFormatKind::fkText, "", "", "", Variant(1.5), "1.5"},
      {false, TqdzFormatKind::fkNumeric, "#0.0", "", "", Null(), ""},
      // A value the format cannot take falls back to its text.
      {false, TqdzFormatKind::fkNumeric, "#0.0", "", "", Variant("abc"), "abc"},
  };
  for (const TCase& c : cases) {
    // The settings need a named object that lives to the end of the iteration. An unnamed
    // temporary would be gone before FormatData runs.
    const ScopedFormatSettings settings(c.EnUS ? TFormatSettings::EnUS() : TFormatSettings::PtBR());
    TqdzMemoView memo;
    TqdzFormat format;
    format.SetKind(c.Kind);
    format.SetFormatStr(c.FormatStr);
    format.SetDecimalSeparator(c.Decimal);
    format.SetThousandSeparator(c.Thousand);
    // The format goes in as an argument here. The date below leaves it out and takes the memo's
    // own DisplayFormat.
    EXPECT_EQ(memo.FormatData(c.Value, &format), c.Expected) << c.FormatStr << " " << c.EnUS;
  }
  // A date in the display format.
  TqdzMemoView memo;
  memo.DisplayFormat()->SetKind(TqdzFormatKind::fkDateTime);
  memo.DisplayFormat()->SetFormatStr("dd/mm/yyyy");
  // A date counts days from 30 December 1899, so 45000 is 15 March 2023.
  EXPECT_EQ(memo.FormatData(Variant(TDateTime(45000))), "15/03/2023");
}

// A memo inside a report whose script is ready, so expressions in brackets can be evaluated. The
// memo is constructed with the report and held as a plain pointer that the fixture does not
// delete.
class MemoInReport : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
    // The value is itself an expression: the inner quotes make [Zero] yield the text "0" and not
    // the number. The zero-hiding test depends on that difference.
    Report->Variables()->SetVariable("Zero", Variant("'0'"));
    Report->PrepareScript();
    Memo = new TqdzMemoView(Report.get());
    Memo->SetName("Memo1");
  }
  // Runs one whole print of the memo and returns what it would show. The result has to be copied
  // before AfterPrint, because that puts the template text back. The memo holds its text as lines,
  // so a result that has a line ends in a line break even when Text has none.
  std::string Output(const std::string& Text) {
    Memo->SetText(Text);
    Memo->BeforePrint();
    Memo->GetData();
    std::string result = Memo->Text();
    Memo->AfterPrint();
    return result;
  }
  std::unique_ptr<TqdzReport> Report;
  TqdzMemoView* Memo = nullptr;
};

// The separator written in an inline format decides the result whatever the settings: "%2.2f"
// gives "1.50" and "%2,2f" gives "1,50" under both.
TEST_F(MemoInReport, InlineFormatsAndMacros) {
  struct TCase {
    bool EnUS;
    const char* Text;
    const char* Expected;
  } cases[] = {
      {false, "[1.5 #n%2.2f]", "1.50\r\n"},
      {true, "[1.5 #n%2.2f]", "1.50\r\n"},
      {false, "[1.5 #n%2,2f]", "1,50\r\n"},
      {true, "[1.5 #n%2,2f]", "1,50\r\n"},
      // A ")" after " #" belongs to the expression.
      {false, "[IIF(1 > 0, 'a #b)', 'c')]", "a #b)\r\n"},
      {false, "[1=1 #BNao,Sim]", "Sim\r\n"},
      {false, "Total: [TotalPages#] [copyname#]", "Total: [TotalPages#] [CopyName#]\r\n"},
      // A value with brackets is not evaluated again.
      {false, "<['[1+1]']>", "<[1+1]>\r\n"},
      {false, "a [1+1] b [2*3]", "a 2 b 6\r\n"},
  };
  // The check after the loop expects the template of the last row, so a row added at the end of
  // the table changes what it must compare with.
  for (const TCase& c : cases) {
    const ScopedFormatSettings settings(c.EnUS ? TFormatSettings::EnUS() : TFormatSettings::PtBR());
    EXPECT_EQ(Output(c.Text), c.Expected) << c.Text;
  }
  // The template text is back after the print.
  EXPECT_EQ(Memo->Text(), "a [1+1] b [2*3]\r\n");
}

TEST_F(MemoInReport, OtherDelimitersAndNone) {
  Memo->SetExpressionDelimiters("<%,%>");
  EXPECT_EQ(Output("x <%1+1%> [1+1]"), "x 2 [1+1]\r\n");
  Memo->SetExpressionDelimiters("none");
  EXPECT_EQ(Output("x [1+1]"), "x [1+1]\r\n");
  // The usual brackets come back first, so that the switched-off expressions alone explain why
  // [1+1] stays as written.
  Memo->SetExpressionDelimiters("[,]");
  Memo->SetAllowExpressions(false);
  EXPECT_EQ(Output("x [1+1]"), "x [1+1]\r\n");
}

TEST_F(MemoInReport, HideZerosHidesNumbersOnly) {
  Memo->SetHideZeros(true);
  // The hidden zero leaves an empty line, not an empty text.
  EXPECT_EQ(Output("[0]"), "\r\n");
  EXPECT_EQ(Output("[1-1]"), "\r\n");
  EXPECT_EQ(Output("['0']"), "0\r\n");
  EXPECT_EQ(Output("[Zero]"), "0\r\n");
  Memo->SetHideZeros(false);
  EXPECT_EQ(Output("[0]"), "0\r\n");
}

// A repeated result comes out as "", without even a line break. The comparison is with the
// previous print: 2 is shown, hidden the second time, and 3 is shown because it differs.
TEST_F(MemoInReport, SuppressRepeatedUntilReset) {
  Memo->SetSuppressRepeated(true);
  EXPECT_EQ(Output("[1+1]"), "2\r\n");
  EXPECT_EQ(Output("[1+1]"), "");
  EXPECT_EQ(Output("[1+2]"), "3\r\n");
  // Forgets the last result, so the same 3 shows once more and is then suppressed again.
  Memo->ResetSuppress();
  EXPECT_EQ(Output("[1+2]"), "3\r\n");
  EXPECT_EQ(Output("[1+2]"), "");
}

// Value in the condition stands for the result of the memo's expression: 10 > 5 turns the
// highlight on, 1 > 5 turns it off again. The state is still readable after the print has ended,
// so the returned text is not needed.
TEST_F(MemoInReport, HighlightFollowsItsCondition) {
  Memo->Highlight()->SetCondition("Value > 5");
  Output("[10]");
  EXPECT_TRUE(Memo->Highlight()->Active());
  Output("[1]");
  EXPECT_FALSE(Memo->Highlight()->Active());
}

TEST_F(MemoInReport, MacrosFilledInAtDrawing) {
  // This list is global and outlives the fixture, so the variable has to be deleted again before
  // the test ends.
  qdzGlobalVariables().SetVariable("CopyName", Variant("Via "));
  Memo->SetText("Pag. de [TotalPages#] - [COPYNAME#]");
  Memo->SetTotalPages(7);
  Memo->SetCopyNo(2);
  Memo->ExtractMacros();
  // Macro names match in any case. The copy macro joins the variable and the copy number: "Via "
  // and 2 give "Via 2".
  EXPECT_EQ(Memo->Text(), "Pag. de 7 - Via 2\r\n");
  qdzGlobalVariables().DeleteVariable("CopyName");
  // With the variable gone the macro leaves nothing behind, not even the copy number, which is
  // still 2.
  Memo->SetText("[CopyName#]!");
  Memo->ExtractMacros();
  EXPECT_EQ(Memo->Text(), "!\r\n");
  Memo->SetText("[TOTALPAGES] de [TotalPages]");
  // Here the case does matter: only the capitals are replaced, with the 7 set above, and the
  // mixed-case form stays in the text.
  EXPECT_EQ(Memo->GetComponentText(), "7 de [TotalPages]\r\n");
}

// A dataset that shows its values with a prefix, so the display text is
// told apart from the formatted value.
class TDisplayDataSet : public test::TTestDataSet {
public:
  using TTestDataSet::TTestDataSet;
  std::string GetDisplayText(const std::string& Index) override { return "shown " + VarToStr(GetValue(Index)); }
};

// A data field takes the place of the memo's own text, which is why "ignored" never shows. Without
// a format kind the dataset's display text is used; once a numeric format is set, the value itself
// is formatted.
TEST_F(MemoInReport, DataFieldsTakeTheFieldText) {
  TDisplayDataSet data;
  data.SetName("Dados");
  data.SetUserName("Dados");
  data.Values = {{"VALOR", Variant(0.0)}, {"NOME", Variant("0")}};
  Memo->SetDataSet(&data);
  Memo->SetDataField("VALOR");
  EXPECT_EQ(Output("ignored"), "shown 0\r\n");
  Memo->DisplayFormat()->SetKind(TqdzFormatKind::fkNumeric);
  Memo->DisplayFormat()->SetFormatStr("#0.00");
  EXPECT_EQ(Output("ignored"), "0,00\r\n");
  Memo->SetHideZeros(true);
  // For a data field a hidden zero gives no line at all, unlike the empty line an expression
  // leaves.
  EXPECT_EQ(Output("ignored"), "");
  Memo->SetDataField("NOME");
  // The text "0" is not a number, so it is not hidden, yet the numeric format still converts it to
  // "0,00".
  EXPECT_EQ(Output("ignored"), "0,00\r\n");
  // The dataset is a local that dies before the fixture's memo, so the memo must let go of it
  // first.
  Memo->SetDataSet(nullptr);
}

TEST_F(MemoInReport, StylesReachTheMemo) {
  TqdzStyleItem* style = Report->Styles()->Add();
  style->SetName("Titulo");
  style->SetColor(0xFF00FF00);
  style->Font()->SetSize(16);
  style->Frame()->SetTyp(15);
  Memo->SetStyle("Titulo");
  EXPECT_EQ(Memo->Color(), 0xFF00FF00u);
  EXPECT_EQ(Memo->Font()->Size(), 16);
  // The style brings its own font, so the memo stops following its parent's.
  EXPECT_FALSE(Memo->ParentFont());
  EXPECT_EQ(Memo->Frame()->Typ(), 15u);
  // The report's styles follow a changed style into the memo.
  style->SetColor(0xFF0000FF);
  Report->Styles()->Apply();
  EXPECT_EQ(Memo->Color(), 0xFF0000FFu);
  EXPECT_EQ(Memo->Style(), "Titulo");
  // A style that is gone is no longer followed.
  Report->Styles()->Clear();
  // After Clear the style pointer above must not be used. Apply finds no "Titulo" any more and
  // empties the memo's style name.
  Report->Styles()->Apply();
  EXPECT_EQ(Memo->Style(), "");
}

// The text is written even when it equals the base, hence u="" for two untouched memos. Diff also
// changes the memo: a paragraph break at the end is written once as LastParaBreak, then becomes
// FirstParaBreak for the next call, which writes and clears it.
TEST(MemoDiff, TextAlwaysAndParagraphBreaksMoveOn) {
  TqdzMemoView base;
  TqdzMemoView memo;
  EXPECT_EQ(memo.Diff(&base), " u=\"\"");
  memo.SetText("one");
  EXPECT_EQ(memo.Diff(&base), " u=\"one\"");
  memo.SetText("a<b\r\nc\r\n");
  memo.SetHAlign(haRight);
  memo.SetRotation(-450);
  memo.DisplayFormat()->SetKind(TqdzFormatKind::fkNumeric);
  memo.DisplayFormat()->SetFormatStr("#0.00");
  memo.SetLastParaBreak(true);
  // Whole turns are dropped, so -450 is written as -90. The last line break of the text is left
  // out, while the one inside it is escaped.
  EXPECT_EQ(memo.Diff(&base),
            " HAlign=\"1\" u=\"a&#60;b&#13;&#10;c\" Rotation=\"-90\" DisplayFormat.Kind=\"1\""
            " DisplayFormat.FormatStr=\"#0.00\" LastParaBreak=\"1\"");
  EXPECT_TRUE(memo.FirstParaBreak());
  EXPECT_FALSE(memo.LastParaBreak());
  // This must be the only Diff between the two checks, since a single call uses up the flag.
  EXPECT_EQ(memo.Diff(&base).find("FirstParaBreak=\"1\"") != std::string::npos, true);
  EXPECT_FALSE(memo.FirstParaBreak());
}

// Layout

class MemoLayout : public ::testing::Test {
protected:
  // The memo stands without a report, so it needs a font of its own. Of the 105 pixels of width, 5
  // go to the gaps and 100 remain for text, which is 12 characters of 8 pixels.
  void SetUp() override {
    Memo = std::make_unique<TqdzMemoView>();
    Memo->SetParentFont(false);
    Memo->Font()->SetSize(12);  // 16 px: characters 8 wide, lines 20 high
    Memo->SetBounds(0, 0, 105, 100);
  }
  std::unique_ptr<TqdzMemoView> Memo;
};

// The frame adds 0.5 to the height allowance and 1 to the width allowance; the shadow adds 4 to
// the height, 2.5 becoming 6.5.
TEST_F(MemoLayout, FrameAllowances) {
  Memo->Frame()->SetTyp(15);
  EXPECT_DOUBLE_EQ(Memo->AdjustCalcHeight(), 2.5);
  EXPECT_DOUBLE_EQ(Memo->AdjustCalcWidth(), 6);
  Memo->Frame()->SetDropShadow(true);
  EXPECT_DOUBLE_EQ(Memo->AdjustCalcHeight(), 6.5);
  Memo->Frame()->SetTyp(0);
  Memo->Frame()->SetDropShadow(false);
  EXPECT_DOUBLE_EQ(Memo->AdjustCalcHeight(), 2);
  EXPECT_DOUBLE_EQ(Memo->AdjustCalcWidth(), 5);
}

TEST_F(MemoLayout, TextAreaInsideFrameAndGaps) {
  Memo->Frame()->SetTyp(15);
  Memo->Frame()->SetWidth(3);
  TRecordingCanvas canvas(200, 200);
  // Scale 2 doubles the bounds, the frame width and the gaps, which grow from 2 and 1 to 4 and 2.
  // The offsets 10 and 20 are already in device pixels and are not scaled.
  Memo->BeginDraw(canvas, 2, 2, 10, 20);
  // Device box 10..220 x 20..220; a 6-pixel frame moves left/top in by 2.5
  // and right/bottom out by 3.
  const TRectF r = Memo->TextRect();
  EXPECT_FLOAT_EQ(r.Left, 10 + 2.5f + 4);
  EXPECT_FLOAT_EQ(r.Top, 20 + 2.5f + 2);
  // Right and bottom lose one more pixel: 220 + 3 - 4 - 1 = 218.
  EXPECT_FLOAT_EQ(r.Right, 220 + 3 - 4 - 1);
  EXPECT_FLOAT_EQ(r.Bottom, 220 + 3 - 2 - 1);
}

TEST_F(MemoLayout, HeightAndWidthOfTheText) {
  // An empty text measures 0, without the allowances that any other text gets.
  EXPECT_EQ(Memo->CalcHeight(), 0);
  EXPECT_EQ(Memo->CalcWidth(), 0);
  Memo->SetText("abc");
  const double height = Memo->CalcHeight();
  EXPECT_DOUBLE_EQ(height, 20 + 4 + 2);
  // "abc" (the layout drops the trailing space) plus the gaps and the
  // extra 2.
  EXPECT_DOUBLE_EQ(Memo->CalcWidth(), 24 + 5 + 2);
  Memo->SetText("abc\r\n");
  // A line break at the end opens no new line, so the height stays that of one line.
  EXPECT_DOUBLE_EQ(Memo->CalcHeight(), height);
  Memo->SetText("abc\r\ndef");
  EXPECT_DOUBLE_EQ(Memo->CalcHeight(), 40 + 4 + 2);
  // Text area 105 - 5 = 100 wide: 12 characters a line.
  Memo->SetText("aaaa bbbb cccc dddd");
  // "aaaa bbbb cccc" would need 14 characters, or 112 pixels, so the text wraps after "bbbb" into
  // two lines of 20.
  EXPECT_DOUBLE_EQ(Memo->CalcHeight(), 40 + 4 + 2);
}

TEST_F(MemoLayout, RendererChoice) {
  EXPECT_FALSE(Memo->IsAdvancedRendererNeeded());
  Memo->SetLineSpacing(3);
  EXPECT_TRUE(Memo->IsAdvancedRendererNeeded());
  // Each setting is put back before the next one is tried, so that every check shows one cause
  // alone.
  Memo->SetLineSpacing(2);
  Memo->SetHAlign(haBlock);
  EXPECT_TRUE(Memo->IsAdvancedRendererNeeded());
  Memo->SetHAlign(haCenter);
  Memo->SetAllowHTMLTags(true);
  EXPECT_TRUE(Memo->IsAdvancedRendererNeeded());
  // The renderer's line height is the spacing plus the font's pixels.
  Memo->SetAllowHTMLTags(false);
  Memo->SetLineSpacing(3);
  Memo->SetText("abc");
  EXPECT_NEAR(Memo->CalcHeight(), 19 + 4 + 2, 1.0);
}

// Rotated text is drawn around the middle of its area, so its origin is minus half the width. At
// 90, 270 and 450 degrees width and height change places and the origin is -97 / 2 = -48.5;
// otherwise it is -100 / 2 = -50. An angle of -90 does not exchange them, although it is the same
// turn as 270.
TEST_F(MemoLayout, RotationExchangesTheArea) {
  struct TCase {
    int Rotation;
    bool Exchanged;
  } cases[] = {{0, false}, {90, true}, {-90, false}, {180, false}, {270, true}, {450, true}};
  for (const TCase& c : cases) {
    Memo->SetRotation(c.Rotation);
    Memo->SetText("x");
    TRecordingCanvas canvas(300, 300);
    Memo->Draw(canvas, 1, 1, 0, 0);
    const TRecordedCall* text = nullptr;
    // Keeps the last text drawn. The pointer leads into the canvas's own list, so nothing more may
    // be drawn on it while the pointer is in use.
    for (const TRecordedCall& call : canvas.Calls)
      if (call.Op == "FillText") text = &call;
    ASSERT_NE(text, nullptr) << c.Rotation;
    // Text area 2..102 x 1..98: 100 wide, 97 high.
    if (c.Rotation % 360 == 0) {
      EXPECT_FLOAT_EQ(text->Origin.X, 2);
      EXPECT_EQ(text->Matrix, TMatrix::Identity());
    } else {
      EXPECT_FLOAT_EQ(text->Origin.X, c.Exchanged ? -48.5f : -50) << c.Rotation;
      EXPECT_NE(text->Matrix, TMatrix::Identity());
    }
    // Drawing must leave the canvas's matrix as it found it, or later objects would be turned too.
    EXPECT_EQ(canvas.Matrix(), TMatrix::Identity());
  }
}

TEST_F(MemoLayout, SplittingAcrossParts) {
  // Text area 105 - 5 = 100 wide: "aaaa bbbb cc" fits one line of 12.
  struct TCase {
    double Height;
    const char* Text;
    // What DrawPart returns: the height left unused, the whole height if nothing was placed, or 0
    // once the text is finished.
    double Left;
    const char* Placed;
    const char* Rest;
  } cases[] = {
      // The first word alone is too tall: nothing placed.
      {10, "aaaa bbbb", 10, "", "aaaa bbbb\r\n"},
      // The last word does not fit: it starts the next part.
      {30, "aaaa bbbb cc dddd", 10, "aaaa bbbb cc\r\n", "dddd\r\n"},
      // Everything fits.
      {100, "aaaa bbbb cc dddd", 0, "aaaa bbbb cc dddd\r\n", ""},
      {100, "", 0, "", ""},
  };
  for (const TCase& c : cases) {
    Memo->SetHeight(c.Height);
    Memo->SetText(c.Text);
    // InitPart takes the text over as the rest to place, so it comes after SetText. DrawPart then
    // replaces the memo's text with the part placed. At height 30 one line of 20 fits and a second
    // would need 40, so 10 is left and "dddd" waits in PartMemo.
    Memo->InitPart();
    EXPECT_DOUBLE_EQ(Memo->DrawPart(), c.Left) << c.Text << " " << c.Height;
    EXPECT_EQ(Memo->Text(), c.Placed) << c.Text << " " << c.Height;
    EXPECT_EQ(Memo->PartMemo(), c.Rest) << c.Text << " " << c.Height;
  }
}

// GetData does the splitting here: what does not fit in 30 pixels goes to the next memo.
// Expressions are switched off there, so text that has already been evaluated is not evaluated
// again.
TEST_F(MemoLayout, FlowToTakesTheRest) {
  TqdzMemoView next;
  Memo->SetHeight(30);
  Memo->SetFlowTo(&next);
  Memo->SetText("aaaa bbbb cc dddd");
  Memo->GetData();
  EXPECT_EQ(Memo->Text(), "aaaa bbbb cc\r\n");
  EXPECT_EQ(next.Text(), "dddd\r\n");
  EXPECT_FALSE(next.AllowExpressions());
  // The next memo is a local and dies before the fixture's, which must not keep pointing at it.
  Memo->SetFlowTo(nullptr);
}

// A long word is cut where the line is full: 12 characters take 96 pixels and 13 would take 104,
// so the 27 letters split into 12, 12 and 3. The empty line between the paragraphs is kept as an
// entry.
TEST_F(MemoLayout, WrapTextBreaksAtWordsAndInsideLongOnes) {
  Memo->SetText("aaaa bbbb cccc dd\r\n\r\nxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  TStringList lines;
  double lineHeight = 0;
  Memo->WrapText(false, lineHeight, &lines);
  // 102 pixels available: 12 characters.
  ASSERT_EQ(lines.Count(), 6);
  EXPECT_EQ(lines[0], "aaaa bbbb");
  EXPECT_EQ(lines[1], "cccc dd");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "xxxxxxxxxxxx");
  EXPECT_EQ(lines[4], "xxxxxxxxxxxx");
  EXPECT_EQ(lines[5], "xxx");
  // This height differs from the 20 pixels a line takes on the canvas, so the two cannot stand in
  // for each other.
  EXPECT_DOUBLE_EQ(lineHeight, 17.5);
}

// The lines fill the height of the memo however short the text is: at 19, 37, 55, 73 and 91, the
// next at 109 being too low. Every stroked path is counted, so the memo must have nothing else to
// stroke.
TEST_F(MemoLayout, UnderlinesEveryLine) {
  Memo->SetUnderlines(true);
  Memo->SetText("a");
  TRecordingCanvas canvas(300, 300);
  Memo->Draw(canvas, 1, 1, 0, 0);
  int lines = 0;
  for (const TRecordedCall& call : canvas.Calls)
    if (call.Op == "StrokePath") ++lines;
  // From 1 + 18 = 19 every 18 while below 100.
  EXPECT_EQ(lines, 5);
}

// A template names the alignments; they read and write by those names.
TEST(MemoAlignment, PublishedUnderTheirNames) {
  const struct {
    const char* Property;
    const char* Name;
    int Value;
  } cases[] = {{"HAlign", "haRight", haRight},
               {"HAlign", "haCenter", haCenter},
               {"HAlign", "haBlock", haBlock},
               {"VAlign", "vaBottom", vaBottom},
               {"VAlign", "vaCenter", vaCenter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new memo for each row, so that no alignment is left over from the row before.
    TqdzMemoView memo;
    SetPropValue(memo, c.Property, Variant(std::string(c.Name)));
    // The two getters return different types; as int both can be compared with the one Value
    // column. This checks the name going in, the next line the name coming back out.
    EXPECT_EQ(std::string(c.Property) == "HAlign" ? static_cast<int>(memo.HAlign()) : static_cast<int>(memo.VAlign()),
              c.Value);
    EXPECT_EQ(GetPropValue(memo, c.Property).AsString(), c.Name);
  }
}

}  // namespace
}  // namespace quil
