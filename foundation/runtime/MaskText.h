#pragma once
// Edit masks: a value laid out by the mask of the runtime's masked edit
// controls, "(99) 9999-9999;0;_" being the mask, whether its literals are
// saved with the data (0: no) and the character an edit control shows for a
// position not filled.
//
// Mask characters: L (letter), l (letter, optional), A (letter or digit), a
// (the same, optional), C (any character), c (any, optional), 0 (digit), 9
// (digit, optional) and # (digit or sign, optional) each take one character
// of the value; '>' upper-cases what follows, '<' lower-cases it, "<>" ends
// either; '!' right-aligns the value; '\' makes the next character a
// literal; ':' and '/' are the time and date separators of the settings;
// everything else is a literal. Formatting checks no character class.
#include <string>
#include <string_view>

#include "foundation/runtime/FormatSettings.h"

namespace quil {

struct TEditMaskFields {
  std::string Mask;
  // Whether the value holds the literals (the default when the field is
  // missing or anything but '0').
  bool SaveLiterals = true;
  char32_t Blank = U'_';
};

// The three fields, counted from the end: of "9;9;0;_" the mask is "9;9".
// An escaped semicolon ("\;") separates nothing.
TEditMaskFields SplitEditMask(std::string_view EditMask);

// The value laid out by the mask. Without saved literals the value's
// characters fill the mask's positions in order and the mask's literals are
// inserted; with saved literals the value is cut at the mask's literals, each
// piece filling the positions before its literal. Positions left over are
// blanks (spaces, whatever the mask's blank character), extra characters are
// dropped (the first ones under '!'). An empty mask leaves the value as it is.
std::string FormatMaskText(std::string_view EditMask, std::string_view Value,
                           const TFormatSettings& Settings = FormatSettings());

}  // namespace quil
