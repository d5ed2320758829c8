#pragma once
// What the tests that list real files share: the outputs kept of a parsed
// line, setting a file's time, and the date text the parser makes of a time
// (UTC; the tests fix the time zone).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "platform/date_time.h"

namespace listed_files {

struct Parsed {
  std::string size, date, link, attributes;
  bool isDir = false;
};

inline void SetFileTime(const std::filesystem::path& path, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The day of when, with its hour and minute when withTime (ls and the
// servers show the time only for recent files).
inline std::string DateTextOf(std::time_t when, bool withTime) {
  struct tm utc {};
  gmtime_r(&when, &utc);
  const TDateTime day = plat::EncodeDate(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
  return DateTimeToStrY2K(
      withTime ? plat::ComposeDateTime(day, plat::EncodeTime(utc.tm_hour, utc.tm_min, 0, 0)) : day);
}

}  // namespace listed_files
