// Dot-matrix objects: views on the grid of character cells, the command's
// control codes, the differences prepared pages keep and the designer's
// buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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

TEST_F(DotMatrix, CommandsSnapAndTurnIntoControlCodes) {
  TqdzDMPCommand command;
  EXPECT_EQ(command.GetDescription(), "obDMPCmd");
  command.SetLeft(20);
  command.SetTop(20);
  command.SetWidth(20);
  EXPECT_DOUBLE_EQ(command.Left(), 19.2);
  EXPECT_DOUBLE_EQ(command.Top(), 17);
  EXPECT_DOUBLE_EQ(command.Width(), 20);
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
  command.SetCommand("#");
  EXPECT_ANY_THROW(command.ToChr());
  command.SetCommand("ZZ");
  EXPECT_ANY_THROW(command.ToChr());
}

TEST_F(DotMatrix, CommandDifference) {
  TqdzDMPCommand command;
  TqdzDMPCommand original;
  command.SetCommand("#27\"");
  EXPECT_EQ(command.Diff(&original), " Command=\"#27&#34;\"");
  original.SetCommand("#27\"");
  EXPECT_EQ(command.Diff(&original), "");
}

TEST_F(DotMatrix, ViewsAreRegisteredForTheDesigner) {
  TqdzDMPCommand command;
  const TqdzObjectCollection& objects = qdzObjects();
  bool found = false;
  for (int i = 0; i < objects.Count(); ++i) {
    const TqdzObjectItem* item = objects.Items(i);
    if (item->ClassRef && item->ClassRef->ClassName() == "TqdzDMPCommand") {
      found = true;
      EXPECT_EQ(item->ButtonImageIndex, 21);
      EXPECT_EQ(item->Category, TqdzObjectCategories{ctDMP});
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quil
