/*
 * Text helpers over UTF-8 strings: conversion to and from Windows-1252, padding, character tests,
 * searching, splitting, line wrapping and accent removal. The filters and tests run the CharIs
 * predicates over single bytes, while the padding and wrapping code counts characters. All
 * splitting goes through one field walker, which hands each field to a callback that stores it.
 * The functions keep no state between calls.
 */
#include "foundation/util/QuilUtilStrings.h"

#include <algorithm>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

bool Randomized = false;

namespace {

// A multi-byte character is dropped whole: each of its bytes is 80 hex or above and fails the
// ASCII predicates passed in, so no half sequence stays behind.
template <typename Pred>
std::string KeepBytes(std::string_view s, Pred keep) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (keep(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// Every class member is ASCII, so a byte test decides for whole UTF-8 characters:
// the bytes of a multi-byte character are never members.
template <typename Pred>
bool AllBytes(std::string_view s, Pred member) {
  // True for an empty string, so a caller that must refuse one has to test for it separately.
  return std::all_of(s.begin(), s.end(), [&](char c) { return member(static_cast<unsigned char>(c)); });
}

}  // namespace

// --- Encodings and plain conversions ---------------------------------------

std::string NativeStringToUTF8(std::string_view AString) { return std::string(AString); }

// The bytes decide for the whole string: a single invalid sequence makes all of it read as
// Windows-1252. The lone byte E9 is not valid UTF-8 and becomes the two bytes C3 A9.
std::string UTF8ToNativeString(std::string_view AUTF8String) {
  if (IsValidUtf8(AUTF8String)) return std::string(AUTF8String);
  return Cp1252ToUtf8(AUTF8String);
}

std::string NativeStringToAnsi(std::string_view AString) { return Utf8ToCp1252(AString); }

std::string AnsiToNativeString(std::string_view AAnsiString) { return Cp1252ToUtf8(AAnsiString); }

// StrIsUTF8 still falls back to Windows-1252 when the bytes are not valid UTF-8. Without it
// nothing is tested, so the bytes C3 A9 come out as two characters.
std::string DecodeToString(std::string_view ABinaryString, bool StrIsUTF8) {
  return StrIsUTF8 ? UTF8ToNativeString(ABinaryString) : AnsiToNativeString(ABinaryString);
}

std::string QuilStr(std::string_view AString) { return std::string(AString); }

// The round trip leaves only characters that Windows-1252 can hold.
std::string QuilStrToAnsi(std::string_view AString) { return AnsiToNativeString(NativeStringToAnsi(AString)); }

char AnsiChr(uint8_t b) { return static_cast<char>(b); }

int LengthNativeString(std::string_view AString) { return Length(AString); }

std::string LeftStrNativeString(std::string_view AString, int ALen) { return LeftStr(AString, ALen); }

// A negative size gives an empty string; unclamped, the cast to size_t would turn it into a huge
// length.
std::string Space(int Tamanho) { return std::string(static_cast<size_t>(std::max(Tamanho, 0)), ' '); }

// --- Padding ------------------------------------------------------------------

std::string PadRight(std::string_view AString, int nLen, char32_t Caracter) {
  // The width is compared through Length rather than size(), because an accented letter takes more
  // than one byte in UTF-8.
  const int len = Length(AString);
  if (len < nLen) return std::string(AString) + StringOfChar(Caracter, nLen - len);
  return Copy(AString, 1, nLen);
}

std::string PadLeft(std::string_view AString, int nLen, char32_t Caracter) {
  const int len = Length(AString);
  if (len < nLen) return StringOfChar(Caracter, nLen - len) + std::string(AString);
  // A text that is too long keeps its start here too, although the filling goes on the left:
  // "12345" at 3 gives "123".
  return Copy(AString, 1, nLen);
}

// Trimmed first, so blanks around the text do not count toward the width: " 7 " at 3 gives "007",
// and a blank text gives zeros only.
std::string Poem_Zeros(std::string_view Texto, int Tamanho) { return PadLeft(Trim(Texto), Tamanho, U'0'); }

std::string Poem_Zeros(int64_t NumInteiro, int Tamanho) { return Poem_Zeros(std::to_string(NumInteiro), Tamanho); }

// --- Character classes, filters and tests ---------------------------------------

bool CharIsAlpha(char32_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

bool CharIsNum(char32_t C) { return C >= '0' && C <= '9'; }

bool CharIsAlphaNum(char32_t C) { return CharIsAlpha(C) || CharIsNum(C); }

bool CharIsHexa(char32_t C) { return CharIsNum(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }

bool CharIsBase64(char32_t C) { return CharIsAlphaNum(C) || C == '+' || C == '/'; }

std::string OnlyNumber(std::string_view AValue) { return KeepBytes(AValue, CharIsNum); }

std::string OnlyAlphaNum(std::string_view AValue) { return KeepBytes(AValue, CharIsAlphaNum); }

bool StrIsNumber(std::string_view S) { return !S.empty() && AllBytes(S, CharIsNum); }

// Empty text passes here and in StrIsHexa, but not in StrIsNumber or StrIsBase64.
bool StrIsAlphaNum(std::string_view S) { return AllBytes(S, CharIsAlphaNum); }

bool StrIsHexa(std::string_view S) { return AllBytes(S, CharIsHexa); }

bool StrIsBase64(std::string_view S) {
  if (S.empty() || S.size() % 4 != 0) return false;
  // body is the length without the closing '=' signs. "QUI=" has a body of 3 and passes; "Q==="
  // leaves three signs and fails. An '=' further inside stays in the body and fails the alphabet
  // test.
  const size_t body = S.find_last_not_of('=') + 1;  // npos + 1 == 0 for an all-'=' text
  return S.size() - body <= 2 && AllBytes(S.substr(0, body), CharIsBase64);
}

// --- Search and extraction -----------------------------------------------------

std::string RetornarConteudoEntre(std::string_view Frase, std::string_view Inicio, std::string_view Fim,
                                  bool IncluiInicioFim) {
  if (Inicio.empty() || Fim.empty()) return {};
  const size_t ini = Frase.find(Inicio);
  if (ini == std::string_view::npos) return {};
  const size_t after = ini + Inicio.size();
  // Searched only past the opening marker, so both markers may be the same: "a|b|c" between bars
  // gives "b".
  const size_t fim = Frase.find(Fim, after);
  if (fim == std::string_view::npos) return {};
  if (IncluiInicioFim) return std::string(Frase.substr(ini, fim + Fim.size() - ini));
  return std::string(Frase.substr(after, fim - after));
}

int PosLast(std::string_view SubStr, std::string_view S) {
  if (SubStr.empty()) return 0;
  const size_t at = S.rfind(SubStr);
  // A one-based position counted by Length, with 0 for not found: "bc" in "abcabc" is last found
  // at offset 4 and gives 5.
  return at == std::string_view::npos ? 0 : Length(S.substr(0, at)) + 1;
}

int CountStr(std::string_view AString, std::string_view SubStr) {
  if (SubStr.empty()) return 0;
  int n = 0;
  // Moves on by one character, not by the length of the match, so overlapping matches count: "aa"
  // occurs three times in "aaaa".
  for (size_t at = AString.find(SubStr); at != std::string_view::npos;
       at = AString.find(SubStr, at + Utf8CharLen(AString, at)))
    ++n;
  return n;
}

std::string RemoveString(std::string_view sSubStr, std::string_view sString) {
  return FastStringReplace(sString, sSubStr, "", {rfReplaceAll});
}

std::string IfEmptyThen(std::string_view AValue, std::string_view DefaultValue, bool DoTrim) {
  const bool empty = DoTrim ? Trim(AValue).empty() : AValue.empty();
  // DoTrim affects the test only; a value that is kept keeps its blanks.
  return std::string(empty ? DefaultValue : AValue);
}

char32_t FindDelimiterInText(std::string_view AText, std::string_view ADelimiters) {
  const std::string_view delimiters = ADelimiters.empty() ? ";,|" : ADelimiters;
  // The order of the delimiters decides, not their place in the text: with the default list,
  // "a,b;c" gives ';'.
  for (size_t i = 0; i < delimiters.size();) {
    const size_t start = i;
    const char32_t c = NextChar(delimiters, i);
    if (ContainsStr(AText, delimiters.substr(start, i - start))) return c;
  }
  return U' ';
}

bool SubStrEmSubStr(std::string_view SubStr1, std::string_view SubStr2) {
  // The bar in front lets an item match only at the start of SubStr1 or right after a bar inside
  // it. With the list "|A|BC|", "BCD" matches and "XBC" does not.
  const std::string subject = "|" + std::string(SubStr1);
  std::string_view list = SubStr2;
  while (!list.empty()) {
    list.remove_prefix(Utf8CharLen(list, 0));  // the opening bar
    const size_t bar = std::min(list.find('|'), list.size());
    const std::string_view item = list.substr(0, bar);
    // An empty item, as between two adjacent bars, is skipped: its search text would be a lone
    // bar, which subject always contains.
    if (!item.empty() && ContainsStr(subject, "|" + std::string(item))) return true;
    list.remove_prefix(bar);
  }
  return false;
}

// --- Splitting -------------------------------------------------------------------

namespace {

// Calls add for every field of AText; returns their number.
template <typename Add>
int ForEachDelimitedField(std::string_view AText, char32_t ADelimiter, char32_t AQuoteChar, Add add) {
  const std::string delimiter = CharToUtf8(ADelimiter);
  const std::string quote = CharToUtf8(AQuoteChar);
  int fields = 0;
  std::string_view rest = AText;
  while (!rest.empty()) {
    // A quote counts only at the start of a field, and a zero AQuoteChar turns quoting off.
    if (AQuoteChar != U'\0' && rest.starts_with(quote)) {
      add(AnsiExtractQuotedStr(rest, AQuoteChar));
    } else {
      const size_t end = std::min(rest.find(delimiter), rest.size());
      add(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    ++fields;
    if (rest.starts_with(delimiter)) {
      rest.remove_prefix(delimiter.size());
      // A closing delimiter leaves rest empty and would end the loop, so the empty field after it
      // is added here: "a;b;" gives three fields, while an empty text gives none.
      if (rest.empty()) {
        add(std::string_view());
        ++fields;
      }
    }
  }
  return fields;
}

}  // namespace

// Fields are added behind what the list already holds, and the result counts only the new ones.
int AddDelimitedTextToList(std::string_view AText, char32_t ADelimiter, std::vector<std::string>& AStringList,
                           char32_t AQuoteChar) {
  return ForEachDelimitedField(AText, ADelimiter, AQuoteChar,
                               [&](std::string_view field) { AStringList.emplace_back(field); });
}

int AddDelimitedTextToList(std::string_view AText, char32_t ADelimiter, TStrings& AStringList, char32_t AQuoteChar) {
  return ForEachDelimitedField(AText, ADelimiter, AQuoteChar, [&](std::string_view field) { AStringList.Add(field); });
}

TSplitResult Split(char32_t ADelimiter, std::string_view AString) {
  TSplitResult fields;
  // Delimiters inside double quotes do not split: a;"b;c" at ';' gives a and b;c.
  AddDelimitedTextToList(AString, ADelimiter, fields, U'"');
  return fields;
}

// --- Line breaks -------------------------------------------------------------------

std::string ChangeLineBreak(std::string_view AText, std::string_view NewLineBreak) {
  // A text of blanks and line breaks alone is returned untouched, with its breaks as they were.
  if (Trim(AText).empty()) return std::string(AText);
  // The pairs must go before the single CR; in the other order each CR LF would become two breaks.
  std::string text = FastStringReplace(AText, "\r\n", "\n", {rfReplaceAll});
  text = FastStringReplace(text, "\r", "\n", {rfReplaceAll});
  if (NewLineBreak != "\n") text = FastStringReplace(text, "\n", NewLineBreak, {rfReplaceAll});
  return text;
}

std::string RemoverQuebraLinhaFinal(std::string_view ATexto, std::string_view AQuebraLinha) {
  const std::string_view lineBreak = AQuebraLinha.empty() ? "\r\n" : AQuebraLinha;
  // Only one break is removed, so a text ending in two keeps the first.
  if (EndsStr(lineBreak, ATexto)) ATexto.remove_suffix(lineBreak.size());
  return std::string(ATexto);
}

std::string AjustaLinhas(std::string_view Texto, int Colunas, int NumMaxLinhas, bool PadLinhas) {
  // With zero columns a line could take no characters, and the loop below would never advance.
  if (Colunas < 1) throw EArgumentOutOfRangeException("AjustaLinhas: Colunas deve ser maior que zero");
  const std::u32string text = Utf8ToU32(FastStringReplace(Texto, "\r\n", "\n", {rfReplaceAll}));
  const size_t columns = static_cast<size_t>(Colunas);

  std::string result;
  int lines = 0;
  // NumMaxLinhas of 0 means no limit; otherwise the text beyond the last allowed line is dropped.
  for (std::u32string_view rest = text; !rest.empty() && (NumMaxLinhas == 0 || lines < NumMaxLinhas); ++lines) {
    // Lengths below count characters of rest; "end" is where the line stops.
    const size_t lf = rest.find(U'\n');
    size_t end = std::min({lf, columns, rest.size()});
    // A cut right behind a tag opener would split the tag: the line takes two
    // more characters, but never runs over the text's own line break.
    const bool opener =
        end >= 1 && (rest[end - 1] == U'<' || (end >= 2 && rest[end - 2] == U'<' && rest[end - 1] == U'/'));
    // "x<b>y" at 2 columns would be cut as "x<" and becomes "x<b>", so a line can exceed Colunas
    // by two characters.
    if (opener) end = std::min({end + 2, lf, rest.size()});

    const std::u32string_view line = rest.substr(0, end);
    result += U32ToUtf8(line);
    if (PadLinhas && line.size() < columns) result.append(columns - line.size(), ' ');
    result.push_back('\n');
    // The text's own break is consumed with the line, even when the line is exactly full: "abc" LF
    // "de" at 3 columns gives two lines, with no empty one between.
    rest.remove_prefix(end < rest.size() && rest[end] == U'\n' ? end + 1 : end);
  }
  // An empty text still gives one line, filled with blanks when PadLinhas.
  if (result.empty()) result = Space(PadLinhas ? Colunas : 0) + "\n";
  return result;
}

// --- Accents -------------------------------------------------------------------------

char TiraAcento(char AChar) {
  // Bytes C0..FF of Windows-1252, without their accents.
  static constexpr std::string_view kPlain =
      "AAAAAAACEEEEIIII"
      "DNOOOOOx0UUUUYbB"
      "aaaaaaaceeeeiiii"
      "onooooo/0uuuuyby";
  // Unsigned, because a signed char would be negative for accented bytes and never reach the
  // table. E9 gives index 41, an 'e'.
  const auto b = static_cast<unsigned char>(AChar);
  return b < 0xC0 ? AChar : kPlain[b - 0xC0];
}

std::string TiraAcentos(std::string_view AString) {
  // In Windows-1252 each character is one byte, so it can be replaced in place without shifting
  // the rest.
  std::string bytes = NativeStringToAnsi(AString);
  for (char& c : bytes) {
    c = TiraAcento(c);
    const auto b = static_cast<unsigned char>(c);
    // Whatever is still not printable ASCII becomes a blank, except backspace, LF and CR; a tab
    // therefore turns into a space.
    if (b != 8 && b != '\n' && b != '\r' && (b < 32 || b > 126)) c = ' ';
  }
  return QuilStr(AnsiToNativeString(bytes));
}

}  // namespace quil
