#pragma once
// Text helpers of the document library.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

// Shorter than nLen: AString followed by Caracter up to nLen characters;
// otherwise its FIRST nLen characters.
std::string PadRight(std::string_view AString, int nLen, char32_t Caracter = U' ');
// Shorter than nLen: Caracter repeated, then AString; otherwise its FIRST nLen characters.
std::string PadLeft(std::string_view AString, int nLen, char32_t Caracter = U' ');
// PadLeft of the trimmed text with '0'.
std::string Poem_Zeros(std::string_view Texto, int Tamanho);
// The decimal text of the number through the text overload ('0-5' for -5 and 3).
std::string Poem_Zeros(int64_t NumInteiro, int Tamanho);

}  // namespace quil
