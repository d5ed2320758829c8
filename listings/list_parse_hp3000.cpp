// HP3000 (MPE) lines: fixed columns, "F" in column 16 marking a file and
// the name from column 62. The lines carry no date.
#include <string>

#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"

namespace listparse {

bool ParseHp3000Line(const std::string& Line, ListEntry& e) {
  for (const char* header : {"-LOGICAL RECORD-", "LIMIT R/B", "PATH= "})
    if (Contains(Line, header)) return false;
  if (TrimListText(Line).empty()) return false;

  e.IsDir = ColumnAt(Line, 16) != 'F';
  e.Name = Columns(Line, 62);
  if (e.IsDir) {
    e.Size = "0";
  } else {
    // An empty first field would shift the words: stand two letters in
    // for it.
    std::string filled = Line;
    if (filled.size() >= 3 && filled.compare(0, 3, "   ") == 0) filled.replace(1, 2, "xx");
    e.Size = ListWord(TrimListText(filled), 3);
  }
  e.Date = TodayDateText();
  e.Attributes = e.IsDir ? "d---------" : "----------";
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
