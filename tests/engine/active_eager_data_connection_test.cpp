// Active mode with a server that connects to the PORT address at once, as
// soon as it has the PORT command and before it answers it: the connection
// is kept until the transfer command's step takes it, and STOR, LIST and
// RETR go through on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 5) & 0xFF);
  return s;
}

bool Holds(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

class ActiveEagerDataConnection : public LocalFolderTest {
 protected:
  ActiveEagerDataConnection() : LocalFolderTest("harbor-active-eager") {}
};

// The server's PORT handling: connect first, then the reply, then the
// command's own reply once it comes.
FakeFtpServer& ConnectThenAnswerPort(FakeFtpServer& server) {
  return server.Expect("PORT").OpenData().Pause(100).Reply("200 Active data connection established.");
}

TEST_F(ActiveEagerDataConnection, StorListAndRetrUseTheConnectionMadeAtPort) {
  const std::string upload = Pattern(200000);
  const std::string download = Pattern(70000);
  const std::string listing = "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.txt\r\n";
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 Type set to: Binary.");
  ConnectThenAnswerPort(server)
      .Expect("STOR up.bin").Reply("125 Data connection already open. Transfer starting.")
      .ReceiveData()
      .Reply("226 Transfer complete.");
  server.Expect("TYPE A").Reply("200 Type set to: ASCII.");
  ConnectThenAnswerPort(server)
      .Expect("LIST").Reply("125 Data connection already open. Transfer starting.")
      .SendData(listing)
      .Reply("226 Transfer complete.");
  server.Expect("TYPE I").Reply("200 Type set to: Binary.");
  ConnectThenAnswerPort(server)
      .Expect("RETR down.bin").Reply("125 Data connection already open. Transfer starting.")
      .SendData(download)
      .Reply("226 Transfer complete.");
  EngineSession s(server);
  PrepareTransfer(s, false, false);

  const fs::path up = dir / "up.bin";
  std::ofstream(up, std::ios::binary) << upload;
  s.ftp.Upload(up.string(), "up.bin");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);
  EXPECT_TRUE(Holds(s.trace, "stored"));

  s.trace.clear();
  s.ftp.List();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);
  EXPECT_GE(s.ftp.Files->IndexOf("a.txt"), 0);

  s.trace.clear();
  const fs::path down = dir / "down.bin";
  s.ftp.Download("down.bin", down.string());
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);

  ASSERT_TRUE(server.Verify());
  const std::vector<FakeFtpServer::Transfer> transfers = server.Transfers();
  ASSERT_EQ(transfers.size(), 3u);
  EXPECT_FALSE(transfers[0].passive);
  EXPECT_EQ(transfers[0].bytes, static_cast<std::int64_t>(upload.size()));
  EXPECT_TRUE(transfers[0].content == upload);
  std::ifstream in(down, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == download);
  EXPECT_TRUE(s.ftp.ServerConnected);
}

TEST_F(ActiveEagerDataConnection, ConnectionTheServerEndsBeforeTheCommandEndsAnEmptyListing) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 Type set to: ASCII.");
  server.Expect("PORT").OpenData().CloseData().Pause(100).Reply("200 Active data connection established.")
      .Expect("LIST").Reply("226 Transfer complete.");
  EngineSession s(server);
  PrepareTransfer(s, false, false);
  s.ftp.Files->Add("old.txt", "", "", "", "", "");
  s.ftp.List();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);
  EXPECT_TRUE(Holds(s.trace, "listed"));
  EXPECT_EQ(s.ftp.Files->Count(), 0);
}

}  // namespace
