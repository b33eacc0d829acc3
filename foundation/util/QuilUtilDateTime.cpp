/*
 * Formats, parses and shifts dates and decides which UTC offset goes with them. The offset comes
 * from the OnAjustarDataHoraParaUf hook when one is set, otherwise from the mode in the
 * process-wide TimeZoneConf: the system's offset, one derived from state and date, or a fixed
 * text. Daylight saving is worked out from Sundays of the month and from Carnival, which depends
 * on Easter. Loose date texts are first brought to one layout by ParseDataHora and then read with
 * matching settings. In the calendar and parsing functions a date of 0 often means "none", so it
 * has to be tested before any arithmetic.
 */
#include "foundation/util/QuilUtilDateTime.h"

#include <cmath>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilConsts.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/SocketUtil.h"

namespace quil {

// When set, this replaces the whole choice of offset: it receives the state, fills in the offset
// text and may also change the date.
TAjustarDataHoraParaUfFunc OnAjustarDataHoraParaUf = nullptr;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A two-character number; false when it is not one.
template <typename Text>
bool TwoDigits(const Text& s, size_t at, int& value) {
  // The test is limited to ASCII digits and works for both char and char32_t texts. value is left
  // alone on failure.
  const auto digit = [](auto c) { return c >= '0' && c <= '9'; };
  if (at + 2 > s.size() || !digit(s[at]) || !digit(s[at + 1])) return false;
  value = static_cast<int>((s[at] - '0') * 10 + (s[at + 1] - '0'));
  return true;
}

// One value for each check, so that SetTimeZoneStr can raise a message of its own for each.
enum class TOffsetError { None, Tamanho, Sinal, Separador, Hora, Minuto };

// The checks an offset typed by the user, or read from a document, must pass.
TOffsetError CheckOffset(std::string_view AText) {
  // Positions count characters: a typed accent must not shift the checks.
  const std::u32string AValue = Utf8ToU32(AText);
  // With the length fixed at 6, the indexes used below all exist.
  if (AValue.size() != 6) return TOffsetError::Tamanho;
  if (AValue[0] != '+' && AValue[0] != '-') return TOffsetError::Sinal;
  if (AValue[3] != ':') return TOffsetError::Separador;
  int hour, minute;
  if (!TwoDigits(AValue, 1, hour)) return TOffsetError::Hora;
  // The sign is applied before the range test because the range is not symmetric: '+12:00' passes
  // and '-12:00' does not.
  if (AValue[0] == '-') hour = -hour;
  if (hour < -11 || hour > 14) return TOffsetError::Hora;
  if (!TwoDigits(AValue, 4, minute) || minute > 59) return TOffsetError::Minuto;
  return TOffsetError::None;
}

bool HasChar(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  return FastStringReplace(s, from, to, {rfReplaceAll});
}

}  // namespace

// --- The time-zone setting -----------------------------------------------------

PTypeInfo PublishedType(TTimeZoneModoDeteccao) {
  static const PTypeInfo type = EnumType("TTimeZoneModoDeteccao", {"tzSistema", "tzQMT", "tzManual"});
  return type;
}

namespace {
// The mode comes first: a stored offset only holds once the mode is manual.
const bool kTimeZoneConfPublished =
    PublishedClass<TTimeZoneConf>("TTimeZoneConf", "TPersistent")
        .Property("ModoDeteccao", &TTimeZoneConf::ModoDeteccao, &TTimeZoneConf::SetModoDeteccao)
        .Property("TimeZoneStr", &TTimeZoneConf::TimeZoneStr, &TTimeZoneConf::SetTimeZoneStr);
}  // namespace

TTimeZoneConf::TTimeZoneConf() { (void)kTimeZoneConfPublished; }

// Copies the fields directly, since the setters would clear or replace the offset depending on the
// current mode. A null Source or one of another class changes nothing.
void TTimeZoneConf::Assign(const TPersistent* Source) {
  const auto* conf = dynamic_cast<const TTimeZoneConf*>(Source);
  if (!conf) return;
  FModoDeteccao = conf->FModoDeteccao;
  FTimeZoneStr = conf->FTimeZoneStr;
}

void TTimeZoneConf::SetModoDeteccao(TTimeZoneModoDeteccao AValue) {
  if (AValue == FModoDeteccao) return;
  FModoDeteccao = AValue;
  // An offset text is kept only in manual mode: leaving it clears the text, entering it starts
  // from the system's offset.
  if (FModoDeteccao != tzManual)
    FTimeZoneStr.clear();
  else if (FTimeZoneStr.empty())
    FTimeZoneStr = GetUTCSistema();
}

void TTimeZoneConf::SetTimeZoneStr(std::string_view AValue) {
  if (AValue == FTimeZoneStr) return;
  // Outside manual mode the text is dropped without being checked, so even a malformed one raises
  // nothing.
  if (FModoDeteccao != tzManual) {
    FTimeZoneStr.clear();
    return;
  }
  // Manual mode needs some offset, so a blank text brings back the system's.
  if (Trim(AValue).empty()) {
    FTimeZoneStr = GetUTCSistema();
    return;
  }
  // The checks come before the assignment, so after an exception the previous offset is still in
  // place.
  switch (CheckOffset(AValue)) {
    case TOffsetError::Tamanho:
      throw Exception(std::string(SErrTimeZoneTamanho));
    case TOffsetError::Sinal:
      throw Exception(std::string(SErrTimeZoneSinal));
    case TOffsetError::Separador:
      throw Exception(std::string(SErrTimeZoneSeparador));
    case TOffsetError::Hora:
      throw Exception(std::string(SErrTimeZoneHora));
    case TOffsetError::Minuto:
      throw Exception(std::string(SErrTimeZoneMinuto));
    case TOffsetError::None:
      break;
  }
  FTimeZoneStr = AValue;
}

// One instance for the whole process, built at the first call; changing it affects every later
// GetUTC.
TTimeZoneConf& TimeZoneConf() {
  static TTimeZoneConf instance;
  return instance;
}

// --- Formatting --------------------------------------------------------------------

std::string DateTimeTodh(TDateTime DataHora) { return FormatDateTime("yyyy'-'mm'-'dd'T'hh':'nn':'ss", DataHora); }

// TZD is appended as it is and the time is not shifted to match it.
std::string DateTimeTodhUTC(TDateTime DataHora, std::string_view TZD) {
  return DateTimeTodh(DataHora) + std::string(TZD);
}

std::string DateTimeWithTimeZone(TDateTime DataHora, std::string_view UF) {
  std::string TZ;
  // A statement of its own, because this call fills TZ: inside the argument list of the next call,
  // TZ could be read before it is set.
  const TDateTime adjusted = AjustarDataHoraParaUf(DataHora, UF, TZ);
  return DateTimeTodhUTC(adjusted, TZ);
}

std::string DateTimeWithTimeZone(TDateTime DataHora, int cUF) {
  return DateTimeWithTimeZone(DataHora, CodigoUFparaUF(cUF));
}

std::string FormatDateTimeBr(TDateTime ADate, std::string_view AFormat) {
  TFormatSettings settings = CreateFormatSettings();
  // Fixed separators make '/' and ':' in the mask come out as such, whatever the start-up settings
  // were.
  settings.DateSeparator = '/';
  settings.TimeSeparator = ':';
  return FormatDateTime(AFormat.empty() ? "DD/MM/YYYY hh:nn:ss" : AFormat, ADate, settings);
}

std::string FormatDateBr(TDateTime ADateTime, std::string_view AFormat) {
  // The time of day is cut off, so a mask with hours shows midnight.
  return FormatDateTimeBr(std::trunc(ADateTime), AFormat.empty() ? "DD/MM/YYYY" : AFormat);
}

std::string DTtoS(TDateTime ADateTime) { return FormatDateTime("yyyymmddhhnnss", ADateTime); }

std::string DateTimeToIso8601(TDateTime ADate, std::string_view ATimeZone) {
  std::string result = FormatDateTime("yyyy'-'mm'-'dd'T'hh':'nn':'ss'.'zzz'Z'", ADate);
  if (!ATimeZone.empty()) {
    // The offset takes the place of the 'Z'; the time itself stays unshifted.
    result.pop_back();
    result += ATimeZone;
  }
  return result;
}

// --- Offsets ---------------------------------------------------------------------------

TDateTime AjustarDataHoraParaUf(TDateTime DataHora, std::string_view UF, std::string& TimeZoneStr) {
  // Cleared first, so the hook does not see a text left over from the caller.
  TimeZoneStr.clear();
  if (OnAjustarDataHoraParaUf) return OnAjustarDataHoraParaUf(std::string(UF), TimeZoneStr, DataHora);
  // Without a hook the date comes back unchanged and only the offset is worked out.
  TimeZoneStr = GetUTC(UF, DataHora);
  return DataHora;
}

TDateTime AjustarDataHoraParaUf(TDateTime DataHora, std::string_view UF) {
  std::string ignored;
  return AjustarDataHoraParaUf(DataHora, UF, ignored);
}

TDateTime AjustarDataHoraParaUf(TDateTime DataHora, int cUF) {
  return AjustarDataHoraParaUf(DataHora, CodigoUFparaUF(cUF));
}

std::string GetUTC(std::string_view UF, TDateTime dataHora) {
  const TTimeZoneConf& conf = TimeZoneConf();
  switch (conf.ModoDeteccao()) {
    case tzQMT:
      return GetUTCUF(UF, dataHora);
    case tzManual:
      return conf.TimeZoneStr();
    case tzSistema:
      break;
  }
  return GetUTCSistema();
}

std::string GetUTCSistema() {
  std::string offset = TimeZone();  // "-0300"
  // Turns '-0300' into '-03:00'. insert throws when the text has fewer than 3 characters.
  offset.insert(3, ":");
  return offset;
}

std::string GetUTCUF(std::string_view UF, TDateTime dataHora) {
  const std::string state = (UF.empty() || UF == "90" || UF == "91") ? std::string("DF") : std::string(UF);
  const bool verao = IsHorarioDeVerao(state, dataHora);
  // The dots on both sides make the search match whole entries, so a lone 'A' is not found in
  // '.AM.'.
  const std::string dotted = "." + state + ".";
  const auto listed = [&dotted](std::string_view list) { return list.find(dotted) != std::string_view::npos; };
  // verao can be true only for states in the list of IsHorarioDeVerao, so here MT and MS move to
  // -03:00 while AM, RR and RO stay at -04:00.
  if (listed(".AM.RR.RO.MT.MS.")) return verao ? "-03:00" : "-04:00";
  if (listed(".AP.PA.MA.PI.TO.GO.CE.RN.PB.PE.AL.SE.BA.MG.ES.RJ.SP.PR.SC.RS.DF.")) return verao ? "-02:00" : "-03:00";
  if (listed(".AC.")) return "-05:00";
  return "-03:00";
}

bool IsHorarioDeVerao(std::string_view UF, TDateTime dataHora) {
  // An empty text would be found at position 0, hence the separate test.
  if (UF.empty() || std::string_view(".MT.MS.GO.MG.ES.RJ.SP.PR.SC.RS.DF.").find(UF) == std::string_view::npos)
    return false;
  uint16_t year, month, day;
  DecodeDate(dataHora, year, month, day);
  // A season runs from October of one year to February of the next.
  const int startYear = month >= 10 ? year : year - 1;
  // 10 December 2017 and 10 January 2018 both give the season 2017 to 2018. For months between
  // seasons the date simply falls after the end.
  const int endYear = month >= 10 ? year + 1 : year;
  // The end is a date without time, so midnight of the closing Sunday still belongs to the season
  // and a minute later does not. Where a season has no dates both limits are 0, and a present-day
  // date fails the second test.
  return dataHora >= GetInicioDoHorarioDeVerao(startYear) && dataHora <= GetFimDoHorarioDeVerao(endYear);
}

// The start is the third Sunday of October up to 2017, the first Sunday of November in 2018, and 0
// for later years, which have no season.
TDateTime GetInicioDoHorarioDeVerao(int ano) {
  if (ano <= 2017) return GetTerceiroDomingoDoMes(ano, 10);
  if (ano == 2018) return GetPrimeiroDomingoDoMes(ano, 11);
  return 0;
}

// The end is the third Sunday of February, or a week later when that is the Sunday of Carnival. In
// 2012 that Sunday was the 19th and Carnival the 21st, so the season ended on the 26th.
TDateTime GetFimDoHorarioDeVerao(int ano) {
  if (ano >= 2020) return 0;
  TDateTime fim = GetTerceiroDomingoDoMes(ano, 2);
  // The season never ends on the Sunday of Carnival.
  if (fim != 0 && fim == GetDataDoCarnaval(ano) - 2) fim += 7;
  return fim;
}

TDateTime GetPrimeiroDomingoDoMes(int ano, int mes) {
  // One of the first seven days is a Sunday, which DayOfWeek reports as 1. A year or month that
  // cannot be encoded gives 0.
  for (int dia = 1; dia <= 7; ++dia) {
    TDateTime date;
    if (!TryEncodeDate(ano, mes, dia, date)) return 0;
    if (DayOfWeek(date) == 1) return date;
  }
  return 0;
}

TDateTime GetTerceiroDomingoDoMes(int ano, int mes) {
  const TDateTime primeiro = GetPrimeiroDomingoDoMes(ano, mes);
  // A 0 is passed on as it is; adding 14 to it would make a failure look like a real date.
  return primeiro == 0 ? 0 : primeiro + 14;
}

TDateTime GetDataDoCarnaval(int ano) {
  const TDateTime pascoa = GetDataDaPascoa(ano);
  // 47 days before Easter Sunday is a Tuesday, which is why the Sunday of Carnival is two days
  // earlier.
  return pascoa == 0 ? 0 : pascoa - 47;
}

// Gauss's method: d + e counts the days from 22 March to Easter. For 2024, a = 10, b = 0, c = 1, d
// = 4 and e = 5; the sum 9 is the last that stays in March and gives the 31st. Larger sums go on
// in April.
TDateTime GetDataDaPascoa(int ano) {
  const int a = ano % 19, b = ano % 4, c = ano % 7;
  const int d = (19 * a + 24) % 30;
  const int e = (2 * b + 4 * c + 6 * d + 5) % 7;
  TDateTime date;
  const bool ok = d + e > 9 ? TryEncodeDate(ano, 4, d + e - 9, date) : TryEncodeDate(ano, 3, d + e + 22, date);
  return ok ? date : 0;
}

// --- Time-zone texts ---------------------------------------------------------------------

bool StrIsTimeZone(std::string_view aStr) {
  if (aStr == "Z" || aStr == "z") return true;
  int hour, minute;
  return aStr.size() == 6 && (aStr[0] == '+' || aStr[0] == '-') && aStr[3] == ':' && TwoDigits(aStr, 1, hour) &&
         TwoDigits(aStr, 4, minute);
}

bool StrHasTimeZone(std::string_view aStr) {
  if (aStr.empty()) return false;
  // The size test keeps the start position from wrapping on short texts. A plain date such as
  // '2024-01-05' ends in '-01-05', which has no colon in fourth place and so is not taken for an
  // offset.
  return StrIsTimeZone(aStr.substr(aStr.size() - 1)) ||
         (aStr.size() >= 6 && StrIsTimeZone(aStr.substr(aStr.size() - 6)));
}

std::string RemoverTimeZone(std::string_view aDateTimeString) {
  std::string result = Trim(aDateTimeString);
  if (!StrHasTimeZone(result)) return result;
  // A closing 'Z' is one character, the other form six. The time is not converted:
  // '10:00:00-03:00' becomes '10:00:00'.
  if (StrIsTimeZone(result.substr(result.size() - 1))) {
    result.pop_back();
    return result;
  }
  return ReplaceAll(result, UpperCase(result.substr(result.size() - 6)), "");
}

int TimeZoneToBias(std::string_view aTimeZone) {
  if (!StrHasTimeZone(aTimeZone)) return -1;
  if (StrIsTimeZone(aTimeZone.substr(aTimeZone.size() - 1))) return 0;
  const std::string_view tz = aTimeZone.substr(aTimeZone.size() - 6);
  int hour = 0, minute = 0;
  // StrHasTimeZone has already matched this form, so both reads succeed and their results need no
  // test.
  TwoDigits(tz, 1, hour);
  TwoDigits(tz, 4, minute);
  const int bias = hour * 60 + minute;
  // The bias is what must be added to local time to reach UTC, so its sign is the reverse of the
  // offset's: '-03:00' gives 180 and '+05:30' gives -330.
  return tz[0] == '+' ? -bias : bias;
}

TDateTime GetDateTimeUniversal(std::string_view AUTC, TDateTime ADateTime, bool ADecodeUTCTimeZone) {
  // A date of 0 stands for the current time, and an empty offset for the system's.
  const TDateTime dateTime = ADateTime == 0 ? Now() : ADateTime;
  const std::string offset = AUTC.empty() ? GetUTCSistema() : std::string(AUTC);
  // 'Z' is let through first because CheckOffset demands six characters. Any other bad offset
  // gives 0 instead of an exception.
  if (offset != "Z" && offset != "z" && CheckOffset(offset) != TOffsetError::None) return 0;
  const int bias = TimeZoneToBias(offset);
  // With '-03:00', 10:00 becomes 13:00; with ADecodeUTCTimeZone the shift is reversed and 13:00
  // becomes 10:00.
  return IncMinute(dateTime, ADecodeUTCTimeZone ? -bias : bias);
}

TDateTime DateTimeUniversal(std::string_view AUTC, TDateTime ADateTime) {
  return GetDateTimeUniversal(AUTC, ADateTime, false);
}

// --- Parsing ---------------------------------------------------------------------------

std::string AjustarDateTimeString(std::string_view DateTimeString, char DS, char TS) {
  // The offset has to go first: once its '-' and ':' are replaced it might no longer be
  // recognised.
  std::string result = RemoverTimeZone(DateTimeString);
  for (char& c : result) {
    if (c == '.' || c == '-' || c == '/')
      c = DS;
    else if (c == ':')
      c = TS;
  }
  return result;
}

TDateTime StringToDateTime(std::string_view DateTimeString, std::string_view Format) {
  if (DateTimeString.empty() || DateTimeString == "0") return 0;
  TFormatSettings settings = CreateFormatSettings();
  if (!Format.empty()) {
    std::string dateFormat(Format), timeFormat;
    // The first space divides the date mask from the time mask: 'DD/MM/YYYY hh:nn' gives
    // 'DD/MM/YYYY' and 'hh:nn'. Without a space the whole mask is for the date and the time mask
    // stays as it was.
    const size_t space = Format.find(' ');
    if (space != std::string_view::npos) {
      timeFormat = Trim(Format.substr(space));
      dateFormat = Trim(Format.substr(0, space + 1));
    }
    settings.ShortDateFormat = dateFormat;
    if (!timeFormat.empty()) settings.ShortTimeFormat = timeFormat;
    // The separator follows the mask: with '/' in the settings, 'YYYY-MM-DD' switches it to '-'.
    for (const char separator : {'/', '-', '.'}) {
      if (separator != settings.DateSeparator && HasChar(Format, separator)) {
        settings.DateSeparator = separator;
        break;
      }
    }
  }
  // The text is rewritten with the separators just chosen, so text and settings agree even if the
  // text came with others: '2024.03.05' is read under a 'YYYY-MM-DD' mask.
  const std::string text = AjustarDateTimeString(DateTimeString, settings.DateSeparator, settings.TimeSeparator);
  return StrToDateTime(text, settings);
}

std::string ConverteNomeMes(std::string_view str) {
  std::string result(str);
  bool hasLetter = false;
  for (const char c : result) hasLetter = hasLetter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // Purely numeric dates skip the replacements below.
  if (!hasLetter) return result;
  // Portuguese names come first, then the English ones that differ from them. Only upper case
  // matches, so ParseDataHora converts the text beforehand: '05-FEV-2024' becomes '05-02-2024'.
  static constexpr std::string_view names[][2] = {
      {"JAN", "01"}, {"FEV", "02"}, {"MAR", "03"}, {"ABR", "04"}, {"MAI", "05"}, {"JUN", "06"}, {"JUL", "07"},
      {"AGO", "08"}, {"SET", "09"}, {"OUT", "10"}, {"NOV", "11"}, {"DEZ", "12"}, {"FEB", "02"}, {"APR", "04"},
      {"MAY", "05"}, {"AUG", "08"}, {"SEP", "09"}, {"OCT", "10"}, {"DEC", "12"}};
  for (const auto& [name, number] : names) result = ReplaceAll(result, name, number);
  return result;
}

std::string AjustarData(std::string_view DataStr) {
  std::string data(DataStr);
  const size_t firstSlash = data.find('/');
  if (firstSlash == std::string::npos) return data;
  // Seven characters are a month and a year, completed with the first day: '2024/03' becomes
  // '2024/03/01' and '03/2024' becomes '01/03/2024'.
  if (Length(data) == 7) data = firstSlash == 4 ? data + "/01" : "01/" + data;

  std::string parts[3];
  int count = 0;
  // Takes at most three parts and leaves their number in count; text after a third slash is
  // dropped.
  for (size_t start = 0; count < 3; ++count) {
    const size_t slash = data.find('/', start);
    parts[count] = data.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      ++count;
      break;
    }
    start = slash + 1;
  }
  // A slash at index 4 means the year comes first, and the result keeps that order.
  if (firstSlash == 4) {
    const int year = StrToInt(parts[0]);
    const int month = StrToInt(parts[1]);
    const int day = count > 2 ? StrToInt(parts[2]) : 1;
    return IntToStrZero(year, 4) + "/" + IntToStrZero(month, 2) + "/" + IntToStrZero(day, 2);
  }
  const int day = StrToInt(parts[0]);
  const int month = StrToInt(parts[1]);
  int year = StrToInt(parts[2]);
  // Two-digit years belong to this century: '5/3/24' becomes '05/03/2024'.
  if (year <= 99) year += 2000;
  return IntToStrZero(day, 2) + "/" + IntToStrZero(month, 2) + "/" + IntToStrZero(year, 4);
}

std::string ParseDataHora(std::string_view DataStr) {
  // The order matters: month names must become numbers before 'Z' is removed, or 'DEZ' would be
  // broken, and before 'T' is looked for, as 'SET', 'OUT' and 'OCT' contain one.
  std::string text = ReplaceAll(ConverteNomeMes(Trim(UpperCase(DataStr))), "Z", "");

  size_t split = text.find('T');
  if (split == std::string::npos) split = text.find(' ');
  std::string date = Copy(text.substr(0, split), 1, 10);
  const std::string rest = split == std::string::npos ? std::string() : text.substr(split + 1);

  // AjustarData splits at slashes only, so dashes are turned into slashes before the call.
  for (char& c : date)
    if (c == '-') c = '/';
  date = AjustarData(date);

  // The search covers only the part after the date, so the dashes of the date cannot be taken for
  // the sign of an offset.
  size_t offsetAt = rest.find('-');
  if (offsetAt == std::string::npos) offsetAt = rest.find('+');
  if (offsetAt == std::string::npos) offsetAt = rest.find(' ');
  std::string time = rest.substr(0, offsetAt);
  const std::string offset = offsetAt == std::string::npos ? std::string() : rest.substr(offsetAt);
  // Milliseconds are dropped.
  if (const size_t dot = time.find('.'); dot != std::string::npos) time.resize(dot);

  // '2024-03-05T10:20:30.123-03:00' comes out as '2024/03/05 10:20:30-03:00'. Trim removes the
  // space left when there is no time.
  return Trim(date + " " + time + offset);
}

TDateTime EncodeDataHora(std::string_view DataStr, std::string_view FormatoData) {
  std::string text = ParseDataHora(DataStr);
  if (text.empty()) return 0;
  const std::string_view format = FormatoData.empty() ? std::string_view("YYYY/MM/DD") : FormatoData;
  // Dates with slashes have already been padded to ten characters, so 6 and 8 are meant for bare
  // digits: '202403' becomes '2024/03/01' and '20240305' becomes '2024/03/05'.
  switch (Length(text)) {
    case 6:
      text = text.substr(0, 4) + "/" + text.substr(4, 2) + "/01";
      break;
    case 7:
      text = text.find('/') == 2 ? "01/" + text : text + "/01";
      break;
    case 8:
      text = text.substr(0, 4) + "/" + text.substr(4, 2) + "/" + text.substr(6, 2);
      break;
    default:
      break;
  }
  // A zero year means no date: '0000-00-00' gives 0 and is not parsed.
  if (text.find("0000/") != std::string::npos || text.find("/0000") != std::string::npos) return 0;
  // An offset still in the text is dropped by AjustarDateTimeString, not applied to the time.
  return StringToDateTime(text, format);
}

TDateTime Iso8601ToDateTime(std::string_view AISODate) {
  // Parts are read at fixed positions counted from 1 and the characters between them are not
  // checked. The date parts have no default, while missing time parts count as 0. An offset at the
  // end is ignored.
  const auto part = [AISODate](int index, int count) { return Copy(AISODate, index, count); };
  const int year = StrToInt(part(1, 4));
  const int month = StrToInt(part(6, 2));
  const int day = StrToInt(part(9, 2));
  const int hour = StrToIntDef(part(12, 2), 0);
  const int minute = StrToIntDef(part(15, 2), 0);
  const int second = StrToIntDef(part(18, 2), 0);
  // A fraction of a second after '.' or ',': ".5" is 500 ms; digits past the
  // third are dropped, and an offset right after the seconds is no fraction.
  int ms = 0;
  const std::string separator = part(20, 1);
  if (separator == "." || separator == ",") {
    int digits = 0;
    for (const char c : part(21, 3)) {
      if (!IsDigit(c)) break;
      ms = ms * 10 + (c - '0');
      ++digits;
    }
    // Fills up to three digits, so '.05' is read as 5 and becomes 50 ms.
    for (; digits < 3; ++digits) ms *= 10;
  }
  return EncodeDateTime(year, month, day, hour, minute, second, ms);
}

TDateTime StoD(std::string_view YYYYMMDDhhnnss) {
  const std::string text = Trim(YYYYMMDDhhnnss);
  // Missing or non-numeric parts read as 0: '20240305' gives midnight, while '202403' gives day 0,
  // which cannot be encoded, and so the result is 0.
  const auto part = [&text](int index, int count) { return StrToIntDef(Copy(text, index, count), 0); };
  TDateTime result;
  if (!TryEncodeDateTime(part(1, 4), part(5, 2), part(7, 2), part(9, 2), part(11, 2), part(13, 2), 0, result)) return 0;
  return result;
}

}  // namespace quil
