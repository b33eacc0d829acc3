#pragma once
// Text helpers of the document library. Native text is UTF-8; positions and
// lengths count characters. Byte strings in the ANSI code page hold Windows-1252.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class TStrings;

using TSplitResult = std::vector<std::string>;

// Set once the random generator has been seeded; false at start-up.
extern bool Randomized;

// --- Encodings and plain conversions ---------------------------------------

// The UTF-8 bytes of the text (native text already is UTF-8).
std::string NativeStringToUTF8(std::string_view AString);
// The bytes as text when they are valid UTF-8, else decoded as Windows-1252.
std::string UTF8ToNativeString(std::string_view AUTF8String);
// Windows-1252 bytes of the text; characters the code page lacks become '?'.
std::string NativeStringToAnsi(std::string_view AString);
std::string AnsiToNativeString(std::string_view AAnsiString);
std::string DecodeToString(std::string_view ABinaryString, bool StrIsUTF8);
// Every message of the library passes through here.
std::string QuilStr(std::string_view AString);
// The text through the ANSI code page and back: characters it lacks become '?'.
std::string QuilStrToAnsi(std::string_view AString);
char AnsiChr(uint8_t b);
int LengthNativeString(std::string_view AString);
std::string LeftStrNativeString(std::string_view AString, int ALen);
std::string Space(int Tamanho);

// --- Padding ------------------------------------------------------------------

// Shorter than nLen: AString followed by Caracter up to nLen characters;
// otherwise its FIRST nLen characters.
std::string PadRight(std::string_view AString, int nLen, char32_t Caracter = U' ');
// Shorter than nLen: Caracter repeated, then AString; otherwise its FIRST nLen characters.
std::string PadLeft(std::string_view AString, int nLen, char32_t Caracter = U' ');
// PadLeft of the trimmed text with '0'.
std::string Poem_Zeros(std::string_view Texto, int Tamanho);
// The decimal text of the number through the text overload ('0-5' for -5 and 3).
std::string Poem_Zeros(int64_t NumInteiro, int Tamanho);

// --- Character classes, filters and tests (ASCII members only) ---------------

bool CharIsAlpha(char32_t C);
bool CharIsNum(char32_t C);
bool CharIsAlphaNum(char32_t C);
bool CharIsHexa(char32_t C);
bool CharIsBase64(char32_t C);

std::string OnlyNumber(std::string_view AValue);
std::string OnlyAlphaNum(std::string_view AValue);
bool StrIsNumber(std::string_view S);    // '' is false
bool StrIsAlphaNum(std::string_view S);  // '' is true
bool StrIsHexa(std::string_view S);      // '' is true
// Non-empty, a multiple of 4 long, at most two closing '=' after base64 characters.
bool StrIsBase64(std::string_view S);

// --- Search and extraction -----------------------------------------------------

// The text after the first Inicio up to the first Fim that follows it (both
// markers included with IncluiInicioFim); '' when either marker is missing.
std::string RetornarConteudoEntre(std::string_view Frase, std::string_view Inicio, std::string_view Fim,
                                  bool IncluiInicioFim);
// Position of the last occurrence of SubStr in S; 0 when absent.
int PosLast(std::string_view SubStr, std::string_view S);
// Occurrences of SubStr in AString, overlapping ones included.
int CountStr(std::string_view AString, std::string_view SubStr);
std::string RemoveString(std::string_view sSubStr, std::string_view sString);
std::string IfEmptyThen(std::string_view AValue, std::string_view DefaultValue, bool DoTrim = true);
// The first of ADelimiters (";,|" when empty) found in AText; ' ' when none is.
char32_t FindDelimiterInText(std::string_view AText, std::string_view ADelimiters = "");
// SubStr2 is a list '|item|item|...|': true when SubStr1 begins with one of its items.
bool SubStrEmSubStr(std::string_view SubStr1, std::string_view SubStr2);

// --- Splitting -------------------------------------------------------------------

// Splits AText at ADelimiter only (no trimming); a field opened by AQuoteChar
// runs to its closing AQuoteChar and may hold the delimiter (a doubled
// AQuoteChar stands for one). U'\0' as AQuoteChar quotes nothing: every
// delimiter splits. Appends the fields and returns their number; an empty
// AText appends nothing.
int AddDelimitedTextToList(std::string_view AText, char32_t ADelimiter, std::vector<std::string>& AStringList,
                           char32_t AQuoteChar = U'"');
int AddDelimitedTextToList(std::string_view AText, char32_t ADelimiter, TStrings& AStringList,
                           char32_t AQuoteChar = U'"');
TSplitResult Split(char32_t ADelimiter, std::string_view AString);

// --- Line breaks -------------------------------------------------------------------

// CR LF and lone CR become LF, then LF becomes NewLineBreak; a blank text stays.
std::string ChangeLineBreak(std::string_view AText, std::string_view NewLineBreak);
// ATexto without one trailing AQuebraLinha (CR LF when empty).
std::string RemoverQuebraLinhaFinal(std::string_view ATexto, std::string_view AQuebraLinha = "");
// Re-wraps Texto into lines of Colunas characters, each ended by LF, keeping its
// own breaks; at most NumMaxLinhas lines (0: no limit); a cut never falls right
// behind '<' or "</" (that line grows by two). Colunas below 1 is rejected.
std::string AjustaLinhas(std::string_view Texto, int Colunas, int NumMaxLinhas = 0, bool PadLinhas = false);

// --- Accents -------------------------------------------------------------------------

// One Windows-1252 byte without its accent.
char TiraAcento(char AChar);
// The text through Windows-1252 without accents and with control characters
// other than backspace, LF and CR made spaces: plain ASCII.
std::string TiraAcentos(std::string_view AString);

}  // namespace quil
