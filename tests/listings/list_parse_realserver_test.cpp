// The listing lines real FTP servers send for a folder of files with blanks
// in their names, a folder, a link and files of this year and of an
// earlier one: every entry must come back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "engine/orvex_dates.h"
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

TEST_P(RealListing, EveryEntryOfAListingComesBackWhole) {
  RealFtpServer& server = Server();
  const fs::path folder = server.UploadDirectory();
  server.WriteLocal("file with  blanks.txt", "hello world");
  server.WriteLocal("old report.doc", "x");
  fs::create_directory(folder / "a folder");
  fs::create_symlink("a folder", folder / "linkdir");
  const std::time_t recent = (std::time(nullptr) / 86400 - 3) * 86400 + 10 * 3600 + 42 * 60;
  const std::time_t old = 1551787200;  // 2019-03-05 12:00 UTC
  SetFileTime(folder / "file with  blanks.txt", recent);
  SetFileTime(folder / "old report.doc", old);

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
    if (ParseListLine(2, line, name, p.size, p.date, p.link, p.attributes, p.isDir)) parsed[name] = p;
  }
  SCOPED_TRACE(listing);

  ASSERT_EQ(parsed.count("file with  blanks.txt"), 1u);
  const Parsed& blanks = parsed["file with  blanks.txt"];
  EXPECT_EQ(blanks.size, "11");
  EXPECT_EQ(blanks.date, DateTextOf(recent, true));
  EXPECT_FALSE(blanks.isDir);
  EXPECT_EQ(blanks.link, "");

  ASSERT_EQ(parsed.count("old report.doc"), 1u);
  EXPECT_EQ(parsed["old report.doc"].size, "1");
  EXPECT_EQ(parsed["old report.doc"].date, DateTextOf(old, false));

  ASSERT_EQ(parsed.count("a folder"), 1u);
  EXPECT_TRUE(parsed["a folder"].isDir);
  EXPECT_EQ(parsed["a folder"].attributes.substr(0, 1), "d");

  ASSERT_EQ(parsed.count("linkdir"), 1u);
  EXPECT_TRUE(parsed["linkdir"].isDir);
  EXPECT_EQ(parsed["linkdir"].link, "-> a folder");
  EXPECT_EQ(parsed["linkdir"].attributes, "lrwxrwxrwx");
}

INSTANTIATE_TEST_SUITE_P(Servers, RealListing, ::testing::ValuesIn(RealFtpServerKinds()), RealFtpServerKindName);

}  // namespace
