// VMS lines (Multinet and UCX): "NAME.TYPE;version  size  date time  owner
// protection" ("CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU]
// (RWED,RWED,,)"). A long name may stand alone on its line, the rest of the
// entry following on the next one.
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"
#include "platform/date_time.h"
#include "platform/number_text.h"

namespace listparse {
namespace {

// A name line waiting for the line that carries the rest of its entry.
std::string g_pendingVmsLine;

// Where a folder's ".DIR" begins: a ".DIR" that ends the name or stands
// before its version (";1"). A file whose type merely begins with DIR
// ("NOTES.DIRECTIONS;2") is no folder.
std::size_t FolderMarker(const std::string& name) {
  for (std::size_t at = name.find(".DIR"); at != std::string::npos; at = name.find(".DIR", at + 1)) {
    const std::size_t after = at + 4;
    if (after == name.size() || name[after] == ';') return at;
  }
  return std::string::npos;
}

int MonthOfVmsName(const std::string& text) {
  static const char* const kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = UpperListText(text);
  for (int i = 0; i < 12; ++i)
    if (upper == kNames[i]) return i + 1;
  return 0;
}

// "29-JAN-1996" and "03:33:12" (seconds and hundredths optional). False
// when the date word is not of that form.
bool ReadVmsDate(const std::string& dateWord, const std::string& timeWord, std::string& text) {
  const std::size_t dash1 = dateWord.find('-');
  if (dash1 == std::string::npos) return false;
  const std::size_t dash2 = dateWord.find('-', dash1 + 1);
  if (dash2 == std::string::npos) return false;
  std::int64_t day = 0, year = 0;
  const int month = MonthOfVmsName(dateWord.substr(dash1 + 1, dash2 - dash1 - 1));
  if (month == 0 || !plat::TryStrToInt64(dateWord.substr(0, dash1), day) ||
      !plat::TryStrToInt64(dateWord.substr(dash2 + 1), year))
    return false;
  TDateTime date = 0;
  if (!TryWindowedDate(year, month, day, date)) {
    text = FallbackDateText();
    return true;
  }
  // hh:mm[:ss[.cc]]; a time that cannot be read counts as 00:00.
  std::int32_t hour = 0, minute = 0, second = 0;
  TDateTime time = 0;
  const std::string hm = timeWord.substr(0, timeWord.find('.'));
  const std::size_t colon1 = hm.find(':');
  const std::size_t colon2 = colon1 == std::string::npos ? std::string::npos : hm.find(':', colon1 + 1);
  const bool timeRead =
      colon1 != std::string::npos && plat::TryStrToInt(hm.substr(0, colon1), hour) &&
      plat::TryStrToInt(
          hm.substr(colon1 + 1, colon2 == std::string::npos ? std::string::npos : colon2 - colon1 - 1),
          minute) &&
      (colon2 == std::string::npos || plat::TryStrToInt(hm.substr(colon2 + 1), second));
  if (!timeRead || !plat::TryEncodeTime(hour, minute, second, 0, time)) time = 0;
  text = DateTimeTextOrFallback(plat::ComposeDateTime(date, time));
  return true;
}

std::string VmsDate(const std::string& line) {
  std::string text;
  if (ReadVmsDate(ListWord(line, 2), ListWord(line, 3), text)) return text;
  return ListDateWords(line, 2, true);
}

}  // namespace

bool ParseVmsLine(const std::string& Line, ListEntry& e) {
  // The rest of an entry whose name stood alone begins with blanks (the
  // size column). A line that begins otherwise is an entry or a header of
  // its own: the held name had no rest and goes, rather than being glued
  // to this line's first word.
  std::string line = Line;
  const bool joined = !g_pendingVmsLine.empty() && Line[0] == ' ';
  if (joined) line = g_pendingVmsLine + Line;
  g_pendingVmsLine.clear();
  if (!Contains(line, ";")) return false;  // headers, totals, blank lines

  std::string name = ListWord(line, 0);
  if (name.empty()) {
    // Only a lone name waits for its next line. A line that begins with a
    // blank can never gain a name by joining, and a joined line is not held
    // again, so one odd line costs at most the line after it, never the
    // rest of the listing.
    if (!joined && line[0] != ' ') g_pendingVmsLine = line;
    return false;
  }
  const std::size_t marker = FolderMarker(name);
  e.IsDir = marker != std::string::npos;
  if (e.IsDir) name.erase(marker);  // a file keeps its ";version"
  e.Name = name;
  e.Size = ListWord(line, 1);  // as written ("213/216"); the list keeps its digits
  e.Date = VmsDate(line);
  ApplyLinkRule(line, e);
  return true;
}

}  // namespace listparse

void ClearPendingVmsLine() { listparse::g_pendingVmsLine.clear(); }
