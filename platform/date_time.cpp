#include "platform/date_time.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/date_format_pattern.h"
#include "platform/locale_formats.h"
#include "platform/wall_clock.h"

namespace plat {
namespace {

// Day numbers of the calendar's ends, counted from 1899-12-30.
constexpr std::int64_t kFirstDay = -693593;  // 0001-01-01
constexpr std::int64_t kLastDay = 2958465;   // 9999-12-31

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1899-12-30 to a proleptic Gregorian date (era arithmetic).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
  std::int64_t z = days - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::string Number(int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNumberToken(const DateFormatToken& t) {
  return t.kind != DateFormatToken::Literal && t.kind != DateFormatToken::AmPm;
}

// Matches tokens against text from `pos`; on success `pos` is the first
// character after the match. Hours read with a marker are turned into the
// 24-hour clock here.
bool MatchTokens(std::string_view text, std::size_t& pos, const std::vector<DateFormatToken>& tokens,
                 ReadFields& fields) {
  std::size_t at = pos;
  int hour = -1;
  int marker = 0;  // 0 none, 1 AM, 2 PM
  bool hasMarkerToken = false;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const DateFormatToken& t = tokens[k];
    if (t.kind == DateFormatToken::Literal) {
      for (std::size_t i = 0; i < t.text.size(); ++i) {
        char c = t.text[i];
        if (c == ' ') {
          // A blank of the pattern stands for a run of blanks.
          if (at >= text.size() || text[at] != ' ') return false;
          while (at < text.size() && text[at] == ' ') ++at;
          while (i + 1 < t.text.size() && t.text[i + 1] == ' ') ++i;
          continue;
        }
        if (at >= text.size() || Upper(text[at]) != Upper(c)) return false;
        ++at;
      }
      continue;
    }
    if (t.kind == DateFormatToken::AmPm) {
      hasMarkerToken = true;
      if (text.size() - at < 2) return false;
      char a = Upper(text[at]);
      if ((a != 'A' && a != 'P') || Upper(text[at + 1]) != 'M') return false;
      marker = a == 'A' ? 1 : 2;
      at += 2;
      continue;
    }
    const int maxDigits = t.kind == DateFormatToken::Year ? 4 : 2;
    // Numbers that follow each other without a separator have fixed widths.
    const bool fixed = k + 1 < tokens.size() && IsNumberToken(tokens[k + 1]);
    std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]) && at - start < static_cast<std::size_t>(maxDigits)) ++at;
    std::size_t n = at - start;
    if (n == 0 || (fixed && n != static_cast<std::size_t>(maxDigits == 4 ? 4 : 2))) return false;
    int value = 0;
    for (std::size_t i = start; i < at; ++i) value = value * 10 + (text[i] - '0');
    switch (t.kind) {
      case DateFormatToken::Day: fields.Day = value; break;
      case DateFormatToken::Month: fields.Month = value; break;
      case DateFormatToken::Year: fields.Year = value; break;
      case DateFormatToken::Hour: hour = value; break;
      case DateFormatToken::Minute: fields.Minute = value; break;
      case DateFormatToken::Second: fields.Second = value; break;
      default: break;
    }
  }
  if (hour >= 0) {
    if (hasMarkerToken) {
      if (hour < 1 || hour > 12) return false;
      hour %= 12;
      if (marker == 2) hour += 12;
    }
    fields.Hour = hour;
  }
  pos = at;
  return true;
}

bool Tokens(std::string_view pattern, std::vector<DateFormatToken>& tokens) {
  return TokenizeDateFormat(pattern, tokens);
}

// The time pattern without its seconds (and the separator before them).
std::vector<DateFormatToken> WithoutSeconds(const std::vector<DateFormatToken>& tokens) {
  std::vector<DateFormatToken> out;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind == DateFormatToken::Second) {
      if (!out.empty() && out.back().kind == DateFormatToken::Literal) out.pop_back();
      continue;
    }
    out.push_back(tokens[k]);
  }
  return out;
}

bool MatchTime(std::string_view text, std::size_t& pos, std::string_view pattern, ReadFields& fields) {
  std::vector<DateFormatToken> tokens;
  if (!Tokens(pattern, tokens)) return false;
  ReadFields f = fields;
  f.Second = 0;
  std::size_t at = pos;
  if (MatchTokens(text, at, tokens, f) && at == text.size()) {
    fields = f;
    pos = at;
    return true;
  }
  std::vector<DateFormatToken> shorter = WithoutSeconds(tokens);
  if (shorter.size() == tokens.size()) return false;
  f = fields;
  f.Second = 0;
  at = pos;
  if (MatchTokens(text, at, shorter, f) && at == text.size()) {
    fields = f;
    pos = at;
    return true;
  }
  return false;
}

bool ReadWhole(std::string_view text, std::string_view pattern, ReadFields& fields) {
  std::vector<DateFormatToken> tokens;
  if (!Tokens(pattern, tokens)) return false;
  std::size_t pos = 0;
  ReadFields f;
  if (!MatchTokens(text, pos, tokens, f) || pos != text.size()) return false;
  fields = f;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (!IsValidDate(year, month, day)) return false;
  value = static_cast<TDateTime>(DaysFromCivil(year, month, day));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError("Invalid argument to date encode: " + std::to_string(year) + "-" + std::to_string(month) +
                        "-" + std::to_string(day));
  return value;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
    return false;
  value = static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + ms) / kMsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, ms, value))
    throw EConvertError("Invalid argument to time encode: " + std::to_string(hour) + ":" + std::to_string(minute) +
                        ":" + std::to_string(second) + "." + std::to_string(ms));
  return value;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // Before 1899-12-30 the whole part counts back while the fraction still
  // counts forward from midnight, so the time is subtracted.
  double day = std::trunc(date);
  double t = std::fabs(time - std::trunc(time));
  return day < 0 ? day - t : day + t;
}

bool DecodeDateTime(TDateTime value, DateTimeParts& parts) {
  parts = DateTimeParts{};
  if (!std::isfinite(value)) return false;
  double whole = std::trunc(value);
  if (whole < static_cast<double>(kFirstDay) - 1 || whole > static_cast<double>(kLastDay) + 1) return false;
  auto day = static_cast<std::int64_t>(whole);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    day += 1;
  }
  if (day < kFirstDay || day > kLastDay) return false;
  int y = 0, m = 0, d = 0;
  CivilFromDays(day, y, m, d);
  parts.Year = y;
  parts.Month = m;
  parts.Day = d;
  parts.Hour = static_cast<int>(ms / 3'600'000);
  parts.Minute = static_cast<int>(ms / 60'000 % 60);
  parts.Second = static_cast<int>(ms / 1000 % 60);
  parts.Millisecond = static_cast<int>(ms % 1000);
  return true;
}

TPreparedDateFormat::TPreparedDateFormat(std::string_view pattern) {
  valid_ = Tokens(pattern, tokens_);
  for (const auto& t : tokens_) twelve_ = twelve_ || t.kind == DateFormatToken::AmPm;
}

void TPreparedDateFormat::AppendTo(std::string& out, const DateTimeParts& parts) const {
  if (!valid_) return;
  const std::vector<DateFormatToken>& tokens = tokens_;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const DateFormatToken& t = tokens[k];
    // A number directly followed by another one is written at full width,
    // or the text could not be read back.
    const int width = k + 1 < tokens.size() && IsNumberToken(tokens[k + 1]) ? 2 : t.width;
    switch (t.kind) {
      case DateFormatToken::Literal: out += t.text; break;
      case DateFormatToken::Day: out += Number(parts.Day, width); break;
      case DateFormatToken::Month: out += Number(parts.Month, width); break;
      case DateFormatToken::Year: out += Number(parts.Year, 4); break;
      case DateFormatToken::Hour: {
        int h = parts.Hour;
        if (twelve_) h = h % 12 == 0 ? 12 : h % 12;
        out += Number(h, width);
        break;
      }
      case DateFormatToken::Minute: out += Number(parts.Minute, width); break;
      case DateFormatToken::Second: out += Number(parts.Second, width); break;
      case DateFormatToken::AmPm:
        out += parts.Hour < 12 ? (t.text == "am" ? "am" : "AM") : (t.text == "am" ? "pm" : "PM");
        break;
    }
  }
}

std::string FormatDateTimeParts(std::string_view pattern, const DateTimeParts& parts) {
  std::string out;
  TPreparedDateFormat(pattern).AppendTo(out, parts);
  return out;
}

bool ReadDateByPattern(std::string_view text, std::string_view pattern, ReadFields& fields) {
  return ReadWhole(text, pattern, fields);
}

bool ReadTimeByPattern(std::string_view text, std::string_view pattern, ReadFields& fields) {
  ReadFields f;
  std::size_t pos = 0;
  if (!MatchTime(text, pos, pattern, f)) return false;
  fields = f;
  return true;
}

bool ReadDateText(std::string_view text, ReadFields& fields) {
  return ReadDateByPattern(Trimmed(text), ShortDateFormat(), fields);
}

bool ReadTimeText(std::string_view text, ReadFields& fields) {
  return ReadTimeByPattern(Trimmed(text), LongTimeFormat(), fields);
}

bool ReadDateTimeText(std::string_view text, ReadFields& fields) {
  text = Trimmed(text);
  std::vector<DateFormatToken> tokens;
  if (!Tokens(ShortDateFormat(), tokens)) return false;
  ReadFields f;
  std::size_t pos = 0;
  if (!MatchTokens(text, pos, tokens, f)) return false;
  if (pos == text.size()) {
    fields = f;
    return true;
  }
  if (text[pos] != ' ') return false;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (!MatchTime(text, pos, LongTimeFormat(), f)) return false;
  fields = f;
  return true;
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  ReadFields f;
  return ReadDateText(text, f) && TryEncodeDate(f.Year, f.Month, f.Day, value);
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  ReadFields f;
  return ReadTimeText(text, f) && TryEncodeTime(f.Hour, f.Minute, f.Second, 0, value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  ReadFields f;
  TDateTime date = 0, time = 0;
  if (!ReadDateTimeText(text, f) || !TryEncodeDate(f.Year, f.Month, f.Day, date) ||
      !TryEncodeTime(f.Hour, f.Minute, f.Second, 0, time))
    return false;
  value = ComposeDateTime(date, time);
  return true;
}

std::string DateToStr(TDateTime value) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return {};
  return FormatDateTimeParts(ShortDateFormat(), p);
}

std::string TimeToStr(TDateTime value) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return {};
  return FormatDateTimeParts(LongTimeFormat(), p);
}

std::string DateTimeToStr(TDateTime value) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return {};
  std::string text = FormatDateTimeParts(ShortDateFormat(), p);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0) text += " " + FormatDateTimeParts(LongTimeFormat(), p);
  return text;
}

TDateTime Now() {
  LocalDateTime n = LocalNow();
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(n.Year, n.Month, n.Day, date)) return 0;
  TryEncodeTime(n.Hour, n.Minute, n.Second, n.Millisecond, time);
  return ComposeDateTime(date, time);
}

TDateTime Date() { return std::trunc(Now()); }

}  // namespace plat
