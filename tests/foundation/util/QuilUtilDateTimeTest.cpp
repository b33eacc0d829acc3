/*
 * Checks the date and time helpers: formatting, the Brazilian daylight-saving calendar, state and
 * system offsets, the process-wide time-zone setting, and parsing. Expected values are either
 * written out or computed by python3, whose output is read line by line and compared with the
 * library's results. Tests that depend on the present moment fix the clock and the machine's zone
 * with scoped objects, so the order of these declarations before the calls matters. Tests that
 * change the global setting run in a fixture that puts it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Properties.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "tests/common/Oracle.h"

using namespace quil;
using namespace std::chrono;

namespace {

TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// Comparing texts to the millisecond avoids failures from the last bits of the floating-point
// date, and makes a mismatch readable.
std::string Iso(TDateTime value) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value); }

// Restores the process-wide setting and the hook after each test.
class TimeZoneSettingTest : public ::testing::Test {
protected:
  // Assign copies the values into FSaved, so later changes to the global object do not reach the
  // saved state.
  void SetUp() override { FSaved.Assign(&TimeZoneConf()); }
  void TearDown() override {
    TimeZoneConf().Assign(&FSaved);
    // The hook is cleared and not restored to an earlier value, so tests start without one.
    OnAjustarDataHoraParaUf = nullptr;
  }
  // The mode has to be set before the offset, because SetTimeZoneStr ignores its argument outside
  // tzManual. With no offset given, the text stays as the mode change left it. Going through a
  // local object keeps the global one from passing through a half-set state.
  static void UseMode(TTimeZoneModoDeteccao mode, std::string_view manual = "") {
    TTimeZoneConf conf;
    conf.SetModoDeteccao(mode);
    if (!manual.empty()) conf.SetTimeZoneStr(manual);
    TimeZoneConf().Assign(&conf);
  }

private:
  TTimeZoneConf FSaved;
};

}  // namespace

// --- Formatting ----------------------------------------------------------------------

TEST(QuilUtilDateTime, DocumentAndCompactForms) {
  // The 500 milliseconds show that forms without a fraction cut it off: the second stays 09 and is
  // not rounded to 10.
  const TDateTime t = DT(2021, 1, 5, 7, 8, 9, 500);
  EXPECT_EQ(DateTimeTodh(t), "2021-01-05T07:08:09");
  EXPECT_EQ(DateTimeTodhUTC(t, "-03:00"), "2021-01-05T07:08:09-03:00");
  EXPECT_EQ(DTtoS(t), "20210105070809");
  // The suffix is only appended; the clock time is the same with "Z" and with "-03:00".
  EXPECT_EQ(DateTimeToIso8601(DT(2021, 1, 15, 10, 20, 30, 500)), "2021-01-15T10:20:30.500Z");
  EXPECT_EQ(DateTimeToIso8601(DT(2021, 1, 15, 10, 20, 30, 500), "-03:00"), "2021-01-15T10:20:30.500-03:00");
}

TEST(QuilUtilDateTime, BrazilianFormsIgnoreTheSystemSeparators) {
  TFormatSettings odd = TFormatSettings::EnUS();
  // With these separators in force, a form that used them would give 05.01.2021 07.08.09.
  odd.DateSeparator = '.';
  odd.TimeSeparator = '.';
  ScopedFormatSettings scoped(odd);
  const TDateTime t = DT(2021, 1, 5, 7, 8, 9);
  EXPECT_EQ(FormatDateTimeBr(t), "05/01/2021 07:08:09");
  EXPECT_EQ(FormatDateTimeBr(t, "YYYY/MM/DD hh:nn"), "2021/01/05 07:08");
  EXPECT_EQ(FormatDateBr(t), "05/01/2021");
  // The date form drops the time before formatting, so a pattern with hours shows 00:00 and not
  // 07:08.
  EXPECT_EQ(FormatDateBr(t, "DD/MM/YYYY hh:nn"), "05/01/2021 00:00");
}

// --- The daylight-saving calendar ---------------------------------------------------------

TEST(QuilUtilDateTime, EasterAndCarnival) {
  // Published Easter Sundays.
  const std::map<int, TDateTime> easter = {{2008, DT(2008, 3, 23)}, {2009, DT(2009, 4, 12)}, {2010, DT(2010, 4, 4)},
                                           {2011, DT(2011, 4, 24)}, {2012, DT(2012, 4, 8)},  {2013, DT(2013, 3, 31)},
                                           {2014, DT(2014, 4, 20)}, {2015, DT(2015, 4, 5)},  {2016, DT(2016, 3, 27)},
                                           {2017, DT(2017, 4, 16)}, {2018, DT(2018, 4, 1)},  {2019, DT(2019, 4, 21)},
                                           {2020, DT(2020, 4, 12)}, {2024, DT(2024, 3, 31)}};
  for (const auto& [year, sunday] : easter) {
    EXPECT_EQ(Iso(GetDataDaPascoa(year)), Iso(sunday)) << year;
    // Carnival Tuesday falls 47 days before Easter: 1 April 2018 gives 13 February 2018.
    EXPECT_EQ(Iso(GetDataDoCarnaval(year)), Iso(sunday - 47)) << year;
    // DayOfWeek counts from Sunday as 1, so Tuesday is 3.
    EXPECT_EQ(DayOfWeek(GetDataDoCarnaval(year)), 3) << year;  // a Tuesday
  }
}

TEST(QuilUtilDateTime, SeasonLimits) {
  EXPECT_EQ(Iso(GetPrimeiroDomingoDoMes(2018, 11)), Iso(DT(2018, 11, 4)));
  // 1 October 2017 is itself a Sunday and counts as the first one, so the third is the 15th.
  EXPECT_EQ(Iso(GetTerceiroDomingoDoMes(2017, 10)), Iso(DT(2017, 10, 15)));
  // The start rule depends on the year: 2008 begins on the third Sunday of October, 2018 on the
  // first Sunday of November.
  EXPECT_EQ(Iso(GetInicioDoHorarioDeVerao(2008)), Iso(DT(2008, 10, 19)));
  EXPECT_EQ(Iso(GetInicioDoHorarioDeVerao(2018)), Iso(DT(2018, 11, 4)));
  // Zero means that no season begins in that year. 2019 still has an end, in February, for the
  // season begun in 2018.
  EXPECT_EQ(GetInicioDoHorarioDeVerao(2019), 0);
  // Third Sunday of February 2012 is 19, the Sunday of Carnival: one week later.
  EXPECT_EQ(Iso(GetFimDoHorarioDeVerao(2012)), Iso(DT(2012, 2, 26)));
  // Easter on 5 April 2015 puts the Sunday of Carnival on 15 February, which is also the third
  // Sunday, so the end moves to the 22nd.
  EXPECT_EQ(Iso(GetFimDoHorarioDeVerao(2015)), Iso(DT(2015, 2, 22)));
  // Carnival falls in March in 2019, so the third Sunday of February stands.
  EXPECT_EQ(Iso(GetFimDoHorarioDeVerao(2019)), Iso(DT(2019, 2, 17)));
  EXPECT_EQ(GetFimDoHorarioDeVerao(2020), 0);
  // Years no date can hold have no season rather than an error.
  EXPECT_EQ(GetPrimeiroDomingoDoMes(0, 10), 0);
  EXPECT_EQ(GetPrimeiroDomingoDoMes(2020, 13), 0);
  // This many days before the date origin lies before year 1, so the year cannot be encoded; the
  // answer is still false and not an exception.
  EXPECT_FALSE(IsHorarioDeVerao("SP", -700000));
}

TEST(QuilUtilDateTime, SeasonEdges) {
  EXPECT_FALSE(IsHorarioDeVerao("SP", DT(2018, 11, 3, 23, 59)));
  // The season starts at 00:00 of its first day, one minute after the moment checked above.
  EXPECT_TRUE(IsHorarioDeVerao("SP", DT(2018, 11, 4)));
  EXPECT_TRUE(IsHorarioDeVerao("SP", DT(2012, 2, 25, 23, 59)));
  EXPECT_TRUE(IsHorarioDeVerao("SP", DT(2012, 2, 26)));  // only the instant 00:00 of the last day
  EXPECT_FALSE(IsHorarioDeVerao("SP", DT(2012, 2, 26, 0, 1)));
  EXPECT_FALSE(IsHorarioDeVerao("SP", DT(2019, 11, 10, 12)));
  EXPECT_FALSE(IsHorarioDeVerao("BA", DT(2017, 1, 15)));
  // State codes are compared with case, so a lower-case code is treated as a state without summer
  // time.
  EXPECT_FALSE(IsHorarioDeVerao("sp", DT(2017, 1, 15)));
  EXPECT_FALSE(IsHorarioDeVerao("", DT(2017, 1, 15)));
}

// --- The state table against the system's time-zone database ------------------------------

// Each state's offset at 12:00 and at 23:30 of every day of 2008-2019, from
// python3's zoneinfo for the zone of the state's capital. The table is kept
// as the library has always computed it, so the states whose rules changed
// in those years differ where history differs from the table; those windows
// are listed below, and everything else must agree.
TEST(QuilUtilDateTime, StateOffsetsAgreeWithTheZoneDatabase) {
  // Each output line holds a state and a run of digits, two per day, each the whole hours behind
  // UTC. One character per sample works because these zones lie between two and five hours behind.
  const std::string script = R"(
from zoneinfo import ZoneInfo
from datetime import datetime, date, timedelta
zones = dict(AC="Rio_Branco", AL="Maceio", AM="Manaus", AP="Belem", BA="Bahia", CE="Fortaleza",
  DF="Sao_Paulo", ES="Sao_Paulo", GO="Sao_Paulo", MA="Fortaleza", MG="Sao_Paulo", MS="Campo_Grande",
  MT="Cuiaba", PA="Belem", PB="Fortaleza", PE="Recife", PI="Fortaleza", PR="Sao_Paulo", RJ="Sao_Paulo",
  RN="Fortaleza", RO="Porto_Velho", RR="Boa_Vista", RS="Sao_Paulo", SC="Sao_Paulo", SE="Maceio",
  SP="Sao_Paulo", TO="Araguaina")
for uf, zone in zones.items():
  tz = ZoneInfo("America/" + zone)
  d = date(2008, 1, 1)
  hours = []
  while d.year < 2020:
    for h, m in ((12, 0), (23, 30)):
      offset = datetime(d.year, d.month, d.day, h, m, tzinfo=tz).utcoffset()
      hours.append(str(int(-offset.total_seconds()) // 3600))
    d += timedelta(days=1)
  print(uf, "".join(hours))
)";
  const std::vector<std::string> lines = test::PythonLines(script);
  // Acre kept -04:00 from June 2008 to November 2013; Bahia kept summer time
  // in 2011/2012 and Tocantins in 2012/2013, seasons the table does not know.
  const std::vector<std::string> history = {
      "AC 2008-06-24..2013-11-10",
      "BA 2011-10-16..2012-02-26",
      "TO 2012-10-21..2013-02-17",
  };
  // The table is the same whatever zone the machine runs in.
  for (const char* zoneName : {"America/Sao_Paulo", "UTC", "Asia/Kolkata"}) {
    // The zone is switched before any offset is asked for and restored at the end of each pass.
    ScopedTimeZone zone(zoneName);
    int states = 0;
    std::vector<std::string> differences;
    const TDateTime first = DT(2008, 1, 1);
    for (const std::string& line : lines) {
      std::istringstream fields(line);
      std::string uf, hours;
      // Lines without both fields are skipped here; the count of states below catches any that are
      // missing.
      if (!(fields >> uf >> hours)) continue;
      ++states;
      std::string openRange;
      for (size_t i = 0; i < hours.size(); ++i) {
        // Samples come in pairs, so i / 2 is the day and the parity picks the time. For example, i
        // = 3 is 2 January 2008 at 23:30.
        const TDateTime day = first + static_cast<double>(i / 2);
        const TDateTime moment = day + (i % 2 == 0 ? 0.5 : (23 * 60 + 30) / 1440.0);
        const std::string expected = std::string("-0") + hours[i] + ":00";
        const bool differs = GetUTCUF(uf, moment) != expected;
        const std::string when = FormatDateTime("yyyy-mm-dd", day);
        // Consecutive differing samples are joined into one window, which opens at the day of the
        // first difference.
        if (differs && openRange.empty()) openRange = uf + " " + when;
        // The window closes at the first sample that agrees again, so the date after ".." is the
        // first day with agreement and not the last day of difference.
        if (!differs && !openRange.empty()) {
          differences.push_back(openRange + ".." + when);
          openRange.clear();
        }
      }
      // A window still open at the last sample is kept without an end date, so it cannot go
      // unnoticed.
      if (!openRange.empty()) differences.push_back(openRange + "..");
    }
    EXPECT_EQ(states, 27) << zoneName;
    EXPECT_EQ(differences, history) << zoneName;
  }
}

// The system's offset of now, at two instants of every day of 2008-2019 (one
// of them just before the Brazilian changes at 03:00 UTC), against python3's
// zoneinfo.
TEST_F(TimeZoneSettingTest, SystemOffsetFollowsTheZoneDatabase) {
  UseMode(tzSistema);
  for (const char* zoneName : {"America/Sao_Paulo", "UTC", "Asia/Kolkata"}) {
    // The zone name is spliced between two raw strings. The script prints the UTC seconds of each
    // instant and its offset; the sign is split off first, so -120 minutes becomes -02:00 and 330
    // becomes +05:30.
    const std::string script = std::string(R"(
from zoneinfo import ZoneInfo
from datetime import datetime, timedelta, timezone
tz = ZoneInfo(")") + zoneName + R"(")
t = datetime(2008, 1, 1, tzinfo=timezone.utc)
while t.year < 2020:
  for h, m in ((2, 59), (12, 0)):
    u = t.replace(hour=h, minute=m)
    o = int(u.astimezone(tz).utcoffset().total_seconds()) // 60
    print(int(u.timestamp()), "%s%02d:%02d" % ("-" if o < 0 else "+", abs(o) // 60, abs(o) % 60))
  t += timedelta(days=1)
)";
    ScopedTimeZone zone(zoneName);
    int checked = 0;
    for (const std::string& line : test::PythonLines(script)) {
      std::istringstream fields(line);
      int64_t seconds;
      std::string offset;
      if (!(fields >> seconds >> offset)) continue;
      // Sets the present moment to the instant python computed, since the function takes no date
      // and reads the clock.
      ScopedClock clock{system_clock::time_point(std::chrono::seconds(seconds))};
      ++checked;
      // A fatal assertion stops at the first mismatch instead of reporting thousands of them.
      ASSERT_EQ(GetUTCSistema(), offset) << zoneName << " " << seconds;
      // In tzSistema the state and the date have no effect: a date in 2000 still gets the offset
      // of the fixed clock.
      ASSERT_EQ(GetUTC("AC", DT(2000, 1, 1)), offset) << zoneName << " " << seconds;
    }
    // 2008 to 2019 are 12 * 365 days plus three leap days, 4383 in all, with two instants per day.
    // Without this count, a script that printed nothing would pass.
    EXPECT_EQ(checked, 2 * 4383) << zoneName;
  }
}

TEST_F(TimeZoneSettingTest, StateOffsetsInTheDocumentForm) {
  // In this mode the offset comes from the state table and the date given, so no clock or zone has
  // to be fixed.
  UseMode(tzQMT);
  EXPECT_EQ(DateTimeWithTimeZone(DT(2018, 1, 15, 10), "SP"), "2018-01-15T10:00:00-02:00");
  EXPECT_EQ(DateTimeWithTimeZone(DT(2020, 1, 15, 10), "SP"), "2020-01-15T10:00:00-03:00");
  // States may also be given by number: 35 leads to the same result as "SP".
  EXPECT_EQ(DateTimeWithTimeZone(DT(2018, 1, 15, 10), 35), "2018-01-15T10:00:00-02:00");
  EXPECT_EQ(DateTimeWithTimeZone(DT(2018, 1, 15, 10), "AM"), "2018-01-15T10:00:00-04:00");
  EXPECT_EQ(DateTimeWithTimeZone(DT(2018, 1, 15, 10), "AC"), "2018-01-15T10:00:00-05:00");
  // Mato Grosso is four hours behind, and its summer time makes that three; Bahia reaches the same
  // -03:00 without any summer time.
  EXPECT_EQ(DateTimeWithTimeZone(DT(2017, 1, 15, 10), "MT"), "2017-01-15T10:00:00-03:00");
  EXPECT_EQ(DateTimeWithTimeZone(DT(2017, 1, 15, 10), "BA"), "2017-01-15T10:00:00-03:00");
  EXPECT_EQ(GetUTCUF("91", DT(2017, 1, 15)), "-02:00");
  EXPECT_EQ(DateTimeWithTimeZone(DT(2017, 1, 15, 10), 91), "2017-01-15T10:00:00-02:00");
  EXPECT_EQ(GetUTCUF("", DT(2017, 1, 15)), "-02:00");
  // A lower-case code is not recognised and gets the same -03:00 as the unknown "XX", not the
  // summer offset of "SP".
  EXPECT_EQ(GetUTCUF("sp", DT(2017, 1, 15)), "-03:00");
  EXPECT_EQ(GetUTCUF("XX", DT(2017, 1, 15)), "-03:00");
}

// --- The system's offset --------------------------------------------------------------------

TEST_F(TimeZoneSettingTest, SystemOffsetIsTheOffsetOfNow) {
  struct Case {
    const char* zone;
    system_clock::time_point now;
    const char* offset;
  };
  // 15:00 UTC is far from midnight in the zones used, and the two São Paulo dates of 2018 fall on
  // either side of the summer-time change.
  const auto at = [](int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}} + hours{15}; };
  const Case cases[] = {
      {"America/Sao_Paulo", at(2018, 1, 15), "-02:00"}, {"America/Sao_Paulo", at(2018, 6, 15), "-03:00"},
      {"America/Sao_Paulo", at(2024, 1, 15), "-03:00"}, {"UTC", at(2018, 1, 15), "+00:00"},
      {"Asia/Kolkata", at(2018, 1, 15), "+05:30"},      {"America/Manaus", at(2018, 1, 15), "-04:00"},
  };
  UseMode(tzSistema);
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    ScopedClock clock(c.now);
    EXPECT_EQ(GetUTCSistema(), c.offset) << c.zone;
    // Whatever the state and the date: the offset of now.
    EXPECT_EQ(GetUTC("AC", DT(2010, 7, 1)), c.offset) << c.zone;
    // The date passed is printed unchanged; only the suffix comes from the system.
    EXPECT_EQ(DateTimeWithTimeZone(DT(2010, 7, 1), "SP"), std::string("2010-07-01T00:00:00") + c.offset);
  }
}

TEST_F(TimeZoneSettingTest, UniversalTimeConversions) {
  const TDateTime ten = DT(2021, 1, 15, 10), thirteen = DT(2021, 1, 15, 13);
  // Going to universal time subtracts the offset, so 10:00 at -03:00 is 13:00. With true as the
  // last argument the conversion runs the other way.
  EXPECT_EQ(Iso(DateTimeUniversal("-03:00", ten)), Iso(thirteen));
  EXPECT_EQ(Iso(GetDateTimeUniversal("-03:00", thirteen, true)), Iso(ten));
  EXPECT_EQ(Iso(DateTimeUniversal("+05:30", ten)), Iso(DT(2021, 1, 15, 4, 30)));
  EXPECT_EQ(Iso(DateTimeUniversal("Z", ten)), Iso(ten));
  // Subtracting 14 hours from 10:00 crosses midnight, so the result is 20:00 of the day before.
  EXPECT_EQ(Iso(DateTimeUniversal("+14:00", ten)), Iso(DT(2021, 1, 14, 20)));
  // A malformed or out-of-range offset gives the zero date and not an exception. The limits are
  // uneven: +14:00 is accepted, while -12:00 is already refused.
  for (const char* bad : {"-0300", "-12:00", "+15:00", "-03:60", "03:00 ", "-3:00", "x"})
    EXPECT_EQ(DateTimeUniversal(bad, ten), 0) << bad;

  // An empty offset and a zero date take the system's offset and now.
  for (const char* zoneName : {"America/Sao_Paulo", "UTC", "Asia/Kolkata"}) {
    ScopedTimeZone zone(zoneName);
    ScopedClock clock(sys_days{year{2021} / 1 / 15} + hours{13});
    // The local time is read from the fixed clock and shifted by the zone's own offset, so the
    // three zones all return to 13:00: in São Paulo 10:00 plus three hours.
    EXPECT_EQ(Iso(DateTimeUniversal("", 0)), Iso(thirteen)) << zoneName;
    EXPECT_EQ(Iso(GetDateTimeUniversal("", thirteen, true)), Iso(Now())) << zoneName;
  }
}

// --- The setting ------------------------------------------------------------------------------

TEST_F(TimeZoneSettingTest, ModesDecideTheOffset) {
  // The zone is chosen so that each mode gives a different answer: +01:00 by hand, -02:00 from the
  // table and +05:30 from the system.
  ScopedTimeZone zone("Asia/Kolkata");
  ScopedClock clock(sys_days{year{2021} / 1 / 15});
  UseMode(tzManual, "+01:00");
  EXPECT_EQ(GetUTC("SP", DT(2018, 1, 15)), "+01:00");
  EXPECT_EQ(GetUTC("AC", DT(2010, 7, 1)), "+01:00");
  UseMode(tzQMT);
  EXPECT_EQ(GetUTC("SP", DT(2018, 1, 15)), "-02:00");
  UseMode(tzSistema);
  EXPECT_EQ(GetUTC("SP", DT(2018, 1, 15)), "+05:30");
}

TEST_F(TimeZoneSettingTest, SettingTheManualOffset) {
  ScopedTimeZone zone("America/Sao_Paulo");
  // On this date São Paulo is at -03:00, the value expected wherever the setting falls back to the
  // system.
  ScopedClock clock(sys_days{year{2021} / 1 / 15});
  TTimeZoneConf conf;
  EXPECT_EQ(conf.ModoDeteccao(), tzSistema);
  conf.SetTimeZoneStr("-05:00");  // ignored outside tzManual
  EXPECT_EQ(conf.TimeZoneStr(), "");
  // Switching to tzManual fills the text with the system's offset, so the mode does not start with
  // an empty value.
  conf.SetModoDeteccao(tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");  // the system's offset
  // This is the highest offset accepted, as 15 hours is refused. It also serves as the known value
  // that must survive the rejected texts below.
  conf.SetTimeZoneStr("+14:59");
  EXPECT_EQ(conf.TimeZoneStr(), "+14:59");

  // Some texts break several rules, so the expected message also fixes the order of the checks: in
  // "-é:00x" both the hours and the fourth character are wrong, and the separator is reported.
  const std::pair<const char*, std::string_view> rejected[] = {
      {"-3:00", SErrTimeZoneTamanho},
      {"03:00 ", SErrTimeZoneSinal},
      {"-03.00", SErrTimeZoneSeparador},
      {"-15:00", SErrTimeZoneHora},
      {"-12:00", SErrTimeZoneHora},
      {"+1a:00", SErrTimeZoneHora},
      {"-03:60", SErrTimeZoneMinuto},
      {"-03:x0", SErrTimeZoneMinuto},
      // Six characters, more bytes: each check looks at the character it names.
      {"é03:00", SErrTimeZoneSinal},
      {"-é:00x", SErrTimeZoneSeparador},
      {"+0é:00", SErrTimeZoneHora},
      {"+03:0á", SErrTimeZoneMinuto},
      {"-03:00é", SErrTimeZoneTamanho},
  };
  for (const auto& [value, message] : rejected) {
    try {
      conf.SetTimeZoneStr(value);
      ADD_FAILURE() << value << " accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message) << value;
      // The plain Exception type is required; a derived one would fail here.
      EXPECT_EQ(typeid(e), typeid(Exception)) << value;
    }
    // A refused text leaves the earlier offset in place.
    EXPECT_EQ(conf.TimeZoneStr(), "+14:59");
  }
  // A blank text is not an error: it sets the system's offset again.
  conf.SetTimeZoneStr("  ");
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");

  // Assign copies without checks; other sources are ignored.
  TTimeZoneConf copy;
  copy.Assign(&conf);
  EXPECT_EQ(copy.ModoDeteccao(), tzManual);
  EXPECT_EQ(copy.TimeZoneStr(), "-03:00");
  TPersistent other;
  // A source of another type, or null, leaves the target as it was.
  copy.Assign(&other);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.TimeZoneStr(), "-03:00");

  // Leaving tzManual clears the text, so an old manual offset cannot come back later.
  conf.SetModoDeteccao(tzQMT);
  EXPECT_EQ(conf.TimeZoneStr(), "");
  EXPECT_EQ(&TimeZoneConf(), &TimeZoneConf());
}

TEST_F(TimeZoneSettingTest, PublishedPropertiesGoThroughTheSetters) {
  ScopedTimeZone zone("America/Sao_Paulo");
  ScopedClock clock(sys_days{year{2021} / 1 / 15});
  TTimeZoneConf conf;
  std::vector<std::string> names;
  for (const TPropInfo* prop : GetPropList(conf)) names.push_back(prop->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"ModoDeteccao", "TimeZoneStr"}));
  EXPECT_EQ(GetPropValue(conf, "ModoDeteccao").AsString(), "tzSistema");

  // Setting by name obeys the same order as setting by call: the mode first, then the offset.
  SetPropValue(conf, "TimeZoneStr", Variant("-04:00"));  // dropped outside tzManual
  EXPECT_EQ(conf.TimeZoneStr(), "");
  SetPropValue(conf, "ModoDeteccao", Variant(static_cast<int>(tzManual)));
  // The offset filled in here shows that the mode was written through its setter and not straight
  // into the field.
  EXPECT_EQ(GetPropValue(conf, "TimeZoneStr").AsString(), "-03:00");
  SetPropValue(conf, "TimeZoneStr", Variant("-04:00"));
  EXPECT_EQ(conf.TimeZoneStr(), "-04:00");
  try {
    SetPropValue(conf, "TimeZoneStr", Variant("-4:00"));
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), SErrTimeZoneTamanho);
  }
}

namespace {
// Stands in for a host's hook: it overwrites the offset through the reference and returns the
// shifted time, so both outputs can be checked. It moves the time for all states, but only "AC"
// gets -05:00.
TDateTime OneHourLaterInAcre(const std::string& UF, std::string& TimeZoneStr, TDateTime DataHora) {
  TimeZoneStr = UF == "AC" ? "-05:00" : "-03:00";
  return IncHour(DataHora);
}
}  // namespace

TEST_F(TimeZoneSettingTest, TheHostMayAdjustStates) {
  UseMode(tzManual, "+01:00");
  // A leftover value shows that the offset is written even when no hook is installed.
  std::string tz = "stale";
  EXPECT_EQ(AjustarDataHoraParaUf(DT(2021, 1, 1), "AC", tz), DT(2021, 1, 1));
  EXPECT_EQ(tz, "+01:00");
  // TearDown removes this hook again.
  OnAjustarDataHoraParaUf = OneHourLaterInAcre;
  EXPECT_EQ(Iso(AjustarDataHoraParaUf(DT(2021, 1, 1), "AC", tz)), Iso(DT(2021, 1, 1, 1)));
  EXPECT_EQ(tz, "-05:00");
  EXPECT_EQ(Iso(AjustarDataHoraParaUf(DT(2021, 1, 1), 12)), Iso(DT(2021, 1, 1, 1)));
  // The -05:00 shows that code 12 reaches the hook as "AC"; the text uses the adjusted time as
  // well as the adjusted offset.
  EXPECT_EQ(DateTimeWithTimeZone(DT(2021, 1, 1), 12), "2021-01-01T01:00:00-05:00");
}

// --- Time-zone texts ---------------------------------------------------------------------------

TEST(QuilUtilDateTime, TimeZoneTexts) {
  // Only the shape is checked, a sign and two pairs of digits around a colon, which is why +99:99
  // passes.
  for (const char* yes : {"Z", "z", "-03:00", "+14:00", "+99:99"}) EXPECT_TRUE(StrIsTimeZone(yes)) << yes;
  for (const char* no : {"", "ZZ", "-0300", "03:00 ", "-03-00", "*03:00", "-0a:00"})
    EXPECT_FALSE(StrIsTimeZone(no)) << no;
  EXPECT_TRUE(StrHasTimeZone("2020-01-01T10:00:00Z"));
  EXPECT_TRUE(StrHasTimeZone("2020-01-01T10:00:00-03:00"));
  EXPECT_FALSE(StrHasTimeZone("2020-01-01T10:00:00"));
  EXPECT_FALSE(StrHasTimeZone(""));

  EXPECT_EQ(RemoverTimeZone(" 2020-01-01T10:00:00Z "), "2020-01-01T10:00:00");
  EXPECT_EQ(RemoverTimeZone("2020-01-01T10:00:00-03:00"), "2020-01-01T10:00:00");
  // The offset found at the end is removed wherever it occurs. Trimming comes before the removal,
  // so the spaces around x stay.
  EXPECT_EQ(RemoverTimeZone("-03:00 x -03:00"), " x ");
  EXPECT_EQ(RemoverTimeZone("2020-01-01"), "2020-01-01");

  // The bias is the number of minutes to add to local time to reach UTC, so its sign is the
  // opposite of the offset's: -03:00 gives 180.
  EXPECT_EQ(TimeZoneToBias("2020-01-01T10:00:00-03:00"), 180);
  EXPECT_EQ(TimeZoneToBias("2020-01-01T10:00:00Z"), 0);
  // -1 marks a text without a zone, since 0 is already the result for "Z".
  EXPECT_EQ(TimeZoneToBias("10:00"), -1);
  EXPECT_EQ(TimeZoneToBias("+02:00"), -120);
  EXPECT_EQ(TimeZoneToBias("+05:30"), -330);
}

// --- Parsing ----------------------------------------------------------------------------------

TEST(QuilUtilDateTime, ParseDataHoraNormalises) {
  const std::pair<const char*, const char*> cases[] = {
      {"15/JAN/2021", "15/01/2021"},
      {"5/1/21", "05/01/2021"},
      {"2021-01-15T10:20:30.123-03:00", "2021/01/15 10:20:30-03:00"},
      {"2021-01-15T10:20:30Z", "2021/01/15 10:20:30"},
      {" 15-dez-2020 08:00:00 ", "15/12/2020 08:00:00"},
      {"2021/1/5 10:00+02:00", "2021/01/05 10:00+02:00"},
      {"2021/03", "2021/03/01"},
      {"03/2021", "01/03/2021"},
      {"20210115", "20210115"},
      {"", ""},
  };
  // The order of the fields is kept while month names become numbers, short fields are padded and
  // a missing day becomes 01, placed last after a leading year and first otherwise. Fractions and
  // "Z" are dropped, but a numeric offset stays. Digits without separators pass unchanged.
  for (const auto& [text, normal] : cases) EXPECT_EQ(ParseDataHora(text), normal) << text;
  // English month names are converted as well as Portuguese ones such as "dez" above.
  EXPECT_EQ(ConverteNomeMes("10 OCT DEC"), "10 10 12");
  EXPECT_EQ(ConverteNomeMes("2021/01"), "2021/01");
  EXPECT_THROW(AjustarData("aa/01/2021"), EConvertError);
  EXPECT_THROW(ParseDataHora("2021/xx/01"), EConvertError);
}

TEST(QuilUtilDateTime, EncodeDataHoraIsTolerant) {
  // The fraction and the offset are left out, so the wall time is returned without conversion.
  EXPECT_EQ(Iso(EncodeDataHora("2021-01-15T10:20:30.123-03:00")), Iso(DT(2021, 1, 15, 10, 20, 30)));
  // Six digits are read as year and month, with the day set to 1.
  EXPECT_EQ(Iso(EncodeDataHora("202101")), Iso(DT(2021, 1, 1)));
  EXPECT_EQ(Iso(EncodeDataHora("20210115")), Iso(DT(2021, 1, 15)));
  EXPECT_EQ(Iso(EncodeDataHora("2021/03")), Iso(DT(2021, 3, 1)));
  EXPECT_EQ(Iso(EncodeDataHora("15/01/2021 10:20", "DD/MM/YYYY")), Iso(DT(2021, 1, 15, 10, 20)));
  EXPECT_EQ(Iso(EncodeDataHora("15-JAN-21", "DD/MM/YYYY")), Iso(DT(2021, 1, 15)));
  // A date made of zeros counts as no date and gives 0, while an impossible month or day below
  // raises an error.
  EXPECT_EQ(EncodeDataHora("0000-00-00"), 0);
  EXPECT_EQ(EncodeDataHora(""), 0);
  EXPECT_THROW(EncodeDataHora("2021-13-45"), EConvertError);
}

TEST(QuilUtilDateTime, StringToDateTimeTakesAnySeparator) {
  for (const TFormatSettings& settings : {TFormatSettings::PtBR(), TFormatSettings::EnUS()}) {
    TFormatSettings odd = settings;
    // Using '.' for the time collides with the dots in the date "15.01.2021", so the date and time
    // parts must be adjusted separately.
    odd.TimeSeparator = '.';
    for (const TFormatSettings& s : {settings, odd}) {
      ScopedFormatSettings scoped(s);
      EXPECT_EQ(StringToDateTime("0"), 0);
      EXPECT_EQ(StringToDateTime(""), 0);
      EXPECT_EQ(Iso(StringToDateTime("2021-01-15 10:20:30", "YYYY/MM/DD hh:nn:ss")), Iso(DT(2021, 1, 15, 10, 20, 30)));
      EXPECT_EQ(Iso(StringToDateTime("15.01.2021 10:20:30-03:00", "DD-MM-YYYY")), Iso(DT(2021, 1, 15, 10, 20, 30)));
      // The "T" between date and time is not accepted here, although EncodeDataHora takes it.
      EXPECT_THROW(StringToDateTime("2021-01-15T10:20:30", "YYYY/MM/DD hh:nn:ss"), EConvertError);
    }
  }
  ScopedFormatSettings br(TFormatSettings::PtBR());
  // With no format given, the order comes from the settings in force, so this is 1 December and
  // not 12 January.
  EXPECT_EQ(Iso(StringToDateTime("01/12/2018")), Iso(DT(2018, 12, 1)));
  EXPECT_EQ(Iso(StringToDateTime("01-12-2018 10:00Z")), Iso(DT(2018, 12, 1, 10)));
  EXPECT_THROW(StringToDateTime("2021-13-01", "YYYY-MM-DD"), EConvertError);
  EXPECT_THROW(StringToDateTime("abc"), EConvertError);
  EXPECT_EQ(AjustarDateTimeString("2021.01-15 10:20:30Z", '/', '.'), "2021/01/15 10.20.30");
}

// The digits after the seconds are a fraction of a second, whatever their
// count; the offset is left out of the wall time.
TEST(QuilUtilDateTime, Iso8601FractionsAgreeWithPython) {
  const std::vector<std::string> texts = {
      "2021-01-15T10:20:30.5Z",      "2021-01-15T10:20:30,5Z",         "2021-01-15T10:20:30.05",
      "2021-01-15T10:20:30.123",     "2021-01-15T10:20:30.1239-03:00", "2021-01-15T10:20:30.999999+05:30",
      "2021-01-15T10:20:30.5-03:00", "2021-01-15T10:20:30-03:00",      "2021-01-15T10:20:30+05:30",
      "2021-01-15T10:20:30Z",        "2021-01-15T10:20:30.07+01:00",   "2021-01-15T10:20:30",
  };
  std::string script = "from datetime import datetime\nfor s in [";
  std::vector<std::string> ours;
  for (const std::string& text : texts) {
    // The script's list and our results grow in the same loop, so both outputs keep the same
    // order.
    script += test::PyLiteral(text) + ",";
    ours.push_back(Iso(Iso8601ToDateTime(text)));
  }
  // Whole division cuts microseconds to milliseconds, so .1239 must give 123 and .999999 must give
  // 999 without rounding up to the next second.
  script +=
      "]:\n"
      "    d = datetime.fromisoformat(s)\n"
      "    print(d.strftime('%Y-%m-%d %H:%M:%S') + '.%03d' % (d.microsecond // 1000))\n";
  EXPECT_EQ(ours, test::PythonLines(script));
}

TEST(QuilUtilDateTime, FixedPositionForms) {
  EXPECT_EQ(Iso(Iso8601ToDateTime("2021-01-15T10:20:30.123-03:00")), Iso(DT(2021, 1, 15, 10, 20, 30, 123)));
  EXPECT_EQ(Iso(Iso8601ToDateTime("2021-01-15T10:20:30.5Z")), Iso(DT(2021, 1, 15, 10, 20, 30, 500)));
  EXPECT_EQ(Iso(Iso8601ToDateTime("2021-01-15")), Iso(DT(2021, 1, 15)));
  // An unreadable hour counts as 0 and the rest of the time is kept, but an unreadable part of the
  // date raises an error.
  EXPECT_EQ(Iso(Iso8601ToDateTime("2021-01-15Txx:20:30")), Iso(DT(2021, 1, 15, 0, 20, 30)));
  EXPECT_THROW(Iso8601ToDateTime("2021-ab-15"), EConvertError);
  EXPECT_THROW(Iso8601ToDateTime(""), EConvertError);

  EXPECT_EQ(Iso(StoD("20210115102030")), Iso(DT(2021, 1, 15, 10, 20, 30)));
  // Outer spaces are ignored and missing minutes and seconds become zero.
  EXPECT_EQ(Iso(StoD(" 2021011510 ")), Iso(DT(2021, 1, 15, 10)));
  EXPECT_EQ(Iso(StoD("20210115")), Iso(DT(2021, 1, 15)));
  // StoD answers bad input with 0 and does not throw, so callers cannot tell it from an empty
  // text.
  EXPECT_EQ(StoD("abcdefgh"), 0);
  EXPECT_EQ(StoD("20211315"), 0);
  EXPECT_EQ(StoD(""), 0);
  // The dates are compared directly, so the round trip through the compact text must give exactly
  // the same number.
  EXPECT_EQ(StoD(DTtoS(DT(1999, 12, 31, 23, 59, 59))), DT(1999, 12, 31, 23, 59, 59));
}
