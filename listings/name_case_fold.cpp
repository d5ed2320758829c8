#include "listings/name_case_fold.h"

#include <algorithm>

#include "listings/name_case_fold_table.h"
#include "platform/utf8.h"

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
    char32_t codePoint = 0;
    const std::size_t length = plat::DecodeUtf8(Name, at, codePoint);
    if (length == 0) {
      Out += c;  // no UTF-8: kept as it is
      ++at;
      continue;
    }
    plat::AppendUtf8(static_cast<char32_t>(FoldCodePoint(codePoint)), Out);
    at += length;
  }
}

std::string FoldNameCase(std::string_view Name) {
  std::string folded;
  FoldNameCase(Name, folded);
  return folded;
}
