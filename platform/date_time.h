#pragma once
// Date-time values as the class library keeps them: a double count of days
// since 1899-12-30 00:00:00, the fraction being the time of day. Before that
// day the whole part counts back and the fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00). Dates run from 0001-01-01 to
// 9999-12-31.
//
// Splitting a value rounds it to whole milliseconds first, so that a time
// made from 12:30 never comes back as 12:29:59.999.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/convert_error.h"
#include "platform/date_format_pattern.h"

namespace plat {

using TDateTime = double;

inline constexpr std::int32_t kMsPerDay = 86'400'000;

bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);  // raises EConvertError
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& value);
TDateTime EncodeTime(int hour, int minute, int second, int ms);  // raises EConvertError
// A date plus a time of day, also for dates before 1899-12-30.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// The parts of a value, rounded to the millisecond. False (and all parts 0)
// for a value outside the calendar.
struct DateTimeParts {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
bool DecodeDateTime(TDateTime value, DateTimeParts& parts);

// Texts in an explicit pattern (see date_format_pattern.h). An invalid
// pattern gives an empty text.
std::string FormatDateTimeParts(std::string_view pattern, const DateTimeParts& parts);

// A pattern read once, for writing many texts in it.
class TPreparedDateFormat {
 public:
  explicit TPreparedDateFormat(std::string_view pattern);
  // As FormatDateTimeParts, appended to Out.
  void AppendTo(std::string& Out, const DateTimeParts& parts) const;

 private:
  std::vector<DateFormatToken> tokens_;
  bool valid_ = false;
  bool twelve_ = false;
};

// The fields a date or time text holds, read by a pattern. A blank in the
// pattern matches a run of blanks; numbers take as many digits as their
// field allows (up to 2, the year up to 4) and must be whole numbers.
struct ReadFields {
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0;
};
bool ReadDateByPattern(std::string_view text, std::string_view pattern, ReadFields& fields);
// Also accepts the time without its seconds ("12:30" for "hh:nn:ss").
bool ReadTimeByPattern(std::string_view text, std::string_view pattern, ReadFields& fields);

// The same with the process's short date and long time formats. A
// date-time text is the date, optionally followed by blanks and a time.
// The fields are given as read: the caller checks them (a year window may
// still apply).
bool ReadDateText(std::string_view text, ReadFields& fields);
bool ReadTimeText(std::string_view text, ReadFields& fields);
bool ReadDateTimeText(std::string_view text, ReadFields& fields);

bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);

// Texts in the process's formats; empty for a value outside the calendar.
// DateTimeToStr leaves the time out when it is 00:00:00.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);

// The local date and time now, and today at 00:00 (see wall_clock.h).
TDateTime Now();
TDateTime Date();

}  // namespace plat
