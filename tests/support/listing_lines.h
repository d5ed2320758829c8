#pragma once
// A Unix listing line of a fixed length for the scripted server's listings:
// every line is as long as the next, so a chunk of a drip is one line.
#include <cstdio>
#include <string>

namespace harbor_test {

inline std::string FixedListingLine(int i) {
  char name[24];  // room for any int
  std::snprintf(name, sizeof name, "f%05d.txt", i);
  return std::string("-rw-r--r--   1 ftp      ftp           100 Jan 01 12:00 ") + name + "\r\n";
}

}  // namespace harbor_test
