#include "listings/name_case_fold.h"

#include <algorithm>

#include "listings/name_case_fold_table.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point that starts at Text[At] and the number of its bytes; false
// for a byte that starts no valid sequence (a lone continuation byte, a
// cut-off sequence, an overlong form, a surrogate, or beyond U+10FFFF).
bool DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& codePoint, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::uint32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!IsContinuation(byte)) return false;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return codePoint >= min && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

void AppendUtf8(std::uint32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::uint32_t FoldCodePoint(std::uint32_t CodePoint) {
  const FoldRun* end = kFoldRuns + kFoldRunCount;
  // The last run that starts at or before the code point.
  const FoldRun* run =
      std::upper_bound(kFoldRuns, end, CodePoint, [](std::uint32_t c, const FoldRun& r) { return c < r.first; });
  if (run == kFoldRuns) return CodePoint;
  --run;
  if (CodePoint > run->last || (CodePoint - run->first) % run->step != 0) return CodePoint;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(CodePoint) + run->delta);
}

void FoldNameCase(std::string_view Name, std::string& Out) {
  Out.clear();
  Out.reserve(Name.size());
  for (std::size_t at = 0; at < Name.size();) {
    const char c = Name[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      Out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      ++at;
      continue;
    }
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(Name, at, codePoint, length)) {
      Out += c;  // no UTF-8: kept as it is
      ++at;
      continue;
    }
    AppendUtf8(FoldCodePoint(codePoint), Out);
    at += length;
  }
}

std::string FoldNameCase(std::string_view Name) {
  std::string folded;
  FoldNameCase(Name, folded);
  return folded;
}
