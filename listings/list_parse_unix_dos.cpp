// Unix-style lines ("-rw-r--r--  1 owner group  1234 Mar  5 12:30 name",
// also with one column fewer or more: the date is found by its month name,
// or by a one-word date such as "2020-01-05" where there is none)
// and DOS-style lines ("09-02-02  03:47PM       <DIR>          name").
#include <string>
#include <string_view>
#include <vector>

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse.h"
#include "listings/list_parse_dos_fields.h"
#include "listings/list_parse_layouts.h"
#include "listings/list_words.h"

namespace listparse {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position of the blank that ends word N (counted as ListWord counts), or
// npos when no blank follows it.
std::size_t WordEnd(const std::string& text, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t blank = text.find(' ', pos);
    if (blank == std::string::npos) return std::string::npos;
    pos = text.find_first_not_of(' ', blank);
    if (pos == std::string::npos) return std::string::npos;
  }
  return text.find(' ', pos);
}

// Permissions longer than ten characters mean, as a rule, a link count that
// runs into them ("-rw-r--r--123"), so one word less stands before the
// size. A single "+", "." or "@" after the ten characters is no link count
// but the mark of an access list, a security context or extended
// attributes that ls writes; the link count then still follows as a word.
bool LinkCountRunsIn(const std::string& attributes) {
  if (attributes.size() <= 10) return false;
  if (attributes.size() == 11) {
    const char mark = attributes[10];
    if (mark == '+' || mark == '.' || mark == '@') return false;
  }
  return true;
}

// The words of a line as ListWord counts them (a word counts only when a
// blank follows it), found once and kept with their places, so that looking
// through all of them stays linear in the length of the line.
class LineWords {
 public:
  explicit LineWords(const std::string& line) : line_(line) {}

  // Word N exists: it is followed by a blank.
  bool Has(std::size_t n) { return Reach(n); }
  std::string_view Word(std::size_t n) {
    if (!Reach(n)) return {};
    return std::string_view(line_).substr(words_[n].start, words_[n].end - words_[n].start);
  }
  // Place of the blank that follows word N (which must exist).
  std::size_t End(std::size_t n) {
    Reach(n);
    return words_[n].end;
  }

 private:
  struct Span {
    std::size_t start, end;
  };
  bool Reach(std::size_t n) {
    while (words_.size() <= n && !done_) {
      const std::size_t end = line_.find(' ', next_);
      if (end == std::string::npos) {
        done_ = true;
        break;
      }
      words_.push_back({next_, end});
      next_ = line_.find_first_not_of(' ', end);
      if (next_ == std::string::npos) done_ = true;
    }
    return words_.size() > n;
  }
  const std::string& line_;
  std::vector<Span> words_;
  std::size_t next_ = 0;
  bool done_ = false;
};

bool AllDigits(std::string_view word, std::size_t minCount, std::size_t maxCount) {
  if (word.size() < minCount || word.size() > maxCount) return false;
  for (char c : word)
    if (!IsDigit(c)) return false;
  return true;
}

bool IsMonthWord(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::string_view month : kMonths)
    if (word == month) return true;
  return false;
}

// "12:30", "9:05" or "1999".
bool IsTimeOrYearWord(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) return AllDigits(word, 4, 4);
  return AllDigits(word.substr(0, colon), 1, 2) && AllDigits(word.substr(colon + 1), 2, 2);
}

// Words N, N+1 and N+2 are a month name, a day, and a time or a year, with
// a blank after them.
bool IsDateAt(LineWords& words, std::size_t n) {
  return words.Has(n + 2) && IsMonthWord(words.Word(n)) && AllDigits(words.Word(n + 1), 1, 2) &&
         IsTimeOrYearWord(words.Word(n + 2));
}

// The word the date begins with. Where the usual columns hold a date, that
// is the place. A line with a column fewer (no group) or one more has its
// date elsewhere: the first month, day and time-or-year after a number (the
// size). A line without any such date keeps the usual place.
std::size_t DateWord(LineWords& words, std::size_t usual) {
  if (IsDateAt(words, usual)) return usual;
  for (std::size_t n = 2; words.Has(n + 2); ++n)
    if (AllDigits(words.Word(n - 1), 1, std::string_view::npos) && IsDateAt(words, n)) return n;
  return usual;
}

std::string JoinDateWords(LineWords& words, std::size_t n) {
  std::string text(words.Word(n));
  text += ' ';
  text += words.Word(n + 1);
  text += ' ';
  text += words.Word(n + 2);
  return text;
}

// Words N and N+1 are a month date whose last word ends the line: the line
// has no name.
bool IsMonthDateEndingAt(LineWords& words, const std::string& line, std::size_t n) {
  if (!words.Has(n + 1) || words.Has(n + 2) || !IsMonthWord(words.Word(n)) ||
      !AllDigits(words.Word(n + 1), 1, 2))
    return false;
  const std::size_t last = line.find_first_not_of(' ', words.End(n + 1));
  return last != std::string::npos && IsTimeOrYearWord(std::string_view(line).substr(last));
}

bool IsMonthName(std::string_view word) {
  if (word.size() != 3) return false;
  // Month words are written "Jan": first letter capital, the others small.
  std::string title(word);
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (i == 0 && c >= 'a' && c <= 'z') title[i] = static_cast<char>(c - 32);
    if (i > 0 && c >= 'A' && c <= 'Z') title[i] = static_cast<char>(c + 32);
  }
  return IsMonthWord(title);
}

// A date in one word, as servers write it without a month name: ISO
// "2020-01-05", dotted "2004.07.15" or "15.07.2004", numeric "01/05/20",
// also with a short month name in the middle ("01-jun-99"). Three parts
// with the same separator, numbers of up to four digits, at most one part
// a month name.
bool IsNumericDateWord(std::string_view word) {
  const std::size_t first = word.find_first_of("-./");
  if (first == std::string_view::npos) return false;
  const char separator = word[first];
  const std::size_t second = word.find(separator, first + 1);
  if (second == std::string_view::npos || word.find(separator, second + 1) != std::string_view::npos) return false;
  const std::string_view parts[3] = {word.substr(0, first), word.substr(first + 1, second - first - 1),
                                     word.substr(second + 1)};
  int names = 0;
  for (std::string_view part : parts) {
    if (IsMonthName(part)) {
      ++names;
    } else if (!AllDigits(part, 1, 4)) {
      return false;
    }
  }
  return names <= 1;
}

// "10:00", "10:00:00" or, as ls --full-time writes it, "10:00:00.563104790".
bool IsClockWord(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || !AllDigits(word.substr(0, colon), 1, 2)) return false;
  if (word.size() == colon + 3) return AllDigits(word.substr(colon + 1), 2, 2);
  if (word.size() < colon + 6 || word[colon + 3] != ':' || !AllDigits(word.substr(colon + 1, 2), 2, 2) ||
      !AllDigits(word.substr(colon + 4, 2), 2, 2))
    return false;
  if (word.size() == colon + 6) return true;
  return word[colon + 6] == '.' && AllDigits(word.substr(colon + 7), 1, 9);
}

// "+0000" or "-0530", the zone ls --full-time writes after the time.
bool IsZoneWord(std::string_view word) {
  return word.size() == 5 && (word[0] == '+' || word[0] == '-') && AllDigits(word.substr(1), 4, 4);
}

// The word a one-word date stands in: the usual place, else the first such
// word after a number (the size) up to one column after the usual place,
// as for month dates; further on it would be part of the name. npos when
// there is none.
std::size_t NumericDateWord(LineWords& words, std::size_t usual) {
  if (words.Has(usual) && IsNumericDateWord(words.Word(usual))) return usual;
  for (std::size_t n = 2; n <= usual + 1 && words.Has(n); ++n)
    if (AllDigits(words.Word(n - 1), 1, std::string_view::npos) && IsNumericDateWord(words.Word(n))) return n;
  return std::string::npos;
}

// Where the name begins after a one-word date at word N. A time (and a
// zone after it) that follows it belongs to the date, and one blank then
// separates the name ("2020-01-05 10:00 name", as ls writes it). A date without a time is
// padded where the time would stand, so the name begins after the blanks.
// npos when nothing follows but a time.
std::size_t NameAfterNumericDate(LineWords& words, const std::string& line, std::size_t n) {
  if (words.Has(n + 1) && IsClockWord(words.Word(n + 1))) {
    if (words.Has(n + 2) && IsZoneWord(words.Word(n + 2))) return words.End(n + 2) + 1;
    return words.End(n + 1) + 1;
  }
  const std::size_t start = line.find_first_not_of(' ', words.End(n));
  if (start == std::string::npos) return std::string::npos;
  if (!words.Has(n + 1) && IsClockWord(std::string_view(line).substr(start))) return std::string::npos;
  return start;
}

// The name as the server wrote it: everything from NameStart on, blanks at
// either end kept. A CR left at the end is the rest of a line end, never
// part of a name. Only a link line ("l" first) has a link: its name ends at
// the first " -> " and the link text is the arrow and what follows it.
void TakeNameAndLink(const std::string& line, std::size_t nameStart, ListEntry& e) {
  e.Link.clear();
  if (nameStart == std::string::npos || nameStart > line.size()) {
    e.Name.clear();
    return;
  }
  std::size_t lineEnd = line.size();
  while (lineEnd > nameStart && line[lineEnd - 1] == '\r') --lineEnd;
  const std::string_view rest = std::string_view(line).substr(0, lineEnd);
  std::size_t nameEnd = lineEnd;
  if (line[0] == 'l') {
    // The blank before the name counts as the blank before an arrow, so a
    // line of a link without a name gives an empty name.
    const std::size_t arrow = rest.find(" -> ", nameStart - 1);
    if (arrow != std::string_view::npos) {
      nameEnd = arrow;
      e.Link = std::string(rest.substr(arrow + 1));
    }
  }
  e.Name = nameEnd > nameStart ? std::string(rest.substr(nameStart, nameEnd - nameStart)) : std::string();
  ApplyFolderLinkTest(e);
}

// Where the name begins. After a month date: after the one blank that ends
// the date, or, where the name column is padded (Netware), after all the
// blanks. Lines without a month date keep the usual columns; a one-word
// date found there ends where it ends. Without either, a line whose last
// date word ends it has that word as its name, as the usual columns give.
std::size_t NameStart(LineWords& words, const std::string& line, std::size_t date, std::size_t usual,
                      bool paddedName) {
  if (IsDateAt(words, date)) {
    const std::size_t dateEnd = words.End(date + 2);
    if (!paddedName) return dateEnd + 1;
    const std::size_t start = line.find_first_not_of(' ', dateEnd);
    return start == std::string::npos ? line.size() : start;
  }
  const std::size_t numeric = NumericDateWord(words, usual);
  if (numeric != std::string::npos) return NameAfterNumericDate(words, line, numeric);
  if (words.Has(usual + 2)) return words.End(usual + 2) + 1;
  if (!words.Has(usual + 1) || IsMonthDateEndingAt(words, line, usual)) return std::string::npos;
  return line.find_first_not_of(' ', words.End(usual + 1));
}

bool ParseUnixLine(int serverType, const std::string& line, ListEntry& e) {
  e.Attributes = ListWord(line, 0);
  int sizeWord;
  bool paddedName = false;
  switch (serverType) {
    case ftpstNetTerm:
      sizeWord = 2;
      break;
    case ftpstNetware:
      sizeWord = 3;
      paddedName = true;
      break;
    case ftpstNetPresenz:
      sizeWord = e.IsDir ? 2 : 3;
      break;
    default: {
      const std::string linkCount = ListWord(line, 1);
      if (linkCount.empty()) return false;
      // A bracketed owner ("[RWCEAFMS] owner") stands where the link count
      // and owner would; such (Netware) lines pad the name column.
      paddedName = linkCount[0] == '[';
      sizeWord = (paddedName || LinkCountRunsIn(e.Attributes)) ? 3 : 4;
    }
  }
  LineWords words(line);
  const std::size_t usual = static_cast<std::size_t>(sizeWord) + 1;
  std::size_t date = DateWord(words, usual);
  if (!IsDateAt(words, date)) {
    const std::size_t numeric = NumericDateWord(words, usual);
    if (numeric != std::string::npos) date = numeric;
  }
  e.Size = std::string(words.Word(date - 1));
  e.Date = UnixListDateToStr(JoinDateWords(words, date));
  TakeNameAndLink(line, NameStart(words, line, date, usual, paddedName), e);
  return true;
}

bool ParseDosLine(const std::string& line, ListEntry& e) {
  e.Size = ListWord(line, 2);
  e.IsDir = (e.Size == "<DIR>");
  if (e.IsDir) e.Size = "0";
  e.Date = DosListDateToStr(ListWord(line, 0), ListWord(line, 1));
  e.Attributes = e.IsDir ? "d" : "-";
  e.Name = line.substr(DosNameStart(line, WordEnd(line, 2)));
  return true;  // DOS lines carry no link
}

}  // namespace

bool ParseUnixOrDosLine(int ServerType, const std::string& Line, ListEntry& Entry) {
  if (Line.empty()) return false;
  const char first = Line[0];
  if (first == 'd' || first == 'l') {
    Entry.IsDir = true;
    return ParseUnixLine(ServerType, Line, Entry);
  }
  if (first == '-' || first == 'f') {
    Entry.IsDir = false;
    return ParseUnixLine(ServerType, Line, Entry);
  }
  if (IsDigit(first)) return ParseDosLine(Line, Entry);
  return false;  // totals, devices, pipes, sockets, headers
}

}  // namespace listparse
