#pragma once
// The number and date settings the library formats with, as they were when the
// program started: a later change of the process-wide settings does not reach
// the library's own number and date formatting.
#include <cstdint>
#include <string>

#include "foundation/runtime/FormatSettings.h"

namespace quil {

struct TQuilConsts {
  std::string CurrencyString;
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  char ThousandSeparator = 0;
  char DecimalSeparator = 0;
  uint8_t CurrencyDecimals = 0;
  char DateSeparator = 0;
  std::string ShortDateFormat;
  std::string LongDateFormat;
  char TimeSeparator = 0;
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  uint16_t TwoDigitYearCenturyWindow = 0;
  char ListSeparator = 0;
};

// The snapshot, taken from FormatSettings() at start-up (or at the first call,
// should that come earlier).
const TQuilConsts& QuilConsts();

// The platform's default settings with every field of the snapshot copied over them.
TFormatSettings CreateFormatSettings();

}  // namespace quil
