// Edit-mask formatting against fpc's MaskUtils (Debian's fp-units-fcl) with
// the pt-BR separators, and the cases where we part from it on purpose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/MaskText.h"
#include "tests/common/Fpc.h"

namespace quil {
namespace {

// Mask holds the whole edit mask, with its optional fields for saved literals and blank character
// after the semicolons.
struct TMaskCase {
  const char* Mask;
  const char* Value;
};

// Phones, CEP, CNPJ, CPF, dates and times, literals kept in the value or
// inserted, blank characters, short and long values, right alignment, escapes.
const TMaskCase kOracleCases[] = {
    {"(99) 9999-9999;0;_", "1123456789"},
    {"(99) 9999-9999;0;_", "11234"},
    {"(99) 9999-9999;0;_", "112345678901234"},
    {"(99) 9999-9999;0;_", "(11) 2345-6789"},
    {"(99) 99999-9999;0;_", "11987654321"},
    {"(99) 9999-9999;1;_", "(11) 2345-6789"},
    {"(99) 9999-9999;1;_", "1123456789"},
    {"(99) 9999-9999;1;_", "(11)2345-6789"},
    {"(99) 9999-9999;1;_", "(11) 2345"},
    {"(99) 9999-9999;1;_", "(11) 23456789"},
    {"(99) 9999-9999;1;_", "(11) 2345-678901"},
    {"99999-999;0;_", "01310100"},
    {"99999-999;1;_", "01310-100"},
    {"00000-000", "01310100"},
    {"00000-000;0", "01310100"},
    {"00000-000;1", "01310100"},
    {"99.999.999/9999-99;0;_", "12345678000195"},
    {"99.999.999/9999-99;1;_", "12.345.678/0001-95"},
    {"99.999.999/9999-99;1;_", "12345678000195"},
    {"99.999.999/9999-99;0; ", "123"},
    {"99.999.999/9999-99;0;*", "123"},
    {"999.999.999-99;0;_", "12345678909"},
    {"99/99/9999;0;_", "01022024"},
    {"99/99/9999;1;_", "01/02/2024"},
    {"99:99;0;_", "1234"},
    {"99:99;1;_", "12:34"},
    {"99:99;1;_", "12-34"},
    {"!99999;0;_", "12"},
    {"!99;0;_", "1234"},
    {"!99-99;0;_", "12"},
    {"!99-99;0;_", "123"},
    {"!99-99;1;_", "12-3"},
    {"!99-99;1;_", "123-4567"},
    {"!99-99;1;_", "1234567"},
    {"!(99) 9999;0;_", "123"},
    {"99!99;0;_", "1"},
    {"99999;0;_", "12"},
    {"\\(999\\);0;_", "123"},
    {"9\\-9;0;_", "12"},
    {"9\\\\9;0;_", "12"},
    {"9\\;9;0;_", "12"},
    {"9\\;9;1;_", "1;2"},
    {"9;9;0;_", "12"},
    {"AAA-aaa;0;_", "x1yz2w"},
    {"ccc;0;#", "a"},
    {"cc-cc;0;_", "a b c"},
    {"##.##;0;_", "1234"},
    {"##-##;0;_", "+1-2"},
    {"LL;0;_", "12"},
    {"ab;0;_", "x"},
    {"0-0;0;_", "-12"},
    {"9_9;0;_", "12"},
    {"9_9;1;_", "1_2"},
    {"9_9;1;_", "1 2"},
    {"99-99;1;_", "1-34"},
    {"99-99;1;_", "12x34"},
    {"99-99;1;_", "-12"},
    {"99-99;1;_", "123-45"},
    {"99-99;1;_", "12-"},
    {"99-99-99;1;_", "1-2-3"},
    {"99-99-99;1;_", "1--3"},
    {"!99-99-99;1;_", "1-2-3"},
    {"9--9;1;_", "1-2"},
    {"9--9;0;_", "12"},
    {"-9;1;_", "1"},
    {"9-;1;_", "1"},
    {"(99)9;1;_", "(1)23"},
    {"99 99;0;_", "12 34"},
    {"99 99;1;_", "1234"},
    {"9 9;1;_", "1  2"},
    {"99;1", "1"},
    {"9;1", "ab"},
};

// One Pascal program formats the whole table, one line per case, and the same cases then go
// through FormatMaskText. Running the compiler once keeps the test affordable. The brackets around
// each result make leading and trailing blanks part of the comparison.
TEST(MaskText, MatchesFpcMaskUtils) {
  std::string program =
      "program masks;\n"
      "{$mode objfpc}{$H+}\n"
      "uses SysUtils, MaskUtils;\n"
      "begin\n"
      "  DefaultFormatSettings.DateSeparator := '/';\n"
      "  DefaultFormatSettings.TimeSeparator := ':';\n";
  // Lines are written in table order, so line i of the output belongs to case i.
  for (const TMaskCase& c : kOracleCases)
    program += "  WriteLn('[', FormatMaskText(" + test::PascalString(c.Mask) + ", " + test::PascalString(c.Value) +
               "), ']');\n";
  program += "end.\n";
  const std::vector<std::string> expected = test::Lines(test::RunPascal(program, "masks"));
  // A missing or extra output line would pair results with the wrong cases, so the test stops here
  // instead of comparing shifted rows.
  ASSERT_EQ(expected.size(), std::size(kOracleCases));
  const TFormatSettings br = TFormatSettings::PtBR();
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ("[" + FormatMaskText(kOracleCases[i].Mask, kOracleCases[i].Value, br) + "]", expected[i])
        << kOracleCases[i].Mask << " with " << kOracleCases[i].Value;
}

// A slash or colon in a mask stands for the date or time separator of the settings: with '-' set,
// 99/99/9999 turns 01022024 into 01-02-2024.
TEST(MaskText, SeparatorsComeFromTheSettings) {
  TFormatSettings us = TFormatSettings::EnUS();
  us.DateSeparator = '-';
  us.TimeSeparator = '.';
  EXPECT_EQ(FormatMaskText("99/99/9999;0;_", "01022024", us), "01-02-2024");
  EXPECT_EQ(FormatMaskText("99:99;0;_", "1234", us), "12.34");
  // With literals saved, the value carries the separator too, and it is matched as the settings'
  // '-' and not as the mask's slash.
  EXPECT_EQ(FormatMaskText("99/99;1;_", "01-02", us), "01-02");
  // The mask text is 99\/99: the backslash makes the slash a plain literal, so the settings leave
  // it alone.
  EXPECT_EQ(FormatMaskText("99\\/99;0;_", "0102", us), "01/02");
}

// Where fpc gives no usable answer (it fails on an empty value, and ignores
// the case directives and the characters beyond ASCII).
TEST(MaskText, OwnDecisions) {
  // An empty value still yields the literals, with spaces in the digit places. In >L<L<>L the
  // three directives mean upper, lower and unchanged, so aBc gives Abc. A backslash that ends the
  // mask, with nothing to escape, is written as itself.
  const TFormatSettings br = TFormatSettings::PtBR();
  const struct {
    const char* Mask;
    const char* Value;
    const char* Expected;
  } cases[] = {
      {"99-99;0;_", "", "  -  "},
      {"99-99;1;_", "", "  -  "},
      {"(99) 9999-9999;0;_", "", "(  )     -    "},
      {">LL;0;_", "sp", "SP"},
      {"<LL;0;_", "SP", "sp"},
      {">L<L<>L;0;_", "aBc", "Abc"},
      {">LL;0;_", "çã", "ÇÃ"},
      {"LLL-999;0;_", "ção123", "ção-123"},
      {"99-99;1;_", "1ç-34", "1ç-34"},
      {"", "anything", "anything"},
      {"!;0;_", "x", ""},
      {"9\\", "1", "1\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMaskText(c.Mask, c.Value, br), c.Expected) << c.Mask << " " << c.Value;
}

// Reading from the end lets a mask contain semicolons: 9;9;0;# gives up # as the blank and 0 as
// the save flag, and keeps 9;9. An escaped semicolon does not split, and its backslash stays in
// the mask. Only the 0 rows turn saving off; x or an empty field leaves it on, and an empty blank
// field gives the underscore.
TEST(MaskText, SplitsTheFieldsFromTheEnd) {
  const struct {
    const char* EditMask;
    const char* Mask;
    bool Save;
    // A full code point, because the blank may lie beyond ASCII, as ç does in the table.
    char32_t Blank;
  } cases[] = {
      {"99-99", "99-99", true, U'_'},      {"99-99;0", "99-99", false, U'_'}, {"99-99;1;*", "99-99", true, U'*'},
      {"99-99;0; ", "99-99", false, U' '}, {"9;9;0;#", "9;9", false, U'#'},   {"9\\;9;0", "9\\;9", false, U'_'},
      {"99;x;ç", "99", true, U'ç'},        {"99;;", "99", true, U'_'},
  };
  for (const auto& c : cases) {
    const TEditMaskFields fields = SplitEditMask(c.EditMask);
    EXPECT_EQ(fields.Mask, c.Mask) << c.EditMask;
    EXPECT_EQ(fields.SaveLiterals, c.Save) << c.EditMask;
    EXPECT_EQ(fields.Blank, c.Blank) << c.EditMask;
  }
}

}  // namespace
}  // namespace quil
