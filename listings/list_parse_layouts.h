#pragma once
// The pieces the listing layouts share: the entry a layout fills in, the
// link rule most of them end with, and the layouts themselves. Only the
// parser's own files include this.
#include <string>

#include "ftpbasics/orvex_kinds.h"

namespace listparse {

// The outputs of one line. A layout starts from the caller's values and
// overwrites only what its lines provide.
struct ListEntry {
  std::string Name, Size, Date, Link, Attributes;
  bool IsDir = false;
};

// A name that is empty or holds a line end or a NUL would end a command line
// early or break a line of the cache file.
bool IsUsableListName(const std::string& Name);

// A folder whose link names something that looks like a file becomes a
// file.
void ApplyFolderLinkTest(ListEntry& Entry);

// Link := the link part of Line, then the folder-link test.
void ApplyLinkRule(const std::string& Line, ListEntry& Entry);

// Lines whose first character is "d", "l", "-", "f" (Unix) or a digit (DOS).
bool ParseUnixOrDosLine(int ServerType, const std::string& Line, ListEntry& Entry);

}  // namespace listparse
