// Where the name of a DOS line begins, for classic and for shifted lines.
#include "listings/list_parse_dos_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
