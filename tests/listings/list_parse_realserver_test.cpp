// The listing lines real FTP servers send for a folder of files with blanks
// in their names (also at either end), an arrow in a plain file's name, a
// folder, a link and files of this year, of an earlier one and of next
// year: every entry must come back as lstat sees its file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ftpbasics/orvex_dates.h"
#include "listed_files.h"
#include "listings/list_parse.h"
#include "platform/locale_formats.h"
#include "support/blocking_ftp_client.h"
#include "support/real_ftp_server.h"

namespace fs = std::filesystem;

namespace {

using namespace listed_files;

class RealListing : public RealFtpServerTest {
 protected:
  void SetUp() override {
    // The servers and the parser then agree on the time of day.
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    ASSERT_TRUE(plat::SetShortDateFormat("yyyy-mm-dd"));
    ASSERT_TRUE(plat::SetLongTimeFormat("hh:nn:ss"));
    RealFtpServerTest::SetUp();
  }
  void TearDown() override {
    RealFtpServerTest::TearDown();
    plat::UseRegionalFormats();
    ::unsetenv("TZ");
    ::tzset();
  }
};

// The date an entry must get for a file time. The servers show the hour
// and minute for the last half year and the year for older times; for a
// time ahead vsftpd shows the year, but proftpd and pure-ftpd show the
// hour and minute (they look only at how long ago the time was), so their
// line does not say the year: the entry then gets the year the time form stands for (this
// year, or last year when that lies more than two days ahead). The test's
// times lie far from the half-year boundary.
std::string ListedDateOf(std::time_t when, std::time_t now, RealFtpServer::Kind kind) {
  const bool ahead = when > now;
  if (ahead && kind != RealFtpServer::Kind::vsftpd) {
    struct tm utc {};
    gmtime_r(&when, &utc);
    char words[32];
    std::strftime(words, sizeof words, "%b %d %H:%M", &utc);
    return UnixListDateToStr(words);
  }
  return DateTextOf(when, !ahead && now - when < 150 * 86400);
}

TEST_P(RealListing, EveryEntryOfAListingEqualsItsFile) {
  RealFtpServer& server = Server();
  const fs::path folder = server.UploadDirectory();
  server.WriteLocal("file with  blanks.txt", "hello world");
  server.WriteLocal("old report.doc", "x");
  // Names that only the exact text of the line keeps apart from others.
  server.WriteLocal(" leading blank", "12");
  server.WriteLocal("leading blank", "123");
  server.WriteLocal("trailing blank ", "1234");
  server.WriteLocal("x -> y", "12345");
  server.WriteLocal("next year.txt", "123456");
  fs::create_directory(folder / "a folder");
  fs::create_symlink("a folder", folder / "linkdir");
  const std::time_t now = std::time(nullptr);
  const std::time_t recent = (now / 86400 - 3) * 86400 + 10 * 3600 + 42 * 60;
  const std::time_t old = 1551787200;  // 2019-03-05 12:00 UTC
  // 1 July of next year, 12:00 UTC: half a year ahead or more.
  struct tm future {};
  gmtime_r(&now, &future);
  future.tm_year += 1;
  future.tm_mon = 6;
  future.tm_mday = 1;
  future.tm_hour = 12;
  future.tm_min = future.tm_sec = 0;
  const std::time_t nextYear = ::timegm(&future);
  SetFileTime(folder / "file with  blanks.txt", recent);
  SetFileTime(folder / "old report.doc", old);
  SetFileTime(folder / " leading blank", recent);
  SetFileTime(folder / "trailing blank ", old);
  SetFileTime(folder / "next year.txt", nextYear);

  BlockingFtpClient client;
  ASSERT_TRUE(client.Connect(server.Port()));
  ASSERT_TRUE(client.Login(server.User(), server.Password()));
  ASSERT_EQ(client.Command("CWD " + server.UploadFolder()).code, 250);
  std::string listing;
  ASSERT_EQ(client.Transfer("LIST", nullptr, &listing).code, 226) << server.Logs();

  std::map<std::string, Parsed> parsed;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find("\r\n", start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    start = end + 2;
    std::string name;
    Parsed p;
    if (ParseListLine(2, line, name, p.size, p.date, p.link, p.attributes, p.isDir)) {
      EXPECT_EQ(parsed.count(name), 0u) << "'" << name << "' twice";
      parsed[name] = p;
    }
  }
  SCOPED_TRACE(listing);

  // Every file of the folder, and nothing else, is an entry.
  std::set<std::string> onDisk, listed;
  for (const auto& entry : fs::directory_iterator(folder)) onDisk.insert(entry.path().filename().string());
  for (const auto& [name, p] : parsed) listed.insert(name);
  EXPECT_EQ(listed, onDisk);
  EXPECT_EQ(onDisk.size(), 9u);

  for (const auto& [name, p] : parsed) {
    SCOPED_TRACE("'" + name + "'");
    struct stat st {};
    ASSERT_EQ(::lstat((folder / name).c_str(), &st), 0);
    EXPECT_EQ(p.size, std::to_string(st.st_size));
    EXPECT_EQ(p.date, ListedDateOf(st.st_mtime, now, server.GetKind()));
    if (S_ISLNK(st.st_mode)) {
      const fs::path target = fs::read_symlink(folder / name);
      EXPECT_EQ(p.link, "-> " + target.string());
      EXPECT_EQ(p.isDir, fs::is_directory(folder / name));
      EXPECT_EQ(p.attributes.substr(0, 1), "l");
    } else {
      EXPECT_EQ(p.link, "");
      EXPECT_EQ(p.isDir, S_ISDIR(st.st_mode) != 0);
      EXPECT_EQ(p.attributes.substr(0, 1), S_ISDIR(st.st_mode) ? "d" : "-");
    }
  }
  if (server.GetKind() == RealFtpServer::Kind::vsftpd) {
    EXPECT_EQ(parsed["next year.txt"].date, DateTextOf(nextYear, false));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealListing, ::testing::ValuesIn(RealFtpServerKinds()), RealFtpServerKindName);

}  // namespace
