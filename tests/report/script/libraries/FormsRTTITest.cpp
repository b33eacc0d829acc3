// The forms library through scripts: the virtual keys against winuser.h of
// the MinGW headers, the other constants and enumerations as tables, and
// the alignment names it shares with the graphics library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GraphicsRTTI.h"
#include "tests/common/Oracle.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

class FormsRTTI : public test::SysScripts {
protected:
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
    zkwStartGraphicsRTTI();
    zkwStartFormsRTTI();
  }
};

TEST_F(FormsRTTI, VirtualKeysAreTheWindowsCodes) {
  std::vector<std::string> names = {"VK_RBUTTON", "VKCANCEL",  "VKMBUTTON", "VKBACK",     "VKTAB",     "VKRETURN",
                                    "VKSHIFT",    "VKCONTROL", "VKMENU",    "VKPAUSE",    "VKCAPITAL", "VKESCAPE",
                                    "VKSPACE",    "VKPRIOR",   "VKNEXT",    "VKEND",      "VKHOME",    "VKLEFT",
                                    "VKUP",       "VKRIGHT",   "VKDOWN",    "VKINSERT",   "VKDELETE",  "VKHELP",
                                    "VKLWIN",     "VKRWIN",    "VKAPPS",    "VKMULTIPLY", "VKADD",     "VKSEPARATOR",
                                    "VKSUBTRACT", "VKDECIMAL", "VKDIVIDE",  "VKNUMLOCK",  "VKSCROLL"};
  for (int i = 0; i <= 9; ++i) names.push_back("VKNUMPAD" + std::to_string(i));
  for (int i = 1; i <= 12; ++i) names.push_back("VKF" + std::to_string(i));
  std::string list;
  for (const std::string& name : names) list += name + " ";
  const std::vector<std::string> expected = test::Lines(
      test::RunPython("import re, sys\n"
                      "text = open('/usr/share/mingw-w64/include/winuser.h').read()\n"
                      "codes = {m[0]: int(m[1], 0) for m in re.findall(r'#define (VK_\\w+) (0x[0-9A-Fa-f]+|\\d+)', "
                      "text)}\n"
                      "for name in sys.argv[1].split():\n"
                      "    key = name if name.startswith('VK_') else 'VK_' + name[2:]\n"
                      "    print(name, codes[key])\n",
                      {list})
          .Output);
  ASSERT_EQ(expected.size(), names.size());
  std::vector<std::string> actual;
  for (const std::string& name : names) actual.push_back(name + " " + VarToStr(Eval(name)));
  EXPECT_EQ(actual, expected);
  // The left button has no constant; only the first name keeps its underscore.
  EXPECT_EQ(VarToStr(Eval("VKLBUTTON")).rfind("error: ", 0), 0u);
  EXPECT_EQ(VarToStr(Eval("VK_RETURN")).rfind("error: ", 0), 0u);
}

TEST_F(FormsRTTI, ConstantsAndEnumerations) {
  const std::pair<const char*, int> table[] = {
      {"mrNone", 0},
      {"mrOk", 1},
      {"mrCancel", 2},
      {"mrAbort", 3},
      {"mrRetry", 4},
      {"mrIgnore", 5},
      {"mrYes", 6},
      {"mrNo", 7},
      {"mrAll", 12},
      {"mrNoToAll", 13},
      {"mrYesToAll", 14},
      {"crDefault", 0},
      {"crNone", -1},
      {"crArrow", -2},
      {"crCross", -3},
      {"crIBeam", -4},
      {"crSize", -22},
      {"crSizeNESW", -6},
      {"crSizeNS", -7},
      {"crSizeNWSE", -8},
      {"crSizeWE", -9},
      {"crUpArrow", -10},
      {"crHourGlass", -11},
      {"crDrag", -12},
      {"crNoDrop", -13},
      {"crHSplit", -14},
      {"crVSplit", -15},
      {"crMultiDrag", -16},
      {"crSQLWait", -17},
      {"crNo", -18},
      {"crAppStart", -19},
      {"crHelp", -20},
      {"crHandPoint", -21},
      {"crSizeAll", -22},
      {"bsNone", 0},
      {"bsSingle", 1},
      {"bsSizeable", 2},
      {"bsToolWindow", 3},
      {"bsSizeToolWin", 4},
      {"ssShift", 1},
      {"ssCtrl", 4},
      {"ssDouble", 64},
      {"ssTouch", 128},
      {"ssCommand", 512},
      {"aiCircular", 1},
      {"mbMiddle", 2},
      {"akLeft", 1},
      {"akBottom", 8},
      {"bvSpace", 3},
      {"tlBottom", 2},
      {"ecLowerCase", 2},
      {"ssBoth", 3},
      {"csOwnerDrawVariable", 4},
      {"cbGrayed", 2},
      {"lbOwnerDrawVariable", 2},
      {"wsMaximized", 2},
      {"fsStayOnTop", 3},
      {"biSystemMenu", 1},
      {"biHelp", 8},
      {"poDesktopCenter", 5},
      {"caMinimize", 3},
  };
  for (const auto& [name, value] : table) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
  // ssNone of the scroll styles: the set's names come first, so ssShift
  // keeps its bit while the scroll style is an ordinal.
  EXPECT_EQ(VarToStr(Eval("ssNone")), "0");
  EXPECT_EQ(Run("PascalScript",
                "var B: TFormBorderStyle; S: TBorderStyle;\n"
                "begin B := bsSingle; S := B + 1; ShowMessage(IntToStr(S)); end."),
            "2\n");
}

TEST_F(FormsRTTI, AlignNamesOverrideTheGraphicsLayoutsOnlyWhereTheyMeet) {
  const std::pair<const char*, int> table[] = {
      {"alNone", 0},   {"alTop", 1},     {"alBottom", 2},    {"alLeft", 3},       {"alRight", 4},
      {"alClient", 5}, {"alMostTop", 5}, {"alContents", 10}, {"alMostBottom", 6},
  };
  for (const auto& [name, value] : table) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;
}

}  // namespace
}  // namespace quil
