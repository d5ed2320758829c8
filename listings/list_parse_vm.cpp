// VM/CMS lines ("PROFILE  EXEC  A1 ...": file name, file type, ...) and
// VM/VPS lines, whose entries carry no name of their own before the file
// type.
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"

namespace listparse {

bool ParseVmLine(const std::string& Line, ListEntry& e) {
  const std::string fileName = ListWord(Line, 0), fileType = ListWord(Line, 1);
  // A line without both words (a title, a lone word) is no file: it would
  // otherwise be listed under the name ".".
  if (fileName.empty() || fileType.empty()) return false;
  e.Name = fileName + "." + fileType;
  e.Size = ListWord(Line, 3);
  e.Date = ListDateWords(Line, 6, true);
  e.IsDir = false;
  ApplyLinkRule(Line, e);
  return true;
}

bool ParseVmVpsLine(const std::string& Line, ListEntry& e) {
  for (const char* summary : {"=", "totals:", " rf trks", "track limit"})
    if (Contains(Line, summary)) return false;
  const std::string fileType = ListWord(Line, 1);
  if (fileType.empty()) return false;  // no entry, not one named "."
  e.Name = "." + fileType;
  e.Size = ListWord(Line, 2);
  // The two date words stand in the reverse order of a VM line's.
  e.Date = UnixListDateToStr(ListWord(Line, 7) + " " + ListWord(Line, 6));
  e.IsDir = false;
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
