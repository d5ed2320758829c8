#include "listings/list_parse_dos_fields.h"

#include "listings/list_words.h"

namespace {

// Column 40 of the classic layout, counted from 0.
constexpr std::size_t kClassicNameColumn = 39;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

std::string TwoDigits(const std::string& digits) { return digits.size() == 1 ? "0" + digits : digits; }

}  // namespace

std::string NormalDosDate(const std::string& Text) {
  std::string parts[3];
  int separators = 0;
  for (char c : Text) {
    if (c == '-' || c == '/' || c == '.') {
      if (++separators > 2) return Text;
    } else if (IsDigit(c)) {
      parts[separators].push_back(c);
    } else {
      return Text;
    }
  }
  if (separators != 2) return Text;
  std::string month = parts[0], day = parts[1], year = parts[2];
  if (parts[0].size() == 4) {  // year first: 2002-09-02
    year = parts[0];
    month = parts[1];
    day = parts[2];
  }
  if (month.empty() || month.size() > 2 || day.empty() || day.size() > 2) return Text;
  if (year.size() != 2 && year.size() != 4) return Text;
  return TwoDigits(month) + "-" + TwoDigits(day) + "-" + year;
}

std::string NormalDosTime(const std::string& Text) {
  const std::size_t colon = Text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2) return Text;
  const std::string hourText = Text.substr(0, colon);
  const std::string minuteText = Text.substr(colon + 1, 2);
  if (!IsDigits(hourText) || minuteText.size() != 2 || !IsDigits(minuteText)) return Text;
  const std::string suffix = LowerListText(Text.substr(colon + 3));
  int hour = std::stoi(hourText);
  if (suffix == "am" || suffix == "pm") {
    if (hour < 1 || hour > 12) return Text;
    hour %= 12;  // 12:xxAM is just after midnight, 12:xxPM just after noon
    if (suffix == "pm") hour += 12;
  } else if (!suffix.empty()) {
    return Text;
  }
  return TwoDigits(std::to_string(hour)) + ":" + minuteText;
}

std::size_t DosNameStart(const std::string& Line, std::size_t SizeWordEnd) {
  if (SizeWordEnd >= Line.size()) return Line.size();
  std::size_t start = Line.find_first_not_of(' ', SizeWordEnd);
  if (start == std::string::npos) return Line.size();  // only padding follows
  // Blanks run on past column 40: the classic layout, whose name begins
  // there even when it begins with blanks itself.
  if (SizeWordEnd < kClassicNameColumn && start > kClassicNameColumn) start = kClassicNameColumn;
  return start;
}
