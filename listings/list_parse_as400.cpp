// AS/400 lines: owner and size in columns 1 to 21, date and time, the
// object type at column 41 ("*FLR" for a folder) and the name from column
// 51 (a folder's with a trailing "/"):
// "BAILEYSE     5263360 06/11/97 12:27:39 *FILE     BPTFSAVF".
// The parser reads no date from them.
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
  // Columns 1 to 21 hold the owner (blank for anonymous sessions) and then
  // the size: the number is the last part of them.
  const std::string ownerAndSize = TrimListText(Columns(Line, 1, 21));
  const std::size_t lastBlank = ownerAndSize.find_last_of(' ');
  const std::string sizeText =
      lastBlank == std::string::npos ? ownerAndSize : ownerAndSize.substr(lastBlank + 1);
  std::int64_t size = 0;
  if (!plat::TryStrToInt64(sizeText, size)) size = 0;
  e.Size = std::to_string(size);
  std::string name = TrimListText(Columns(Line, 51));
  // Only the folder mark goes: a folder name without it keeps its last letter.
  if (e.IsDir && !name.empty() && name.back() == '/') name.pop_back();
  e.Name = name;
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
