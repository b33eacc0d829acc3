#pragma once
// The engine's small adapters to the platform: its two string comparisons
// and the string list that sorts by them, the translation and rotation
// matrices of drawing, and the two halves of a hint text.
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "platform/canvas/Geometry.h"

namespace quil {

// Ignoring letter case, accented letters included. <0, 0, >0.
int qdzCompareText(std::string_view S1, std::string_view S2);
// Ordinal, letter case included. <0, 0, >0.
int qdzCompareStr(std::string_view S1, std::string_view S2);

// A string list whose comparison, with UseUnicode, is qdzCompareStr or
// qdzCompareText; without it, ordinal or ignoring the case of ASCII
// letters only.
class TqdzStringList : public TStringList {
public:
  TqdzStringList() = default;
  explicit TqdzStringList(bool UseUnicode) : FUseUnicode(UseUnicode) {}
  bool UseUnicode() const { return FUseUnicode; }
  int CompareStrings(std::string_view S1, std::string_view S2) const override;

private:
  bool FUseUnicode = false;
};

// The identity with DX and DY as the translation row.
inline TMatrix CreateTranslateMatrix(float DX, float DY) { return TMatrix::Translation(DX, DY); }
// Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1); Angle in radians.
inline TMatrix CreateRotationMatrix(float Angle) { return TMatrix::Rotation(Angle); }

// "Short|Long": the text after the first '|', or all of it without one.
std::string GetLongHint(std::string_view Hint);
// The text before the first '|', or all of it without one.
std::string GetShortHint(std::string_view Hint);

}  // namespace quil
