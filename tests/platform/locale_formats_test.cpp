#include "platform/locale_formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/date_time.h"

namespace {

using namespace plat;

TEST(LocaleFormats, StrftimeDateFormatsBecomePatternsWithFourDigitYears) {
  const std::pair<const char*, const char*> cases[] = {
      {"%m/%d/%y", "mm/dd/yyyy"}, {"%d.%m.%y", "dd.mm.yyyy"}, {"%Y-%m-%d", "yyyy-mm-dd"},
      {"%d/%m/%Y", "dd/mm/yyyy"}, {"%e. %m. %Y", "d. mm. yyyy"}, {"%D", "mm/dd/yyyy"},
      {"%F", "yyyy-mm-dd"},       {"%Ey-%Om-%d", "yyyy-mm-dd"}, {"%d de %m", "dd\" de \"mm"},
      {"%d %b %Y", ""},           {"%A %d", ""},               {"%d %", ""},
  };
  for (const auto& [format, pattern] : cases) EXPECT_EQ(DatePatternFromStrftime(format), pattern) << format;
}

TEST(LocaleFormats, StrftimeTimeFormatsBecomePatterns) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"%H:%M:%S", "", "hh:nn:ss"},
      {"%I:%M:%S %p", "", "hh:nn:ss ampm"},
      {"%l:%M %P", "", "h:nn am/pm"},
      {"%T", "", "hh:nn:ss"},
      {"%R", "", "hh:nn"},
      {"%r", "%I:%M:%S %p", "hh:nn:ss ampm"},
      {"%r", "%r", ""},
      {"%H.%M.%S %Z", "", ""},
      {"%Hh%M", "", "hh\"h\"nn"},
  };
  for (const auto& [format, ampm, pattern] : cases) EXPECT_EQ(TimePatternFromStrftime(format, ampm), pattern) << format;
}

TEST(LocaleFormats, SettingsChangeAtRunTimeAndRefuseWhatIsNoDateOrTime) {
  ASSERT_TRUE(SetShortDateFormat("dd.mm.yyyy"));
  ASSERT_TRUE(SetLongTimeFormat("hh:nn"));
  EXPECT_EQ(ShortDateFormat(), "dd.mm.yyyy");
  EXPECT_EQ(LongTimeFormat(), "hh:nn");
  for (const char* bad : {"", "dd.mm", "dd.mmm.yyyy", "hh:nn", "yyyy-mm-dd hh:nn", "'dd.mm.yyyy"})
    EXPECT_FALSE(SetShortDateFormat(bad)) << bad;
  for (const char* bad : {"", "hh", "yyyy hh:nn", "hhh:nn"}) EXPECT_FALSE(SetLongTimeFormat(bad)) << bad;
  EXPECT_EQ(ShortDateFormat(), "dd.mm.yyyy");
  EXPECT_EQ(LongTimeFormat(), "hh:nn");
  UseRegionalFormats();
}

TEST(LocaleFormats, TheCLocaleGivesAFourDigitYear) {
  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  UseRegionalFormats();
  EXPECT_EQ(ShortDateFormat(), "mm/dd/yyyy");
  EXPECT_EQ(LongTimeFormat(), "hh:nn:ss");
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  UseRegionalFormats();
}

TEST(DateTimeValues, PatternsWriteAndRead) {
  DateTimeParts p;
  p.Year = 2026, p.Month = 3, p.Day = 5, p.Hour = 0, p.Minute = 7, p.Second = 9;
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-mm-dd", "2026-03-05"}, {"d/m/yy", "5/3/2026"},         {"h:nn:ss ampm", "12:07:09 AM"},
      {"hh:mm", "00:07"},          {"h:n am/pm", "12:7 am"},        {"'d' d", "d 5"},
  };
  for (const auto& [pattern, text] : cases) EXPECT_EQ(FormatDateTimeParts(pattern, p), text) << pattern;
  p.Hour = 13;
  EXPECT_EQ(FormatDateTimeParts("h:nn ampm", p), "1:07 PM");
  EXPECT_EQ(FormatDateTimeParts("hhh", p), "");

  ReadFields f;
  ASSERT_TRUE(ReadDateByPattern("5/3/2026", "d/m/yyyy", f));
  EXPECT_EQ((std::tuple{f.Year, f.Month, f.Day}), (std::tuple{2026, 3, 5}));
  ASSERT_TRUE(ReadTimeByPattern("12:07:09 am", "h:nn:ss ampm", f));
  EXPECT_EQ((std::tuple{f.Hour, f.Minute, f.Second}), (std::tuple{0, 7, 9}));
  ASSERT_TRUE(ReadTimeByPattern("1:07 PM", "h:nn:ss ampm", f));  // seconds may be left out
  EXPECT_EQ((std::tuple{f.Hour, f.Minute, f.Second}), (std::tuple{13, 7, 0}));
  for (const char* bad : {"5/3/", "5/3/20265", "x5/3/2026", "5/3/2026 ", "05/003/2026"})
    EXPECT_FALSE(ReadDateByPattern(bad, "d/m/yyyy", f)) << bad;
  for (const char* bad : {"13:00 PM", "0:00 AM", "9:", "12:30:", "12:30 XM"})
    EXPECT_FALSE(ReadTimeByPattern(bad, "h:nn:ss ampm", f)) << bad;
}

TEST(DateTimeValues, EncodeDecodeAndCompose) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1980, 1, 1), 29221);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_THROW(EncodeDate(2021, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_EQ(ComposeDateTime(-1, 0.25), -1.25);
  EXPECT_EQ(ComposeDateTime(2, 0.25), 2.25);
  DateTimeParts p;
  ASSERT_TRUE(DecodeDateTime(-1.25, p));
  EXPECT_EQ((std::tuple{p.Year, p.Month, p.Day, p.Hour}), (std::tuple{1899, 12, 29, 6}));
  ASSERT_TRUE(DecodeDateTime(EncodeDate(2026, 1, 1) + EncodeTime(12, 30, 0, 0) - 1e-10, p));
  EXPECT_EQ((std::tuple{p.Hour, p.Minute, p.Second, p.Millisecond}), (std::tuple{12, 30, 0, 0}));
  EXPECT_FALSE(DecodeDateTime(3e6, p));
  ASSERT_TRUE(SetShortDateFormat("dd.mm.yyyy"));
  ASSERT_TRUE(SetLongTimeFormat("hh:nn:ss"));
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 31) + EncodeTime(9, 5, 7, 0)), "31.12.2026 09:05:07");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 31)), "31.12.2026");
  EXPECT_EQ(DateToStr(EncodeDate(2026, 12, 31) + 0.5), "31.12.2026");
  EXPECT_EQ(TimeToStr(0.5), "12:00:00");
  EXPECT_EQ(DateTimeToStr(1e9), "");
  UseRegionalFormats();
  EXPECT_FALSE(DecodeDateTime(-1e300, p));
}

}  // namespace
