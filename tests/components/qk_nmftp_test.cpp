// The uploader's engine class: the listing counts, the stored file size,
// and the two folder calls, against the scripted server answering like a
// small server.
#include <gtest/gtest.h>

#include <string>

#include "components/qk_nmftp.h"
#include "profile_fixture.h"
#include "support/fake_ftp_server.h"

namespace {

using namespace profile_test;

// Two rows start with d and three with a dash, which gives the DirCount of 2 and the FileCount of
// 3 checked below.
const char* const kListing =
    "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 docs\r\n"
    "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 pics\r\n"
    "-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.txt\r\n"
    "-rw-r--r-- 1 ftp ftp 30 Jan 01 12:00 b.bin\r\n"
    "-rw-r--r-- 1 ftp ftp 300 Jan 01 12:00 c.html\r\n";

// Brings an engine to the logged-in, idle state. A constructor cannot use ASSERT, so the outcome
// is kept in loggedIn and each test has to check it first.
struct LoggedInEngine {
  explicit LoggedInEngine(FakeFtpServer& server) {
    server.SetListing(kListing);
    server.Start();
    TraceEngine(ftp, trace);
    ftp.AutoRetry = false;
    ftp.SetServer(FakeFtpServer::kAddress);
    ftp.Port = static_cast<std::uint16_t>(server.Port());
    ftp.Username = "anna";
    ftp.Password = "secret";
    ftp.Connect();
    // LoggedIn alone is not enough: a listing asked for while the engine is still busy is refused,
    // so the wait also covers Busy and the pending completion.
    loggedIn = RunUntil([&] { return ftp.LoggedIn && !ftp.Busy && !ftp.CompletionPending(); });
  }
  ~LoggedInEngine() { ftp.OnDisconnect = nullptr; }
  TQKNMFTP ftp;
  Trace trace;
  bool loggedIn = false;
};

TEST(QKNMFTP, AFreshEngineCountsNothing) {
  TQKNMFTP ftp;
  EXPECT_EQ(ftp.FileCount(), 0);
  EXPECT_EQ(ftp.DirCount(), 0);
  EXPECT_EQ(ftp.CurrentFileSize, 0);
  ftp.CurrentFileSize = 123456;  // a plain stored value
  EXPECT_EQ(ftp.CurrentFileSize, 123456);
}

TEST(QKNMFTP, ListDirectoryIsSynchronousAndCountsTheListing) {
  FakeFtpServer server;
  LoggedInEngine e(server);
  ASSERT_TRUE(e.loggedIn) << ::testing::PrintToString(e.trace);
  // Makes sure the mode was asynchronous before, so that the change seen below is the work of
  // ListDirectory.
  ASSERT_TRUE(e.ftp.Asynchronous());

  e.ftp.ListDirectory("");
  // The call itself waited for the listing.
  EXPECT_FALSE(e.ftp.Asynchronous());
  EXPECT_EQ(CountPrefix(e.trace, "listed"), 1) << ::testing::PrintToString(e.trace);
  EXPECT_EQ(e.ftp.DirCount(), 2);
  EXPECT_EQ(e.ftp.FileCount(), 3);
  EXPECT_EQ(e.ftp.FileMask, "");
  EXPECT_EQ(CountPrefix(e.trace, "sent LIST"), 1);
  EXPECT_EQ(CountPrefix(e.trace, "error "), 0) << ::testing::PrintToString(e.trace);
}

TEST(QKNMFTP, ListDirectoryPassesTheMask) {
  FakeFtpServer server;
  LoggedInEngine e(server);
  ASSERT_TRUE(e.loggedIn) << ::testing::PrintToString(e.trace);
  // The mask is both kept in FileMask and sent as the argument of LIST.
  e.ftp.ListDirectory("*.txt");
  EXPECT_EQ(e.ftp.FileMask, "*.txt");
  EXPECT_EQ(CountPrefix(e.trace, "sent LIST *.txt"), 1) << ::testing::PrintToString(e.trace);
}

TEST(QKNMFTP, ListDirectoryWhileBusyLeavesTheModeAndIsRefused) {
  FakeFtpServer server;
  LoggedInEngine e(server);
  ASSERT_TRUE(e.loggedIn) << ::testing::PrintToString(e.trace);
  e.ftp.ChangeDirectory("docs");  // asynchronous: still running
  ASSERT_TRUE(e.ftp.Busy);
  e.ftp.ListDirectory("");
  // The refused call must not switch the mode, because the folder change under way still depends
  // on it.
  EXPECT_TRUE(e.ftp.Asynchronous());
  EXPECT_EQ(CountPrefix(e.trace, "info infoBusy"), 1) << ::testing::PrintToString(e.trace);
  // The change can finish only while the loop is served, so the test has to run it.
  ASSERT_TRUE(RunUntil([&] { return !e.ftp.Busy && CountPrefix(e.trace, "dirchanged") == 1; }));
  // Checked after the change is done, to show that the refused listing was dropped and not held
  // back for later.
  EXPECT_EQ(CountPrefix(e.trace, "sent LIST"), 0);
}

TEST(QKNMFTP, ChangeDirectoryStartsTheChangeOfFolder) {
  FakeFtpServer server;
  LoggedInEngine e(server);
  ASSERT_TRUE(e.loggedIn) << ::testing::PrintToString(e.trace);
  e.ftp.ChangeDirectory("/pub");
  ASSERT_TRUE(RunUntil([&] { return CountPrefix(e.trace, "dirchanged") == 1; })) << ::testing::PrintToString(e.trace);
  EXPECT_EQ(CountPrefix(e.trace, "sent CWD /pub"), 1) << ::testing::PrintToString(e.trace);
  // Changing the folder does not fetch its listing; that needs a call of its own.
  EXPECT_EQ(CountPrefix(e.trace, "sent LIST"), 0);
}

}  // namespace
