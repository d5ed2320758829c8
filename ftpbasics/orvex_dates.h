#pragma once
// Date texts of listings and the directory cache. Every date a listing
// carries becomes a date-time text: the date in the short date format and,
// unless the time of day is 00:00:00, a blank and the time in the long time
// format (platform/locale_formats.h). A date that cannot be read becomes
// the fallback date 1980-01-01 00:00.
//
// The year window: four-digit years (1000 and later) stay; a two-digit year
// (0 to 99) takes the century that puts it no later than next year (in
// 2026, 26 is 2026, 27 is 2027 and 28 is 1928); years from 100 to 999 gain
// 1900.
#include <cstdint>
#include <string>

#include "platform/date_time.h"

using TDateTime = plat::TDateTime;

// The year through the window, seen from the local year now.
std::uint16_t WindowYear(std::uint16_t Year);
// The same seen from a given current year (tests and callers that already
// hold the year).
std::uint16_t WindowYearAt(std::uint16_t Year, int CurrentYear);

// The value's date (after rounding to whole milliseconds), the year taken
// through the window. All three are 0 for a value outside the calendar.
void DecodeDateY2K(TDateTime Value, std::uint16_t& Year, std::uint16_t& Month, std::uint16_t& Day);
// The date at 00:00 with the year through the window first; raises
// plat::EConvertError for an impossible date.
TDateTime EncodeDateY2K(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day);

// Date text / date-time text of the windowed date. Raise plat::EConvertError
// for a value outside the calendar or when the window makes the date
// impossible (0400-02-29 would become 2300-02-29).
std::string DateToStrY2K(TDateTime Value);
std::string DateTimeToStrY2K(TDateTime Value);

// Reads a date text, optionally followed by a time, in the current formats,
// the year through the window. Raises plat::EConvertError when unreadable.
// It reads back every text DateTimeToStrY2K and DateToStrY2K write.
TDateTime StrToDateTimeY2K(const std::string& Text);

// Listing-date converters. They never raise: an unreadable date gives the
// fallback date's text.
// Seconds since 1970-01-01 00:00:00 UTC (64-bit), shown in local time.
std::string UnixTimeToDateStr(const std::string& Text);
// "Mar 5 12:30" (this year, or last year when that lies more than two days
// ahead) or "Mar 5 1999" (that year, also when it lies ahead).
std::string UnixListDateToStr(const std::string& Text);
// A DOS listing date (month-day-year with two or four year digits, or
// year-month-day, padded or not) and time (hours:minutes, optionally AM/PM).
std::string DosListDateToStr(const std::string& DateText, const std::string& TimeText);

// What the dates of one listing are converted with, taken once when the
// listing starts: the short date and long time formats read and prepared,
// the local time now and its year. While a TListingDatesInUse for it lives
// on the thread, the year window, the date-time texts and the listing-date
// converters use it instead of reading the formats and the clock for every
// line.
class TListingDates {
 public:
  TListingDates();
  const plat::TPreparedDateFormat& DateFormat() const { return date_; }
  const plat::TPreparedDateFormat& TimeFormat() const { return time_; }
  TDateTime Now() const { return now_; }
  int Year() const { return year_; }
  const std::string& YearText() const { return yearText_; }
  // The last Unix listing date converted with these settings: the lines of
  // a folder mostly share their dates, and the text is then converted once.
  bool RecallUnixDate(const std::string& Text, std::string& Result) const;
  void KeepUnixDate(const std::string& Text, const std::string& Result) const;

 private:
  plat::TPreparedDateFormat date_;
  plat::TPreparedDateFormat time_;
  TDateTime now_;
  int year_;
  std::string yearText_;
  mutable bool unixKept_ = false;
  mutable std::string unixText_;
  mutable std::string unixResult_;
};

class TListingDatesInUse {
 public:
  explicit TListingDatesInUse(const TListingDates& Dates);
  ~TListingDatesInUse();
  TListingDatesInUse(const TListingDatesInUse&) = delete;
  TListingDatesInUse& operator=(const TListingDatesInUse&) = delete;

 private:
  const TListingDates* previous_;
};

// The fallback date as a value and as its date-time text.
TDateTime FallbackDate();
std::string FallbackDateText();

// Calendar arithmetic without the window.
// Gregorian date of the value's whole part; outputs stay as they were for a
// value before 0001-01-01 or too large for the calendar.
void DecodeDateParts(TDateTime Value, std::uint16_t& Year, std::uint16_t& Month, std::uint16_t& Day);
// Days from 1899-12-30, computed without checking the date.
std::int32_t EncodeDateParts(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day);
// Today's local date at 00:00.
TDateTime TodayDate();

// The local year when the program started, as decimal text ("2026"). Set at
// first use; tests may fix it.
std::string CurrentYearText();
void SetCurrentYearText(const std::string& Text);
