// Unix-style lines ("-rw-r--r--  1 owner group  1234 Mar  5 12:30 name")
// and DOS-style lines ("09-02-02  03:47PM       <DIR>          name").
#include <string>

#include "engine/orvex_dates.h"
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

bool ParseUnixLine(int serverType, const std::string& line, ListEntry& e) {
  e.Attributes = ListWord(line, 0);
  int sizeWord;
  switch (serverType) {
    case ftpstNetTerm:
      sizeWord = 2;
      break;
    case ftpstNetware:
      sizeWord = 3;
      break;
    case ftpstNetPresenz:
      sizeWord = e.IsDir ? 2 : 3;
      break;
    default: {
      const std::string linkCount = ListWord(line, 1);
      if (linkCount.empty()) return false;
      // A bracketed owner ("[RWCEAFMS] owner") stands where the link count
      // and owner would.
      sizeWord = (linkCount[0] == '[' || LinkCountRunsIn(e.Attributes)) ? 3 : 4;
    }
  }
  e.Size = ListWord(line, sizeWord);
  e.Date = ListDateWords(line, sizeWord + 1, false);
  e.Name = ListNameRest(line, sizeWord + 3);
  ApplyLinkRule(line, e);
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
