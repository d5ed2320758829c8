#pragma once
// Turns one line of a remote directory listing into an entry, by the kind of
// server that sent it.
#include <string>

#include "listings/list_words.h"

// Reads Line (one listing line without its line end) as the server kind
// ServerType (an ordinal of TOrvexServerType) lays it out. True when the line
// is an entry; the outputs are then set as far as the line's layout provides
// them, and every output the layout does not provide keeps the value it had:
//
//   layout  Name Size Date Link             Attributes IsDir
//   EPLF    set  set  set  from an "i" fact never      from a "/" or "r" fact
//   Unix    set  set  set  set              set        set
//   DOS     set  set  set  never            set        set
//
// False for headers, totals, blank lines, lines of no known form, and entries
// whose name is empty or holds CR, LF or NUL (such a name must never reach a
// command line or the cache file); the outputs are then left as they were.
bool ParseListLine(int ServerType, const std::string& Line, std::string& Name, std::string& Size,
                   std::string& Date, std::string& Link, std::string& Attributes, bool& IsDir);

// An EPLF line ("+" facts, each ended by ",", a tab, then the name). Sets
// Size and Date always, Link only from an "i" fact, IsDir only from a "/"
// or "r" fact. True when the name is a usable one.
bool ParseEplfLine(const std::string& Line, std::string& Name, std::string& Size, std::string& Date,
                   std::string& Link, bool& IsDir);

// The date text of words N, N+1 (TwoWords) or N, N+1, N+2 of Text, read as a
// Unix listing date.
std::string ListDateWords(const std::string& Text, int N, bool TwoWords);

// A VMS entry may span two lines: the parser holds a lone name line back
// until the next VMS line comes. This forgets such a line; call it when a
// listing starts, so that a name left over from an earlier listing (or
// another server) is never glued to the first line of this one.
void ClearPendingVmsLine();
