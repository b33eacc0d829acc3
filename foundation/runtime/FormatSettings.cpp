/*
 * Fills the Brazilian and American format records and holds the one record the whole process
 * formats by. FormatSettings hands that record out by reference, so a change made through it
 * reaches later readers at once, and ScopedFormatSettings swaps its content for a block and puts
 * the old content back.
 */
#include "foundation/runtime/FormatSettings.h"

namespace quil {

TFormatSettings TFormatSettings::PtBR() {
  TFormatSettings f;
  f.CurrencyString = "R$";
  f.CurrencyFormat = 2;  // "R$ 1"
  f.NegCurrFormat = 12;  // "R$ -1"
  f.ThousandSeparator = '.';
  f.DecimalSeparator = ',';
  f.CurrencyDecimals = 2;
  f.DateSeparator = '/';
  f.ShortDateFormat = "dd/MM/yyyy";
  // The quotes keep " de " as plain text; unquoted, its d would be read as the day.
  f.LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
  f.TimeSeparator = ':';
  f.TimeAMString = "";
  f.TimePMString = "";
  f.ShortTimeFormat = "hh:mm";
  f.LongTimeFormat = "hh:mm:ss";
  f.ShortMonthNames = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
  f.LongMonthNames = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                      "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  f.ShortDayNames = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
  f.LongDayNames = {"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};
  f.TwoDigitYearCenturyWindow = 50;
  f.ListSeparator = ';';
  return f;
}

TFormatSettings TFormatSettings::EnUS() {
  TFormatSettings f;
  f.CurrencyString = "$";
  f.CurrencyFormat = 0;  // "$1"
  f.NegCurrFormat = 0;   // "($1)"
  f.ThousandSeparator = ',';
  f.DecimalSeparator = '.';
  f.CurrencyDecimals = 2;
  f.DateSeparator = '/';
  f.ShortDateFormat = "M/d/yyyy";
  f.LongDateFormat = "dddd, MMMM d, yyyy";
  f.TimeSeparator = ':';
  f.TimeAMString = "AM";
  f.TimePMString = "PM";
  f.ShortTimeFormat = "h:mm AMPM";
  f.LongTimeFormat = "h:mm:ss AMPM";
  f.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  f.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  f.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  f.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  f.TwoDigitYearCenturyWindow = 50;
  f.ListSeparator = ',';
  return f;
}

// Built as pt-BR on the first call, so code that runs before main can use it too.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::PtBR();
  return settings;
}

// The member initializer saves the old record before the body overwrites it. Nested scopes must
// end in reverse order, as each restores what it found.
ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings) : FSaved(FormatSettings()) {
  FormatSettings() = settings;
}

ScopedFormatSettings::~ScopedFormatSettings() { FormatSettings() = FSaved; }

}  // namespace quil
