#include "ftpbasics/orvex_dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace {

const std::string kFallback = "1980-01-01";

// Fixed formats, a fixed clock and a fixed time zone for every test.
class DateTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    ASSERT_TRUE(plat::SetShortDateFormat("yyyy-mm-dd"));
    ASSERT_TRUE(plat::SetLongTimeFormat("hh:nn:ss"));
    At(2005, 6, 15, 12, 0);
  }
  void TearDown() override {
    plat::ClearFixedLocalNow();
    plat::UseRegionalFormats();
    unsetenv("TZ");
    tzset();
  }
  // Fixes the clock and the start-up year.
  static void At(int y, int m, int d, int h, int n) {
    plat::LocalDateTime t;
    t.Year = y, t.Month = m, t.Day = d, t.Hour = h, t.Minute = n;
    plat::SetFixedLocalNow(t);
    SetCurrentYearText(std::to_string(y));
  }
  static TDateTime Moment(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return plat::ComposeDateTime(plat::EncodeDate(y, m, d), plat::EncodeTime(h, n, s, 0));
  }
};

TEST_F(DateTexts, YearWindowIn2026) {
  const std::pair<int, int> cases[] = {
      {0, 2000},     {5, 2005},     {20, 2020},    {21, 2021},    {26, 2026},    {27, 2027},   {28, 1928},
      {99, 1999},    {100, 2000},   {999, 2899},   {1000, 1000},  {1601, 1601},  {1899, 1899}, {1900, 1900},  {2020, 2020},  {2021, 2021}, {2026, 2026},
      {2099, 2099},  {2150, 2150},  {9999, 9999},
  };
  for (const auto& [year, expected] : cases) {
    EXPECT_EQ(WindowYearAt(static_cast<std::uint16_t>(year), 2026), expected) << year;
  }
  At(2026, 3, 1, 9, 0);
  for (const auto& [year, expected] : cases) EXPECT_EQ(WindowYear(static_cast<std::uint16_t>(year)), expected) << year;
}

TEST_F(DateTexts, YearWindowFollowsTheCurrentYear) {
  const std::tuple<int, int, int> cases[] = {
      // year, current year, result
      {6, 2005, 2006}, {7, 2005, 1907}, {99, 2098, 2099}, {0, 2099, 2100}, {1, 2099, 2001}, {50, 1950, 1950},
  };
  for (const auto& [year, now, expected] : cases)
    EXPECT_EQ(WindowYearAt(static_cast<std::uint16_t>(year), now), expected) << year << " in " << now;
}

TEST_F(DateTexts, EncodeAndDecodeThroughTheWindow) {
  At(2026, 3, 1, 9, 0);
  EXPECT_EQ(EncodeDateY2K(21, 5, 1), Moment(2021, 5, 1));
  EXPECT_EQ(EncodeDateY2K(99, 12, 31), Moment(1999, 12, 31));
  EXPECT_EQ(EncodeDateY2K(2150, 6, 15), Moment(2150, 6, 15));
  EXPECT_THROW(EncodeDateY2K(2021, 2, 29), plat::EConvertError);
  EXPECT_EQ(EncodeDateY2K(1600, 2, 29), Moment(1600, 2, 29));
  EXPECT_THROW(EncodeDateY2K(400, 2, 29), plat::EConvertError);  // becomes 2300-02-29
  EXPECT_THROW(EncodeDateY2K(2021, 13, 1), plat::EConvertError);
  EXPECT_THROW(EncodeDateY2K(2021, 4, 0), plat::EConvertError);

  std::uint16_t y = 1, m = 1, d = 1;
  DecodeDateY2K(Moment(2021, 5, 1, 23, 59, 59), y, m, d);
  EXPECT_EQ((std::tuple{y, m, d}), (std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>{2021, 5, 1}));
  DecodeDateY2K(plat::EncodeDate(1850, 7, 4), y, m, d);
  EXPECT_EQ(y, 1850);
  DecodeDateY2K(plat::EncodeDate(850, 7, 4), y, m, d);
  EXPECT_EQ(y, 2750);
  DecodeDateY2K(1e12, y, m, d);
  EXPECT_EQ((std::tuple{y, m, d}), (std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>{0, 0, 0}));
}

TEST_F(DateTexts, WritersShowTheTimeOnlyWhenItIsNotMidnight) {
  At(2026, 3, 1, 9, 0);
  const std::pair<TDateTime, std::string> cases[] = {
      {Moment(2021, 5, 1, 10, 0), "2021-05-01 10:00:00"},
      {Moment(2005, 3, 5), "2005-03-05"},
      {Moment(1999, 12, 31, 23, 59, 59), "1999-12-31 23:59:59"},
      {Moment(2026, 1, 9, 0, 0, 5), "2026-01-09 00:00:05"},
      // Rounded to the millisecond first: never 12:29:59.
      {plat::EncodeDate(2026, 1, 1) + 750.0 / 1440.0 - 1e-9, "2026-01-01 12:30:00"},
      {plat::EncodeDate(2026, 1, 1) + (86'400'000.0 - 0.4) / 86'400'000.0, "2026-01-02"},
      // Milliseconds never show; half a second alone is still midnight.
      {plat::EncodeDate(2026, 1, 1) + 500.0 / 86'400'000.0, "2026-01-01"},
      {Moment(1850, 7, 4, 6, 0), "1850-07-04 06:00:00"},
      {Moment(1601, 1, 1), "1601-01-01"},
      // Before 1899-12-30 the fraction counts forward from midnight.
      {-1.25, "1899-12-29 06:00:00"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(DateTimeToStrY2K(value), expected) << value;
    EXPECT_EQ(DateToStrY2K(value), expected.substr(0, 10)) << value;
  }
}

TEST_F(DateTexts, WritersRaiseForValuesTheCalendarCannotShow) {
  // 0400-02-29 would become 2300-02-29, a day that does not exist.
  EXPECT_THROW(DateTimeToStrY2K(plat::EncodeDate(400, 2, 29)), plat::EConvertError);
  EXPECT_THROW(DateToStrY2K(plat::EncodeDate(400, 2, 29)), plat::EConvertError);
  EXPECT_THROW(DateTimeToStrY2K(1e9), plat::EConvertError);
  EXPECT_THROW(DateTimeToStrY2K(std::nan("")), plat::EConvertError);
}

TEST_F(DateTexts, ReaderTakesTheYearThroughTheWindow) {
  At(2026, 3, 1, 9, 0);
  EXPECT_EQ(StrToDateTimeY2K("2021-05-01 10:00:00"), Moment(2021, 5, 1, 10, 0));
  EXPECT_EQ(StrToDateTimeY2K("2021-05-01 10:00"), Moment(2021, 5, 1, 10, 0));
  EXPECT_EQ(StrToDateTimeY2K("2021-05-01"), Moment(2021, 5, 1));
  EXPECT_EQ(StrToDateTimeY2K("26-05-01"), Moment(2026, 5, 1));
  EXPECT_EQ(StrToDateTimeY2K("28-05-01"), Moment(1928, 5, 1));
  for (const char* bad : {"", "   ", "2021-13-01", "2021-02-29", "2021-05-01 24:00:00", "2021-05-01x",
                          "2021-05-01 10:00:00 x", "2021-05", "6-5-99 10:00", "2021-05-01 9:"}) {
    EXPECT_THROW(StrToDateTimeY2K(bad), plat::EConvertError) << bad;
  }
}

// Every text the writers produce reads back, in many regional formats.
TEST_F(DateTexts, ReaderReadsBackEveryWrittenTextInManyFormats) {
  At(2026, 3, 1, 9, 0);
  const std::pair<const char*, const char*> formats[] = {
      {"yyyy-mm-dd", "hh:nn:ss"}, {"dd.mm.yyyy", "hh:nn:ss"},      {"m/d/yyyy", "h:nn:ss ampm"},
      {"d/m/yyyy", "hh:nn"},      {"yyyy/mm/dd", "hh:nn:ss am/pm"}, {"dd. mm. yyyy", "h:nn:ss"},
      {"ddmmyyyy", "hhnnss"},     {"dmyyyy", "hns"},     {"'Day' d 'of' m yyyy", "h 'h' nn"},
  };
  const TDateTime values[] = {
      Moment(2005, 3, 5),          Moment(1999, 12, 31, 23, 59, 59), Moment(2026, 12, 1, 12, 0),
      Moment(2026, 1, 9, 0, 30, 5), Moment(1980, 1, 1),              Moment(2000, 2, 29, 0, 0, 1),
      Moment(2150, 7, 4, 1, 2, 3),
  };
  for (const auto& [date, time] : formats) {
    ASSERT_TRUE(plat::SetShortDateFormat(date)) << date;
    ASSERT_TRUE(plat::SetLongTimeFormat(time)) << time;
    bool withSeconds = std::string(time).find('s') != std::string::npos;
    for (TDateTime v : values) {
      std::string text = DateTimeToStrY2K(v);
      SCOPED_TRACE(std::string(date) + " / " + time + ": " + text);
      TDateTime expected = v;
      if (!withSeconds) expected = plat::ComposeDateTime(std::trunc(v), std::floor((v - std::trunc(v)) * 1440 + 1e-9) / 1440);
      EXPECT_NEAR(StrToDateTimeY2K(text), expected, 1e-9);
      EXPECT_EQ(StrToDateTimeY2K(DateToStrY2K(v)), std::trunc(v));
    }
  }
}

TEST_F(DateTexts, UnixTimeIsUtcShownInLocalTime) {
  const std::pair<std::string, std::string> cases[] = {
      {"1000000000", "2001-09-09 01:46:40"},
      {"0", "1970-01-01"},
      {"-1", "1969-12-31 23:59:59"},
      {"1700000000", "2023-11-14 22:13:20"},
      {"3000000000", "2065-01-24 05:20:00"},  // after 2038
      {"253402300799", "9999-12-31 23:59:59"},
      {"253402300800", kFallback},
      {"9223372036854775807", kFallback},
      {"-9223372036854775808", kFallback},
      {"99999999999999999999", kFallback},
      {"abc", kFallback},
      {"", kFallback},
      {" 1", kFallback},
      {"1 ", kFallback},
      {"12a", kFallback},
      {"+5", "1970-01-01 00:00:05"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(UnixTimeToDateStr(text), expected) << text;

  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(UnixTimeToDateStr("0"), "1970-01-01 01:00:00");
  EXPECT_EQ(UnixTimeToDateStr("1000000000"), "2001-09-09 03:46:40");
  EXPECT_EQ(UnixTimeToDateStr("-3600"), "1970-01-01");
}

TEST_F(DateTexts, UnixListDatesOn20050615) {
  const std::pair<std::string, std::string> cases[] = {
      {"Mar 5 12:30", "2005-03-05 12:30:00"},
      {"Dec 31 23:59", "2004-12-31 23:59:00"},  // more than two days ahead
      {"Jun 17 12:00", "2005-06-17 12:00:00"},  // exactly two days ahead: kept
      {"Jun 17 12:01", "2004-06-17 12:01:00"},
      {"Jun 18 09:00", "2004-06-18 09:00:00"},
      {"Mar 15 1999", "1999-03-15"},
      {"Mar 5 9:30", "2005-03-05"},  // "9:" is no number: 00:00
      {"Mar 5 2150", "2150-03-05"},  // a stated year stays, also ahead
      {"Jun 18 2005", "2005-06-18"},
      {"Mar 5 1601", "1601-03-05"},
      {"Jan 1 00:00", "2005-01-01"},
      {"January 31 2001", "2001-01-31"},
      {"Jun 3 2001", "2001-06-03"},
      {"Jul 4 2001", "2001-07-04"},
      {"Feb 2 2001", "2001-02-02"},
      {"Apr 2 2001", "2001-04-02"},
      {"Aug 2 2001", "2001-08-02"},
      {"May 2 2001", "2001-05-02"},
      {"Sep 2 2001", "2001-09-02"},
      {"Oct 2 2001", "2001-10-02"},
      {"Nov 2 2001", "2001-11-02"},
      {"Dec 2 2001", "2001-12-02"},
      {"Mar   5 1999", "1999-03-05"},
      {"Mar 5 99", "1999-03-05"},
      {"mar 5 1999", kFallback},
      {"Xyz 5 1999", kFallback},
      {"Mar", kFallback},
      {"Mar ", kFallback},
      {"Mar 5 12:75", kFallback},
      {"Mar 5 24:00", kFallback},
      {"Apr 31 1999", kFallback},
      {"Mar x5 1999", kFallback},
      {"Mar 5 19x9", kFallback},
      {"Mar 5", kFallback},
      {"", kFallback},
      {"Mar 5 " + std::string(100000, ' ') + "1999", "1999-03-05"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(UnixListDateToStr(text), expected) << text.substr(0, 40);
}

TEST_F(DateTexts, AListingsDatesUseTheFormatsAndTimeOfItsStart) {
  const TListingDates dates;  // 2005-06-15 12:00, yyyy-mm-dd and hh:nn:ss
  ASSERT_TRUE(plat::SetShortDateFormat("dd.mm.yyyy"));
  At(2006, 1, 1, 0, 0);
  {
    const TListingDatesInUse use(dates);
    EXPECT_EQ(UnixListDateToStr("Dec 31 23:59"), "2004-12-31 23:59:00");  // ahead of the listing's start
    EXPECT_EQ(UnixListDateToStr("Mar 5 12:30"), "2005-03-05 12:30:00");
    EXPECT_EQ(DosListDateToStr("06-15-99", "01:02PM"), "1999-06-15 13:02:00");
    EXPECT_EQ(UnixListDateToStr("Mar 5"), kFallback);
    // Repeated and alternating texts (a folder's lines share their dates)
    // each keep their own conversion.
    EXPECT_EQ(UnixListDateToStr("Mar 5 12:30"), "2005-03-05 12:30:00");
    EXPECT_EQ(UnixListDateToStr("Mar 5 12:30"), "2005-03-05 12:30:00");
    EXPECT_EQ(UnixListDateToStr("Mar 5"), kFallback);
    EXPECT_EQ(UnixListDateToStr("Dec 31 23:59"), "2004-12-31 23:59:00");
  }
  // A later listing converts with its own start, also a text the last one
  // converted.
  {
    const TListingDates later;  // 2006-01-01 00:00, dd.mm.yyyy
    const TListingDatesInUse use(later);
    EXPECT_EQ(UnixListDateToStr("Dec 31 23:59"), "31.12.2005 23:59:00");
  }
  // Outside a listing: the formats and the time of now.
  EXPECT_EQ(UnixListDateToStr("Dec 31 23:59"), "31.12.2005 23:59:00");
  EXPECT_EQ(UnixListDateToStr("Jan 1 00:00"), "01.01.2006");
}

TEST_F(DateTexts, UnixListDatesNearNewYearAndLeapDays) {
  At(2004, 1, 10, 0, 0);
  EXPECT_EQ(UnixListDateToStr("Feb 29 10:00"), kFallback);  // would be 2003-02-29
  At(2024, 6, 15, 12, 0);
  EXPECT_EQ(UnixListDateToStr("Mar 5 12:30"), "2024-03-05 12:30:00");
  EXPECT_EQ(UnixListDateToStr("Mar 5 2024"), "2024-03-05");
  At(2026, 12, 31, 23, 0);
  EXPECT_EQ(UnixListDateToStr("Jan 2 10:00"), "2026-01-02 10:00:00");
  // A file dated next year keeps the year the line states.
  EXPECT_EQ(UnixListDateToStr("Jan 03 2027"), "2027-01-03");
  EXPECT_EQ(UnixListDateToStr("Feb 03 2030"), "2030-02-03");
  // The year of a time form is the start-up year, also after New Year.
  At(2027, 1, 1, 10, 0);
  SetCurrentYearText("2026");
  EXPECT_EQ(UnixListDateToStr("Dec 31 23:00"), "2026-12-31 23:00:00");
  EXPECT_EQ(UnixListDateToStr("Jan 1 09:00"), "2026-01-01 09:00:00");
}

TEST_F(DateTexts, DosListDates) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"06-15-99", "10:30PM", "1999-06-15 22:30:00"},
      {"06-15-2001", "01:05AM", "2001-06-15 01:05:00"},
      {"09-02-02", "03:47PM", "2002-09-02 15:47:00"},
      {"09-02-02", "12:09AM", "2002-09-02 00:09:00"},
      {"09-02-02", "12:00PM", "2002-09-02 12:00:00"},
      {"09-02-02", "11:59 pm", "2002-09-02 23:59:00"},
      {"12-31-05", "23:59", "2005-12-31 23:59:00"},
      {"06-15-99", "", "1999-06-15"},
      {"06-15-99", "<DIR>", "1999-06-15"},
      {"6-15-99", "10:00", "1999-06-15 10:00:00"},
      {"6-5-99", "9:05", "1999-06-05 09:05:00"},
      {"2002-09-02", "03:47PM", "2002-09-02 15:47:00"},
      {"06/15/1999", "10:00", "1999-06-15 10:00:00"},
      {"06-15-2150", "10:00", "2150-06-15 10:00:00"},
      {"01-01-1601", "12:00AM", "1601-01-01"},
      {"01-01-1899", "", "1899-01-01"},
      {"06-15-06", "10:00", "2006-06-15 10:00:00"},
      {"06-15-07", "10:00", "1907-06-15 10:00:00"},
      {"02-29-00", "", "2000-02-29"},
      {"02-29-01", "", kFallback},
      {"13-01-99", "10:00", kFallback},
      {"06-15-99", "24:00", kFallback},
      {"06-15-99", "10:60", kFallback},
      {"06-15-99", "13:00PM", kFallback},
      {"06-15-99", "00:30AM", kFallback},
      {"00-15-99", "", kFallback},
      {"06-15", "", kFallback},
      {"06-15-99-1", "", kFallback},
      {"061599", "", kFallback},
      {"ab-cd-ef", "", kFallback},
      {"", "", kFallback},
      {"123-1-99", "", kFallback},
  };
  for (const auto& [date, time, expected] : cases) EXPECT_EQ(DosListDateToStr(date, time), expected) << date << " " << time;
}

TEST_F(DateTexts, FallbackIsTheDateAlone) {
  EXPECT_EQ(FallbackDateText(), "1980-01-01");
  EXPECT_EQ(FallbackDate(), 29221);
  ASSERT_TRUE(plat::SetShortDateFormat("dd.mm.yyyy"));
  EXPECT_EQ(UnixListDateToStr("nonsense"), "01.01.1980");
}

TEST_F(DateTexts, CalendarParts) {
  const std::tuple<double, int, int, int> cases[] = {
      {0, 1899, 12, 30}, {29221, 1980, 1, 1}, {36585, 2000, 2, 29}, {-693593, 1, 1, 1},
      {2958465, 9999, 12, 31}, {0.99, 1899, 12, 30}, {-1.5, 1899, 12, 29}, {36585.999999, 2000, 2, 29},
  };
  for (const auto& [value, y, m, d] : cases) {
    std::uint16_t Y = 0, M = 0, D = 0;
    DecodeDateParts(value, Y, M, D);
    EXPECT_EQ((std::tuple<int, int, int>{Y, M, D}), (std::tuple{y, m, d})) << value;
    EXPECT_EQ(EncodeDateParts(Y, M, D), std::trunc(value)) << value;
  }
  for (double outside : {-700000.0, -693594.0, 1e300, -1e300, std::nan("")}) {
    std::uint16_t Y = 7, M = 8, D = 9;
    DecodeDateParts(outside, Y, M, D);
    EXPECT_EQ((std::tuple<int, int, int>{Y, M, D}), (std::tuple{7, 8, 9})) << outside;
  }
}

TEST_F(DateTexts, CalendarPartsAgreeWithTheCalendarEverywhere) {
  for (std::int64_t day = -693593; day <= 2958465; day += 97) {
    plat::DateTimeParts p;
    ASSERT_TRUE(plat::DecodeDateTime(static_cast<double>(day), p));
    std::uint16_t Y = 0, M = 0, D = 0;
    DecodeDateParts(static_cast<double>(day), Y, M, D);
    ASSERT_EQ((std::tuple<int, int, int>{Y, M, D}), (std::tuple{p.Year, p.Month, p.Day})) << day;
    ASSERT_EQ(EncodeDateParts(Y, M, D), day);
  }
}

TEST_F(DateTexts, TodayAndTheStartUpYear) {
  At(2026, 12, 31, 23, 59);
  EXPECT_EQ(TodayDate(), Moment(2026, 12, 31));
  EXPECT_EQ(CurrentYearText(), "2026");
}

}  // namespace
