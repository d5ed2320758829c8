#include "platform/date_format_pattern.h"

#include <cctype>

namespace plat {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view what) {
  if (text.size() - at < what.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (Lower(text[at + i]) != what[i]) return false;
  return true;
}

void AppendLiteral(std::vector<DateFormatToken>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().kind == DateFormatToken::Literal) {
    tokens.back().text.append(text);
    return;
  }
  DateFormatToken t;
  t.kind = DateFormatToken::Literal;
  t.text = std::string(text);
  tokens.push_back(std::move(t));
}

int Count(const std::vector<DateFormatToken>& tokens, DateFormatToken::Kind kind) {
  int n = 0;
  for (const auto& t : tokens) n += t.kind == kind ? 1 : 0;
  return n;
}

}  // namespace

bool TokenizeDateFormat(std::string_view pattern, std::vector<DateFormatToken>& tokens) {
  tokens.clear();
  bool lastNumberWasHour = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '"' || c == '\'') {
      std::size_t end = pattern.find(c, i + 1);
      if (end == std::string_view::npos) return false;
      if (end > i + 1) AppendLiteral(tokens, pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (StartsWithNoCase(pattern, i, "am/pm")) {
      DateFormatToken t;
      t.kind = DateFormatToken::AmPm;
      t.text = c == 'a' ? "am" : "AM";
      tokens.push_back(t);
      i += 5;
      continue;
    }
    if (StartsWithNoCase(pattern, i, "ampm")) {
      DateFormatToken t;
      t.kind = DateFormatToken::AmPm;
      t.text = "AM";
      tokens.push_back(t);
      i += 4;
      continue;
    }
    char lc = Lower(c);
    if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's') {
      std::size_t run = 1;
      while (i + run < pattern.size() && Lower(pattern[i + run]) == lc) ++run;
      DateFormatToken t;
      if (lc == 'y') {
        if (run > 4) return false;
        t.kind = DateFormatToken::Year;
        t.width = 4;
      } else {
        if (run > 2) return false;
        t.width = static_cast<int>(run);
        switch (lc) {
          case 'd': t.kind = DateFormatToken::Day; break;
          case 'm': t.kind = lastNumberWasHour ? DateFormatToken::Minute : DateFormatToken::Month; break;
          case 'h': t.kind = DateFormatToken::Hour; break;
          case 'n': t.kind = DateFormatToken::Minute; break;
          default: t.kind = DateFormatToken::Second; break;
        }
      }
      lastNumberWasHour = t.kind == DateFormatToken::Hour;
      tokens.push_back(t);
      i += run;
      continue;
    }
    AppendLiteral(tokens, pattern.substr(i, 1));
    ++i;
  }
  return true;
}

bool IsDatePattern(const std::vector<DateFormatToken>& tokens) {
  using K = DateFormatToken;
  return Count(tokens, K::Day) == 1 && Count(tokens, K::Month) == 1 && Count(tokens, K::Year) == 1 &&
         Count(tokens, K::Hour) + Count(tokens, K::Minute) + Count(tokens, K::Second) + Count(tokens, K::AmPm) ==
             0;
}

bool IsTimePattern(const std::vector<DateFormatToken>& tokens) {
  using K = DateFormatToken;
  return Count(tokens, K::Hour) == 1 && Count(tokens, K::Minute) == 1 && Count(tokens, K::Second) <= 1 &&
         Count(tokens, K::AmPm) <= 1 &&
         Count(tokens, K::Day) + Count(tokens, K::Month) + Count(tokens, K::Year) == 0;
}

}  // namespace plat
