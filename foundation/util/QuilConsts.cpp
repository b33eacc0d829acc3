#include "foundation/util/QuilConsts.h"

namespace quil {

namespace {

// The snapshot and the settings record name these fields alike.
template <typename To, typename From>
void CopySnapshotFields(To& to, const From& from) {
  to.CurrencyString = from.CurrencyString;
  to.CurrencyFormat = from.CurrencyFormat;
  to.NegCurrFormat = from.NegCurrFormat;
  to.ThousandSeparator = from.ThousandSeparator;
  to.DecimalSeparator = from.DecimalSeparator;
  to.CurrencyDecimals = from.CurrencyDecimals;
  to.DateSeparator = from.DateSeparator;
  to.ShortDateFormat = from.ShortDateFormat;
  to.LongDateFormat = from.LongDateFormat;
  to.TimeSeparator = from.TimeSeparator;
  to.TimeAMString = from.TimeAMString;
  to.TimePMString = from.TimePMString;
  to.ShortTimeFormat = from.ShortTimeFormat;
  to.LongTimeFormat = from.LongTimeFormat;
  to.TwoDigitYearCenturyWindow = from.TwoDigitYearCenturyWindow;
  to.ListSeparator = from.ListSeparator;
}

// Takes the snapshot while the program starts, before anything can change the settings.
[[maybe_unused]] const TQuilConsts& kTakenAtStartUp = QuilConsts();

}  // namespace

const TQuilConsts& QuilConsts() {
  static const TQuilConsts snapshot = [] {
    TQuilConsts c;
    CopySnapshotFields(c, FormatSettings());
    return c;
  }();
  return snapshot;
}

TFormatSettings CreateFormatSettings() {
  // The platform's defaults, not the live record: a program that changes the
  // process-wide settings (month names included) must not reach the library.
  TFormatSettings f = TFormatSettings::PtBR();
  CopySnapshotFields(f, QuilConsts());
  return f;
}

}  // namespace quil
