// An abort that the server does not finish: a listing that goes on
// dripping line by line after the ABOR, an upload to a server that has
// stopped reading, and servers that answer nothing at all. The abort ends
// within its own time on the test clock, the client closes the data
// connection itself, one aborted end is reported and nothing after it;
// where the server answers once its data connection is gone, the session
// goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/listing_lines.h"
#include "support/transfer_fixture.h"

namespace {

// The test clock moves on by this much per tick; the listing drips one
// line every kDripMs of it, as the server of the report did.
constexpr std::uint64_t kTickMs = 50;
constexpr std::uint64_t kDripMs = 500;

std::string ListingLine(int i) { return harbor_test::FixedListingLine(i); }

std::string LongListing(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += ListingLine(i);
  return text;
}

// The trace from the first line that begins with From, without the text
// as received (how late replies are cut into reads is the network's).
std::vector<std::string> EventsFrom(const std::vector<std::string>& trace, const std::string& From) {
  std::vector<std::string> out;
  bool on = false;
  for (const std::string& line : trace) {
    on = on || line.rfind(From, 0) == 0;
    if (on && line.rfind("received ", 0) != 0) out.push_back(line);
  }
  return out;
}

class AbortDeadline : public LocalFolderTest {
 protected:
  AbortDeadline() : LocalFolderTest("harbor-abort-deadline") {}
  void SetUp() override {
    LocalFolderTest::SetUp();
    plat::SetClock(&clock);
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    LocalFolderTest::TearDown();
  }

  // Serves the loop in ticks of the test clock: whatever is ready is
  // dispatched, the sockets get a moment of real time, then the clock moves
  // on by one tick. Bounded in ticks and in real time.
  bool RunTicks(const std::function<bool()>& done, int maxTicks) {
    plat::MessageLoop& loop = plat::MessageLoop::Instance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int tick = 0; tick < maxTicks && !done(); ++tick) {
      if (std::chrono::steady_clock::now() > end) break;
      for (int round = 0; round < 200 && loop.HandleMessageFor(0); ++round) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int round = 0; round < 200 && loop.HandleMessageFor(0); ++round) {
      }
      if (done()) break;
      clock.Advance(kTickMs);
    }
    return done();
  }

  std::uint64_t Now() { return clock.NowMs(); }
  std::function<std::uint64_t()> ClockReader() {
    return [this] { return clock.NowMs(); };
  }

  FakeFtpServer::SendOptions Drip() {
    FakeFtpServer::SendOptions o;
    o.chunkSize = ListingLine(0).size();
    o.clockMs = ClockReader();
    o.chunkEveryClockMs = kDripMs;
    return o;
  }

  // Time stands still unless a tick moves it: no jump past the abort's
  // deadline while the test looks away.
  plat::FakeClock clock{1000, 1000};
};

// The last transfer the server saw, once it has ended.
FakeFtpServer::Transfer LastTransfer(const FakeFtpServer& server) {
  const std::vector<FakeFtpServer::Transfer> t = server.Transfers();
  return t.empty() ? FakeFtpServer::Transfer{} : t.back();
}

bool EndedByClient(FakeFtpServer::TransferEnd end) {
  return end == FakeFtpServer::endResetByPeer || end == FakeFtpServer::endClosedByPeer;
}

TEST_F(AbortDeadline, ListingThatGoesOnDrippingAfterTheAbort) {
  struct Case {
    const char* name;
    bool answersOnceTheDataGoes;  // else: silent from the ABOR on, the connection left open
  };
  for (const Case c : {Case{"answered once the data connection is gone", true},
                       Case{"never answered", false}}) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST")
        .Reply("150 Here comes the listing").SendData(LongListing(400), Drip());
    if (c.answersOnceTheDataGoes)
      server.Reply("426 Connection closed; transfer aborted.").Expect("ABOR").Reply("226 ABOR command successful.")
          .Expect("NOOP").Reply("200 noop");
    else
      server.StaySilent();
    EngineSession s(server);
    PrepareTransfer(s, true, false);
    s.ftp.List();
    ASSERT_TRUE(RunTicks([&] { return s.ftp.BytesTransferred >= 3 * static_cast<std::int64_t>(ListingLine(0).size()); },
                         200));
    const std::uint64_t abortedAt = Now();
    const std::int64_t bytesAtAbort = s.ftp.BytesTransferred;
    s.ftp.Abort();
    ASSERT_TRUE(server.WaitForCommands(4));
    ASSERT_TRUE(RunTicks([&] { return !s.ftp.Busy; }, 400)) << "still busy after " << Now() - abortedAt << " ms";
    const std::uint64_t took = Now() - abortedAt;
    EXPECT_GE(took, static_cast<std::uint64_t>(s.ftp.AbortSecondReplyWaitMs) - kTickMs);
    EXPECT_LE(took, static_cast<std::uint64_t>(s.ftp.AbortSecondReplyWaitMs) + kTickMs);
    // It went on sending after the ABOR; the client closed the connection.
    EXPECT_GT(s.ftp.BytesTransferred, bytesAtAbort);
    EXPECT_EQ(s.ftp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    ASSERT_TRUE(server.WaitForTransfers(1, std::chrono::seconds(5)));
    EXPECT_TRUE(EndedByClient(LastTransfer(server).end)) << LastTransfer(server).end;
    EXPECT_LT(LastTransfer(server).bytes, static_cast<std::int64_t>(LongListing(400).size()));
    // Some time more: nothing follows the one aborted end.
    RunTicks([] { return false; }, 40);
    EXPECT_EQ(EventsFrom(s.trace, "aborted"), (std::vector<std::string>{"aborted", "ready", "listed"}));
    EXPECT_EQ(CountPrefix(s.trace, "error"), 0);
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_EQ(server.Commands()[3], "ABOR");
    if (c.answersOnceTheDataGoes) {
      s.trace.clear();
      s.ftp.Quote("NOOP");
      ASSERT_TRUE(RunTicks([&] { return !s.ftp.Busy; }, 100));
      EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
      EXPECT_EQ(CountPrefix(s.trace, "error"), 0);
      EXPECT_TRUE(server.Verify());
    } else {
      EXPECT_TRUE(s.ftp.Connected) << "a silent server is no reason to drop the session here";
    }
  }
}

TEST_F(AbortDeadline, UploadToAServerThatHasStoppedReading) {
  struct Case {
    const char* name;
    bool answersOnceTheDataGoes;
  };
  for (const Case c : {Case{"answered once the data connection is gone", true}, Case{"never answered", false}}) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    FakeFtpServer::ReceiveOptions stuck;
    stuck.stopReadingAfterBytes = 65536;
    stuck.receiveBufferBytes = 4096;
    server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
        .ReceiveData(stuck);
    if (c.answersOnceTheDataGoes)
      server.Reply("426 Connection closed; transfer aborted.").Expect("ABOR").Reply("226 ABOR command successful.")
          .Expect("NOOP").Reply("200 noop");
    else
      server.StaySilent();
    EngineSession s(server);
    PrepareTransfer(s, true, false);
    s.ftp.Upload(LocalFile("big", std::string(32 << 20, 'u')), "big");
    // The server has taken its share and reads no more: the client's
    // sending stalls.
    std::int64_t last = -1;
    int still = 0;
    ASSERT_TRUE(RunTicks([&] {
      if (s.ftp.BytesTransferred == last) return ++still >= 10;
      last = s.ftp.BytesTransferred;
      still = 0;
      return false;
    }, 400));
    ASSERT_TRUE(s.ftp.Busy);
    const std::uint64_t abortedAt = Now();
    s.ftp.Abort();
    ASSERT_TRUE(server.WaitForCommands(4));
    ASSERT_TRUE(RunTicks([&] { return !s.ftp.Busy; }, 400)) << "still busy after " << Now() - abortedAt << " ms";
    const std::uint64_t took = Now() - abortedAt;
    EXPECT_LE(took, static_cast<std::uint64_t>(s.ftp.AbortSecondReplyWaitMs) + kTickMs);
    EXPECT_EQ(s.ftp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    // The server sees the client reset the connection it no longer reads.
    ASSERT_TRUE(server.WaitForTransfers(1, std::chrono::seconds(5)));
    EXPECT_EQ(LastTransfer(server).end, FakeFtpServer::endResetByPeer);
    RunTicks([] { return false; }, 40);
    EXPECT_EQ(EventsFrom(s.trace, "aborted"), (std::vector<std::string>{"aborted", "ready", "stored"}));
    EXPECT_EQ(CountPrefix(s.trace, "error"), 0);
    EXPECT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferAborted);
    if (c.answersOnceTheDataGoes) {
      s.ftp.Quote("NOOP");
      ASSERT_TRUE(RunTicks([&] { return !s.ftp.Busy; }, 100));
      EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
      EXPECT_TRUE(server.Verify());
    }
  }
}

// A server that answers the aborted command at once and the ABOR never:
// the abort still ends within its time, counted from the ABOR.
TEST_F(AbortDeadline, AbortWhoseSecondReplyNeverComes) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST")
      .Reply("150 Here comes the listing").OpenData().Expect("ABOR").CloseData().Reply("426 aborted").StaySilent();
  EngineSession s(server);
  PrepareTransfer(s, true, false);
  s.ftp.List();
  ASSERT_TRUE(RunTicks([&] { return CountOf(s.trace, "received 150 Here comes the listing\\r\\n") == 1; }, 100));
  const std::uint64_t abortedAt = Now();
  s.ftp.Abort();
  ASSERT_TRUE(RunTicks([&] { return !s.ftp.Busy; }, 400));
  EXPECT_LE(Now() - abortedAt, static_cast<std::uint64_t>(s.ftp.AbortSecondReplyWaitMs) + kTickMs);
  EXPECT_EQ(EventsFrom(s.trace, "aborted"), (std::vector<std::string>{"aborted", "ready", "listed"}));
}

}  // namespace
