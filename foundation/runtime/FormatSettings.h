#pragma once
// The process-wide number and date format settings. They never come from the
// C library locale (Qt calls setlocale): pt-BR by default, en-US for tests.
#include <array>
#include <cstdint>
#include <string>

namespace quil {

struct TFormatSettings {
  std::string CurrencyString;
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  char ThousandSeparator = '.';
  char DecimalSeparator = ',';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  std::string ShortDateFormat;
  std::string LongDateFormat;
  char TimeSeparator = ':';
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first
  uint16_t TwoDigitYearCenturyWindow = 50;
  char ListSeparator = ';';

  static TFormatSettings PtBR();
  static TFormatSettings EnUS();
};

// The live process-wide record (the runtime's global settings).
TFormatSettings& FormatSettings();

// Replaces the process-wide record for the lifetime of the object; tests use it
// to run a block under en-US or with a changed separator.
class ScopedFormatSettings {
public:
  explicit ScopedFormatSettings(const TFormatSettings& settings);
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
  TFormatSettings FSaved;
};

}  // namespace quil
