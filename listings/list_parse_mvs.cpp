// MVS data-set lines, under the header
// "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname":
// "WYOSPT 3420   2003/05/21  1  200  FB      80  8000  PS  BACKUP.DATA".
// A partitioned data set (Dsorg " PO ") is listed as a folder.
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"
#include "platform/date_time.h"
#include "platform/number_text.h"

namespace listparse {
namespace {

// Reads the characters at columns From..From+Count-1 of w as a whole number
// into value; leaves value alone when they are none.
bool ReadPart(const std::string& w, std::size_t from, std::size_t count, std::int64_t& value) {
  std::int64_t read = 0;
  if (!plat::TryStrToInt64(Columns(w, from, count), read)) return false;
  value = read;
  return true;
}

// A date word such as "2003/05/21", "****/05/21" (this year) or "**/05/21".
// A word in the short date format is read as such; otherwise year, month
// and day stand at columns 1-4, 6-7 and 9-10, a part that is no number
// keeping today's. A word with no readable part, or whose parts form no
// date (a month of 13), gets the fallback date.
std::string MvsDate(std::string w) {
  std::uint16_t year = 0, month = 0, day = 0;
  DecodeDateY2K(TodayDate(), year, month, day);
  std::string y4 = std::to_string(year);
  if (y4.size() < 4) y4.insert(0, 4 - y4.size(), '0');
  if (const std::size_t at = w.find("****"); at != std::string::npos) {
    w.replace(at, 4, y4.substr(y4.size() - 4));
  } else if (const std::size_t at2 = w.find("**"); at2 != std::string::npos) {
    w.replace(at2, 2, y4.substr(y4.size() - 2));
  }

  plat::ReadFields f;
  TDateTime value = 0;
  if (plat::ReadDateText(w, f) && TryWindowedDate(f.Year, f.Month, f.Day, value))
    return DateTextOrFallback(value);

  std::int64_t y = year, m = month, d = day;
  bool anyPart = ReadPart(w, 9, 2, d);
  anyPart = ReadPart(w, 6, 2, m) || anyPart;
  anyPart = ReadPart(w, 1, 4, y) || anyPart;
  if (!anyPart || !TryWindowedDate(y, m, d, value)) return FallbackDateText();
  return DateTextOrFallback(value);
}

// The data-set name ends the line ("... FB 80 8000 PS  BACKUP.DATA"); it
// holds no blanks.
std::string DataSetName(const std::string& line) {
  const std::string t = TrimListText(line);
  const std::size_t lastBlank = t.find_last_of(' ');
  return lastBlank == std::string::npos ? std::string() : TrimListText(t.substr(lastBlank + 1));
}

}  // namespace

bool ParseMvsLine(const std::string& Line, ListEntry& e) {
  if (Contains(Line, "Volume Unit")) return false;  // the header
  const std::string lower = LowerListText(Line);
  if (Contains(lower, "migrated") || lower.rfind("error", 0) == 0) return false;

  e.IsDir = Contains(Line, " PO ");
  e.Name = DataSetName(Line);
  e.Size = TrimListText(ListWord(Line, 5));
  // The date last referred to (word 2, at column 15), for libraries and
  // plain data sets alike; a library listed without one shows today.
  if (e.IsDir && !IsDigitChar(ColumnAt(Line, 15)))
    e.Date = TodayDateText();
  else
    e.Date = MvsDate(TrimListText(ListWord(Line, 2)));
  e.Attributes = e.IsDir ? "d---------" : "----------";
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
