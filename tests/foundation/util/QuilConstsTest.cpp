/*
 * Checks that the constants keep the format settings found at start-up and that settings built
 * from them ignore later changes. The first test compares the snapshot with the Brazilian settings
 * field by field; the second puts other settings in force and shows that neither the snapshot nor
 * CreateFormatSettings follows them.
 */
#include <gtest/gtest.h>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/util/QuilConsts.h"

using namespace quil;

// Passes only when the program starts with the Brazilian settings in force.
TEST(QuilConsts, SnapshotOfTheStartUpSettings) {
  const TFormatSettings br = TFormatSettings::PtBR();
  const TQuilConsts& c = QuilConsts();
  EXPECT_EQ(c.CurrencyString, br.CurrencyString);
  EXPECT_EQ(c.CurrencyFormat, br.CurrencyFormat);
  EXPECT_EQ(c.NegCurrFormat, br.NegCurrFormat);
  EXPECT_EQ(c.ThousandSeparator, '.');
  EXPECT_EQ(c.DecimalSeparator, ',');
  EXPECT_EQ(c.CurrencyDecimals, br.CurrencyDecimals);
  EXPECT_EQ(c.DateSeparator, '/');
  EXPECT_EQ(c.ShortDateFormat, br.ShortDateFormat);
  EXPECT_EQ(c.LongDateFormat, br.LongDateFormat);
  EXPECT_EQ(c.TimeSeparator, ':');
  EXPECT_EQ(c.TimeAMString, br.TimeAMString);
  EXPECT_EQ(c.TimePMString, br.TimePMString);
  EXPECT_EQ(c.ShortTimeFormat, br.ShortTimeFormat);
  EXPECT_EQ(c.LongTimeFormat, br.LongTimeFormat);
  EXPECT_EQ(c.TwoDigitYearCenturyWindow, br.TwoDigitYearCenturyWindow);
  EXPECT_EQ(c.ListSeparator, br.ListSeparator);
}

TEST(QuilConsts, CreateFormatSettingsIgnoresLaterChanges) {
  TFormatSettings us = TFormatSettings::EnUS();
  // A separator that differs from the expected ';' makes a leak from the settings in force
  // visible.
  us.ListSeparator = '|';
  const ScopedFormatSettings scope(us);
  // Confirms that the override is active; otherwise the checks below would prove nothing.
  ASSERT_EQ(FormatSettings().DecimalSeparator, '.');

  const TFormatSettings f = CreateFormatSettings();
  const TFormatSettings br = TFormatSettings::PtBR();
  EXPECT_EQ(f.DecimalSeparator, ',');
  EXPECT_EQ(f.ThousandSeparator, '.');
  EXPECT_EQ(f.CurrencyString, br.CurrencyString);
  EXPECT_EQ(f.ShortDateFormat, br.ShortDateFormat);
  EXPECT_EQ(f.LongTimeFormat, br.LongTimeFormat);
  EXPECT_EQ(f.TimeAMString, br.TimeAMString);
  EXPECT_EQ(f.ListSeparator, ';');
  EXPECT_EQ(QuilConsts().DecimalSeparator, ',');
  // Fields outside the snapshot come from the platform's defaults, not from
  // the settings in force.
  EXPECT_EQ(f.LongMonthNames, br.LongMonthNames);
  EXPECT_EQ(f.ShortDayNames, br.ShortDayNames);
}
