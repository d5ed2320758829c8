#include "platform/locale_formats.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <mutex>
#include <vector>

#include "platform/date_format_pattern.h"

namespace plat {
namespace {

constexpr const char* kFallbackDate = "yyyy-mm-dd";
constexpr const char* kFallbackTime = "hh:nn:ss";

std::mutex g_mutex;
bool g_loaded = false;
std::string g_date;
std::string g_time;

// Literal text of a strftime format, quoted when it holds letters so that
// they are not taken for pattern letters.
void AppendLiteral(std::string& out, std::string_view text) {
  bool letters = false;
  for (char c : text) letters = letters || std::isalpha(static_cast<unsigned char>(c)) || c == '"' || c == '\'';
  if (!letters) {
    out.append(text);
    return;
  }
  char quote = text.find('"') == std::string_view::npos ? '"' : '\'';
  out += quote;
  out.append(text);
  out += quote;
}

// Shared walk over a strftime format; `directive` turns one conversion
// letter into pattern text and answers false for one it cannot express.
template <typename F>
std::string Convert(std::string_view format, F directive) {
  std::string out;
  std::string literal;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      literal += c;
      continue;
    }
    if (++i >= format.size()) return {};
    // Alternative-era and alternative-digit modifiers change nothing here.
    if ((format[i] == 'E' || format[i] == 'O') && i + 1 < format.size()) ++i;
    char d = format[i];
    if (d == '%') {
      literal += '%';
      continue;
    }
    if (d == 'n' || d == 't') {
      literal += ' ';
      continue;
    }
    AppendLiteral(out, literal);
    literal.clear();
    if (!directive(d, out)) return {};
  }
  AppendLiteral(out, literal);
  return out;
}

std::string RegionalDate(locale_t loc) {
  std::string p = DatePatternFromStrftime(loc ? nl_langinfo_l(D_FMT, loc) : "%m/%d/%y");
  std::vector<DateFormatToken> tokens;
  if (p.empty() || !TokenizeDateFormat(p, tokens) || !IsDatePattern(tokens)) return kFallbackDate;
  return p;
}

std::string RegionalTime(locale_t loc) {
  std::string p = loc ? TimePatternFromStrftime(nl_langinfo_l(T_FMT, loc), nl_langinfo_l(T_FMT_AMPM, loc))
                      : std::string(kFallbackTime);
  std::vector<DateFormatToken> tokens;
  if (p.empty() || !TokenizeDateFormat(p, tokens) || !IsTimePattern(tokens)) return kFallbackTime;
  return p;
}

void LoadRegionalLocked() {
  // A private locale object: the process-wide locale stays as it is.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  g_date = RegionalDate(loc);
  g_time = RegionalTime(loc);
  if (loc != static_cast<locale_t>(0)) freelocale(loc);
  g_loaded = true;
}

bool Valid(std::string_view pattern, bool date) {
  std::vector<DateFormatToken> tokens;
  if (!TokenizeDateFormat(pattern, tokens)) return false;
  return date ? IsDatePattern(tokens) : IsTimePattern(tokens);
}

}  // namespace

std::string DatePatternFromStrftime(std::string_view format) {
  return Convert(format, [](char d, std::string& out) {
    switch (d) {
      case 'd': out += "dd"; return true;
      case 'e': out += "d"; return true;
      case 'm': out += "mm"; return true;
      case 'y':
      case 'Y': out += "yyyy"; return true;
      case 'D': out += "mm/dd/yyyy"; return true;
      case 'F': out += "yyyy-mm-dd"; return true;
      default: return false;
    }
  });
}

std::string TimePatternFromStrftime(std::string_view format, std::string_view amPmFormat) {
  bool nested = false;
  return Convert(format, [&](char d, std::string& out) {
    switch (d) {
      case 'H':
      case 'I': out += "hh"; return true;
      case 'k':
      case 'l': out += "h"; return true;
      case 'M': out += "nn"; return true;
      case 'S': out += "ss"; return true;
      case 'p': out += "ampm"; return true;
      case 'P': out += "am/pm"; return true;
      case 'T': out += "hh:nn:ss"; return true;
      case 'R': out += "hh:nn"; return true;
      case 'r': {
        if (nested) return false;
        nested = true;
        std::string inner = TimePatternFromStrftime(amPmFormat, "");
        nested = false;
        if (inner.empty()) return false;
        out += inner;
        return true;
      }
      default: return false;
    }
  });
}

std::string ShortDateFormat() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_loaded) LoadRegionalLocked();
  return g_date;
}

std::string LongTimeFormat() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_loaded) LoadRegionalLocked();
  return g_time;
}

bool SetShortDateFormat(std::string_view pattern) {
  if (!Valid(pattern, true)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_loaded) LoadRegionalLocked();
  g_date = std::string(pattern);
  return true;
}

bool SetLongTimeFormat(std::string_view pattern) {
  if (!Valid(pattern, false)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_loaded) LoadRegionalLocked();
  g_time = std::string(pattern);
  return true;
}

void UseRegionalFormats() {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadRegionalLocked();
}

}  // namespace plat
