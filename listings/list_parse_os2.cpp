// OS/2 lines: size, attributes or "DIR", date, time, name
// ("       0           DIR   05-12-97   16:44  PSFONTS").
#include <string>

#include "engine/orvex_dates.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"

namespace listparse {

bool ParseOs2Line(const std::string& Line, ListEntry& e) {
  const std::string t = TrimListText(Line);
  if (t.empty()) return false;
  e.Size = TrimListText(ListWord(t, 0));
  // A DOS-style date and time; shown in the program's own date form like
  // every other listing date, so that the list sorts and the cache reads
  // them alike.
  e.Date = DosListDateToStr(TrimListText(ListWord(t, 2)), TrimListText(ListWord(t, 3)));
  e.IsDir = Contains(UpperListText(TrimListText(ListWord(t, 1))), "DIR");
  // The name is the rest after the time word, whether or not the size is
  // padded with blanks in front (a size that fills its field leaves none).
  const std::string fromSize = Line.substr(Line.find_first_not_of(' '));
  e.Name = TrimListText(TextAfterWord(fromSize, TrimListText(ListWord(fromSize, 3))));
  e.Attributes = e.IsDir ? "d---------" : "----------";
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
