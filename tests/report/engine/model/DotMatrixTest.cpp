// Dot-matrix objects: views on the grid of character cells, the command's
// control codes, the differences prepared pages keep and the designer's
// buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DesignRegistries.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/Report.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

class DotMatrix : public ::testing::Test {
protected:
  void SetUp() override { test::StartReportScripting(); }
};

// A cell is 9.6 wide and 17 high, and each value goes to the nearest multiple. In the first case
// 20 is 2.08 cells and becomes 19.2, while a height of 26 is 1.53 cells and becomes 34. The
// right-aligned case differs: its left of 28 is 2.92 cells but goes down to 2, again 19.2.
TEST_F(DotMatrix, MemosSnapToCells) {
  const struct {
    TqdzAlign Align;
    double Left, Top, Width, Height;
    double SnappedLeft, SnappedTop, SnappedWidth, SnappedHeight;
  } cases[] = {
      {baNone, 20, 20, 100, 26, 19.2, 17, 96, 34},
      {baRight, 28, 8, 4, 8, 19.2, 0, 0, 0},
      {baNone, 28, 9, 5, 9, 28.8, 17, 9.6, 17},
      {baNone, -5, -9, 14.5, 25.5, -9.6, -17, 19.2, 34},
  };
  for (const auto& c : cases) {
    TqdzDMPMemoView memo;
    memo.SetAlign(c.Align);
    memo.SetBounds(c.Left, c.Top, c.Width, c.Height);
    EXPECT_DOUBLE_EQ(memo.Left(), c.SnappedLeft) << c.Left;
    EXPECT_DOUBLE_EQ(memo.Top(), c.SnappedTop) << c.Top;
    EXPECT_DOUBLE_EQ(memo.Width(), c.SnappedWidth) << c.Width;
    EXPECT_DOUBLE_EQ(memo.Height(), c.SnappedHeight) << c.Height;
  }
  // The direct setter bypasses the grid and keeps the values as given.
  TqdzDMPMemoView direct;
  direct.SetBoundsDirect(20, 20, 100, 26);
  EXPECT_DOUBLE_EQ(direct.Left(), 20);
  EXPECT_DOUBLE_EQ(direct.Height(), 26);
}

TEST_F(DotMatrix, MemoFontFollowsThePageStyles) {
  TqdzReport report;
  auto* page = new TqdzDMPPage(&report);
  auto* band = new TqdzMasterData(page);
  auto* follows = new TqdzDMPMemoView(band);
  auto* own = new TqdzDMPMemoView(band);
  // Giving a memo its own style cuts it off from its parent, so the page's later change reaches
  // follows and leaves own italic.
  own->SetFontStyle(qdzDMPStyle(fsxItalic));
  EXPECT_FALSE(own->ParentFont());
  EXPECT_EQ(follows->Font()->Name(), "Courier New");
  EXPECT_EQ(follows->Font()->Size(), 12);
  EXPECT_DOUBLE_EQ(follows->GapX(), 0);
  EXPECT_DOUBLE_EQ(follows->GapY(), 0);
  EXPECT_DOUBLE_EQ(follows->LineSpacing(), 1);
  page->SetFontStyle(qdzDMPStyle(fsxBold) | qdzDMPStyle(fsxCondensed));
  EXPECT_EQ(follows->Font()->Name(), "Courier New");
  EXPECT_EQ(follows->Font()->Size(), 12);
  // Bold shows in the screen font, while condensed is kept in FontStyle alone and leaves name,
  // size and font style untouched.
  EXPECT_EQ(follows->Font()->Style(), fsBoldBit);
  EXPECT_EQ(follows->FontStyle(), qdzDMPStyle(fsxBold) | qdzDMPStyle(fsxCondensed));
  EXPECT_TRUE(follows->ParentFont());
  EXPECT_EQ(own->Font()->Style(), fsItalicBit);
  EXPECT_EQ(own->FontStyle(), qdzDMPStyle(fsxItalic));
}

TEST_F(DotMatrix, MemoDifferenceAddsTheStyleBits) {
  TqdzDMPMemoView memo;
  TqdzDMPMemoView original;
  // Taken before the style changes, to show that equal styles leave the attribute out altogether.
  const std::string plain = memo.Diff(&original);
  memo.SetFontStyle(qdzDMPStyle(fsxBold) | qdzDMPStyle(fsx15cpi));
  const std::string styled = memo.Diff(&original);
  EXPECT_EQ(plain.find("FontStyle"), std::string::npos) << plain;
  // After the memo's own attributes, the nine bits in decimal.
  const std::string tail = " FontStyle=\"257\"";
  // A shorter string would make the subtraction below wrap around and substr throw, so the length
  // is checked first.
  ASSERT_GE(styled.size(), tail.size());
  EXPECT_EQ(styled.substr(styled.size() - tail.size()), tail) << styled;
}

TEST_F(DotMatrix, OutboundTextKeepsWhatFitsTheCells) {
  TqdzDMPMemoView memo;
  // 96 by 34 is ten columns by two rows: each line of 15 characters is cut to 10 and the third
  // line is dropped. Every line kept ends in a carriage return and line feed, the last one too.
  memo.SetBounds(0, 0, 96, 34);
  memo.SetText("123456789012345\nabcdefghijklmno\nABCDEFGHIJKLMNO");
  EXPECT_EQ(memo.GetoutBoundText(), "1234567890\r\nabcdefghij\r\n");
  // Characters, not bytes; fewer lines than rows.
  memo.SetText("\xC3\xA7\xC3\xA3o");
  // 19.2 is two columns, so two of the three characters stay, which take four bytes. The unused
  // second row adds no empty line.
  memo.SetWidth(19.2);
  EXPECT_EQ(memo.GetoutBoundText(), "\xC3\xA7\xC3\xA3\r\n");
}

TEST_F(DotMatrix, MemoFrameHalfACellOutside) {
  TqdzDMPMemoView memo;
  memo.SetBounds(19.2, 17, 96, 34);
  memo.Frame()->SetTyp(qdzFrameType(ftLeft));
  TRecordingCanvas canvas(200, 200);
  memo.BeginDraw(canvas, 1, 1, 0, 0);
  // Read before DrawFrame, which moves the same coordinates outwards.
  const int textLeft = memo.X();
  memo.DrawFrame();
  EXPECT_EQ(textLeft, 19);
  // Half a cell is 4.8 by 8.5: 19.2 - 4.8 = 14.4 gives 14, 17 - 8.5 = 8.5 gives 8, 115.2 + 4.8
  // gives 120, and 51 + 8.5 = 59.5 gives 60. The two halves agree with rounding to the even
  // number.
  EXPECT_EQ(memo.X(), 14);
  EXPECT_EQ(memo.Y(), 8);
  EXPECT_EQ(memo.X1(), 120);
  EXPECT_EQ(memo.Y1(), 60);
}

// A line's corner goes to the middle of the cell it falls in: 20 lies in the cell from 19.2 to
// 28.8 and becomes 24, and -15 becomes -14.4. Widths are rounded to whole cells, so 14.5 gives
// 19.2, except under baWidth, where 19 is cut down to 9.6. Heights stay as given.
TEST_F(DotMatrix, LinesRunThroughTheMiddleOfCells) {
  const struct {
    TqdzAlign Align;
    double Left, Top, Width, Height;
    double SnappedLeft, SnappedTop, SnappedWidth, SnappedHeight;
  } cases[] = {
      {baNone, 20, 20, 100, 26, 24, 25.5, 96, 26},     {baNone, -5, 0, 14.5, 3, -4.8, 8.5, 19.2, 3},
      {baNone, -15, 35, 14.3, 0, -14.4, 42.5, 9.6, 0}, {baRight, 28, 16.9, 14.5, 0, 24, 8.5, 19.2, 0},
      {baWidth, 28, 17, 19, 0, 24, 25.5, 9.6, 0},
  };
  for (const auto& c : cases) {
    TqdzDMPLineView line;
    line.SetAlign(c.Align);
    line.SetBounds(c.Left, c.Top, c.Width, c.Height);
    EXPECT_DOUBLE_EQ(line.Left(), c.SnappedLeft) << c.Left;
    EXPECT_DOUBLE_EQ(line.Top(), c.SnappedTop) << c.Top;
    EXPECT_DOUBLE_EQ(line.Width(), c.SnappedWidth) << c.Width;
    EXPECT_DOUBLE_EQ(line.Height(), c.SnappedHeight) << c.Height;
  }
}

TEST_F(DotMatrix, LineStylesAndDifference) {
  TqdzReport report;
  auto* page = new TqdzDMPPage(&report);
  auto* band = new TqdzMasterData(page);
  auto* line = new TqdzDMPLineView(band);
  EXPECT_EQ(line->GetDescription(), "obDMPLine");
  // The style set on the page reaches the line through the band between them.
  page->SetFontStyle(qdzDMPStyle(fsxWide));
  EXPECT_EQ(line->FontStyle(), qdzDMPStyle(fsxWide));
  EXPECT_TRUE(line->ParentFont());
  TqdzDMPLineView original;
  const std::string tail = " FontStyle=\"64\"";
  const std::string diff = line->Diff(&original);
  ASSERT_GE(diff.size(), tail.size());
  EXPECT_EQ(diff.substr(diff.size() - tail.size()), tail) << diff;
  // Setting a style, even an empty one, detaches the line from its parent. Its style then equals
  // that of the fresh line, so the difference no longer mentions it.
  line->SetFontStyle(0);
  EXPECT_FALSE(line->ParentFont());
  EXPECT_EQ(line->Diff(&original).find("FontStyle"), std::string::npos);
}

TEST_F(DotMatrix, CommandsSnapAndTurnIntoControlCodes) {
  TqdzDMPCommand command;
  EXPECT_EQ(command.GetDescription(), "obDMPCmd");
  command.SetLeft(20);
  command.SetTop(20);
  command.SetWidth(20);
  EXPECT_DOUBLE_EQ(command.Left(), 19.2);
  EXPECT_DOUBLE_EQ(command.Top(), 17);
  // The place snaps to the grid but the width does not: 20 is no multiple of 9.6 and is kept.
  EXPECT_DOUBLE_EQ(command.Width(), 20);
  // A command is either decimal codes, each after a #, or pairs of hexadecimal digits in either
  // case. A single digit left at the end is dropped, so "1B4" gives one byte. The case with a zero
  // byte needs an explicit length, as the literal would otherwise end at that byte.
  const struct {
    const char* Command;
    std::string Codes;
  } cases[] = {{"#27#64", std::string("\x1B\x40")},
               {"1B40", std::string("\x1B\x40")},
               {"1B4", std::string("\x1B")},
               {"#0#255", std::string("\0\xFF", 2)},
               {"", std::string()},
               {"0d0A", std::string("\r\n")}};
  for (const auto& c : cases) {
    command.SetCommand(c.Command);
    EXPECT_EQ(command.ToChr(), c.Codes) << c.Command;
  }
  // Text that is no number is an error, not a guess.
  command.SetCommand("#2x");
  EXPECT_ANY_THROW(command.ToChr());
  // A # with no digits after it fails in the same way as one with bad digits.
  command.SetCommand("#");
  EXPECT_ANY_THROW(command.ToChr());
  command.SetCommand("ZZ");
  EXPECT_ANY_THROW(command.ToChr());
}

TEST_F(DotMatrix, CommandDifference) {
  TqdzDMPCommand command;
  TqdzDMPCommand original;
  command.SetCommand("#27\"");
  // The quote is escaped so that it cannot end the attribute early.
  EXPECT_EQ(command.Diff(&original), " Command=\"#27&#34;\"");
  original.SetCommand("#27\"");
  EXPECT_EQ(command.Diff(&original), "");
}

TEST_F(DotMatrix, ViewsAreRegisteredForTheDesigner) {
  TqdzDMPCommand command;
  const TqdzObjectCollection& objects = qdzObjects();
  for (const auto& [name, image] :
       {std::pair{"TqdzDMPMemoView", 2}, std::pair{"TqdzDMPLineView", 5}, std::pair{"TqdzDMPCommand", 21}}) {
    // The checks below run just for a matching entry, so without this flag an object that is not
    // registered would pass unnoticed.
    bool found = false;
    for (int i = 0; i < objects.Count(); ++i) {
      const TqdzObjectItem* item = objects.Items(i);
      // Entries without a class are passed over before the name is read. The loop goes on after a
      // match, so a second entry of the same class would be checked too.
      if (item->ClassRef && item->ClassRef->ClassName() == name) {
        found = true;
        EXPECT_EQ(item->ButtonImageIndex, image);
        EXPECT_EQ(item->Category, TqdzObjectCategories{ctDMP});
      }
    }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace quil
