// Chameleon lines: "name  size  Mon day year time attributes"
// ("AUTOEXEC.BAT  1024  Nov 16 1994 17:17 A"), a folder showing "<DIR>" as
// its size; and DOS-style folder lines ("11-16-94  05:17PM  <DIR>  name\").
#include <array>
#include <string>
#include <string_view>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse_dos_fields.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_words.h"
#include "platform/date_time.h"
#include "platform/number_text.h"

namespace listparse {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1 to 12 for a month name exactly as Chameleon writes it; 0 otherwise, so
// that a stray "a" or "ebM" is never taken for a month.
int MonthOfName(const std::string& word) {
  for (std::size_t i = 0; i < kMonthNames.size(); ++i)
    if (word == kMonthNames[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Words 2 to 5 of the trimmed line: month, day, year, time. A day or year
// that is no number keeps today's; a time that cannot be read is 00:00. A
// line without a month, or whose parts form no date, gets the fallback date.
std::string ChameleonDate(const std::string& t) {
  const int month = MonthOfName(TrimListText(ListWord(t, 2)));
  if (month == 0) return FallbackDateText();
  std::uint16_t todayYear = 0, todayMonth = 0, todayDay = 0;
  DecodeDateY2K(TodayDate(), todayYear, todayMonth, todayDay);
  std::int64_t day = todayDay, year = todayYear, read = 0;
  if (plat::TryStrToInt64(TrimListText(ListWord(t, 3)), read)) day = read;
  if (plat::TryStrToInt64(TrimListText(ListWord(t, 4)), read)) year = read;
  TDateTime time = 0;
  if (!plat::TryStrToTime(TrimListText(ListWord(t, 5)), time)) time = 0;
  TDateTime date = 0;
  if (!TryWindowedDate(year, month, day, date)) return FallbackDateText();
  return DateTimeTextOrFallback(plat::ComposeDateTime(date, time));
}

}  // namespace

bool ParseChameleonLine(const std::string& Line, ListEntry& e) {
  const std::string t = TrimListText(Line);
  if (t.empty()) return false;

  if (Contains(UpperListText(TrimListText(ListWord(t, 2))), "DIR")) {
    // A DOS-style folder line; its name begins where a DOS line's does.
    e.IsDir = true;
    e.Size = "0";
    e.Date = DosListDateToStr(ListWord(Line, 0), ListWord(Line, 1));
    e.Attributes = "d---";
    std::string name = Line.substr(DosNameStart(Line, ListWordEnd(Line, 2)));
    if (!name.empty() && name.back() == '\\') name.pop_back();
    e.Name = name;
    return true;  // no link on these lines
  }

  const std::string sizeWord = TrimListText(ListWord(t, 1));
  e.IsDir = Contains(UpperListText(sizeWord), "DIR");
  e.Size = e.IsDir ? "0" : sizeWord;
  e.Date = ChameleonDate(t);
  e.Name = TrimListText(ListWord(Line, 0));
  e.Link.clear();
  e.Attributes = TrimListText(ListWord(Line, 6));
  return true;
}

}  // namespace listparse
