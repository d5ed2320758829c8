#include "listings/list_parse.h"

#include "ftpbasics/orvex_dates.h"
#include "listings/list_parse_kinds.h"
#include "listings/list_parse_layouts.h"

namespace listparse {

bool IsUsableListName(const std::string& Name) {
  // A plain scan: find_first_of calls memchr once per character.
  if (Name.empty()) return false;
  for (char c : Name)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

void ApplyFolderLinkTest(ListEntry& Entry) {
  if (!Entry.Link.empty() && Entry.IsDir) Entry.IsDir = IsFolderLink(LowerListText(Entry.Link));
}

void ApplyLinkRule(const std::string& Line, ListEntry& Entry) {
  Entry.Link = ListLinkPart(Line);
  ApplyFolderLinkTest(Entry);
}

namespace {

// The layout the server kind writes its lines in; every kind without a
// layout of its own (also an unknown ordinal) writes Unix or DOS lines.
bool ParseByServerKind(int ServerType, const std::string& Line, ListEntry& Entry) {
  switch (ServerType) {
    case ftpstChameleon:
      return ParseChameleonLine(Line, Entry);
    case ftpstVmsMultinet:
    case ftpstVmsUcx:
      return ParseVmsLine(Line, Entry);
    case ftpstMVS:
      return ParseMvsLine(Line, Entry);
    case ftpstVM:
      return ParseVmLine(Line, Entry);
    case ftpstVMVPS:
      return ParseVmVpsLine(Line, Entry);
    case ftpstOS2:
      return ParseOs2Line(Line, Entry);
    case ftpstHP3000:
      return ParseHp3000Line(Line, Entry);
    case ftpstAS400:
      return ParseAs400Line(Line, Entry);
    default:
      return ParseUnixOrDosLine(ServerType, Line, Entry);
  }
}

}  // namespace
}  // namespace listparse

using listparse::ListEntry;

std::string ListDateWords(const std::string& Text, int N, bool TwoWords) {
  std::string words = ListWord(Text, N) + " " + ListWord(Text, N + 1);
  if (!TwoWords) words += " " + ListWord(Text, N + 2);
  return UnixListDateToStr(words);
}

bool ParseListLine(int ServerType, const std::string& Line, std::string& Name, std::string& Size,
                   std::string& Date, std::string& Link, std::string& Attributes, bool& IsDir) {
  if (Line.empty()) return false;
  // The layouts work on a copy, so that a line turned down leaves the
  // caller's texts as they were.
  ListEntry entry{Name, Size, Date, Link, Attributes, IsDir};
  bool isEntry;
  if (Line[0] == '+') {
    // EPLF lines can come from any server kind.
    isEntry = ParseEplfLine(Line, entry.Name, entry.Size, entry.Date, entry.Link, entry.IsDir);
  } else {
    isEntry = listparse::ParseByServerKind(ServerType, Line, entry);
  }
  if (!isEntry || !listparse::IsUsableListName(entry.Name)) return false;
  Name = entry.Name;
  Size = entry.Size;
  Date = entry.Date;
  Link = entry.Link;
  Attributes = entry.Attributes;
  IsDir = entry.IsDir;
  return true;
}
