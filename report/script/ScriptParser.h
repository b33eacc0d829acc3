#pragma once
// The character-level scanner of the script compiler. It knows no grammar:
// the grammar interpreter asks it, at the current position, for one token of
// a given kind and it moves on only when such a token stands there. Every
// language detail (comment markers, quote, escapes, hexadecimal prefix,
// keywords, case, meaning of line ends) is a setting, filled from the
// language's grammar document.
//
// The text is scanned as UTF-32, so positions count characters: 1-based,
// with the character at Size() + 1 always code 0, where every scan stops.
// Every character from code 127 up is an identifier character.
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StringList.h"

namespace quil {

// Characters (codes 0-255) allowed in identifiers.
using TzkwIdentifierCharset = std::bitset<256>;

// A point of a script text: X the column, Y the line, both from 1.
struct TzkwPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TzkwPoint&) const = default;
};

// A '#' code or '\x' escape of a string literal that does not fit 32 bits.
// The literal cannot be read; the compiler reports the message at Position,
// where the literal starts.
class EzkwLiteralError : public EConvertError {
public:
  EzkwLiteralError(std::string message, int position) : EConvertError(std::move(message)), FPosition(position) {}
  int Position() const { return FPosition; }

private:
  int FPosition;
};

class TzkwParser {
public:
  TzkwParser();
  TzkwParser(const TzkwParser&) = delete;
  TzkwParser& operator=(const TzkwParser&) = delete;

  // Empties the keywords and puts back the default settings, except the
  // second line-comment marker and the case setting, which stay.
  void Clear();

  // The text and the position.
  const std::string& Text() const { return FTextUtf8; }
  void SetText(std::string_view text);
  int Position() const { return FPosition; }
  void SetPosition(int position);
  int Size() const { return FSize; }
  // The character at a position (0 outside the text).
  char32_t CharAt(int position) const;

  // Settings.
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  const std::string& CommentBlock1() const { return FCommentBlock1; }
  void SetCommentBlock1(std::string_view value);
  const std::string& CommentBlock2() const { return FCommentBlock2; }
  void SetCommentBlock2(std::string_view value);
  const std::string& CommentLine1() const { return FCommentLine1; }
  void SetCommentLine1(std::string_view value);
  const std::string& CommentLine2() const { return FCommentLine2; }
  void SetCommentLine2(std::string_view value);
  const std::string& HexSequence() const { return FHexSequence; }
  void SetHexSequence(std::string_view value);
  const TzkwIdentifierCharset& IdentifierCharset() const { return FIdentifierCharset; }
  void SetIdentifierCharset(const TzkwIdentifierCharset& value) { FIdentifierCharset = value; }
  // Sorted; looked up without regard to case unless CaseSensitive.
  TStringList& Keywords() { return FKeywords; }
  const TStringList& Keywords() const { return FKeywords; }
  // The line-continuation character: only its first character counts.
  const std::string& SkiPChar() const { return FSkiPChar; }
  void SetSkiPChar(std::string_view value);
  // Line ends are white space (true) or tokens (false).
  bool SkipEOL() const { return FSkipEOL; }
  void SetSkipEOL(bool value) { FSkipEOL = value; }
  // Identifier, number and string reads skip white space and comments first.
  bool SkipSpace() const { return FSkipSpace; }
  void SetSkipSpace(bool value) { FSkipSpace = value; }
  // Backslash escapes in strings, no doubled quotes.
  bool SpecStrChar() const { return FSpecStrChar; }
  void SetSpecStrChar(bool value) { FSpecStrChar = value; }
  // Its first character is the string quote.
  const std::string& StringQuotes() const { return FStringQuotes; }
  void SetStringQuotes(std::string_view value);
  // Keep the line table that GetXYPosition and GetPlainPosition use.
  bool UseY() const { return FUseY; }
  void SetUseY(bool value) { FUseY = value; }

  // The identifier set := exactly the characters of s (codes modulo 256).
  void ConstructCharset(std::string_view s);

  // Skips white space, line continuations and comments.
  void SkipSpaces();
  // Skips spaces; true when one or more line-end characters stand there
  // (all consumed).
  bool GetEOL();
  // An identifier that is not a keyword; an identifier or keyword.
  std::string GetIdent();
  std::string GetWord();
  bool IsKeyWord(std::string_view s) const;
  // One ASCII punctuation character; no white space is skipped.
  std::string GetChar();
  // A string literal, returned in single quotes whatever the language's quote.
  std::string GetString();
  // A number, its hexadecimal prefix rewritten to "$".
  std::string GetNumber();
  // The raw inside of an embedded report expression, up to its closing bracket.
  std::string GetFRString();
  // The position as "line:column".
  std::string GetXYPosition() const;
  std::string GetXYPosition(int position) const;
  // The position of a point, or -1 when its line is not in the text.
  int GetPlainPosition(TzkwPoint point) const;

  // Start of the token last read.
  int LastPosition() const { return FLastPosition; }

private:
  bool IsSpace(char32_t c) const;
  bool StartsWith(int position, std::u32string_view s) const;
  bool IsIdentChar(char32_t c) const { return c >= 127 || FIdentifierCharset.test(c); }
  std::string Ident();
  std::string Slice(int from, int to) const;
  bool DoQuotedString(std::u32string& out);
  bool DoControlString(std::u32string& out);
  bool DoDigitSequence();
  bool DoHexDigitSequence();
  bool DoUnsignedInteger();
  bool DoScaleFactor();
  bool DoUnsignedReal();
  void AppendCode(std::u32string& out, std::u32string_view digits, bool hex, int literalStart);

  bool FCaseSensitive = false;
  std::string FCommentBlock1;
  std::u32string FCommentBlock11, FCommentBlock12;
  std::string FCommentBlock2;
  std::u32string FCommentBlock21, FCommentBlock22;
  std::string FCommentLine1, FCommentLine2;
  std::u32string FCommentLine1U, FCommentLine2U;
  std::string FHexSequence;
  std::u32string FHexSequenceU;
  TzkwIdentifierCharset FIdentifierCharset;
  TStringList FKeywords;
  int FLastPosition = 1;
  int FPosition = 1;
  int FSize = 0;
  std::string FSkiPChar;
  char32_t FSkipCharCode = U'\0';
  bool FSkipEOL = true;
  bool FSkipSpace = true;
  std::string FStringQuotes;
  char32_t FQuoteCode = U'\0';
  std::u32string FText{U'\0'};
  std::string FTextUtf8;
  bool FUseY = true;
  std::vector<int> FYList;
  bool FSpecStrChar = false;
};

}  // namespace quil
