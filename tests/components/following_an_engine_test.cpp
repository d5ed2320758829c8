// The log view and the list view following one engine through a real
// exchange with the scripted server: the conversation of a listing in the
// log, its entries in the list, and a keep-alive NOOP kept out of the log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/orvex_list_view.h"
#include "components/orvex_messenger.h"
#include "listings/dir_cache.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "tests/components/qt_app.h"

namespace {

namespace fs = std::filesystem;

class FollowingAnEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The listing may write the directory cache: keep it in a folder of
    // this test's own.
    root = fs::temp_directory_path() / ("harbor-components-" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("HARBORLINE_APP_FOLDER", root.c_str(), 1);
    CreateDirCacheFolder();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static inline fs::path root;
  QApplication& app = TestApp();
};

TEST_F(FollowingAnEngine, AListingShowsInTheLogAndTheList) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("TYPE A").Reply("200 Type set to A")
      .Expect("PASV").Pasv()
      .Expect("LIST").Reply("150 Here it comes")
      .SendData("drwxr-xr-x   2 ftp      ftp          4096 Jan 01 12:00 sub\r\n"
                "-rw-r--r--   1 ftp      ftp          1234 Jan 01 12:00 a.txt\r\n")
      .Reply("226 Done");
  EngineSession s(server);
  TOrvexMessenger log;
  TOrvexListView view;
  view.Loaded();
  log.SetClient(&s.ftp);
  view.SetClient(&s.ftp);
  int populated = 0;
  view.OnRePopulated = [&](plat::TObject*) { ++populated; };
  s.ftp.LoggedIn = true;
  s.ftp.Passive = true;
  s.ftp.ServerType = ftpstUNIX;
  s.ftp.CurrentDirectory = "/pub";

  s.ftp.List();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));

  EXPECT_EQ(populated, 1);
  std::vector<std::string> rows;
  for (int i = 0; i < view.ItemCount(); ++i)
    rows.push_back(view.Item(i).Caption + "|" + (view.Item(i).SubItems.empty() ? "" : view.Item(i).SubItems[0]));
  EXPECT_EQ(rows, (std::vector<std::string>{"..|", "sub|", "a.txt|1,234"}));

  std::vector<std::string> sent;
  for (int i = 0; i < log.LineCount(); ++i)
    if (log.Line(i).rfind(kMsgPrefixSent, 0) == 0) sent.push_back(log.Line(i).substr(12));
  EXPECT_EQ(sent, (std::vector<std::string>{"TYPE A", "PASV", "LIST"}));
  EXPECT_NE(log.Text().find("226 Done"), std::string::npos);
}

// Two replies that arrive in one read are two lines of the log, each with
// the prefix of received text.
TEST_F(FollowingAnEngine, TwoRepliesInOneReadAreTwoLinesOfTheLog) {
  FakeFtpServer server;
  server.SendRaw("220 hostile ready\r\n226 Transfer complete\r\n").StaySilent();
  server.Start();
  EngineSession s(server, false);
  TOrvexMessenger log;
  log.SetClient(&s.ftp);
  ASSERT_TRUE(s.Open(server.Port(), false));
  ASSERT_TRUE(s.RunUntil([&] { return log.LineCount() > 0; }));
  s.RunRounds(3);
  std::vector<std::string> lines;
  for (int i = 0; i < log.LineCount(); ++i) lines.push_back(log.Line(i));
  EXPECT_EQ(lines, (std::vector<std::string>{"            220 hostile ready", "            226 Transfer complete"}));
}

TEST_F(FollowingAnEngine, AKeepAliveNoopStaysOutOfTheLog) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Reply("200 NOOP ok");
  EngineSession s(server);
  TOrvexMessenger log;
  log.SetClient(&s.ftp);
  s.ftp.LoggedIn = true;
  s.ftp.NoopSupported = true;
  s.ftp.KeepAliveTick();
  ASSERT_TRUE(s.RunUntil([&] {
    return std::any_of(s.trace.begin(), s.trace.end(), [](const std::string& l) { return l.rfind("received 200", 0) == 0; });
  }));
  s.RunRounds(5);
  ASSERT_NE(std::find(s.trace.begin(), s.trace.end(), "sent NOOP"), s.trace.end());  // it did go out
  EXPECT_EQ(log.Text().find("NOOP"), std::string::npos) << log.Text();
}

}  // namespace
