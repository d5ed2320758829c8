// EPLF lines: "+" then facts, each ended by ",", then a tab and the name
// ("+i8388621.48594,m825718503,r,s280,\tdjb.html").
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse.h"
#include "listings/list_parse_layouts.h"
#include "listings/list_words.h"

bool ParseEplfLine(const std::string& Line, std::string& Name, std::string& Size, std::string& Date,
                   std::string& Link, bool& IsDir) {
  const std::string rest = Line.empty() ? std::string() : Line.substr(1);
  // The facts end at the tab, so a name may hold commas. A line without a
  // tab has its name after the last comma.
  std::string facts, name;
  const std::size_t tab = rest.find('\t');
  if (tab != std::string::npos) {
    facts = rest.substr(0, tab);
    name = rest.substr(tab + 1);
  } else {
    const std::size_t lastComma = rest.rfind(',');
    if (lastComma != std::string::npos) facts = rest.substr(0, lastComma);
    name = lastComma == std::string::npos ? rest : rest.substr(lastComma + 1);
  }

  Size = std::string("0");  // (a plain literal trips a false -Wrestrict of GCC 12)
  Date = DateTimeToStrY2K(EncodeDateY2K(1980, 1, 1));
  std::size_t pos = 0;
  while (pos <= facts.size()) {
    std::size_t comma = facts.find(',', pos);
    if (comma == std::string::npos) comma = facts.size();
    const std::string fact = facts.substr(pos, comma - pos);
    pos = comma + 1;
    if (fact.empty()) continue;
    switch (fact[0]) {
      case '/':
        IsDir = true;
        break;
      case 'r':
        IsDir = false;
        break;
      case 's':
        Size = fact.substr(1);
        break;
      case 'm':
        Date = UnixTimeToDateStr(fact.substr(1));
        break;
      case 'i':
        Link = fact.substr(1);  // the identifier travels in the link column
        break;
      default:
        break;  // facts of other kinds are not used
    }
  }
  Name = TrimListText(name);
  return listparse::IsUsableListName(Name);
}
