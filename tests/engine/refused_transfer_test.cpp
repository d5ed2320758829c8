// Transfers that the server refuses after the data channel was set up, and
// replies that come late: the file ends with the server's own reply, the
// data connection goes without an error of its own, the session stays, and
// every later command gets its own reply.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

class RefusedTransfer : public LocalFolderTest {
 protected:
  RefusedTransfer() : LocalFolderTest("harbor-refused") {}

  static bool Run(EngineSession& s, const std::function<void()>& start) {
    start();
    return s.RunUntil([&] { return !s.ftp.Busy; }, std::chrono::seconds(10));
  }
};

const char* const kRefusal = "550 b.txt: Permission denied";

// What the scripted server received after Command, all transfers together.
std::string ReceivedFor(const FakeFtpServer& server, const std::string& Command, std::int64_t& Bytes) {
  std::string content;
  Bytes = 0;
  for (const FakeFtpServer::Transfer& t : server.Transfers())
    if (t.received && t.command == Command) {
      content += t.content;
      Bytes += t.bytes;
    }
  return content;
}

// What the server does with the data connection of the refused STOR.
struct DataEnd {
  const char* name;
  std::function<void(FakeFtpServer&)> script;  // from the STOR on, up to the refusal
};

TEST_F(RefusedTransfer, StorRefusedAfterPasvEndsTheFileAndTheNextOneGoesUp) {
  const DataEnd cases[] = {
      {"refusal, then the data connection closed", [](FakeFtpServer& f) { f.Reply(kRefusal).CloseData(); }},
      {"data connection closed at once, then the refusal", [](FakeFtpServer& f) { f.CloseData().Reply(kRefusal); }},
      {"the server reads for a byte first, then refuses",
       [](FakeFtpServer& f) { f.ReceiveData().Reply(kRefusal); }},
  };
  const std::string content(100000, 'x');
  for (const DataEnd& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    // A short data time-out: the reading server gives up on a byte that
    // must never come.
    server.SetDataTimeout(std::chrono::milliseconds(300));
    server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR b.txt");
    c.script(server);
    server.Expect("PASV").Pasv().Expect("STOR c.txt").Reply("150 go").ReceiveData().Reply("226 done")
        .Expect("NOOP").Reply("200 still here");
    EngineSession s(server);
    PrepareTransfer(s, true, false);
    ASSERT_TRUE(Run(s, [&] { s.ftp.Upload(LocalFile("b.txt", content), "b.txt"); }));
    EXPECT_EQ(CountPrefix(s.trace, "error"), 1) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(CountOf(s.trace, std::string("error errAccessDenied ") + kRefusal), 1);
    EXPECT_EQ(CountPrefix(s.trace, "info infoTransferStart"), 0);
    EXPECT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferRefused);
    EXPECT_EQ(s.ftp.TransferOutcome.Text, kRefusal);
    EXPECT_TRUE(s.ftp.ServerConnected);
    EXPECT_TRUE(s.ftp.LoggedIn);
    EXPECT_FALSE(s.ftp.LocalStream);

    s.trace.clear();
    ASSERT_TRUE(Run(s, [&] { s.ftp.Upload(LocalFile("c.txt", content), "c.txt"); }));
    EXPECT_EQ(CountPrefix(s.trace, "error"), 0) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferDone);
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 still here");
    ASSERT_TRUE(server.Verify());
    std::int64_t bytes = 0;
    EXPECT_TRUE(ReceivedFor(server, "STOR c.txt", bytes) == content) << bytes;
    // Not a byte of the refused file went out.
    ReceivedFor(server, "STOR b.txt", bytes);
    EXPECT_EQ(bytes, 0);
  }
}

// No data before the server's yes: a server that answers STOR slowly sees
// nothing on the data connection until its 150.
TEST_F(RefusedTransfer, NoDataByteBeforeTheServersPreliminaryReply) {
  FakeFtpServer server;
  server.SetDataTimeout(std::chrono::milliseconds(300));
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR a")
      .ReceiveData()  // gives up after the time-out: nothing may come
      .Reply("550 a: refused");
  EngineSession s(server);
  PrepareTransfer(s, true, false);
  ASSERT_TRUE(Run(s, [&] { s.ftp.Upload(LocalFile("a", std::string(5000, 'y')), "a"); }));
  ASSERT_TRUE(server.Verify());
  const std::vector<FakeFtpServer::Transfer> transfers = server.Transfers();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].bytes, 0);
  EXPECT_EQ(CountOf(s.trace, "error errAccessDenied 550 a: refused"), 1);
}

// RETR and LIST refused after PASV or PORT: the same.
TEST_F(RefusedTransfer, RetrAndListRefusedAfterTheDataChannelKeepTheSession) {
  struct Case {
    const char* name;
    bool passive;
    std::function<void(EngineSession&)> start;
    const char* verb;
    const char* event;
  };
  const Case cases[] = {
      {"RETR, passive", true, [&](EngineSession& s) { s.ftp.Download("gone.bin", (dir / "gone.bin").string()); },
       "RETR", "received-file"},
      {"RETR, active", false, [&](EngineSession& s) { s.ftp.Download("gone.bin", (dir / "gone.bin").string()); },
       "RETR", "received-file"},
      {"LIST, passive", true, [](EngineSession& s) { s.ftp.List(); }, "LIST", "listed"},
      {"LIST, active", false, [](EngineSession& s) { s.ftp.List(); }, "LIST", "listed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().ExpectPrefix("TYPE").Reply("200 ok");
    if (c.passive)
      server.Expect("PASV").Pasv();
    else
      server.ExpectPrefix("PORT").Reply("200 ok");
    server.Expect(c.verb).Reply("550 gone.bin: No such file or directory").CloseData()
        .Expect("NOOP").Reply("200 still here");
    EngineSession s(server);
    PrepareTransfer(s, c.passive, false);
    ASSERT_TRUE(Run(s, [&] { c.start(s); }));
    EXPECT_EQ(CountPrefix(s.trace, "error"), 1) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(CountOf(s.trace, "error errAccessDenied 550 gone.bin: No such file or directory"), 1);
    EXPECT_EQ(CountOf(s.trace, c.event), 1);
    EXPECT_TRUE(s.ftp.ServerConnected);
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 still here");
    EXPECT_TRUE(server.Verify());
  }
}

// The server answers the aborted STOR at once and the ABOR much later than
// the engine waits for it: the late reply is dropped, and the next upload
// and a NOOP each get their own replies.
TEST_F(RefusedTransfer, LateAbortReplyAnswersNoLaterCommand) {
  const std::string big(8 << 20, 'z');
  const std::string small(3000, 's');
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  slow.readDelayMs = 1;
  slow.readSize = 8192;
  slow.stopOnCommand = true;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("SIZE big").Reply("550 big: No such file")
      .Expect("PASV").Pasv().Expect("STOR big").Reply("150 go").ReceiveData(slow).Expect("ABOR")
      .Reply("426 Transfer aborted").Pause(800).Reply("226 ABOR command successful")
      .Expect("SIZE b.txt").Reply("550 b.txt: No such file").Expect("PASV").Pasv().Expect("STOR b.txt")
      .Reply("150 go").ReceiveData().Reply("226 done").Expect("NOOP").Reply("200 noop");
  EngineSession s(server);
  PrepareTransfer(s, true, true);
  s.ftp.TimeOut = 10;
  s.ftp.AbortSecondReplyWaitMs = 200;
  bool asked = false;
  s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string&) { asked = true; };
  const int slot = s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoProgress && s.ftp.BytesTransferred > 100000) s.ftp.Abort();
  });
  ASSERT_TRUE(Run(s, [&] { s.ftp.Upload(LocalFile("big", big), "big"); }));
  s.ftp.RemoveInfoListener(slot);
  EXPECT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferAborted);
  ASSERT_TRUE(Run(s, [&] { s.ftp.Upload(LocalFile("b.txt", small), "b.txt"); }));
  EXPECT_FALSE(asked) << "the owner was asked about a file the server does not hold";
  EXPECT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferDone);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
  ASSERT_TRUE(server.Verify());
  std::int64_t bytes = 0;
  EXPECT_TRUE(ReceivedFor(server, "STOR b.txt", bytes) == small) << bytes;
  EXPECT_TRUE(Holds(s.trace, "received 226 ABOR command successful"));
}

// An empty raw command after a session that a lost connection ended still
// brings its completion.
TEST_F(RefusedTransfer, EmptyQuoteAfterALostSessionBringsReady) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Close();
  EngineSession s(server);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy && CountOf(s.trace, "ready") == 1; }));
  s.RunRounds(3);
  s.trace.clear();
  s.ftp.Quote("");
  ASSERT_TRUE(s.RunUntil([&] { return CountOf(s.trace, "ready") == 1; }, std::chrono::seconds(2)))
      << ::testing::PrintToString(s.trace);
  EXPECT_FALSE(s.ftp.Busy);
}

}  // namespace
