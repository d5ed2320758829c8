#include "platform/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "platform/utf8.h"

namespace plat {
namespace {

locale_t Utf8Locale() {
  // Made once and kept for the life of the program; nullptr when the
  // system has no C.UTF-8, in which case only ASCII letters change.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

template <bool Lower>
std::string Convert(std::string_view text) {
  locale_t loc = Utf8Locale();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    std::size_t used = DecodeUtf8(text, pos, cp);
    if (used == 0) {
      out += text[pos++];
      continue;
    }
    char32_t mapped = cp;
    if (loc) {
      wint_t w = static_cast<wint_t>(cp);
      mapped = static_cast<char32_t>(Lower ? towlower_l(w, loc) : towupper_l(w, loc));
    } else if (cp < 0x80) {
      if (Lower && cp >= 'A' && cp <= 'Z') mapped = cp + 32;
      if (!Lower && cp >= 'a' && cp <= 'z') mapped = cp - 32;
    }
    AppendUtf8(mapped, out);
    pos += used;
  }
  return out;
}

}  // namespace

std::string AnsiLowerCase(std::string_view text) { return Convert<true>(text); }
std::string AnsiUpperCase(std::string_view text) { return Convert<false>(text); }

}  // namespace plat
