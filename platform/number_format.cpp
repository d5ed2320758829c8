#include "platform/number_format.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>
#include <optional>

namespace plat {
namespace {

std::mutex separatorLock;
std::optional<std::string> chosenSeparator;

std::string RegionalSeparator() {
  // The user's numeric settings, read without changing the process's own
  // locale.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  std::string separator;
  if (user != static_cast<locale_t>(0)) {
    const char* text = nl_langinfo_l(THOUSEP, user);
    if (text) separator = text;
    freelocale(user);
  }
  return separator.empty() ? std::string(",") : separator;
}

}  // namespace

std::string ThousandSeparator() {
  std::lock_guard<std::mutex> guard(separatorLock);
  if (!chosenSeparator) chosenSeparator = RegionalSeparator();
  return *chosenSeparator;
}

void SetThousandSeparator(const std::string& Separator) {
  std::lock_guard<std::mutex> guard(separatorLock);
  chosenSeparator = Separator;
}

void UseRegionalThousandSeparator() {
  std::lock_guard<std::mutex> guard(separatorLock);
  chosenSeparator.reset();
}

std::string FormatGroupedDigits(std::int64_t Value) {
  if (Value == 0) return {};
  const bool negative = Value < 0;
  // Digits of the magnitude, built without negating the smallest value.
  std::string digits;
  std::int64_t v = Value;
  while (v != 0) {
    int digit = static_cast<int>(v % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    v /= 10;
  }
  const std::string separator = ThousandSeparator();
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

}  // namespace plat
