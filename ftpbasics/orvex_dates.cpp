/*
 * Turns the dates of Unix and DOS listings into date-time texts, reads such texts back, and does
 * calendar arithmetic on day counts. The listing converters parse their text into numbers, pass
 * them through the year window, encode them and write them with DateTimeToStrY2K; what fails on
 * the way becomes the fallback date's text. A thread-local pointer, set by TListingDatesInUse,
 * decides whether the year, the time now and the formats come from one listing's snapshot or are
 * read at each call. The current year text is shared by all threads under a mutex.
 */
#include "ftpbasics/orvex_dates.h"

#include <cmath>
#include <mutex>

#include "platform/locale_formats.h"
#include "platform/number_text.h"
#include "platform/wall_clock.h"

namespace {

// The mutex and the text must stay above g_yearTaken: objects at namespace scope are initialised
// in the order they are defined, and its initialiser uses both.
std::mutex g_yearMutex;
std::string g_currentYearText;

std::string YearNowText() { return std::to_string(plat::LocalNow().Year); }

// The listing whose dates this thread converts now, if any.
thread_local const TListingDates* g_listingDates = nullptr;

TDateTime NowForDates() { return g_listingDates ? g_listingDates->Now() : plat::Now(); }

// Taken when the program starts, as the unit's start-up did.
const bool g_yearTaken = [] {
  std::lock_guard<std::mutex> lock(g_yearMutex);
  if (g_currentYearText.empty()) g_currentYearText = YearNowText();
  return true;
}();

// Strips blanks only; a tab stays in the text and makes the digit checks further down fail.
std::string Trim(const std::string& text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

// Characters From..From+Count-1 (counted from 1), as many as exist.
std::string Copy(const std::string& text, std::size_t from, std::size_t count) {
  if (from < 1 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

bool ReadInt(const std::string& text, std::int32_t& value) { return plat::TryStrToInt(text, value); }

// The date-time value of a date and a time, false when either is impossible
// (the date after the window).
bool TryCompose(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                TDateTime& value) {
  // Comes before the cast to 16 bits, which would turn 65562 into 26 and let it pass as a year.
  if (year < 0 || year > 0xFFFF || month < 0 || month > 0xFFFF || day < 0 || day > 0xFFFF) return false;
  TDateTime date = 0, time = 0;
  // The window comes before the encoding, so 29 February is judged in the year that is finally
  // used.
  std::uint16_t y = WindowYear(static_cast<std::uint16_t>(year));
  if (!plat::TryEncodeDate(y, month, day, date)) return false;
  if (!plat::TryEncodeTime(hour, minute, 0, 0, time)) return false;
  value = plat::ComposeDateTime(date, time);
  return true;
}

std::string TextOrFallback(TDateTime value) {
  try {
    return DateTimeToStrY2K(value);
  } catch (const plat::EConvertError&) {
    return FallbackDateText();
  }
}

// The parts of the value with the windowed year; false outside the calendar.
bool WindowedParts(TDateTime value, plat::DateTimeParts& parts) {
  if (!plat::DecodeDateTime(value, parts)) return false;
  // Month and day stay as decoded, so 29 February can end up in a year without one. Code that
  // writes a text goes through CheckedWindowedParts for that reason.
  parts.Year = WindowYear(static_cast<std::uint16_t>(parts.Year));
  return true;
}

// Tells the English month names apart by as few letters as needed: the second for Jan, the third
// for Jun against Jul and Mar against May. Case counts, and a position past the end reads as '\0'.
// 0 means no month.
int MonthFromName(const std::string& text) {
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  switch (at(0)) {
    case 'J':
      if (at(1) == 'a') return 1;
      return at(2) == 'n' ? 6 : 7;
    case 'F': return 2;
    case 'M': return at(2) == 'r' ? 3 : 5;
    case 'A': return at(1) == 'p' ? 4 : 8;
    case 'S': return 9;
    case 'O': return 10;
    case 'N': return 11;
    case 'D': return 12;
    default: return 0;
  }
}

// Splits the text by position. "Mar 5 12:30" gives month 3 and the rest "5 12:30"; the first two
// characters, trimmed, are the day, and "12:30" remains. False, or an exception, makes the caller
// use the fallback.
bool UnixListDate(const std::string& text, std::string& result) {
  const int month = MonthFromName(text);
  if (month == 0) return false;
  std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  std::string rest = text.substr(blank + 1);
  // When the rest is all blanks the search gives npos; the min turns that into the whole length,
  // so the text becomes empty and is refused on the next line.
  rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
  if (rest.empty()) return false;

  const std::string dayText = Trim(Copy(rest, 1, 2));
  // A two-digit day is followed by a blank of its own ("15 12:30", drop 3); a one-digit day
  // already took that blank into its two characters ("5 12:30", drop 2).
  rest.erase(0, rest.size() >= 3 && rest[2] == ' ' ? 3 : 2);

  std::string yearText;
  std::int32_t hour = 0, minute = 0;
  const bool timeForm = rest.find(':') != std::string::npos;
  if (timeForm) {
    yearText = g_listingDates ? g_listingDates->YearText() : CurrentYearText();
    rest = Trim(rest);
    // Hour and minute are taken from fixed places, characters 1-2 and 4-5. If either cannot be
    // read both become 0, and the date is still used.
    if (!ReadInt(Copy(rest, 1, 2), hour) || !ReadInt(Copy(rest, 4, 2), minute)) hour = minute = 0;
  } else {
    yearText = Trim(rest);
  }
  std::int32_t day = 0, year = 0;
  if (!ReadInt(dayText, day) || !ReadInt(yearText, year)) return false;
  TDateTime value = 0;
  if (!TryCompose(year, month, day, hour, minute, value)) return false;
  // A date without a year that lies ahead belongs to last year. A date that
  // states its year stays in it, also when it lies ahead.
  if (timeForm && value > NowForDates() + 2.0) {
    // On 10 January 2026, "Dec 30 12:30" first becomes 2026-12-30, which lies ahead, and so
    // 2025-12-30. A 29 February moved into a year without one fails here.
    if (!TryCompose(year - 1, month, day, hour, minute, value)) return false;
  }
  result = DateTimeToStrY2K(value);
  return true;
}

bool DigitsOnly(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Three numbers split at single non-digit separators ("06-15-99",
// "6/5/1999", "2002-09-02").
bool SplitDate(const std::string& text, std::string parts[3]) {
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    parts[i] = text.substr(start, end - start);
    // At most four digits per part keeps each number far inside 32 bits. An empty part, as between
    // two separators in a row, is refused too.
    if (!DigitsOnly(parts[i]) || parts[i].size() > 4) return false;
    if (i < 2) {
      if (end >= text.size()) return false;
      start = end + 1;
    } else if (end != text.size()) {
      return false;
    }
  }
  return true;
}

// DosListDate treats the two failures differently: after Unreadable the date is kept with 00:00,
// after Impossible the whole date is given up.
enum class TimeRead { Ok, Unreadable, Impossible };

// "hh:mm", optionally followed (with or without a blank) by AM or PM. A
// text that is not such a time counts as 00:00, as an empty one does.
TimeRead DosTime(const std::string& text, std::int32_t& hour, std::int32_t& minute) {
  std::string t = Trim(text);
  // Set first and changed again only on full success, so each early return leaves 00:00.
  hour = minute = 0;
  if (t.empty()) return TimeRead::Ok;
  int marker = 0;
  if (t.size() >= 2) {
    // Clearing this bit turns an ASCII lower-case letter into its capital, so "pm" matches as "PM"
    // does.
    char a = static_cast<char>(t[t.size() - 2] & ~0x20);
    char m = static_cast<char>(t[t.size() - 1] & ~0x20);
    if ((a == 'A' || a == 'P') && m == 'M') {
      marker = a == 'A' ? 1 : 2;
      t = Trim(t.substr(0, t.size() - 2));
    }
  }
  std::size_t colon = t.find(':');
  // One or two characters before the colon and exactly two after it: "9:05" passes, "9:5" and
  // "12:30:15" do not.
  if (colon == std::string::npos || colon == 0 || colon > 2 || t.size() - colon - 1 != 2) return TimeRead::Unreadable;
  std::int32_t h = 0, m = 0;
  if (!DigitsOnly(t.substr(0, colon)) || !DigitsOnly(t.substr(colon + 1)) || !ReadInt(t.substr(0, colon), h) ||
      !ReadInt(t.substr(colon + 1), m))
    return TimeRead::Unreadable;
  if (marker != 0) {
    if (h < 1 || h > 12) return TimeRead::Impossible;
    // The remainder maps 12 to 0 before the afternoon hours are added: 12 AM is 0, 12 PM is 12 and
    // 3 PM is 15.
    h %= 12;
    if (marker == 2) h += 12;
  }
  if (h > 23 || m > 59) return TimeRead::Impossible;
  hour = h;
  minute = m;
  return TimeRead::Ok;
}

bool DosListDate(const std::string& dateText, const std::string& timeText, std::string& result) {
  std::string parts[3];
  if (!SplitDate(Trim(dateText), parts)) return false;
  std::int32_t a = 0, b = 0, c = 0;
  if (!ReadInt(parts[0], a) || !ReadInt(parts[1], b) || !ReadInt(parts[2], c)) return false;
  std::int32_t year, month, day;
  // The length of the first part alone chooses the order: "2002-09-02" is 2 September 2002,
  // "6/5/1999" is 5 June 1999.
  if (parts[0].size() == 4) {
    year = a, month = b, day = c;  // year-month-day
  } else {
    if (parts[0].size() > 2 || parts[1].size() > 2) return false;
    month = a, day = b, year = c;  // month-day-year
  }
  std::int32_t hour = 0, minute = 0;
  if (DosTime(timeText, hour, minute) == TimeRead::Impossible) return false;
  TDateTime value = 0;
  if (!TryCompose(year, month, day, hour, minute, value)) return false;
  result = DateTimeToStrY2K(value);
  return true;
}

}  // namespace

std::uint16_t WindowYearAt(std::uint16_t Year, int CurrentYear) {
  // A four-digit year is the year: a zero file time shows as 1601, and
  // moving it to 3501 would put it in the far future.
  if (Year >= 1000) return Year;
  // Covers years counted from 1900: 126 becomes 2026.
  if (Year >= 100) return static_cast<std::uint16_t>(Year + 1900);
  // The two digits are first put in the century of next year, then moved back if they lie beyond
  // it. Seen from 2099, latest is 2100: 0 gives 2100, while 99 gives 2199 and so 2099.
  const int latest = CurrentYear + 1;
  int year = latest - latest % 100 + Year;
  if (year > latest) year -= 100;
  // Reached only when latest is below 100: with latest 50, a year 60 drops to -40 and is brought
  // back to 60.
  if (year < 0) year += 100;
  return static_cast<std::uint16_t>(year);
}

std::uint16_t WindowYear(std::uint16_t Year) {
  return WindowYearAt(Year, g_listingDates ? g_listingDates->Year() : plat::LocalNow().Year);
}

// Reads the current formats, clock and year text directly, even while another listing is in use on
// this thread, so a nested listing does not inherit the outer snapshot.
TListingDates::TListingDates()
    : date_(plat::ShortDateFormat()),
      time_(plat::LongTimeFormat()),
      now_(plat::Now()),
      year_(plat::LocalNow().Year),
      yearText_(CurrentYearText()) {}

bool TListingDates::RecallUnixDate(const std::string& Text, std::string& Result) const {
  // unixKept_ tells "nothing kept yet" from a kept empty text.
  if (!unixKept_ || Text != unixText_) return false;
  Result = unixResult_;
  return true;
}

// Replaces the single remembered pair. It writes mutable members without a lock, so one object
// must not serve two threads at once.
void TListingDates::KeepUnixDate(const std::string& Text, const std::string& Result) const {
  unixText_ = Text;
  unixResult_ = Result;
  unixKept_ = true;
}

// Dates is held by address and must outlive this object. Uses may nest, but must end in reverse
// order and on the thread that began them, since the pointer is thread-local.
TListingDatesInUse::TListingDatesInUse(const TListingDates& Dates) : previous_(g_listingDates) {
  g_listingDates = &Dates;
}

TListingDatesInUse::~TListingDatesInUse() { g_listingDates = previous_; }

void DecodeDateY2K(TDateTime Value, std::uint16_t& Year, std::uint16_t& Month, std::uint16_t& Day) {
  plat::DateTimeParts p;
  if (!WindowedParts(Value, p)) {
    Year = Month = Day = 0;
    return;
  }
  Year = static_cast<std::uint16_t>(p.Year);
  Month = static_cast<std::uint16_t>(p.Month);
  Day = static_cast<std::uint16_t>(p.Day);
}

TDateTime EncodeDateY2K(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day) {
  return plat::EncodeDate(WindowYear(Year), Month, Day);
}

namespace {

// The windowed parts, re-encoded so that an impossible windowed date raises.
plat::DateTimeParts CheckedWindowedParts(TDateTime value) {
  plat::DateTimeParts p;
  if (!WindowedParts(value, p)) throw plat::EConvertError("Invalid date-time value");
  if (!plat::IsValidDate(p.Year, p.Month, p.Day))
    throw plat::EConvertError("Invalid argument to date encode: " + std::to_string(p.Year) + "-" +
                              std::to_string(p.Month) + "-" + std::to_string(p.Day));
  return p;
}

}  // namespace

namespace {

std::string WriteParts(const plat::TPreparedDateFormat& Date, const plat::TPreparedDateFormat* Time,
                       const plat::DateTimeParts& p) {
  std::string text;
  Date.AppendTo(text, p);
  if (Time) {
    text += ' ';
    Time->AppendTo(text, p);
  }
  return text;
}

// The date, and with WithTime a blank and the time, in the listing's
// prepared formats or else in the formats of now.
std::string WriteDateTime(const plat::DateTimeParts& p, bool WithTime) {
  // The prepared formats are borrowed from the listing in use; without one, they are prepared anew
  // on every call.
  if (g_listingDates) return WriteParts(g_listingDates->DateFormat(), WithTime ? &g_listingDates->TimeFormat() : nullptr, p);
  const plat::TPreparedDateFormat date(plat::ShortDateFormat());
  if (!WithTime) return WriteParts(date, nullptr, p);
  const plat::TPreparedDateFormat time(plat::LongTimeFormat());
  return WriteParts(date, &time, p);
}

}  // namespace

std::string DateToStrY2K(TDateTime Value) {
  plat::DateTimeParts p = CheckedWindowedParts(Value);
  // Cleared so that the date format cannot bring a time of day into the text.
  p.Hour = p.Minute = p.Second = p.Millisecond = 0;
  return WriteDateTime(p, false);
}

std::string DateTimeToStrY2K(TDateTime Value) {
  const plat::DateTimeParts p = CheckedWindowedParts(Value);
  // Milliseconds alone do not count: half a second past midnight is written as a date without a
  // time.
  return WriteDateTime(p, p.Hour != 0 || p.Minute != 0 || p.Second != 0);
}

TDateTime StrToDateTimeY2K(const std::string& Text) {
  plat::ReadFields f;
  if (!plat::ReadDateTimeText(Text, f) || f.Year < 0 || f.Year > 0xFFFF)
    throw plat::EConvertError("'" + Text + "' is not a valid date and time");
  TDateTime date = 0, time = 0;
  const int year = WindowYear(static_cast<std::uint16_t>(f.Year));
  if (!plat::TryEncodeDate(year, f.Month, f.Day, date) || !plat::TryEncodeTime(f.Hour, f.Minute, f.Second, 0, time))
    throw plat::EConvertError("'" + Text + "' is not a valid date and time");
  return plat::ComposeDateTime(date, time);
}

// Goes from seconds to local calendar parts to a date-time value. In a UTC zone "86400" gives 2
// January 1970, written without a time because it is midnight.
std::string UnixTimeToDateStr(const std::string& Text) {
  std::int64_t seconds = 0;
  plat::LocalDateTime local;
  if (!plat::TryStrToInt64(Text, seconds) || !plat::UnixSecondsToLocal(seconds, local)) return FallbackDateText();
  TDateTime date = 0, time = 0;
  if (!plat::TryEncodeDate(local.Year, local.Month, local.Day, date) ||
      !plat::TryEncodeTime(local.Hour, local.Minute, local.Second, 0, time))
    return FallbackDateText();
  return TextOrFallback(plat::ComposeDateTime(date, time));
}

std::string UnixListDateToStr(const std::string& Text) {
  std::string result;
  // Correct only because, within one listing, the result depends on nothing but the text: year,
  // time now and formats are fixed by the snapshot.
  if (g_listingDates && g_listingDates->RecallUnixDate(Text, result)) return result;
  try {
    if (!UnixListDate(Text, result)) result = FallbackDateText();
  } catch (const std::exception&) {
    result = FallbackDateText();
  }
  // Fallback results are kept as well, so a repeated unreadable text is not parsed again.
  if (g_listingDates) g_listingDates->KeepUnixDate(Text, result);
  return result;
}

std::string DosListDateToStr(const std::string& DateText, const std::string& TimeText) {
  try {
    std::string result;
    if (DosListDate(DateText, TimeText, result)) return result;
  } catch (const std::exception&) {
  }
  return FallbackDateText();
}

TDateTime FallbackDate() { return plat::EncodeDate(1980, 1, 1); }

// Written at each call because the text depends on the formats in use on the thread.
std::string FallbackDateText() { return DateTimeToStrY2K(FallbackDate()); }

void DecodeDateParts(TDateTime Value, std::uint16_t& Year, std::uint16_t& Month, std::uint16_t& Day) {
  if (!std::isfinite(Value)) return;
  const double whole = std::trunc(Value);
  // Beyond 12,800 years the steps below no longer give a day of a year.
  constexpr std::int64_t kSpan = 2'337'552;
  // Checked as a double, before the cast, because converting a value that does not fit the integer
  // type is undefined.
  if (whole < -693'594.0 || whole >= static_cast<double>(2 * kSpan - 693'593)) return;
  std::int64_t n = static_cast<std::int64_t>(whole) + 693'593;
  if (n < 0) return;
  std::int64_t year = 1;
  // kSpan is 6400 years of days. Taking it off once leaves less than one span, which the steps
  // below can split.
  if (n >= kSpan) {
    n -= kSpan;
    year = 6401;
  }
  // Days and years of each step, largest first, each taken at most once. Value 0 gives n = 693593;
  // taking 1600, 200, 64, 32 and 2 years leaves 363 days in 1899, which is 30 December. Using a
  // step only once also keeps the last day of a leap year in its year: n = 1460 ends as day 365 of
  // year 4, not as day 0 of year 5.
  static constexpr std::int64_t kSteps[][2] = {{1'168'776, 3200}, {584'388, 1600}, {292'194, 800}, {146'097, 400},
                                               {73'048, 200},     {36'524, 100},   {23'376, 64},   {11'688, 32},
                                               {5'844, 16},       {2'922, 8},      {1'461, 4},     {730, 2},
                                               {365, 1}};
  for (const auto& step : kSteps) {
    if (n >= step[0]) {
      n -= step[0];
      year += step[1];
    }
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kStarts[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int month = 1;
  int start = 0;
  for (int m = 0; m < 12; ++m) {
    // From March on, each month of a leap year starts a day later. The starts rise, so the last
    // one not beyond n is the month.
    int s = kStarts[m] + (leap && m >= 2 ? 1 : 0);
    if (s <= n) {
      month = m + 1;
      start = s;
    }
  }
  Year = static_cast<std::uint16_t>(year);
  Month = static_cast<std::uint16_t>(month);
  Day = static_cast<std::uint16_t>(n - start + 1);
}

std::int32_t EncodeDateParts(std::uint16_t Year, std::uint16_t Month, std::uint16_t Day) {
  // January and February come before their own year's leap day, so their leap days are counted up
  // to the year before.
  const std::int32_t y = Month >= 3 ? Year : Year - 1;
  std::int32_t count = Day + 31 * Month + 365 * static_cast<std::int32_t>(Year) - 693'990;
  // Takes back what 31 days per month counted too much: 3 days for March, 7 for December. For
  // 1899-12-30 the sum is -453, minus 7 is -460, and the 460 leap days bring it to 0.
  if (Month >= 3) count -= 2 + (7 * Month) / 16;
  return count + y / 4 - y / 100 + y / 400;
}

// Reads the clock itself, also while a listing is in use.
TDateTime TodayDate() {
  plat::LocalDateTime n = plat::LocalNow();
  return EncodeDateParts(static_cast<std::uint16_t>(n.Year), static_cast<std::uint16_t>(n.Month),
                         static_cast<std::uint16_t>(n.Day));
}

std::string CurrentYearText() {
  std::lock_guard<std::mutex> lock(g_yearMutex);
  if (g_currentYearText.empty()) g_currentYearText = YearNowText();
  return g_currentYearText;
}

void SetCurrentYearText(const std::string& Text) {
  std::lock_guard<std::mutex> lock(g_yearMutex);
  // After an empty text the next CurrentYearText takes the local year again. A TListingDates made
  // earlier keeps its own copy.
  g_currentYearText = Text;
}
