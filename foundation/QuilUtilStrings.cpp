/*
 * Brings text to a fixed width by padding one side or cutting the end; the zero-filling overloads
 * go through PadLeft.
 */
#include "foundation/QuilUtilStrings.h"

#include "foundation/Utf8.h"

namespace quil {

std::string PadRight(std::string_view AString, int nLen, char32_t Caracter) {
  const int len = Length(AString);
  if (len < nLen) return std::string(AString) + StringOfChar(Caracter, nLen - len);
  return Copy(AString, 1, nLen);
}

std::string PadLeft(std::string_view AString, int nLen, char32_t Caracter) {
  const int len = Length(AString);
  if (len < nLen) return StringOfChar(Caracter, nLen - len) + std::string(AString);
  return Copy(AString, 1, nLen);
}

// Trimming comes first, so " 7 " at width 3 gives "007"; "1234" at width 3 gives "123".
std::string Poem_Zeros(std::string_view Texto, int Tamanho) { return PadLeft(Trim(Texto), Tamanho, U'0'); }

std::string Poem_Zeros(int64_t NumInteiro, int Tamanho) { return Poem_Zeros(std::to_string(NumInteiro), Tamanho); }

}  // namespace quil
