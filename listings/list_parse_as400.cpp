// AS/400 lines: the size in columns 1 to 21, "*FLR" at columns 41 to 44
// for a folder, the name from column 51 (a folder's with a trailing "/").
// The lines give no date the parser reads.
#include <cstdint>
#include <string>

#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"
#include "platform/number_text.h"

namespace listparse {

bool ParseAs400Line(const std::string& Line, ListEntry& e) {
  if (Contains(Line, "AS400") || Contains(Line, "-----")) return false;
  e.IsDir = Columns(Line, 41, 4) == "*FLR";
  e.Attributes = e.IsDir ? "d---------" : "----------";
  std::int64_t size = 0;
  if (!plat::TryStrToInt64(TrimListText(Columns(Line, 1, 21)), size)) size = 0;
  e.Size = std::to_string(size);
  std::string name = TrimListText(Columns(Line, 51));
  // Only the folder mark goes: a folder name without it keeps its last letter.
  if (e.IsDir && !name.empty() && name.back() == '/') name.pop_back();
  e.Name = name;
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
