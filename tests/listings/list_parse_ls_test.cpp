// Lines that ls -l writes for a real folder (the layout Unix FTP servers
// send): files with blanks in their names, folders, links, a file of
// an earlier year and one of the last days. Every line must come back as
// the entry it describes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listed_files.h"
#include "listings/list_parse.h"
#include "platform/locale_formats.h"

namespace fs = std::filesystem;

namespace {

using namespace listed_files;

class LsListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    ASSERT_TRUE(plat::SetShortDateFormat("yyyy-mm-dd"));
    ASSERT_TRUE(plat::SetLongTimeFormat("hh:nn:ss"));
    char pattern[] = "/tmp/ls-listing-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    plat::UseRegionalFormats();
    ::unsetenv("TZ");
    ::tzset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs ls -l (with Options after it) in the folder and parses every line
  // it writes.
  std::map<std::string, Parsed> ListAndParse(int& lines, int& entries, const std::string& options = "") {
    std::map<std::string, Parsed> parsed;
    lines = entries = 0;
    const std::string command = "cd '" + root_.string() + "' && LC_ALL=C TZ=UTC0 ls -l" + options;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return parsed;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      ++lines;
      std::string name;
      Parsed p;
      if (ParseListLine(2, line, name, p.size, p.date, p.link, p.attributes, p.isDir)) {
        ++entries;
        parsed[name] = p;
      }
    }
    ::pclose(pipe);
    return parsed;
  }

  fs::path root_;
};

TEST_F(LsListing, EveryLineComesBackAsItsEntry) {
  std::ofstream(root_ / "file with  blanks.txt") << "hello world";
  std::ofstream(root_ / "plain") << "1234567";
  std::ofstream(root_ / "old report.doc") << "x";
  fs::create_directory(root_ / "a folder");
  fs::create_symlink("a folder", root_ / "linkdir");
  fs::create_symlink("docs/README.txt", root_ / "docs link");

  // Three days ago at 10:42 (ls shows the time), and a day of 2019 (ls
  // shows the year).
  const std::time_t recent = (std::time(nullptr) / 86400 - 3) * 86400 + 10 * 3600 + 42 * 60;
  const std::time_t old = 1551787200;  // 2019-03-05 12:00 UTC
  SetFileTime(root_ / "file with  blanks.txt", recent);
  SetFileTime(root_ / "old report.doc", old);

  int lines = 0, entries = 0;
  const auto parsed = ListAndParse(lines, entries);
  ASSERT_EQ(lines, 7);    // "total ..." and six entries
  ASSERT_EQ(entries, 6);  // the total line is none

  const struct {
    std::string name, size, date, link, attributes;
    bool isDir;
  } expected[] = {
      {"file with  blanks.txt", "11", DateTextOf(recent, true), "", "-rw-r--r--", false},
      {"plain", "7", "", "", "-rw-r--r--", false},
      {"old report.doc", "1", DateTextOf(old, false), "", "-rw-r--r--", false},
      {"a folder", "", "", "", "drwxr-xr-x", true},
      {"linkdir", "8", "", "-> a folder", "lrwxrwxrwx", true},
      {"docs link", "15", "", "-> docs/README.txt", "lrwxrwxrwx", false},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const auto it = parsed.find(e.name);
    ASSERT_NE(it, parsed.end());
    const Parsed& p = it->second;
    if (!e.size.empty()) {
      EXPECT_EQ(p.size, e.size);
    }
    if (!e.date.empty()) {
      EXPECT_EQ(p.date, e.date);
    }
    EXPECT_NE(p.date, FallbackDateText());
    EXPECT_EQ(p.link, e.link);
    EXPECT_EQ(p.isDir, e.isDir);
    // Permission bits depend on the umask; the kind letter does not.
    EXPECT_EQ(p.attributes.substr(0, 1), e.attributes.substr(0, 1));
    EXPECT_EQ(p.attributes.size(), 10u);
  }
}

// ls with ISO dates has no month word: every one-word and many-word name,
// folder and link still comes back whole, with its size.
TEST_F(LsListing, IsoDatesKeepEveryEntry) {
  std::ofstream(root_ / "one.txt") << "hello";
  std::ofstream(root_ / "two  words") << "1234567";
  std::ofstream(root_ / ".hidden") << "x";
  fs::create_directory(root_ / "isodir");
  fs::create_symlink("isodir", root_ / "linkdir");

  for (const std::string style : {"long-iso", "full-iso", "+%Y.%m.%d"}) {
    SCOPED_TRACE(style);
    int lines = 0, entries = 0;
    const auto parsed = ListAndParse(lines, entries, "A --time-style=" + style);
    ASSERT_EQ(lines, 6);  // "total ..." and five entries
    ASSERT_EQ(entries, 5);
    const struct {
      std::string name, size, link;
      bool isDir;
    } expected[] = {
        {"one.txt", "5", "", false},    {"two  words", "7", "", false}, {".hidden", "1", "", false},
        {"isodir", "", "", true},       {"linkdir", "6", "-> isodir", true},
    };
    for (const auto& e : expected) {
      SCOPED_TRACE(e.name);
      const auto it = parsed.find(e.name);
      ASSERT_NE(it, parsed.end());
      if (!e.size.empty()) {
        EXPECT_EQ(it->second.size, e.size);
      }
      EXPECT_EQ(it->second.link, e.link);
      EXPECT_EQ(it->second.isDir, e.isDir);
    }
  }
}

}  // namespace
