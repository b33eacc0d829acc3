/*
 * Cuts script text into words, numbers, strings and punctuation, under settings for comments,
 * quotes, hex prefix and identifier characters. SetText decodes the UTF-8 into code points, and
 * the reading methods then advance one shared FPosition, counted from 1, with FSize + 1 meaning
 * the end. Words, strings and numbers first pass through SkipSpaces when FSkipSpace is set. An
 * empty result means that no such token was found, and the Do helpers leave the position where it
 * was when they return false.
 */
#include "report/script/ScriptParser.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool IsHexDigit(char32_t c) { return IsDigit(c) || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f'); }

// Expects a character that IsHexDigit accepts; lower case is tested first because it lies above
// upper case, so both 'f' and 'F' give 15.
int HexValue(char32_t c) {
  if (IsDigit(c)) return static_cast<int>(c - U'0');
  if (c >= U'a') return static_cast<int>(c - U'a' + 10);
  return static_cast<int>(c - U'A' + 10);
}

char32_t LowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// The four ranges are the visible ASCII characters other than letters and digits. The underscore
// is among them although the default identifier set holds it too.
bool IsPunctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Splits "opener,closer" at the first comma; missing parts stay empty.
void SplitPair(std::string_view s, std::u32string& opener, std::u32string& closer) {
  const size_t comma = s.find(',');
  opener = Utf8ToU32(s.substr(0, comma));
  closer = comma == std::string_view::npos ? std::u32string() : Utf8ToU32(s.substr(comma + 1));
}

}  // namespace

TzkwParser::TzkwParser() {
  FKeywords.SetSorted(true);
  Clear();
}

// Puts the lexical defaults back, but leaves the loaded text and the position alone. The setters
// are used so that the decoded copies which the scanner compares with change together with the
// UTF-8 values.
void TzkwParser::Clear() {
  FKeywords.Clear();
  FSpecStrChar = false;
  SetCommentLine1("//");
  SetCommentBlock1("{,}");
  SetCommentBlock2("(*,*)");
  SetHexSequence("$");
  ConstructCharset("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
  SetSkiPChar("");
  FSkipEOL = true;
  SetStringQuotes("'");
  FSkipSpace = true;
}

// Replaces the text and rewinds to its start. Positions count code points, not UTF-8 bytes, so an
// accented letter takes one position.
void TzkwParser::SetText(std::string_view text) {
  FTextUtf8 = text;
  FText = Utf8ToU32(text);
  // Positions are 32-bit; a text beyond them is scanned up to that length.
  if (FText.size() > static_cast<size_t>(INT_MAX - 2)) FText.resize(static_cast<size_t>(INT_MAX - 2));
  FSize = static_cast<int>(FText.size());
  // The terminator lies outside FSize, so it is not part of the text to scan.
  FText.push_back(U'\0');
  FPosition = FLastPosition = 1;
  FYList.clear();
  if (FUseY) {
    FYList.push_back(0);
    for (int i = 0; i < FSize; ++i)
      if (FText[static_cast<size_t>(i)] == U'\n') FYList.push_back(i + 1);
  }
}

// FSize + 1 is allowed because it is the end position, where the reading methods find nothing.
void TzkwParser::SetPosition(int position) { FPosition = FLastPosition = std::clamp(position, 1, FSize + 1); }

// Gives NUL outside the text, so callers may look one character ahead without a test. A NUL can
// also occur inside the text, so the end has to be recognised by comparing FPosition with FSize.
char32_t TzkwParser::CharAt(int position) const {
  return position >= 1 && position <= FSize ? FText[static_cast<size_t>(position - 1)] : U'\0';
}

void TzkwParser::SetCommentBlock1(std::string_view value) {
  FCommentBlock1 = value;
  SplitPair(value, FCommentBlock11, FCommentBlock12);
}

void TzkwParser::SetCommentBlock2(std::string_view value) {
  FCommentBlock2 = value;
  SplitPair(value, FCommentBlock21, FCommentBlock22);
}

void TzkwParser::SetCommentLine1(std::string_view value) {
  FCommentLine1 = value;
  FCommentLine1U = Utf8ToU32(value);
}

void TzkwParser::SetCommentLine2(std::string_view value) {
  FCommentLine2 = value;
  FCommentLine2U = Utf8ToU32(value);
}

void TzkwParser::SetHexSequence(std::string_view value) {
  FHexSequence = value;
  FHexSequenceU = Utf8ToU32(value);
}

void TzkwParser::SetSkiPChar(std::string_view value) {
  FSkiPChar = value;
  // Only the first character counts; an empty value gives NUL, which SkipSpaces takes as no
  // continuation character.
  FSkipCharCode = value.empty() ? U'\0' : Utf8ToU32(value).front();
}

void TzkwParser::SetStringQuotes(std::string_view value) {
  FStringQuotes = value;
  FQuoteCode = value.empty() ? U'\0' : Utf8ToU32(value).front();
}

void TzkwParser::ConstructCharset(std::string_view s) {
  FIdentifierCharset.reset();
  // The remainder keeps the index below 256, so a character above that range marks the entry of
  // its low byte.
  for (char32_t c : Utf8ToU32(s)) FIdentifierCharset.set(c % 256);
}

// With FSkipEOL off only the carriage return stops being a space, and it is what marks a line end
// then; a line feed is still skipped. NUL counts as a space too, so loops over spaces must also
// check for the end of the text.
bool TzkwParser::IsSpace(char32_t c) const { return c <= 32 && (FSkipEOL || c != U'\r'); }

bool TzkwParser::StartsWith(int position, std::u32string_view s) const {
  // An empty sequence never matches, which is how an unset comment marker or hex prefix is
  // switched off.
  if (s.empty() || position < 1 || position > FSize) return false;
  const size_t at = static_cast<size_t>(position - 1);
  // The length test keeps the terminator behind the text from taking part in a match.
  return FText.compare(at, s.size(), s) == 0 && at + s.size() <= static_cast<size_t>(FSize);
}

// Takes the characters from the first position up to but not including the second: Slice(3, 5)
// gives the third and fourth.
std::string TzkwParser::Slice(int from, int to) const {
  if (to <= from) return {};
  return U32ToUtf8(std::u32string_view(FText).substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from)));
}

void TzkwParser::SkipSpaces() {
  // Each continuation character asks, once the skipping after it has come to
  // rest, for the line end there to be eaten and the skipping to go on. The
  // count keeps that order without recursion, so no run of continuations or
  // comments can exhaust the stack.
  int pendingLineEnds = 0;
  for (;;) {
    while (FPosition <= FSize && IsSpace(CharAt(FPosition))) ++FPosition;
    if (FPosition <= FSize && FSkipCharCode != U'\0' && CharAt(FPosition) == FSkipCharCode) {
      ++FPosition;
      ++pendingLineEnds;
      continue;
    }
    if (FPosition < FSize) {
      if (StartsWith(FPosition, FCommentLine1U) || StartsWith(FPosition, FCommentLine2U)) {
        // Behind a statement the line end stays a token; a comment that fills
        // its line goes with its line end.
        const bool stopAtCR = !FSkipEOL && FPosition > 1 && CharAt(FPosition - 1) != U'\n';
        while (FPosition <= FSize) {
          const char32_t c = CharAt(FPosition);
          if (c == U'\n' || (stopAtCR && c == U'\r')) break;
          ++FPosition;
        }
        continue;
      }
      const std::u32string* closer = nullptr;
      size_t openerLength = 0;
      if (StartsWith(FPosition, FCommentBlock11)) {
        closer = &FCommentBlock12;
        openerLength = FCommentBlock11.size();
      } else if (StartsWith(FPosition, FCommentBlock21)) {
        closer = &FCommentBlock22;
        openerLength = FCommentBlock21.size();
      }
      if (closer) {
        // An unclosed block comment runs to the end of the text, and one with an empty closer ends
        // right after its opener. The clamp keeps the position from passing FSize + 1.
        FPosition += static_cast<int>(openerLength);
        while (FPosition <= FSize && !(closer->empty() || StartsWith(FPosition, *closer))) ++FPosition;
        FPosition = std::min(FPosition + static_cast<int>(closer->size()), FSize + 1);
        continue;
      }
    }
    // Reached only when no space, continuation or comment is left here. With "_" as the
    // continuation character and FSkipEOL off, "a _" and a line end raise the count to 1; the scan
    // rests at the carriage return, eats the line end here and goes round again for the next
    // line's indentation.
    if (pendingLineEnds == 0) break;
    --pendingLineEnds;
    while (CharAt(FPosition) == U'\n' || CharAt(FPosition) == U'\r') ++FPosition;
  }
  FLastPosition = FPosition;
}

// Takes a run of line ends as one. With FSkipEOL on, SkipSpaces has already consumed them and the
// result is false.
bool TzkwParser::GetEOL() {
  SkipSpaces();
  auto isLineEnd = [this] { return CharAt(FPosition) == U'\n' || CharAt(FPosition) == U'\r'; };
  if (!isLineEnd()) return false;
  while (isLineEnd()) ++FPosition;
  return true;
}

std::string TzkwParser::Ident() {
  if (FSkipSpace) SkipSpaces();
  const int start = FPosition;
  const char32_t first = CharAt(FPosition);
  // Digits may be in the identifier set but cannot begin a word, so "1a" is left for GetNumber.
  if (FPosition > FSize || IsDigit(first) || !IsIdentChar(first)) return {};
  while (FPosition <= FSize && IsIdentChar(CharAt(FPosition))) ++FPosition;
  FLastPosition = start;
  return Slice(start, FPosition);
}

// A keyword gives an empty result although the position has already moved past it; a caller that
// wants to read it another way must go back itself, and FLastPosition holds its start.
std::string TzkwParser::GetIdent() {
  std::string word = Ident();
  if (!word.empty() && IsKeyWord(word)) return {};
  return word;
}

std::string TzkwParser::GetWord() { return Ident(); }

bool TzkwParser::IsKeyWord(std::string_view s) const {
  // Find serves the lookup without regard to case; a case-sensitive language needs the exact
  // comparison below.
  if (!FCaseSensitive) {
    int index;
    return FKeywords.Find(s, index);
  }
  for (int i = 0; i < FKeywords.Count(); ++i)
    if (FKeywords[i] == s) return true;
  return false;
}

// Does not skip spaces, so the character must stand exactly at the position.
std::string TzkwParser::GetChar() {
  const char32_t c = CharAt(FPosition);
  if (FPosition > FSize || !IsPunctuation(c)) return {};
  ++FPosition;
  // The cast loses nothing, since IsPunctuation lets through only codes from 33 to 126.
  return std::string(1, static_cast<char>(c));
}

void TzkwParser::AppendCode(std::u32string& out, std::u32string_view digits, bool hex, int literalStart) {
  uint64_t value = 0;
  for (char32_t c : digits) {
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(hex ? HexValue(c) : c - U'0');
    // Checked after each digit, so that the 64-bit value cannot wrap however long the digit run
    // is. The error carries the start of the whole literal.
    if (value > UINT32_MAX) {
      const std::string text = (hex ? "$" : "") + U32ToUtf8(digits);
      throw EzkwLiteralError(Format(SInvalidInteger, {text}), literalStart);
    }
  }
  // A code is one UTF-16 unit, as the scripts' characters are; a surrogate
  // alone is no character of UTF-8 text and reads as the replacement character.
  char32_t code = static_cast<char32_t>(value & 0xFFFF);
  if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
  out.push_back(code);
}

// Reads one quoted literal and appends its content only when the closing quote is found, so a
// failed attempt leaves the output unchanged. Each turn of the loop starts by stepping forward, so
// every branch must end on the last character it used.
bool TzkwParser::DoQuotedString(std::u32string& out) {
  const char32_t q = FQuoteCode;
  if (FPosition > FSize || FStringQuotes.empty() || CharAt(FPosition) != q) return false;
  const int start = FPosition;
  std::u32string piece;
  for (;;) {
    ++FPosition;
    const char32_t c = CharAt(FPosition);
    if (FSpecStrChar && c == U'\\') {
      const char32_t next = LowerAscii(CharAt(FPosition + 1));
      if (next == U'n') {
        piece.push_back(U'\n');
        ++FPosition;
      } else if (next == U'r') {
        piece.push_back(U'\r');
        ++FPosition;
      } else if (next == U'x') {
        // Takes all hex digits that follow, not just two: \x41 gives "A". The step back afterwards
        // leaves the position on the last digit for the loop to move on from.
        FPosition += 2;
        const int digits = FPosition;
        while (FPosition <= FSize && IsHexDigit(CharAt(FPosition))) ++FPosition;
        if (FPosition > digits)
          AppendCode(piece,
                     std::u32string_view(FText).substr(static_cast<size_t>(digits - 1),
                                                       static_cast<size_t>(FPosition - digits)),
                     true, start);
        --FPosition;
      } else {
        // Any other escaped character stands for itself, so an escaped quote or backslash does not
        // end the literal.
        if (FPosition + 1 <= FSize) piece.push_back(CharAt(FPosition + 1));
        if (FPosition <= FSize) ++FPosition;
      }
    } else if (c == q && FPosition <= FSize) {
      // Without escapes a doubled quote is one quote character, so 'it''s' reads as it's. With
      // escapes the first quote closes the literal, and GetString joins a literal that follows
      // directly.
      if (FSpecStrChar || CharAt(FPosition + 1) != q) break;
      piece.push_back(q);
      ++FPosition;
    } else {
      if (FPosition <= FSize) piece.push_back(c);
    }
    const char32_t last = CharAt(FPosition);
    // A literal cannot run over a line end: control characters other than the tab stop it, and the
    // missing quote then makes the read fail.
    if (FPosition > FSize || (last <= 31 && last != U'\t')) break;
  }
  if (FPosition <= FSize && CharAt(FPosition) == q) {
    ++FPosition;
    out += piece;
    return true;
  }
  FPosition = start;
  return false;
}

bool TzkwParser::DoControlString(std::u32string& out) {
  if (FPosition > FSize || CharAt(FPosition) != U'#') return false;
  const int start = FPosition;
  ++FPosition;
  const bool hex = StartsWith(FPosition, FHexSequenceU);
  // The digits start behind the hex prefix, while DoUnsignedInteger reads prefix and digits
  // together. For #$41 only "41" goes to AppendCode, as hex, and gives "A".
  const int digits = FPosition + (hex ? static_cast<int>(FHexSequenceU.size()) : 0);
  if (!DoUnsignedInteger()) {
    FPosition = start;
    return false;
  }
  AppendCode(
      out, std::u32string_view(FText).substr(static_cast<size_t>(digits - 1), static_cast<size_t>(FPosition - digits)),
      hex, start);
  return true;
}

// Joins literals and character codes that touch, so 'a'#66'c' is one string, aBc. The result is
// put in single quotes whatever the language's own quote is, and quotes inside are not doubled. An
// empty literal therefore gives two quotes, which differs from the empty result for no string.
std::string TzkwParser::GetString() {
  if (FSkipSpace) SkipSpaces();
  std::u32string text;
  bool any = false;
  while (DoQuotedString(text) || DoControlString(text)) any = true;
  if (!any) return {};
  return "'" + U32ToUtf8(text) + "'";
}

bool TzkwParser::DoDigitSequence() {
  const int start = FPosition;
  while (FPosition <= FSize && IsDigit(CharAt(FPosition))) ++FPosition;
  return FPosition > start;
}

bool TzkwParser::DoHexDigitSequence() {
  const int start = FPosition;
  while (FPosition <= FSize && IsHexDigit(CharAt(FPosition))) ++FPosition;
  return FPosition > start;
}

bool TzkwParser::DoUnsignedInteger() {
  const int start = FPosition;
  bool ok;
  if (StartsWith(FPosition, FHexSequenceU)) {
    FPosition += static_cast<int>(FHexSequenceU.size());
    ok = DoHexDigitSequence();
  } else {
    ok = DoDigitSequence();
  }
  // A prefix without digits is no number, so the prefix is given back.
  if (!ok) FPosition = start;
  return ok;
}

bool TzkwParser::DoScaleFactor() {
  const int start = FPosition;
  const char32_t e = CharAt(FPosition);
  if (e != U'e' && e != U'E') return false;
  ++FPosition;
  const char32_t sign = CharAt(FPosition);
  if (sign == U'+' || sign == U'-') ++FPosition;
  if (DoDigitSequence()) return true;
  // An "e" without digits behind it is not an exponent: of "2em" only the 2 is taken and "em"
  // stays to be read.
  FPosition = start;
  return false;
}

bool TzkwParser::DoUnsignedReal() {
  const int start = FPosition;
  if (!DoUnsignedInteger()) return false;
  if (CharAt(FPosition) == U'.') {
    ++FPosition;
    // A point must be followed by a digit. In "1..5" the real fails and goes back to the start,
    // and GetNumber then reads the integer 1 and leaves both points.
    if (!DoDigitSequence()) {
      FPosition = start;
      return false;
    }
  }
  DoScaleFactor();
  return true;
}

std::string TzkwParser::GetNumber() {
  if (FSkipSpace) SkipSpaces();
  const int start = FPosition;
  if (!DoUnsignedReal() && !DoUnsignedInteger()) {
    FPosition = start;
    return {};
  }
  FLastPosition = start;
  std::string result = Slice(start, FPosition);
  // Numbers leave here with "$" as the hex prefix whatever the language writes: with the prefix
  // "0x", "0x1F" becomes "$1F".
  if (FHexSequence != "$" && !FHexSequence.empty()) {
    std::string replaced;
    for (size_t i = 0; i < result.size();) {
      if (result.compare(i, FHexSequence.size(), FHexSequence) == 0) {
        replaced += '$';
        i += FHexSequence.size();
      } else {
        replaced += result[i++];
      }
    }
    result = std::move(replaced);
  }
  return result;
}

// Reads up to the bracket that closes one already consumed by the caller, hence the depth of 1 at
// the start. Both kinds of bracket share one count, and brackets inside quotes are ignored. The
// closing bracket is not consumed; without one, the rest of the text is returned.
std::string TzkwParser::GetFRString() {
  const int start = FPosition;
  int depth = 1;
  bool inSingle = false;
  bool inDouble = false;
  while (FPosition <= FSize) {
    const char32_t c = CharAt(FPosition);
    if (c == U'"' && !inSingle) {
      inDouble = !inDouble;
    } else if (c == U'\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (!inSingle && !inDouble) {
      if (c == U'<' || c == U'[') {
        ++depth;
      } else if (c == U'>' || c == U']') {
        if (--depth == 0) break;
      }
    }
    ++FPosition;
  }
  return Slice(start, FPosition);
}

std::string TzkwParser::GetXYPosition() const { return GetXYPosition(FPosition); }

std::string TzkwParser::GetXYPosition(int position) const {
  // Entries below the position: a line feed belongs to the line it ends.
  const auto k = std::lower_bound(FYList.begin(), FYList.end(), position) - FYList.begin();
  if (k == 0) return "0:" + std::to_string(position);
  // With the list 0, 3, position 4 has two entries below it and gives "2:1", while the line feed
  // at 3 gives "1:3".
  return std::to_string(k) + ":" + std::to_string(position - FYList[static_cast<size_t>(k - 1)]);
}

int TzkwParser::GetPlainPosition(TzkwPoint point) const {
  if (point.Y - 1 < 0 || point.Y - 1 >= static_cast<int>(FYList.size())) return -1;
  return point.X + FYList[static_cast<size_t>(point.Y - 1)];
}

}  // namespace quil
