/*
 * Finds word ends and turns parsed numbers into date text for the layouts, reporting bad input as
 * npos, false or the fallback date.
 */
#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse_kinds.h"
#include "platform/convert_error.h"
#include "platform/date_time.h"

namespace listparse {

std::string UpperListText(const std::string& Text) {
  std::string upper(Text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// In "a  b c" with N = 1, the blank at 1 leads to pos 3 and the result is 4. A leading blank makes
// word 0 empty, ending at 0.
std::size_t ListWordEnd(const std::string& Text, int N) {
  std::size_t pos = 0;
  for (int i = 0; i < N; ++i) {
    const std::size_t blank = Text.find(' ', pos);
    if (blank == std::string::npos) return std::string::npos;
    pos = Text.find_first_not_of(' ', blank);
    if (pos == std::string::npos) return std::string::npos;
  }
  return Text.find(' ', pos);
}

bool TryWindowedDate(std::int64_t Year, std::int64_t Month, std::int64_t Day, TDateTime& Value) {
  // Must come before the casts: a year of 65635 would wrap to 99 in 16 bits and pass as a real
  // one.
  if (Year < 0 || Year > 0xFFFF || Month < 1 || Month > 12 || Day < 1 || Day > 31) return false;
  const int year = WindowYear(static_cast<std::uint16_t>(Year));
  return plat::TryEncodeDate(year, static_cast<int>(Month), static_cast<int>(Day), Value);
}

std::string DateTextOrFallback(TDateTime Value) {
  // Only EConvertError becomes the fallback; other exceptions reach the caller.
  try {
    return DateToStrY2K(Value);
  } catch (const plat::EConvertError&) {
    return FallbackDateText();
  }
}

std::string DateTimeTextOrFallback(TDateTime Value) {
  try {
    return DateTimeToStrY2K(Value);
  } catch (const plat::EConvertError&) {
    return FallbackDateText();
  }
}

std::string TodayDateText() { return DateTextOrFallback(TodayDate()); }

}  // namespace listparse
