// The session's end when the window closes after "Yes" to the abort
// question, on the test clock: the running operation gets its bound, QUIT
// goes out when the engine can send it and is awaited for its own short
// bound, and the connection is then closed from this side, whatever the
// server does.
#include "uploader/closing_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

namespace {

constexpr TClosingBounds kBounds{3500, 1000};

class ClosingSession : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClock(&clock); }
  void TearDown() override { plat::SetClock(nullptr); }
  // Sockets get 30 real ms to answer before the clock jumps to the next
  // deadline.
  plat::FakeClock clock{1000, 30};
};

TEST_F(ClosingSession, QuitIsSentAwaitedBrieflyAndTheConnectionClosedWhateverTheServerDoes) {
  struct Case {
    const char* name;
    std::function<void(FakeFtpServer&)> script;
    std::function<void(EngineSession&)> before;  // what the engine is doing when the window closes
    std::uint64_t minMs, maxMs;                  // on the test clock
    std::vector<std::string> commands;
  };
  auto idle = [](EngineSession&) {};
  const std::vector<Case> cases = {
      {"idle; the server answers QUIT and closes",
       [](FakeFtpServer& f) { f.Welcome().Expect("QUIT").Reply("221 Goodbye.").Close(); }, idle, 0, 100, {"QUIT"}},
      {"idle; QUIT unanswered, the connection kept open",
       [](FakeFtpServer& f) { f.Welcome().Expect("QUIT").ExpectClose(); }, idle, 1000, 1000, {"QUIT"}},
      {"a folder change never answered: no QUIT on a busy engine",
       [](FakeFtpServer& f) { f.Welcome().Expect("CWD pub").ExpectClose(); },
       [](EngineSession& s) { s.ftp.ChangeDir("pub"); }, 3500, 3500, {"CWD pub"}},
      {"an aborted listing never answered: the abort's time, then QUIT's",
       [](FakeFtpServer& f) {
         f.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 here")
             .OpenData().Expect("ABOR").Expect("QUIT").ExpectClose();
       },
       [](EngineSession& s) {
         s.ftp.List();
         s.RunUntil([&] {
           for (const std::string& l : s.trace)
             if (l.rfind("received 150 here", 0) == 0) return true;
           return false;
         });
         s.ftp.Abort();
       },
       3000 + 1000, 3000 + 1000 + 100, {"TYPE A", "PASV", "LIST", "ABOR", "QUIT"}},
      {"the run's QUIT still unanswered: only QUIT's time",
       [](FakeFtpServer& f) { f.Welcome().Expect("QUIT").ExpectClose(); },
       [](EngineSession& s) { s.ftp.Quit(); }, 1000, 1000, {"QUIT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    c.script(server);
    EngineSession s(server);
    s.ftp.LoggedIn = true;
    s.ftp.Passive = true;
    c.before(s);
    const std::uint64_t start = clock.NowMs();
    EndSessionForClosing(s.ftp, kBounds);
    const std::uint64_t took = clock.NowMs() - start;
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    EXPECT_FALSE(s.ftp.Connected);
    EXPECT_EQ(s.ftp.SocketHandle, plat::INVALID_SOCKET);
    EXPECT_EQ(s.ftp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    EXPECT_TRUE(server.Verify()) << "the client did not close the connection";
    EXPECT_EQ(server.Commands(), c.commands);
  }
}

TEST_F(ClosingSession, NothingToDoWithoutAConnection) {
  EngineSession s;
  const std::uint64_t start = clock.NowMs();
  EndSessionForClosing(s.ftp, kBounds);
  EXPECT_EQ(clock.NowMs(), start);
}

TEST_F(ClosingSession, TheBoundsFollowTheEnginesAbortTime) {
  TOrvex ftp;
  ftp.AbortSecondReplyWaitMs = 3000;
  EXPECT_EQ(ClosingBoundsFor(ftp).OperationEndMs, 3500u);
  EXPECT_LE(ClosingBoundsFor(ftp).QuitAnswerMs, 2000u);
  ftp.AbortSecondReplyWaitMs = 200;
  EXPECT_EQ(ClosingBoundsFor(ftp).OperationEndMs, 700u);
}

}  // namespace
