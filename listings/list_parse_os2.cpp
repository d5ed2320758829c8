// OS/2 lines: size, an attribute word, "DIR", both or neither, then date,
// time and name:
// "       0           DIR   05-12-97   16:44  PSFONTS"
// "    2512      A          05-12-97   16:44  CONFIG.SYS"
// "    2512                 05-12-97   16:44  STARTUP.CMD".
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"

namespace listparse {
namespace {

// "05-12-97", "04-23-103", "5/12/97": digits and separators only.
bool LooksLikeDosDate(const std::string& word) {
  if (word.empty() || !IsDigitChar(word[0])) return false;
  bool separator = false;
  for (char c : word) {
    if (c == '-' || c == '/' || c == '.')
      separator = true;
    else if (!IsDigitChar(c))
      return false;
  }
  return separator;
}

}  // namespace

bool ParseOs2Line(const std::string& Line, ListEntry& e) {
  const std::string t = TrimListText(Line);
  if (t.empty()) return false;
  // Words counted from the size on, whether or not the size is padded with
  // blanks in front (a size that fills its field leaves none).
  const std::string fromSize = Line.substr(Line.find_first_not_of(' '));

  // The date is the first date-like word among words 1 to 3. A line
  // without one is read as the usual layout: one word before the date.
  int dateWord = 0;
  for (int w = 1; w <= 3 && dateWord == 0; ++w)
    if (LooksLikeDosDate(ListWord(fromSize, w))) dateWord = w;
  const bool dateFound = dateWord != 0;
  if (!dateFound) dateWord = 2;

  e.Size = TrimListText(ListWord(t, 0));
  // Shown in the program's own date form like every other listing date, so
  // that the list sorts and the cache reads them alike.
  const std::string timeWord = TrimListText(ListWord(fromSize, dateWord + 1));
  e.Date = DosListDateToStr(TrimListText(ListWord(fromSize, dateWord)), timeWord);
  e.IsDir = false;
  for (int w = 1; w < dateWord; ++w)
    if (Contains(UpperListText(TrimListText(ListWord(fromSize, w))), "DIR")) e.IsDir = true;
  // The name is the rest after the time word; a dated line without one
  // has no name.
  e.Name = dateFound && timeWord.empty() ? std::string() : TrimListText(TextAfterWord(fromSize, timeWord));
  e.Attributes = e.IsDir ? "d---------" : "----------";
  ApplyLinkRule(Line, e);
  return true;
}

}  // namespace listparse
