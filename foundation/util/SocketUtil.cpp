/*
 * Provides the date, number, text and buffer handling that line-based Internet protocols need.
 * DecodeRfcDateTime takes a date apart with Fetch, offers each token to DecodeTimeZone and
 * GetMonthNumber, and converts the result to local time; Rfc822DateTime writes the opposite
 * direction. The Fetch family consumes its argument: one part is returned and the remainder stays
 * for the next call, which is how GetParameter walks through a header value. The buffer scanners
 * move a start pointer towards a fixed end pointer and leave the recognition of boundaries to
 * MatchBoundary. The month tables are shared state, filled at program start, and the custom one
 * can be changed by callers afterwards.
 */
#include "foundation/util/SocketUtil.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <utility>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

// --- Day and month names -----------------------------------------------------

const std::array<TMonthNames, 7>& MyMonthNames() {
  // Rfc822DateTime writes its month from row 1, so the English names must keep that place.
  // GetMonthNumber accepts a name from any row.
  static const std::array<TMonthNames, 7> names = {{
      FormatSettings().ShortMonthNames,
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"jan", "fév", "mar", "avr", "mai", "jun", "jul", "aoû", "sep", "oct", "nov", "déc"},
      {"jan", "fev", "mar", "avr", "mai", "jun", "jul", "aou", "sep", "oct", "nov", "dec"},
      {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      {"Led", "Úno", "Bøe", "Dub", "Kvì", "Èen", "Èec", "Srp", "Záø", "Øíj", "Lis", "Pro"},
  }};
  return names;
}

TMonthNames& CustomMonthNames() {
  // The reference lets a caller replace the names at run time; GetMonthNumber reads them afresh on
  // each call.
  static TMonthNames names = FormatSettings().ShortMonthNames;
  return names;
}

namespace {

// Both tables copy the format settings as the program starts, not when a date
// is first read (a host may change the settings in between).
[[maybe_unused]] const bool NamesTakenAtStartUp = (MyMonthNames(), CustomMonthNames(), true);

}  // namespace

// --- Time zone and dates -----------------------------------------------------

namespace {

// Writes minutes east of UTC as sign, hours and minutes: -210 gives a = 210 and the digits 0, 3,
// 3, 0, so "-0330". The last digit can be a % 10 because 60 is a multiple of 10.
std::string ZoneText(int bias) {
  const int a = bias < 0 ? -bias : bias;
  std::string s(1, bias >= 0 ? '+' : '-');
  s += static_cast<char>('0' + a / 600 % 10);
  s += static_cast<char>('0' + a / 60 % 10);
  s += static_cast<char>('0' + a % 60 / 10);
  s += static_cast<char>('0' + a % 10);
  return s;
}

// The offset in force at a local wall time (the current one when the wall
// time cannot be placed).
int LocalBiasAt(TDateTime local) {
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(local, y, mo, d, h, mi, s, ms);
  if (y == 0) return TimeZoneBias();
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // A negative value makes mktime find out by itself whether daylight saving time was in force at
  // that moment.
  t.tm_isdst = -1;
  t.tm_gmtoff = std::numeric_limits<long>::min();  // mktime sets it only when it succeeds
  mktime(&t);
  if (t.tm_gmtoff == std::numeric_limits<long>::min()) return TimeZoneBias();
  // tm_gmtoff counts seconds east of UTC, so -10800 becomes -180 minutes.
  return static_cast<int>(t.tm_gmtoff / 60);
}

// A zone abbreviation and its offset in whole hours east of UTC. Names are compared exactly, so a
// caller has to bring the token into upper case first, as DecodeRfcDateTime does.
struct ZoneName {
  std::string_view Name;
  int Hours;
};

constexpr ZoneName ZoneNames[] = {
    {"NZDT", 13},  {"IDLE", 12}, {"NZST", 12},  {"NZT", 12}, {"EADT", 11}, {"GST", 10},   {"JST", 9},   {"CCT", 8},
    {"WADT", 8},   {"WAST", 7},  {"ZP6", 6},    {"ZP5", 5},  {"ZP4", 4},   {"BT", 3},     {"EET", 2},   {"MEST", 2},
    {"MESZ", 2},   {"SST", 2},   {"FST", 2},    {"CEST", 2}, {"CET", 1},   {"FWT", 1},    {"MET", 1},   {"MEWT", 1},
    {"SWT", 1},    {"UT", 0},    {"UTC", 0},    {"GMT", 0},  {"WET", 0},   {"WAT", -1},   {"BST", -1},  {"AT", -2},
    {"ADT", -3},   {"AST", -4},  {"EDT", -4},   {"EST", -5}, {"CDT", -5},  {"CST", -6},   {"MDT", -6},  {"MST", -7},
    {"PDT", -7},   {"PST", -8},  {"YDT", -8},   {"YST", -9}, {"HDT", -9},  {"AHST", -10}, {"CAT", -10}, {"HST", -10},
    {"EAST", -10}, {"NT", -11},  {"IDLW", -12},
};

}  // namespace

int TimeZoneBias() {
  const time_t seconds = std::chrono::system_clock::to_time_t(CurrentInstant());
  tm local{};
  // When the local time cannot be determined, the offset counts as zero.
  if (!localtime_r(&seconds, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

std::string TimeZone() { return ZoneText(TimeZoneBias()); }

std::string Rfc822DateTime(TDateTime t) {
  const int month = MonthOf(t);
  if (month < 1) return {};  // outside the calendar
  // DayOfWeek counts from 1, the table from 0.
  std::string s(MyDayNames[DayOfWeek(t) - 1]);
  s += ", ";
  s += std::to_string(DayOf(t));
  s += ' ';
  s += MyMonthNames()[1][month - 1];
  s += ' ';
  // The colons are quoted so that they are written as they stand and not as the time separator of
  // the format settings.
  s += FormatDateTime("yyyy hh\":\"nn\":\"ss", t);
  s += ' ';
  // The offset is the one valid at t, not today's, so a summer date written in winter carries its
  // summer offset.
  s += ZoneText(LocalBiasAt(t));
  return s;
}

bool DecodeTimeZone(std::string_view Value, int& Zone) {
  if (!Value.empty() && (Value[0] == '+' || Value[0] == '-')) {
    // "-0000" yields the current local offset. DecodeRfcDateTime looks at the token itself to tell
    // this case from an ordinary zone.
    if (Value == "-0000") {
      Zone = TimeZoneBias();
    } else if (Length(Value) > 4) {
      // "-0330" gives 3 hours and 30 minutes, so 210, and the sign makes it -210. A signed token
      // of four characters or fewer still counts as a zone but leaves Zone untouched.
      const int hours = StrToIntDef(Copy(Value, 2, 2), 0);
      const int minutes = StrToIntDef(Copy(Value, 4, 2), 0);
      Zone = hours * 60 + minutes;
      if (Value[0] == '-') Zone = -Zone;
    }
    return true;
  }
  for (const ZoneName& z : ZoneNames)
    if (z.Name == Value) {
      Zone = z.Hours * 60;
      return true;
    }
  return false;
}

int GetMonthNumber(std::string_view Value) {
  // The fixed rows are put into upper case once, at the first call, and later calls reuse them;
  // the custom names are converted each time because they may have changed.
  static const auto upperRows = [] {
    std::array<TMonthNames, 7> rows = MyMonthNames();
    for (TMonthNames& row : rows)
      for (std::string& name : row) name = AnsiUpperCase(name);
    return rows;
  }();
  const std::string value = AnsiUpperCase(Value);
  const TMonthNames& custom = CustomMonthNames();
  // Names are compared whole, and the lowest month with a match in any language wins. The result
  // is 1 to 12, or 0 for an unknown name.
  for (int n = 0; n < 12; ++n) {
    for (const TMonthNames& row : upperRows)
      if (row[n] == value) return n + 1;
    if (AnsiUpperCase(custom[n]) == value) return n + 1;
  }
  return 0;
}

TDateTime GetTimeFromStr(std::string_view Value) {
  std::string value(Value);
  const int x = RPos(":", value);
  // Cuts everything beyond two characters after the last colon: in "10:20:30.5" that colon is at
  // 6, so the first 8 characters remain, "10:20:30".
  if (x > 0 && Length(value) - x > 2) value = Copy(value, 1, x + 2);
  TFormatSettings settings = FormatSettings();
  // The separator is fixed on a copy of the settings, so the host's own choice neither matters nor
  // changes.
  settings.TimeSeparator = ':';
  TDateTime result;
  // -1 reports a text that is not a time; the caller compares with exactly this value.
  return TryStrToTime(value, result, settings) ? result : -1;
}

TDateTime DecodeRfcDateTime(std::string_view Value) {
  if (Value.empty()) return 0;
  // Dashes separate tokens ('05-Jan-2024'), except a negative zone after a blank.
  std::string value = ReplaceString(Value, " -", " #");
  value = ReplaceString(value, "-", " ");
  value = ReplaceString(value, " #", " -");

  int day = 0, month = 0, year = 0, zone = 0;
  bool localZone = false;
  TDateTime time = 0;
  std::string_view rest = value;
  // Each Fetch takes at least the delimiter away, so the loop ends. In "Fri, 05 Jan 24 10:00:00
  // -0300" the tokens become day 5, month 1, year 2024, the time and zone -180, while "FRI," fits
  // nothing and is passed over.
  while (!rest.empty()) {
    const std::string s = UpperCase(Fetch(rest, " "));
    if (s.empty()) continue;
    // Zones come before numbers, as a token such as "+0300" would otherwise reach the number test.
    if (DecodeTimeZone(s, zone)) {
      localZone = s == "-0000";
      continue;
    }
    const int x = StrToIntDef(s, 0);
    if (x > 0) {
      // The first number below 32 is the day. A later one can only be the year.
      if (x < 32 && day == 0) {
        day = x;
        continue;
      }
      // The year needs a month read before it or a number above 12. Short years are completed: 24
      // becomes 2024 and 95 becomes 1995, with 31 giving 2031 and 32 giving 1932.
      if (year == 0 && (month > 0 || x > 12)) {
        year = x;
        if (year < 32) year += 2000;
        if (year < 1000) year += 1900;
        continue;
      }
    }
    // The last colon has to lie behind the first, so only a token with at least two colons is read
    // as a time.
    if (RPos(":", s) > Pos(":", s)) {
      const TDateTime t = GetTimeFromStr(s);
      if (t != -1) time = t;
      continue;
    }
    // The hour is added to the zone read so far, so "DST" takes effect only behind its zone; a
    // zone that follows overwrites it.
    if (s == "DST") {
      zone += 60;
      continue;
    }
    const int m = GetMonthNumber(s);
    if (m > 0 && month == 0) month = m;
  }
  // Missing parts fall back to 1980, January and the 1st, and a day beyond the end of its month is
  // drawn back, so 31 April becomes the 30th.
  if (year == 0) year = 1980;
  if (month == 0) month = 1;
  if (day == 0) day = 1;
  if (month > 12) month = 12;
  if (day > DaysInAMonth(year, month)) day = DaysInAMonth(year, month);
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) return 0;
  // Before 1899-12-30 a value subtracts its time of day.
  const TDateTime wall = date >= 0 ? date + time : date - time;
  // A '-0000' zone means the text is already local time.
  if (localZone) return IncMinute(wall, TimeZoneBias() - zone);
  // Subtracting the offset gives UTC: 10:00 with zone -180 is 13:00 UTC, which is then turned into
  // local time. Without a zone in the text, zone is 0 and the time counts as UTC.
  return UTCToLocal(IncMinute(wall, -zone));
}

// --- Ticks ---------------------------------------------------------------------

uint32_t GetTick() {
  // The steady clock does not jump when the system time is set, so differences between ticks stay
  // meaningful.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Only the low 32 bits are kept, so the count starts again at 0 after about 49.7 days; TickDelta
  // allows for that.
  return static_cast<uint32_t>(ms.count());
}

uint32_t TickDelta(uint32_t TickOld, uint32_t TickNew) {
  if (TickNew == TickOld) return 0;
  if (TickNew > TickOld) return TickNew - TickOld;
  constexpr uint32_t half = 0x80000000u;
  // A drop from the upper into the lower half is taken as the counter having wrapped: from
  // 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms.
  if (TickOld >= half && TickNew < half) return TickNew - TickOld;  // wraps modulo 2^32
  // A smaller new tick without such a wrap gives the plain distance: 1000 and 900 give 100.
  return TickOld - TickNew;
}

// --- Binary and number codings ----------------------------------------------------

std::string CodeInt(uint16_t Value) { return {static_cast<char>(Value >> 8), static_cast<char>(Value & 0xFF)}; }

// The highest byte comes first, so 0x01020304 gives the bytes 1, 2, 3, 4. A negative value is
// coded by its two's complement bits: -2 gives FF FF FF FE.
std::string CodeLongInt(int32_t Value) {
  const auto v = static_cast<uint32_t>(Value);
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
          static_cast<char>(v & 0xFF)};
}

uint16_t DecodeInt(std::string_view Value, int Index) {
  // Index is 1-based and two bytes are needed from there. The 0 returned for a position out of
  // range looks the same as a coded 0.
  if (Index < 1 || static_cast<size_t>(Index) + 1 > Value.size()) return 0;
  // The bytes are made unsigned before they are joined; a negative char would otherwise spill ones
  // into the upper byte.
  const auto hi = static_cast<unsigned char>(Value[Index - 1]);
  const auto lo = static_cast<unsigned char>(Value[Index]);
  return static_cast<uint16_t>(hi << 8 | lo);
}

// Each mask keeps one byte in its new place: 0x11223344 becomes 0x44332211.
uint32_t SwapBytes(uint32_t Value) {
  return (Value >> 24) | (Value >> 8 & 0xFF00u) | (Value << 8 & 0xFF0000u) | (Value << 24);
}

std::string StrToHex(std::string_view Value) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(Value.size() * 2);
  // The unsigned type keeps the table index between 0 and 15 for bytes above 127.
  for (unsigned char c : Value) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string IntToBin(int Value, uint8_t Digits) {
  auto v = static_cast<uint32_t>(Value);
  std::string s;
  // Bits are collected lowest first and reversed at the end, so the zeros appended below end up in
  // front: 5 with 8 digits goes from "101" to "10100000" to "00000101". The loop body runs once
  // even for 0, giving "0". Digits is a minimum, so a negative value always takes 32 digits.
  do {
    s += static_cast<char>('0' + (v & 1));
    v >>= 1;
  } while (v != 0);
  if (s.size() < Digits) s.append(Digits - s.size(), '0');
  return {s.rbegin(), s.rend()};
}

int BinToInt(std::string_view Value) {
  uint32_t result = 0;
  for (char c : Value) {
    // Reading stops at the first other character, so "101x1" is 5 and an empty text is 0. Beyond
    // 32 digits the leading ones are shifted out.
    if (c != '0' && c != '1') break;
    result = result << 1 | static_cast<uint32_t>(c - '0');
  }
  return static_cast<int>(result);
}

// --- Text scanning ------------------------------------------------------------------

std::string TrimSPLeft(std::string_view S) {
  const size_t b = S.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(S.substr(b));
}

std::string TrimSPRight(std::string_view S) {
  const size_t e = S.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(S.substr(0, e + 1));
}

namespace {

// The result points into S and is valid only as long as the text behind it.
std::string_view TrimSPView(std::string_view S) {
  const size_t b = S.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return S.substr(b, S.find_last_not_of(' ') - b + 1);
}

// Value becomes Rest, a view into it.
void KeepRest(std::string& Value, std::string_view Rest) {
  // An empty view is handled first because its data pointer need not lie inside Value, and the
  // subtraction below relies on that.
  if (Rest.empty()) {
    Value.clear();
    return;
  }
  // The offset is taken while Value is unchanged, then the end is cut before the front. For "x;
  // yz " and the rest "yz", from is 4: the text is shortened to 6 bytes and the first 4 are
  // erased.
  const auto from = static_cast<size_t>(Rest.data() - Value.data());
  Value.resize(from + Rest.size());
  Value.erase(0, from);
}

}  // namespace

std::string TrimSP(std::string_view S) { return std::string(TrimSPView(S)); }

// Without the delimiter, or with an empty one, the whole value comes back. SeparateRight answers
// the same way, so a caller that must tell the cases apart has to look for the delimiter itself,
// as ParseURL does.
std::string SeparateLeft(std::string_view Value, std::string_view Delimiter) {
  const size_t at = Delimiter.empty() ? std::string_view::npos : Value.find(Delimiter);
  return std::string(at == std::string_view::npos ? Value : Value.substr(0, at));
}

std::string SeparateRight(std::string_view Value, std::string_view Delimiter) {
  const size_t at = Delimiter.empty() ? std::string_view::npos : Value.find(Delimiter);
  return std::string(at == std::string_view::npos ? Value : Value.substr(at + Delimiter.size()));
}

// Neither the part nor the remainder is trimmed, so blanks that belong to binary data survive.
// When the delimiter is missing, the whole value is handed over and Value is left empty.
std::string FetchBin(std::string& Value, std::string_view Delimiter) {
  const size_t at = Delimiter.empty() ? std::string::npos : Value.find(Delimiter);
  if (at == std::string::npos) return std::exchange(Value, std::string());
  std::string part = Value.substr(0, at);
  Value.erase(0, at + Delimiter.size());
  return part;
}

std::string_view Fetch(std::string_view& Value, std::string_view Delimiter) {
  const size_t at = Delimiter.empty() ? std::string_view::npos : Value.find(Delimiter);
  std::string_view part = Value;
  // The remainder is trimmed of blanks as well, so "a ;  b" cut at ";" returns "a" and leaves "b".
  // Both results are views into the original text.
  Value = at == std::string_view::npos ? std::string_view() : TrimSPView(Value.substr(at + Delimiter.size()));
  return TrimSPView(at == std::string_view::npos ? part : part.substr(0, at));
}

std::string Fetch(std::string& Value, std::string_view Delimiter) {
  std::string_view rest = Value;
  // The part must become a string of its own before KeepRest changes the buffer it points into.
  std::string part(Fetch(rest, Delimiter));
  KeepRest(Value, rest);
  return part;
}

std::string_view FetchEx(std::string_view& Value, std::string_view Delimiter, std::string_view Quotation) {
  const std::string_view v = Value;
  // An empty search text never matches: an empty Quotation switches quoting off, and an empty
  // Delimiter makes the whole value one part.
  const auto startsAt = [v](size_t i, std::string_view what) {
    return !what.empty() && v.substr(i, what.size()) == what;
  };
  bool quoted = false;
  size_t i = 0;
  while (i < v.size()) {
    if (quoted) {
      if (startsAt(i, Quotation)) quoted = false;
    } else {
      // Delimiters count only outside quotes: a";"b;c cut at ";" gives a";"b and leaves c. The
      // quotes stay in the part and nothing is trimmed.
      if (startsAt(i, Delimiter)) {
        Value.remove_prefix(i + Delimiter.size());
        return v.substr(0, i);
      }
      quoted = startsAt(i, Quotation);
    }
    i += Utf8CharLen(v, i);
  }
  // Reached without a delimiter outside quotes, which includes a quote that is never closed:
  // everything is returned and nothing is left.
  Value = {};
  return v;
}

std::string FetchEx(std::string& Value, std::string_view Delimiter, std::string_view Quotation) {
  std::string_view rest = Value;
  std::string part(FetchEx(rest, Delimiter, Quotation));
  KeepRest(Value, rest);
  return part;
}

std::string GetParameter(std::string_view Value, std::string_view Parameter) {
  std::string_view rest = Value;
  while (!rest.empty()) {
    const std::string part = Trim(FetchEx(rest, ";", "\""));
    if (!StartsText(Parameter, part)) continue;
    const std::string afterName = Trim(std::string_view(part).substr(Parameter.size()));
    // The '=' must follow the name directly or after blanks; this keeps a search for "name" from
    // stopping at "names=x". Since the parts were cut with FetchEx, a quoted value such as "a;b"
    // arrives whole and loses its quotes only here below.
    if (afterName.empty() || afterName[0] != '=') continue;
    return UnquoteStr(Trim(SeparateRight(afterName, "=")), U'"');
  }
  return {};
}

// Value is the beginning to look for and the list holds the full texts; the result is the 0-based
// index of the first that fits, or -1.
int IndexByBegin(std::string_view Value, const TStrings& List) {
  for (int n = 0; n < List.Count(); ++n)
    if (StartsText(Value, List.Get(n))) return n;
  return -1;
}

// SeparateRight and SeparateLeft return their input when the bracket is missing, so an address
// without brackets passes through, only trimmed.
std::string GetEmailAddr(std::string_view Value) { return Trim(SeparateLeft(SeparateRight(Value, "<"), ">")); }

std::string GetEmailDesc(std::string_view Value) {
  const std::string value = Trim(Value);
  const std::string_view v = value;
  // The places are tried in a fixed order: quoted text, then what stands before '<', then what is
  // in parentheses. The first mark found decides, even if its text turns out empty.
  if (const size_t q = v.find('"'); q != std::string_view::npos) return Trim(SeparateLeft(v.substr(q + 1), "\""));
  if (const size_t lt = v.find('<'); lt != std::string_view::npos) return Trim(v.substr(0, lt));
  if (const size_t open = v.find('('); open != std::string_view::npos)
    return Trim(SeparateLeft(v.substr(open + 1), ")"));
  return {};
}

std::string QuoteStr(std::string_view Value, char32_t Quote) { return AnsiQuotedStr(Value, Quote); }

// Quotes are removed wherever they stand, not only at the ends, and text outside them is kept. In
// "a""b" the doubled quote inside the quoted stretch yields one, so the result is a"b.
std::string UnquoteStr(std::string_view Value, char32_t Quote) {
  const std::u32string v = Utf8ToU32(Value);
  std::u32string out;
  out.reserve(v.size());
  bool quoted = false;
  for (size_t n = 0; n < v.size(); ++n) {
    const char32_t c = v[n];
    if (c != Quote) {
      out += c;
    } else if (!quoted) {
      quoted = true;
    } else if (n + 1 < v.size() && v[n + 1] == Quote) {
      out += Quote;
      ++n;
    } else {
      quoted = false;
    }
  }
  return U32ToUtf8(out);
}

int CountOfChar(std::string_view Value, char32_t Chr) {
  int count = 0;
  for (size_t i = 0; i < Value.size();)
    if (NextChar(Value, i) == Chr) ++count;
  return count;
}

std::string ReplaceString(std::string_view Value, std::string_view Search, std::string_view Replace) {
  return FastStringReplace(Value, Search, Replace, {rfReplaceAll});
}

int RPosEx(std::string_view Sub, std::string_view Value, int From) {
  if (Sub.empty() || From < 1) return 0;
  const size_t limit = ByteOffsetOfChar(Value, From + 1);  // just after character From
  // A match must lie entirely within the first From characters; this test also keeps the unsigned
  // subtraction below from wrapping. For "b" in "abcb" with From 3, limit is 3, the search starts
  // at byte 2 and finds byte 1, so the result is 2.
  if (limit < Sub.size()) return 0;
  const size_t at = Value.rfind(Sub, limit - Sub.size());
  return at == std::string_view::npos ? 0 : Length(Value.substr(0, at)) + 1;
}

int RPos(std::string_view Sub, std::string_view Value) { return RPosEx(Sub, Value, Length(Value)); }

int PosFrom(std::string_view SubStr, std::string_view Value, int From) {
  return Pos(SubStr, Value, From < 1 ? 1 : From);
}

int PosCRLF(std::string_view Value, std::string& Terminator) {
  const size_t at = Value.find_first_of("\r\n");
  if (at == std::string_view::npos) {
    Terminator.clear();
    return -1;
  }
  // Two different break characters in a row, CR LF or LF CR, form one terminator, while two equal
  // ones are two breaks. The returned position is a 1-based byte position, and -1 means no break.
  Terminator.assign(1, Value[at]);
  if (at + 1 < Value.size() && (Value[at + 1] == '\r' || Value[at + 1] == '\n') && Value[at + 1] != Value[at])
    Terminator += Value[at + 1];
  return static_cast<int>(at) + 1;
}

std::string ParseURL(std::string_view URL, std::string& Prot, std::string& User, std::string& Pass, std::string& Host,
                     std::string& Port, std::string& Path, std::string& Para) {
  // The defaults are set first, so the steps below only overwrite what the text really contains.
  Prot = "http";
  User.clear();
  Pass.clear();
  Port = "80";
  Para.clear();

  std::string rest(URL);
  if (URL.find("://") != std::string_view::npos) {
    Prot = SeparateLeft(URL, "://");
    rest = SeparateRight(URL, "://");
  }
  // The port follows the protocol for now; one written behind the host replaces it further down.
  if (SameText(Prot, "HTTPS")) Port = "443";
  if (SameText(Prot, "FTP")) Port = "21";

  const size_t at = rest.find('@');
  // An '@' behind the first slash belongs to the path. With no slash, find returns npos, the
  // largest value, so the comparison still holds.
  if (at != std::string::npos && at < rest.find('/')) {
    const std::string userPart = rest.substr(0, at);
    rest.erase(0, at + 1);
    User = SeparateLeft(userPart, ":");
    if (userPart.find(':') != std::string::npos) Pass = SeparateRight(userPart, ":");
  }

  const size_t slash = rest.find('/');
  const std::string hostPart = rest.substr(0, slash);
  const std::string pathText = slash == std::string::npos ? std::string() : rest.substr(slash + 1);

  // A host in brackets may contain colons itself, so the port is looked for only behind the
  // bracket: "[::1]:8080" gives the host "::1" and the port "8080".
  if (!hostPart.empty() && hostPart[0] == '[') {
    Host = SeparateLeft(std::string_view(hostPart).substr(1), "]");
    const std::string afterBracket = SeparateRight(hostPart, "]");
    if (hostPart.find(']') != std::string::npos && !afterBracket.empty() && afterBracket[0] == ':')
      Port = afterBracket.substr(1);
  } else {
    Host = SeparateLeft(hostPart, ":");
    if (hostPart.find(':') != std::string::npos) Port = SeparateRight(hostPart, ":");
  }

  if (pathText.find('?') != std::string::npos) {
    Path = '/' + SeparateLeft(pathText, "?");
    Para = SeparateRight(pathText, "?");
  } else {
    Path = '/' + pathText;
  }
  if (Host.empty()) Host = "localhost";
  // Path stops at the '?' but the returned text keeps the query: "h:81/a?b=1" sets Path to "/a"
  // and Para to "b=1" and returns "/a?b=1".
  return '/' + pathText;
}

std::string NormalizeHeader(const TStrings& Value, int& Index) {
  // A string list gives its lines without a copy.
  if (const auto* list = dynamic_cast<const TStringList*>(&Value))
    return NormalizeHeader(
        list->Count(), [list](int n) -> std::string_view { return (*list)[n]; }, Index);
  // Each line read is held until the next is asked for.
  std::string held;
  return NormalizeHeader(
      Value.Count(),
      [&Value, &held](int n) -> std::string_view {
        held = Value.Get(n);
        return held;
      },
      Index);
}

std::string NormalizeHeader(int Count, const std::function<std::string_view(int)>& LineAt, int& Index) {
  if (Index < 0 || Index >= Count) {
    // Index advances even when it is out of range, so a loop that counts with it still moves on.
    ++Index;
    return {};
  }
  // The line is copied because the next LineAt call may overwrite the text behind the view. Index
  // moves on here even for an empty line, which gives ''.
  std::string s(LineAt(Index++));
  if (!s.empty()) {
    // The last line continues the one before it too.
    while (Index < Count) {
      const std::string_view t = LineAt(Index);
      if (t.empty()) break;
      const char first = t[0] == '\t' ? ' ' : t[0];
      // A line starting with a blank, a tab, '"', ':' or '=' continues the header; any other
      // begins a new one and stays for the next call. "Subject: a" followed by a tab and "b"
      // becomes "Subject: a b".
      if (first != ' ' && first != '"' && first != ':' && first != '=') break;
      // Tabs become blanks, and the ends are trimmed of blanks and controls.
      std::string piece = Trim(t);
      for (char& c : piece)
        if (c == '\t') c = ' ';
      s += ' ';
      s += piece;
      ++Index;
    }
  }
  s.resize(TrimRightView(s).size());
  return s;
}

// --- Streams ---------------------------------------------------------------------------

std::string ReadStrFromStream(TStream& Stream, int len) {
  if (len <= 0) return {};
  // Never reserve more than the stream can still give: a length read from a
  // peer must not decide the allocation.
  const int64_t remaining = std::max<int64_t>(Stream.Size() - Stream.Position(), 0);
  const int64_t want = std::min<int64_t>(len, remaining);
  std::string s(static_cast<size_t>(want), '\0');
  const int64_t read = want > 0 ? Stream.Read(s.data(), want) : 0;
  // The stream may deliver fewer bytes than asked for, so the string shrinks to what arrived, and
  // to '' when nothing did.
  s.resize(read > 0 ? static_cast<size_t>(read) : 0);
  return s;
}

void WriteStrToStream(TStream& Stream, std::string_view Value) {
  Stream.Write(Value.data(), static_cast<int64_t>(Value.size()));
}

// --- Buffer scanning --------------------------------------------------------------------

namespace {

bool BytesAt(const char* p, const char* etx, std::string_view what) {
  // The length is compared first, so memcmp never reads past etx.
  return etx - p >= static_cast<ptrdiff_t>(what.size()) && std::memcmp(p, what.data(), what.size()) == 0;
}

}  // namespace

// Leaves APtr on the character that ended the line, be it CR, LF, NUL or the end of the buffer,
// and ABol on its beginning. The break itself is left for SkipLineBreak.
void SearchForLineBreak(const char*& APtr, const char* AEtx, const char*& ABol, int& ALength) {
  ABol = APtr;
  while (APtr < AEtx && *APtr != '\0' && *APtr != '\n' && *APtr != '\r') ++APtr;
  ALength = static_cast<int>(APtr - ABol);
}

// Takes one break at most: CR LF, a lone CR or a lone LF. LF CR counts as two.
void SkipLineBreak(const char*& APtr, const char* AEtx) {
  if (APtr < AEtx && *APtr == '\r') ++APtr;
  if (APtr < AEtx && *APtr == '\n') ++APtr;
}

void SkipNullLines(const char*& APtr, const char* AEtx) {
  while (APtr < AEtx) {
    const char* bol;
    int length;
    SearchForLineBreak(APtr, AEtx, bol, length);
    if (length > 0) {
      // The search has already run through the line, so the pointer returns to its beginning for
      // the caller to read.
      APtr = bol;
      return;
    }
    // A length of 0 means APtr has not moved and can still be read. SkipLineBreak does not pass a
    // NUL, so without this return the loop would never end.
    if (*APtr == '\0') return;
    SkipLineBreak(APtr, AEtx);
  }
}

void CopyLinesFromStreamUntilNullLine(const char*& APtr, const char* AEtx, TStrings& ALines) {
  while (APtr < AEtx && *APtr != '\0') {
    const char* bol;
    int length;
    SearchForLineBreak(APtr, AEtx, bol, length);
    // The break is skipped before the length is tested, so the empty line that ends the block is
    // consumed and APtr stands on what follows it.
    SkipLineBreak(APtr, AEtx);
    if (length == 0) break;
    ALines.Add(Cp1252ToUtf8(std::string_view(bol, static_cast<size_t>(length))));
  }
}

void CopyLinesFromStreamUntilBoundary(const char*& APtr, const char* AEtx, TStrings& ALines,
                                      std::string_view ABoundary) {
  while (APtr < AEtx) {
    // A body part may hold NUL bytes: here only CR and LF end a line.
    const char* bol = APtr;
    while (APtr < AEtx && *APtr != '\n' && *APtr != '\r') ++APtr;
    const char* eol = APtr;
    SkipLineBreak(APtr, AEtx);
    // The match may reach only as far as APtr, the end of this line with its break, so it cannot
    // run on into the next line.
    if (MatchBoundary(bol, APtr, ABoundary)) {
      // A delimiter line is passed whole, whatever its line break; only the
      // closing one may end before its break (at the end of the buffer).
      if (const char* last = MatchLastBoundary(bol, AEtx, ABoundary)) APtr = last;
      return;
    }
    // eol still marks the end of the content, while APtr is already behind the break.
    ALines.Add(Cp1252ToUtf8(std::string_view(bol, static_cast<size_t>(eol - bol))));
  }
}

const char* SearchForBoundary(const char*& APtr, const char* AEtx, std::string_view ABoundary) {
  while (APtr < AEtx) {
    // Only a CR or a dash can start a boundary; every other byte is passed
    // by itself.
    if (*APtr != '\r' && *APtr != '-') {
      ++APtr;
      continue;
    }
    const char* end = nullptr;
    ptrdiff_t step = 1;
    // A line break in front belongs to the boundary: the returned start then points at the CR, and
    // the data before it ends without that break.
    if (BytesAt(APtr, AEtx, "\r\n--")) {
      end = MatchBoundary(APtr, AEtx, ABoundary);
      step = 4;
    } else if (BytesAt(APtr, AEtx, "--")) {
      end = MatchBoundary(APtr, AEtx, ABoundary);
      step = 2;
    }
    if (end) {
      const char* start = APtr;
      APtr = end;
      return start;
    }
    // The step covers only bytes that BytesAt has found inside the buffer, so APtr never passes
    // AEtx.
    APtr += step;
  }
  return nullptr;
}

const char* MatchBoundary(const char* ABOL, const char* AETX, std::string_view ABoundary) {
  // Two dashes and the boundary text are the shortest possible match.
  if (!ABOL || !AETX || AETX - ABOL < static_cast<ptrdiff_t>(ABoundary.size()) + 2) return nullptr;
  const char* p = ABOL;
  if (BytesAt(p, AETX, "\r\n")) p += 2;
  if (!BytesAt(p, AETX, "--")) return nullptr;
  p += 2;
  if (!BytesAt(p, AETX, ABoundary)) return nullptr;
  p += ABoundary.size();
  // The breaks on both sides are optional and counted in when present: with the boundary "xyz", a
  // CR LF, "--xyz" and another CR LF move the result 9 bytes on.
  if (BytesAt(p, AETX, "\r\n")) p += 2;
  return p;
}

// The closing line has two more dashes behind the boundary, as in "--xyz--"; an ordinary one gives
// nullptr here although MatchBoundary accepts it.
const char* MatchLastBoundary(const char* ABOL, const char* AETX, std::string_view ABoundary) {
  const char* p = MatchBoundary(ABOL, AETX, ABoundary);
  if (!p || !BytesAt(p, AETX, "--")) return nullptr;
  p += 2;
  if (BytesAt(p, AETX, "\r\n")) p += 2;
  return p;
}

std::string BuildStringFromBuffer(const char* AStx, const char* AEtx) {
  // AEtx points one past the last byte, so equal pointers give an empty text, as null or reversed
  // ones do.
  if (!AStx || !AEtx || AEtx < AStx) return {};
  return std::string(AStx, static_cast<size_t>(AEtx - AStx));
}

// --- C string and thread helpers --------------------------------------------------------

char* StrLCopy(char* Dest, const char* Source, size_t MaxLen) {
  // MaxLen counts characters without the terminator, so Dest needs room for MaxLen + 1 bytes. A
  // null Source leaves Dest as an empty string.
  if (!Dest) return Dest;
  size_t n = 0;
  if (Source)
    for (; n < MaxLen && Source[n] != '\0'; ++n) Dest[n] = Source[n];
  Dest[n] = '\0';
  return Dest;
}

int StrLComp(const char* Str1, const char* Str2, size_t MaxLen) {
  // A null pointer sorts before any string, and two of them are equal.
  if (!Str1 || !Str2) return (Str1 ? 1 : 0) - (Str2 ? 1 : 0);
  for (size_t n = 0; n < MaxLen; ++n) {
    // Comparing as unsigned puts bytes above 127 behind ASCII, whatever the sign of char on the
    // platform.
    const auto a = static_cast<unsigned char>(Str1[n]);
    const auto b = static_cast<unsigned char>(Str2[n]);
    if (a != b) return a - b;
    if (a == 0) break;
  }
  return 0;
}

void Sleep(int milliseconds) {
  // Zero or a negative time only gives other threads a chance to run.
  if (milliseconds <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace quil
