#pragma once
// The UI framework's mouse cursors by name and number, as scripts and
// property editors know them. crSize is crSizeAll's older name: it comes
// first, so the last name of a number is its current one.
namespace quil {

struct TCursorIdent {
  const char* Name;
  int Value;
};

inline constexpr TCursorIdent kCursorIdents[] = {
    {"crDefault", 0},   {"crNone", -1},       {"crArrow", -2},    {"crCross", -3},    {"crIBeam", -4},
    {"crSize", -22},    {"crSizeNESW", -6},   {"crSizeNS", -7},   {"crSizeNWSE", -8}, {"crSizeWE", -9},
    {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},    {"crNoDrop", -13},  {"crHSplit", -14},
    {"crVSplit", -15},  {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19},
    {"crHelp", -20},    {"crHandPoint", -21}, {"crSizeAll", -22},
};

}  // namespace quil
