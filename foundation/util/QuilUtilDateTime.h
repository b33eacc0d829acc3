#pragma once
// Date-time conventions of the document library: the text forms written into
// documents, messages and file names; the UTC offset that goes with a
// document date-time (from the system, from the state table with its historic
// daylight-saving rules, or typed by the user); the process-wide time-zone
// setting choosing among them; and tolerant parsers for the date forms met in
// XML, INI and JSON texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Types.h"

namespace quil {

// --- The time-zone setting -----------------------------------------------------

enum TTimeZoneModoDeteccao { tzSistema, tzQMT, tzManual };

inline constexpr std::string_view SErrTimeZoneTamanho = "Tamanho de TimeZone deve ser 6. Ex: -03:00";
inline constexpr std::string_view SErrTimeZoneSinal = "Primeiro caractere deve ser \"+,-\". Ex: -03:00";
inline constexpr std::string_view SErrTimeZoneSeparador = "Quarto caractere deve ser \":\". Ex: -03:00";
inline constexpr std::string_view SErrTimeZoneHora = "Hora deve estar entre -11 a +14. Ex: -03:00";
inline constexpr std::string_view SErrTimeZoneMinuto = "Minuto deve estar entre 0 a 59. Ex: -03:00";

// Published: ModoDeteccao, then TimeZoneStr.
class TTimeZoneConf : public TPersistent {
public:
  TTimeZoneConf();  // tzSistema, no offset
  // Copies both fields of another TTimeZoneConf as they are, without the
  // setters' checks; any other source is ignored.
  void Assign(const TPersistent* Source) override;

  TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
  // Leaving tzManual clears the offset; entering it with none takes the
  // system's offset.
  void SetModoDeteccao(TTimeZoneModoDeteccao AValue);

  const std::string& TimeZoneStr() const { return FTimeZoneStr; }
  // Kept only in tzManual (set the mode first); a blank value takes the
  // system's offset; anything else must be a valid ±hh:mm or Exception is
  // raised and the stored value stays.
  void SetTimeZoneStr(std::string_view AValue);

private:
  TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
  std::string FTimeZoneStr;
};

// The process-wide setting that GetUTC reads, created on first use.
TTimeZoneConf& TimeZoneConf();

// A host program may supply the local date-time and the offset of a state
// itself: the hook fills TimeZoneStr and returns the date-time.
using TAjustarDataHoraParaUfFunc = TDateTime (*)(const std::string& UF, std::string& TimeZoneStr, TDateTime DataHora);
extern TAjustarDataHoraParaUfFunc OnAjustarDataHoraParaUf;

// --- Formatting --------------------------------------------------------------------

// YYYY-MM-DDThh:nn:ss, milliseconds dropped.
std::string DateTimeTodh(TDateTime DataHora);
// DateTimeTodh followed by TZD as given.
std::string DateTimeTodhUTC(TDateTime DataHora, std::string_view TZD);
// The document date-time with the offset of the state at that moment.
std::string DateTimeWithTimeZone(TDateTime DataHora, std::string_view UF);
std::string DateTimeWithTimeZone(TDateTime DataHora, int cUF);
// With '/' and ':' as separators whatever the settings; an empty format is
// "DD/MM/YYYY hh:nn:ss" (FormatDateBr: the date only, "DD/MM/YYYY").
std::string FormatDateTimeBr(TDateTime ADate, std::string_view AFormat = "");
std::string FormatDateBr(TDateTime ADateTime, std::string_view AFormat = "");
// yyyymmddhhnnss
std::string DTtoS(TDateTime ADateTime);
// yyyy-mm-ddThh:nn:ss.zzzZ, a non-empty ATimeZone in place of the "Z".
std::string DateTimeToIso8601(TDateTime ADate, std::string_view ATimeZone = "");

// --- Offsets ---------------------------------------------------------------------------

// The hook's answer when it is set; otherwise DataHora and GetUTC of the state.
TDateTime AjustarDataHoraParaUf(TDateTime DataHora, std::string_view UF, std::string& TimeZoneStr);
TDateTime AjustarDataHoraParaUf(TDateTime DataHora, std::string_view UF);
TDateTime AjustarDataHoraParaUf(TDateTime DataHora, int cUF);

// The offset by the process-wide setting's mode.
std::string GetUTC(std::string_view UF, TDateTime dataHora);
// The system's offset in force now (not at any given moment), "-03:00".
std::string GetUTCSistema();
// The state table: "90", "91" and '' are DF; unknown states give "-03:00".
std::string GetUTCUF(std::string_view UF, TDateTime dataHora);
bool IsHorarioDeVerao(std::string_view UF, TDateTime dataHora);

// The calendar of the daylight-saving seasons, each a date at midnight;
// 0 for the years without a season (and for years no date can hold).
TDateTime GetInicioDoHorarioDeVerao(int ano);
TDateTime GetFimDoHorarioDeVerao(int ano);
TDateTime GetPrimeiroDomingoDoMes(int ano, int mes);
TDateTime GetTerceiroDomingoDoMes(int ano, int mes);
TDateTime GetDataDoCarnaval(int ano);  // Carnival Tuesday
TDateTime GetDataDaPascoa(int ano);

// --- Time-zone texts ---------------------------------------------------------------------

// "Z" (either case) or ±hh:mm.
bool StrIsTimeZone(std::string_view aStr);
// Ends in "Z" or in ±hh:mm.
bool StrHasTimeZone(std::string_view aStr);
std::string RemoverTimeZone(std::string_view aDateTimeString);
// Minutes to add to a local time at that offset to get UTC ("-03:00" 180,
// "Z" 0); -1 when the text does not end in a time zone.
int TimeZoneToBias(std::string_view aTimeZone);
// ADateTime (0: now) from local time at AUTC to UTC, or back with
// ADecodeUTCTimeZone. An empty AUTC is the system's offset, "Z" is UTC; an
// offset that is not a valid ±hh:mm gives 0.
TDateTime GetDateTimeUniversal(std::string_view AUTC = "", TDateTime ADateTime = 0, bool ADecodeUTCTimeZone = false);
TDateTime DateTimeUniversal(std::string_view AUTC = "", TDateTime ADateTime = 0);

// --- Parsing ---------------------------------------------------------------------------

// Strict: '' and "0" give 0; any date separator ('/', '-', '.') is taken, a
// trailing offset dropped; invalid text raises EConvertError. Format, when
// given, sets the order of the date (and time) parts.
TDateTime StringToDateTime(std::string_view DateTimeString, std::string_view Format = "");
// Tolerant: month names, ISO forms, two-digit years, YYYYMM and YYYYMMDD;
// 0 for an empty text or year 0000. FormatoData defaults to "YYYY/MM/DD".
TDateTime EncodeDataHora(std::string_view DataStr, std::string_view FormatoData = "");
// The normalised text of EncodeDataHora: date, blank, time and offset.
std::string ParseDataHora(std::string_view DataStr);
// Y/M[/D] as YYYY/MM/DD, D/M/Y as DD/MM/YYYY (years up to 99 in 2000).
std::string AjustarData(std::string_view DataStr);
// Month names (Portuguese or English, upper case) to their numbers.
std::string ConverteNomeMes(std::string_view str);
// The offset removed and the separators made DS and TS.
std::string AjustarDateTimeString(std::string_view DateTimeString, char DS, char TS);
// From fixed positions; the offset is ignored (the wall time is returned).
TDateTime Iso8601ToDateTime(std::string_view AISODate);
// From "yyyymmddhhnnss" by fixed positions; 0 on any failure.
TDateTime StoD(std::string_view YYYYMMDDhhnnss);

}  // namespace quil
