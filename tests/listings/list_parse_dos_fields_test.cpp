// The DOS-line field helpers: every date and time form that Windows and DOS
// servers write comes out in the one fixed form, and the name column is
// found for classic and for shifted lines.
#include "listings/list_parse_dos_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using Case = std::pair<std::string, std::string>;

TEST(NormalDosDate, BringsEveryFormToMonthDayYear) {
  const Case cases[] = {
      {"06-15-99", "06-15-99"},      {"06-15-1999", "06-15-1999"}, {"6-5-99", "06-05-99"},
      {"6-15-99", "06-15-99"},       {"12-5-2001", "12-05-2001"},  {"2002-09-02", "09-02-2002"},
      {"2002-9-2", "09-02-2002"},    {"06/15/99", "06-15-99"},     {"06.15.1999", "06-15-1999"},
      {"", ""},                      {"06-15", "06-15"},           {"06-15-99-1", "06-15-99-1"},
      {"ab-cd-ef", "ab-cd-ef"},      {"123-1-99", "123-1-99"},     {"06-15-199", "06-15-199"},
      {"--", "--"},                  {"1-1-", "1-1-"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalDosDate(in), out) << in;
}

TEST(NormalDosTime, ReadsTwelveHourTimes) {
  const Case cases[] = {
      {"03:47PM", "15:47"}, {"12:09AM", "00:09"}, {"12:30PM", "12:30"}, {"12:00am", "00:00"},
      {"11:59pm", "23:59"}, {"01:05AM", "01:05"}, {"3:47PM", "15:47"},  {"9:05", "09:05"},
      {"23:59", "23:59"},   {"00:00", "00:00"},   {"13:00PM", "13:00PM"},  // no such 12-hour time
      {"00:10AM", "00:10AM"}, {"10:30XM", "10:30XM"}, {"", ""},        {"1030", "1030"},
      {":30", ":30"},       {"100:30", "100:30"}, {"10:3", "10:3"},     {"10:3x", "10:3x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalDosTime(in), out) << in;
}

TEST(DosNameStart, FindsTheNameColumn) {
  const std::string classicDir = "02-09-02  03:47PM       <DIR>          aspnet_client";
  // The classic layout: the size ends in column 38, the name starts at 40.
  const std::string classicFile = "11-16-01  03:07PM                 4608 readme.txt";
  const std::string blankName = "11-16-01  03:07PM                 4608   two blanks";
  const std::string narrow = "11-16-01  03:07PM  4608   x y";
  const std::string wide = "2002-09-02  18:48  <DIR>  New folder";
  const std::string padded = "11-16-01  03:07PM               4608         ";
  const struct {
    const std::string& line;
    std::string name;
  } cases[] = {
      {classicDir, "aspnet_client"}, {classicFile, "readme.txt"}, {blankName, "  two blanks"},
      {wide, "New folder"},          {padded, ""},                {narrow, "x y"},
  };
  for (const auto& c : cases) {
    const std::size_t sizeEnd = c.line.find(' ', c.line.find_first_not_of(' ', 17));
    EXPECT_EQ(c.line.substr(DosNameStart(c.line, sizeEnd)), c.name) << c.line;
  }
  EXPECT_EQ(DosNameStart("abc", 3), 3u);
  EXPECT_EQ(DosNameStart("abc", std::string::npos), 3u);
}

}  // namespace
