#pragma once
// The short date format and the long time format that every date text of
// the program uses (see date_format_pattern.h for the letters). One setting
// for the whole process; it can change at run time. Until a caller sets it,
// it follows the user's regional settings (LC_TIME), with a two-digit year
// widened to four digits.
#include <string>
#include <string_view>

namespace plat {

std::string ShortDateFormat();
std::string LongTimeFormat();

// False, with the setting unchanged, for a pattern that is not a date
// (time) pattern.
bool SetShortDateFormat(std::string_view pattern);
bool SetLongTimeFormat(std::string_view pattern);

// Goes back to the user's regional settings.
void UseRegionalFormats();

// The pattern of a strftime date or time format such as the C library's
// D_FMT ("%d.%m.%y" gives "dd.mm.yyyy") or T_FMT ("%I:%M:%S %p" gives
// "hh:nn:ss ampm"). Empty when the format uses something the patterns
// cannot express (month names, week days, time zones). amPmFormat is used
// for %r.
std::string DatePatternFromStrftime(std::string_view format);
std::string TimePatternFromStrftime(std::string_view format, std::string_view amPmFormat = "%I:%M:%S %p");

}  // namespace plat
