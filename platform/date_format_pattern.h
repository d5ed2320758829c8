#pragma once
// Patterns for date and time texts, in the class library's letters:
//   d dd       day (dd zero-padded)
//   m mm       month; right after an hour it means minutes
//   y... yyyy  the year, always with all its digits (texts must read back to
//              the same year, so no pattern drops the century)
//   h hh       hour (1 to 12 when the pattern has an AM/PM marker)
//   n nn       minutes;  s ss  seconds
//   ampm       AM or PM;  am/pm  the marker in the letter case written
//   "..." '...' literal text; any other character stands for itself.
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct DateFormatToken {
  enum Kind { Literal, Day, Month, Year, Hour, Minute, Second, AmPm };
  Kind kind = Literal;
  int width = 1;      // 2 for a zero-padded number; 4 for the year
  std::string text;   // the literal, or "AM" / "am" for the marker's case
};

// False for letters that name something these patterns do not support
// (ddd, mmm, hhh, ...) and for an unterminated quote.
bool TokenizeDateFormat(std::string_view pattern, std::vector<DateFormatToken>& tokens);

// A date pattern holds one day, one month and one year and nothing of a
// time; a time pattern one hour, one minute, at most one second and one
// marker, and nothing of a date.
bool IsDatePattern(const std::vector<DateFormatToken>& tokens);
bool IsTimePattern(const std::vector<DateFormatToken>& tokens);

}  // namespace plat
