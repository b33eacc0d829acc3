#pragma once
// Helpers the socket, HTTP, SMTP and MIME code stand on: mail and HTTP dates,
// ticks, binary codings, header and URL scanning, stream and buffer scanning.
//
// Text parameters are UTF-8 and count characters where a position is
// returned; parameters documented as bytes are wire bytes and count bytes.
// None of these functions raises.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Types.h"

namespace quil {

class TStream;
class TStrings;

// --- Day and month names -----------------------------------------------------

// English day abbreviations, Sunday first.
inline constexpr std::array<std::string_view, 7> MyDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
using TMonthNames = std::array<std::string, 12>;
// Rows of month abbreviations recognised in dates: row 0 holds the short month
// names of the format settings as they were at start-up, row 1 the English
// names (the ones dates are written with), then French, German and Czech rows.
const std::array<TMonthNames, 7>& MyMonthNames();
// Month names a host may set before dates are read; they start as the short
// month names of the format settings at start-up.
TMonthNames& CustomMonthNames();

// --- Time zone and dates -----------------------------------------------------

// The local offset from UTC now, in minutes, positive east of UTC.
int TimeZoneBias();
// The offset as '+hhmm' or '-hhmm' ('-0300' three hours west of UTC).
std::string TimeZone();
// 'Fri, 5 Jan 2024 10:20:30 -0300': t is local time, and the offset is the
// one in force at t; '' for a value outside the calendar.
std::string Rfc822DateTime(TDateTime t);
// True with Zone in minutes for a numeric offset ('+0530'; '-0000' is the
// local offset; a signed text of four characters or less leaves Zone alone)
// or a known zone name (exact, upper case); false for anything else.
bool DecodeTimeZone(std::string_view Value, int& Zone);
// 1-12 for a month name of any row or of CustomMonthNames (ignoring case);
// 0 when none matches.
int GetMonthNumber(std::string_view Value);
// The time of day of 'hh:nn:ss' (what follows the seconds is dropped), or -1.
TDateTime GetTimeFromStr(std::string_view Value);
// The local date-time of a mail or HTTP date text; 0 for '' (and for a year
// past 9999).
TDateTime DecodeRfcDateTime(std::string_view Value);

// --- Ticks ---------------------------------------------------------------------

// A monotonic millisecond counter, wrapping at 2^32.
uint32_t GetTick();
// Milliseconds from TickOld to TickNew, across one wrap of the counter.
uint32_t TickDelta(uint32_t TickOld, uint32_t TickNew);

// --- Binary and number codings ----------------------------------------------------

// Most significant byte first.
std::string CodeInt(uint16_t Value);
std::string CodeLongInt(int32_t Value);
// The 16-bit number at the 1-based byte Index (high byte first); 0 when fewer
// than two bytes lie there.
uint16_t DecodeInt(std::string_view Value, int Index);
uint32_t SwapBytes(uint32_t Value);
// Two lower-case hexadecimal digits per byte.
std::string StrToHex(std::string_view Value);
// Binary digits, most significant first, left-padded with '0' to Digits and
// never cut; a negative Value is written as its 32-bit two's complement.
std::string IntToBin(int Value, uint8_t Digits);
// The number of the binary digits up to the first character other than '0'/'1'.
int BinToInt(std::string_view Value);

// --- Text scanning ------------------------------------------------------------------

// Remove spaces (code 32 only).
std::string TrimSPLeft(std::string_view S);
std::string TrimSPRight(std::string_view S);
std::string TrimSP(std::string_view S);
// The text before / after the first Delimiter; all of Value when it is absent.
std::string SeparateLeft(std::string_view Value, std::string_view Delimiter);
std::string SeparateRight(std::string_view Value, std::string_view Delimiter);
// Splits off the text before the first Delimiter; Value keeps the text after
// it, or becomes '' when there is none.
std::string FetchBin(std::string& Value, std::string_view Delimiter);
// FetchBin with spaces trimmed from both the part and the rest.
std::string Fetch(std::string& Value, std::string_view Delimiter);
// Splits off the text before the first Delimiter outside a Quotation pair
// (the quote characters stay in the part); all of Value when there is none.
std::string FetchEx(std::string& Value, std::string_view Delimiter, std::string_view Quotation);
// Fetch and FetchEx over a view that moves past what they take. A loop
// splitting a long value reads it once this way; taking from the front of a
// string moves the whole rest at every step.
std::string_view Fetch(std::string_view& Value, std::string_view Delimiter);
std::string_view FetchEx(std::string_view& Value, std::string_view Delimiter, std::string_view Quotation);
// The unquoted value of 'name=value' among the ';'-separated parts of a header
// value; '' when no part names Parameter (ignoring case).
std::string GetParameter(std::string_view Value, std::string_view Parameter);
// Index of the first line beginning with Value (ignoring case); -1 when none.
int IndexByBegin(std::string_view Value, const TStrings& List);
// 'Ana <box>' -> 'box'; 'box' -> 'box'.
std::string GetEmailAddr(std::string_view Value);
// The quoted display name, else the text before '<', else the comment in
// parentheses; '' when there is none.
std::string GetEmailDesc(std::string_view Value);
// Quote + Value (each Quote doubled) + Quote, and back.
std::string QuoteStr(std::string_view Value, char32_t Quote);
std::string UnquoteStr(std::string_view Value, char32_t Quote);
int CountOfChar(std::string_view Value, char32_t Chr);
// Every Search replaced, left to right; inserted text is not searched again.
std::string ReplaceString(std::string_view Value, std::string_view Search, std::string_view Replace);
// Position of the last Sub that ends at or before character From; 0 when none.
int RPosEx(std::string_view Sub, std::string_view Value, int From);
int RPos(std::string_view Sub, std::string_view Value);
// Position of the first whole SubStr at or after From; 0 when absent or
// when either text is empty.
int PosFrom(std::string_view SubStr, std::string_view Value, int From);
// Byte position of the first CR or LF, with Terminator the line break found
// there (CR LF and LF CR count as one); -1 and '' when there is none.
int PosCRLF(std::string_view Value, std::string& Terminator);

// The line break of the network protocols.
inline const std::string CRLF = "\r\n";

inline char* IncPoint(char* p, ptrdiff_t Value) { return p + Value; }
inline const char* IncPoint(const char* p, ptrdiff_t Value) { return p + Value; }
inline void* IncPoint(void* p, ptrdiff_t Value) { return static_cast<char*>(p) + Value; }
inline const void* IncPoint(const void* p, ptrdiff_t Value) { return static_cast<const char*>(p) + Value; }

// Splits a URL into its parts (defaults: Prot 'http', Port '80', or '443' for
// https and '21' for ftp; Host 'localhost'); returns '/' and everything after
// the host.
std::string ParseURL(std::string_view URL, std::string& Prot, std::string& User, std::string& Pass, std::string& Host,
                     std::string& Port, std::string& Path, std::string& Para);
// The header line at Index joined with the continuation lines after it; Index
// is left on the first line not used.
std::string NormalizeHeader(const TStrings& Value, int& Index);
// The same over Count lines that LineAt gives by index.
std::string NormalizeHeader(int Count, const std::function<std::string_view(int)>& LineAt, int& Index);

// --- Streams ---------------------------------------------------------------------------

// Up to len bytes from the stream's position; as long as what was read.
std::string ReadStrFromStream(TStream& Stream, int len);
void WriteStrToStream(TStream& Stream, std::string_view Value);

// --- Buffer scanning --------------------------------------------------------------------
// A buffer is scanned by a moving pointer APtr up to AEtx; nothing at or past
// AEtx is read. A boundary is given without its leading dashes.

// ABol := APtr; APtr moves to the first CR, LF or NUL (or to AEtx).
void SearchForLineBreak(const char*& APtr, const char* AEtx, const char*& ABol, int& ALength);
// Passes one CR, then one LF.
void SkipLineBreak(const char*& APtr, const char* AEtx);
// Passes empty lines; stops at a NUL byte.
void SkipNullLines(const char*& APtr, const char* AEtx);
// Adds the lines (Windows-1252) until an empty line (consumed), a NUL or AEtx.
void CopyLinesFromStreamUntilNullLine(const char*& APtr, const char* AEtx, TStrings& ALines);
// Adds the lines (Windows-1252) until a boundary line; APtr ends after it.
void CopyLinesFromStreamUntilBoundary(const char*& APtr, const char* AEtx, TStrings& ALines,
                                      std::string_view ABoundary);
// Start of the next boundary line (with the CR LF before it), APtr after it;
// nullptr and APtr at AEtx when there is none.
const char* SearchForBoundary(const char*& APtr, const char* AEtx, std::string_view ABoundary);
// The position after a boundary (and its CR LF) starting at ABOL; nullptr when
// none starts there.
const char* MatchBoundary(const char* ABOL, const char* AETX, std::string_view ABoundary);
// The same for a closing boundary ('--' after it).
const char* MatchLastBoundary(const char* ABOL, const char* AETX, std::string_view ABoundary);
// The bytes from AStx up to AEtx; '' when either is null or AEtx < AStx.
std::string BuildStringFromBuffer(const char* AStx, const char* AEtx);

// --- C string and thread helpers --------------------------------------------------------

// Copies at most MaxLen bytes of the zero-terminated Source and terminates
// Dest (which holds MaxLen + 1 bytes); returns Dest.
char* StrLCopy(char* Dest, const char* Source, size_t MaxLen);
// Compares at most MaxLen bytes (unsigned), stopping after a NUL.
int StrLComp(const char* Str1, const char* Str2, size_t MaxLen);
// Suspends the calling thread; 0 gives up the time slice.
void Sleep(int milliseconds);

}  // namespace quil
