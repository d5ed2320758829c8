#include "platform/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace plat {
namespace {

locale_t Utf8Locale() {
  // Made once and kept for the life of the program; nullptr when the
  // system has no C.UTF-8, in which case only ASCII letters change.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Decodes one UTF-8 sequence at text[pos]; 0 bytes used when it is not a
// valid, shortest-form sequence of a Unicode scalar value.
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  std::size_t len;
  char32_t cp;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + len > text.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

template <bool Lower>
std::string Convert(std::string_view text) {
  locale_t loc = Utf8Locale();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp;
    std::size_t used = DecodeOne(text, pos, cp);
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
    Encode(mapped, out);
    pos += used;
  }
  return out;
}

}  // namespace

std::string AnsiLowerCase(std::string_view text) { return Convert<true>(text); }
std::string AnsiUpperCase(std::string_view text) { return Convert<false>(text); }

}  // namespace plat
