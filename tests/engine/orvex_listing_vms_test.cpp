// VMS listings through the engine: a name that one listing leaves waiting
// for its rest never joins a line of the next listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "listings/dir_cache.h"
#include "listings/list_parse.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

namespace {

namespace fs = std::filesystem;

// Compares by name alone; the version number after the semicolon belongs to the name, as in
// "FIRST.TXT;1".
std::vector<std::string> Names(const TOrvexFileInfoList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    OrvexFileInfo info;
    list.Get(i, info);
    out.push_back(info.Name);
  }
  return out;
}

// The waiting VMS name is not part of an engine object; a free function clears it. It is therefore
// cleared before and after each test, so that no name passes from one test to another.
class VmsListing : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("harbor-vms-listing-" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("HARBORLINE_APP_FOLDER", root.c_str(), 1);
    CreateDirCacheFolder();
    ClearPendingVmsLine();
  }
  void TearDown() override {
    ClearPendingVmsLine();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

// The first listing ends with a name whose details would stand on a following line that never
// comes. The second begins with a blank line, which could be taken for that line. TYPE is scripted
// once because the second listing finds it already accepted.
TEST_F(VmsListing, ANameLeftWaitingByOneListingIsDroppedByTheNext) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("TYPE A")
      .Reply("200 ok")
      .Expect("PASV")
      .Pasv()
      .Expect("LIST")
      .Reply("150 ok")
      .SendData("FIRST.TXT;1  5  1-JAN-2000 10:00:00 [X] (RWED)\r\nLEFTOVER-NAME.TXT;1\r\n")
      .Reply("226 ok")
      .Expect("PASV")
      .Pasv()
      .Expect("LIST")
      .Reply("150 ok")
      .SendData("   \r\nSECOND.TXT;1  7  2-JAN-2000 10:00:00 [X] (RWED)\r\n")
      .Reply("226 ok");
  EngineSession s(server);
  s.ftp.LoggedIn = true;
  s.ftp.Passive = true;
  s.ftp.ServerType = ftpstVmsMultinet;
  s.ftp.CurrentDirectory = "DISK$USER:[ANONYMOUS]";

  s.ftp.List();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  // The waiting name gives no entry without its details.
  EXPECT_EQ(Names(*s.ftp.Files), std::vector<std::string>{"FIRST.TXT;1"});

  // Joined with the blank first line, the waiting name would come back here.
  s.ftp.List();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_TRUE(server.Verify());
  // Just the second listing's own file; the leftover name must not appear beside it.
  EXPECT_EQ(Names(*s.ftp.Files), std::vector<std::string>{"SECOND.TXT;1"});
}

}  // namespace
