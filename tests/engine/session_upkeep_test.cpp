// The end of a connection against the scripted server: a lost connection
// given up or reconnected (the question answered Retry or Cancel, the waits
// on the fake clock, the silent login that returns to the folder), refusals
// during a reconnection, the firewall target kept across a failed attempt,
// the keep-alive by NOOP and by the keep-alive listing, and QUIT.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/orvex.h"
#include "login_session.h"
#include "platform/message_loop.h"
#include "support/fake_ftp_server.h"
#include "support/loopback.h"

namespace {

// The login the fake server answers, ending in the folder /pub/incoming.
FakeFtpServer& ScriptLogin(FakeFtpServer& server) { return ScriptLoginIntoFolder(server, "/pub/incoming"); }

// The commands of that login.
constexpr std::size_t kLoginCommands = 6;

// Hands back the same session, so a test can chain .UseFakeClock() or .ftp onto the call. It has
// to run before ConnectAndWait: the server type affects which commands the login sends, and
// kLoginCommands counts on exactly the scripted six.
LoginSession& Prepare(LoginSession& l) {
  l.ftp.ServerType = ftpstUNIX;  // no SYST
  return l;
}

// Adds up the results of whole-line comparisons, so "NOOP" matches a command "NOOP" but not a
// trace line "sent NOOP".
int CountOf(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}

// ----- Given up -----

// A session that was logged in and is lost, with nothing to restore it:
// one error, of the kind that ended it, then the session's end.
TEST(LostConnection, AfterTheLoginItIsReportedOnceWithItsOwnKind) {
  std::uint16_t refusing = 0;
  // The port that refuses connections is tied to this descriptor, which is closed only after the
  // last case, because the third case's PASV reply sends the engine to that port. A negative value
  // means no port could be had.
  const int holder = testsupport::RefusingLoopbackPort(&refusing);
  ASSERT_GE(holder, 0);
  // PASV gives the port as two decimal bytes, high byte first: port 50000 is written 195,80, since
  // 195 * 256 + 80 = 50000.
  const std::string refusingPasv = "227 Entering Passive Mode (127,0,0,1," + std::to_string(refusing / 256) + "," +
                                   std::to_string(refusing % 256) + ")";
  struct Case {
    const char* name;
    std::function<void(FakeFtpServer&)> after;  // the script after the login
    std::function<void(TOrvex&)> start;         // what the engine does then
    // The whole trace expected from the moment the login's own events are cleared, leaving out the
    // two lines that depend on whether LIST was sent.
    Trace events;
  };
  // The third script captures refusingPasv by reference and runs inside the loop below, so that
  // string has to be declared before this table and outlive it.
  const std::vector<Case> cases = {
      {"the server closes", [](FakeFtpServer& f) { f.Pause(100).Close(); }, [](TOrvex&) {},
       {"error errConnectionReset Connection closed by the server", "info infoDisconnected Disconnected", "quit",
        "ready"}},
      {"a command times out", [](FakeFtpServer& f) { f.Expect("NOOP").StaySilent(); },
       [](TOrvex& ftp) { ftp.Quote("NOOP"); },
       {"busy", "sent NOOP", "error errTimedOut Connection timed out", "info infoDisconnected Disconnected", "quit",
        "ready"}},
      // The failed data connection waits for the server's answer to LIST,
      // which would say why; none comes.
      {"the data connection fails and the server stays silent",
       [&](FakeFtpServer& f) { f.Expect("TYPE A").Reply("200 ok").Expect("PASV").Reply(refusingPasv).StaySilent(); },
       [](TOrvex& ftp) { ftp.List(); },
       {"busy", "sent TYPE A", "sent PASV", "error errTimedOut Connection timed out",
        "info infoDisconnected Disconnected", "quit", "ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    // The case's script is appended to the login script, and both must be complete before Start.
    c.after(ScriptLogin(server));
    server.Start();
    LoginSession l(&server);
    // With the fake clock the two timeout cases need not wait out their timeouts in real time.
    Prepare(l).UseFakeClock();
    l.ftp.AutoRetry = false;
    l.ftp.KeepOpen = false;  // no keep-alive in the minutes of fake time
    // The third case scripts PASV, so the engine has to open its data connections in passive mode.
    l.ftp.Passive = true;
    ASSERT_TRUE(l.ConnectAndWait());
    l.s.trace.clear();
    c.start(l.ftp);
    // The end is complete only when both "quit" and "ready" have been traced; stopping at the
    // first of them could compare an unfinished list.
    ASSERT_TRUE(l.RunUntil([&] { return l.Count("quit") == 1 && l.Count("ready") >= 1; }));
    // One more second of fake time lets a second error or a second "quit" turn up, which the exact
    // comparison below would then catch.
    l.RunFor(1000);
    // (Whether LIST goes out before the refusal comes is the network's
    // business.)
    Trace events = l.Events();
    std::erase_if(events, [](const std::string& e) { return e == "sent LIST" || e == "info infoListingStart "; });
    EXPECT_EQ(events, c.events);
    EXPECT_TRUE(l.ftp.ErrorTrapped);
    EXPECT_FALSE(l.ftp.ServerConnected);
  }
  close(holder);
}

TEST(LostConnection, WithoutAutoRetryIsReportedAndEndsTheSession) {
  FakeFtpServer server;
  // The pause leaves time for ConnectAndWait to return and for the trace to be cleared. If the
  // server closed at once, the loss could be wiped away together with the login's events.
  ScriptLogin(server).Pause(100).Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).ftp.AutoRetry = false;
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  // The session was logged in: it is reported lost, not as a failed login.
  EXPECT_EQ(l.Events(), (Trace{"error errConnectionReset Connection closed by the server",
                               "info infoDisconnected Disconnected", "quit", "ready"}));
  EXPECT_TRUE(l.ftp.ErrorTrapped);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.LoggedIn);
  EXPECT_EQ(l.ftp.Operation, opIdle);
  // With AutoRetry off the user is not even asked whether to reconnect.
  EXPECT_EQ(l.questions, 0);
}

TEST(LostConnection, StateIsClearedAtOnceSoNothingIsSentOnIt) {
  FakeFtpServer server;
  ScriptLogin(server).Pause(100).Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).ftp.AutoRetry = false;
  // Both start as true, so a false afterwards can only have been stored by the error handler.
  bool connectedSeen = true, loggedInSeen = true;
  // Reads the flags from inside the error callback, the earliest point at which an owner hears of
  // the loss. An owner may well send a command from here, so the connection must already count as
  // gone.
  l.ftp.OnFtpError = [&](plat::TObject*, FtpError, const std::string&) {
    connectedSeen = l.ftp.ServerConnected;
    loggedInSeen = l.ftp.LoggedIn;
    // A command now is refused at once instead of waiting for ever.
    EXPECT_FALSE(l.ftp.Quote("NOOP"));
  };
  ASSERT_TRUE(l.ConnectAndWait());
  // The second condition waits for the handler to have run. Had it still seen a live connection,
  // connectedSeen would stay true and the wait would fail instead of passing by chance.
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Connected && !connectedSeen; }));
  EXPECT_FALSE(connectedSeen);
  EXPECT_FALSE(loggedInSeen);
  EXPECT_EQ(server.Commands().size(), kLoginCommands);  // the login, and no NOOP
}

// ----- Quit -----

class QuitTest : public ::testing::TestWithParam<bool> {};

// Runs with AutoRetry off and on and expects the same trace both times. The server's close after
// 221 is an end that was asked for, so even with AutoRetry on it must bring no question and no
// second connection.
TEST_P(QuitTest, EndsWithoutAnError) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("QUIT").Reply("221 Goodbye").Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).ftp.AutoRetry = GetParam();
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  l.ftp.Quit();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.Events(), (Trace{"busy", "sent QUIT", "info infoDisconnected Disconnected", "quit", "ready"}));
  EXPECT_FALSE(l.ftp.ErrorTrapped);
  EXPECT_FALSE(l.ftp.LoggedIn);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_EQ(l.questions, 0);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// The generator turns the bool into a readable suffix, giving names such as
// AutoRetry/QuitTest.EndsWithoutAnError/On.
INSTANTIATE_TEST_SUITE_P(AutoRetry, QuitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

// The server refuses QUIT and then leaves the line open, so the end has to come from the engine.
// The refusal shows up as an error event of kind errNone with an empty text, followed by the same
// closing events as after a good QUIT.
TEST(Quit, RefusedQuitClosesTheConnection) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("QUIT").Reply("500 No").StaySilent();
  server.Start();
  LoginSession l(&server);
  Prepare(l);
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  l.ftp.Quit();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_EQ(l.Events(), (Trace{"busy", "sent QUIT", "error errNone ", "info infoDisconnected Disconnected", "quit",
                               "ready"}));
}

TEST(Quit, ServerThatKeepsTheConnectionOpenAfterGoodbye) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("QUIT").Reply("221 Goodbye").StaySilent();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  // Taken from the fake clock just before QUIT, so the difference below is engine time and not the
  // speed of the machine.
  const std::uint64_t start = l.NowMs();
  l.ftp.Quit();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  // Less than one second means the engine finished on the 221 itself and did not sit out a timeout
  // waiting for the server to close.
  EXPECT_LT(l.NowMs() - start, 1000u);
  EXPECT_EQ(l.Events(), (Trace{"busy", "sent QUIT", "info infoDisconnected Disconnected", "quit", "ready"}));
}

// No connection was ever made, so there is no "busy", no "quit" and no "ready", only the
// information line. The wish to quit is still kept in Quitting.
TEST(Quit, WhenNotConnectedIsRefusedButRemembered) {
  LoginSession l;
  l.ftp.Quit();
  EXPECT_EQ(l.Events(), (Trace{"info infoDisconnected Not connected to server"}));
  EXPECT_TRUE(l.ftp.Quitting);
}

// ----- Reconnection -----

struct RetryCase {
  const char* name;
  std::uint16_t retryInterval;
  std::uint64_t waitMs;  // from the question to the new connect step
};

// GoogleTest finds this overload through argument-dependent lookup and prints a case by its name;
// otherwise a failure would show the struct as raw bytes.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class Reconnection : public ::testing::TestWithParam<RetryCase> {};

// The loss is brought about by the keep-alive: the server closes instead of answering the first
// NOOP. The second connection is scripted as a full login followed by a CWD to the folder the
// first session was in.
TEST_P(Reconnection, RetryLogsInSilentlyAndReturnsToTheFolder) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close().AcceptNext();
  ScriptLogin(server).ExpectLine("CWD /pub/incoming").Reply("250 ok");
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.ftp.RetryInterval = GetParam().retryInterval;
  // Three attempts are granted. The first is announced as "Reconnecting (3/5)", and AttemptsLeft
  // is 2 once it has been used. Elsewhere in these tests the answer "5" starts at 1/5 and "2" at
  // 4/5.
  l.answer = TReconnectAnswer{true, "3"};
  std::string restoredTo;
  // Stands in for the engine's own folder change, so the restore ends with one plain CWD and no
  // listing. It also records which folder the engine asked for.
  l.ftp.ChangeDirStep = [&](const std::string& folder) {
    restoredTo = folder;
    l.ftp.Quote("CWD " + folder);
  };
  int loggedInListeners = 0;
  l.ftp.AddNotifyListener(ngLoggedIn, [&](plat::TObject*) { ++loggedInListeners; });
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();

  std::uint64_t askedAt = 0;
  std::uint64_t pollsAtQuestion = 0;
  // Replaces the session's own question callback, so it has to count the question itself. The
  // clock is read here because the wait begins when the answer is given.
  l.ftp.ReconnectQuestion = [&] {
    ++l.questions;
    askedAt = l.NowMs();
    // The poll count at this moment is the base for the check after the wait. Polling every 5 ms
    // through a wait of 5000 ms would add about 1000 polls, far above the limit of 100.
    pollsAtQuestion = plat::CurrentLoopCallCounts().polls;
    return l.answer;
  };
  // Restoring turns true when the new connect step begins, which marks the end of the wait.
  ASSERT_TRUE(l.RunUntil([&] { return l.ftp.Restoring; }));
  const std::uint64_t waited = l.NowMs() - askedAt;
  EXPECT_GE(waited, GetParam().waitMs);
  EXPECT_LT(waited, GetParam().waitMs + 500);
  // The wait blocks until its deadline instead of polling every few ms.
  EXPECT_LT(plat::CurrentLoopCallCounts().polls - pollsAtQuestion, 100u);

  // LoggedIn alone is not enough, since it is true before the CWD has been sent and answered. The
  // finished script and an idle engine show that the folder change is over too.
  ASSERT_TRUE(l.RunUntil([&] { return l.ftp.LoggedIn && !l.ftp.Busy && server.ScriptFinished(); }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.questions, 1);
  EXPECT_EQ(restoredTo, "/pub/incoming");
  // Silent: only the completions are heard, and the login listeners are
  // left out while the session is being restored.
  EXPECT_EQ(l.Events(), (Trace{"sent NOOP", "error errConnectionReset ", "info infoDisconnected Reconnecting (3/5).", "ready",
                               "loggedin", "busy", "ready"}));
  // This one call comes from the first login. The second login appears in the trace as "loggedin"
  // but does not reach this listener.
  EXPECT_EQ(loggedInListeners, 1);
  EXPECT_EQ(l.ftp.AttemptsLeft, 2);
  EXPECT_TRUE(l.ftp.ServerConnected);
}

// An interval of 5 gives a wait of 6000 ms. An interval of 0 still waits 5000 ms, so it does not
// mean an immediate new attempt.
INSTANTIATE_TEST_SUITE_P(Waits, Reconnection,
                         ::testing::Values(RetryCase{"RetryInterval5", 5, 6000}, RetryCase{"RetryInterval0", 0, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each way of answering the question that ends in giving up, and nothing
// after it: no reconnection, and no keep-alive on the dead link.
struct GiveUpCase {
  const char* name;
  bool ask;  // false: no question to ask
  TReconnectAnswer answer;
  // How often the user is expected to be asked: 0 where the callback is null, otherwise 1.
  int questions;
};

void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class GivingUp : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(GivingUp, EndsTheSessionAndNothingFollows) {
  const GiveUpCase& c = GetParam();
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.answer = c.answer;
  // Must come before the connection is lost, because the engine looks for the callback at that
  // point.
  if (!c.ask) l.ftp.ReconnectQuestion = nullptr;
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  // A loss that is given up carries its text. The first report of a loss that will be retried has
  // the same kind but an empty text, as the Reconnection tests show.
  const std::string lost = "error errConnectionReset Connection closed by the server";
  ASSERT_TRUE(l.RunUntil([&] { return l.Count(lost) == 1; }));
  // Three keep-alive intervals of 120000 ms, so a timer still acting on the dead link would send a
  // NOOP within this time.
  l.RunFor(3 * 120000);
  EXPECT_EQ(l.Events(), (Trace{"sent NOOP", lost}));
  // The login's six commands and the one NOOP that met the closed connection.
  EXPECT_EQ(server.Commands().size(), kLoginCommands + 1);
  EXPECT_EQ(l.questions, c.questions);
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.LoggedIn);
}

// The second case holds a Retry answer that nobody can return, since its callback is null. Giving
// up there shows that the missing callback decides, not the stored answer.
INSTANTIATE_TEST_SUITE_P(
    Reconnection, GivingUp,
    ::testing::Values(GiveUpCase{"CancelGivesUp", true, TReconnectAnswer{false, "5"}, 1},
                      GiveUpCase{"NoQuestionToAskCountsAsCancel", false, TReconnectAnswer{true, "5"}, 0},
                      // Retry with no attempts left gives up as Cancel does.
                      GiveUpCase{"RetryWithNoAttemptsGivesUpAsCancelDoes", true, TReconnectAnswer{true, "0"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reconnection, ShuttingDownDuringTheWaitEndsIt) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.answer = TReconnectAnswer{true, "5"};
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  std::uint64_t start = 0;
  // The information event is fired just before the wait starts, so ending the message loop from
  // here puts the shutdown inside the wait.
  l.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info != infoDisconnected) return;
    // Also serves as the sign that this listener has run. The loss comes after a keep-alive
    // interval on the fake clock, so the time is not zero by then.
    start = l.NowMs();
    plat::MessageLoop::Instance().Terminate();
  });
  ASSERT_TRUE(l.RunUntil([&] { return start != 0 && !l.ftp.Reconnecting; }));
  // Even the shortest wait, with RetryInterval 0, lasts 5000 ms, so a smaller difference means the
  // wait was broken off.
  EXPECT_LT(l.NowMs() - start, 5000u);
  // The loss was reported before the wait: the shutdown adds no error.
  EXPECT_EQ(l.Events(), (Trace{"sent NOOP", "error errConnectionReset ", "info infoDisconnected Reconnecting (1/5)."}));
  EXPECT_TRUE(l.ftp.ErrorTrapped);
  EXPECT_FALSE(l.ftp.Restoring);
  EXPECT_FALSE(l.ftp.Reconnecting);
  // The message loop is one shared instance, and its terminated state would carry over into the
  // following tests. It is also cleared before RunFor, so that a leftover reconnection would get
  // its chance to run and be counted.
  plat::MessageLoop::Instance().ResetTerminated();
  l.RunFor(100);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// Five attempts are granted, but a 530 during the silent login ends the matter. The server was
// reached and said no, so the remaining attempts are not used.
TEST(Reconnection, RefusedLoginOnTheWayBackIsReportedNotRetried) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close().AcceptNext().Welcome().Expect("USER anna").Reply("331 pw").Expect("PASS secret").Reply(
      "530 Password changed");
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.answer = TReconnectAnswer{true, "5"};
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("error errLoginFailed 530 Password changed") == 1; }));
  // Longer than the waits of 5 and 6 seconds measured above, so another attempt would show as a
  // third connection.
  l.RunFor(20000);
  EXPECT_EQ(l.questions, 1);
  EXPECT_EQ(server.ConnectionCount(), 2);
  EXPECT_FALSE(l.ftp.Restoring);
  EXPECT_FALSE(l.ftp.ServerConnected);
}

TEST(Reconnection, AFailedFirewallAttemptKeepsTheTarget) {
  FakeFtpServer server;
  // The firewall drops the first connection before its welcome.
  server.Close().AcceptNext().Welcome().Expect("USER anna@ftp.example.com").Reply("530 no");
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  // One attempt is enough: the first connection is dropped, and the second gets as far as the 530.
  l.answer = TReconnectAnswer{true, "1"};
  l.ftp.ProxyType = proxyUserSite;
  l.ftp.ProxyServer = FakeFtpServer::kAddress;
  l.ftp.ProxyPort = server.Port();
  l.ftp.SetServer("ftp.example.com");
  l.ftp.Port = 21;
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("error errLoginFailed 530 no") == 1; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.questions, 1);
  EXPECT_EQ(l.ftp.Server(), "ftp.example.com");
  EXPECT_EQ(l.ftp.Port, 21);
}

// Here the loss meets a command that is still waiting for its reply, not an idle session. The
// server reads STAT and closes without answering, so the engine must end that operation itself
// before it can log in again.
TEST(Reconnection, LostWhileAnOperationRunsEndsItAndReconnects) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("STAT").Close().AcceptNext();
  ScriptLogin(server).ExpectLine("CWD /pub/incoming").Reply("250 ok");
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.answer = TReconnectAnswer{true, "2"};
  l.ftp.ChangeDirStep = [&](const std::string& folder) { l.ftp.Quote("CWD " + folder); };
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  l.ftp.Quote("STAT");
  // Quote has just made the engine busy and the script is unfinished, so this cannot be true at
  // once. It becomes true only after the second login and its CWD.
  ASSERT_TRUE(l.RunUntil([&] { return l.ftp.LoggedIn && !l.ftp.Busy && server.ScriptFinished(); }));
  EXPECT_TRUE(server.Verify());
  const Trace events = l.Events();
  // Guards the fixed indexes below; a shorter trace would be read past its end.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0], "busy");
  EXPECT_EQ(events[1], "sent STAT");
  // The first login was cleared from the trace, so the single entry is the login of the
  // reconnection.
  EXPECT_EQ(CountOf(events, "loggedin"), 1);
  // The interrupted command ended before the new connection began.
  EXPECT_EQ(events[2], "error errConnectionReset ");
}

// ----- Keep-alive -----

TEST(KeepAlive, NoopEveryIntervalUntilTheServerRefusesIt) {
  FakeFtpServer server;
  ScriptLogin(server)
      .Expect("NOOP").Reply("200 ok")
      .Expect("NOOP").Reply("200 ok")
      .Expect("NOOP").Reply("502 NOOP not implemented")
      .StaySilent();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  const std::uint64_t start = l.NowMs();
  // The third reply, 502, is what turns NoopSupported off.
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.NoopSupported; }));
  EXPECT_GE(l.NowMs() - start, 3 * 120000u);
  // Three intervals make 360000 ms; the upper limit of 365000 ms would expose a timer that drifts
  // or skips a tick.
  EXPECT_LT(l.NowMs() - start, 3 * 120000u + 5000u);
  l.RunFor(3 * 120000);
  EXPECT_EQ(CountOf(server.Commands(), "NOOP"), 3);
  EXPECT_EQ(server.Commands().size(), kLoginCommands + 3);  // nothing else: no LIST either
  // The keep-alive brings no completion and keeps its code.
  EXPECT_EQ(l.Count("ready"), 0);
  EXPECT_EQ(l.Count("busy"), 0);
  // A NOOP leaves its code in Operation after the reply, so Operation differs from opIdle here
  // although the engine is free. Busy is the value that tells whether something is running.
  EXPECT_EQ(l.ftp.Operation, opNoop);
  EXPECT_FALSE(l.ftp.Busy);
}

// Unlike the NOOP, the keep-alive listing counts as a full operation: each one is framed by "busy"
// and "ready", and Operation returns to opIdle afterwards.
TEST(KeepAlive, ListingEveryIntervalWhenNoopStyleIsOff) {
  FakeFtpServer server;
  ScriptLogin(server)
      .Expect("LIST *.nomatch.*").Reply("226 nothing")
      .Expect("LIST *.nomatch.*").Reply("226 nothing");
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.ftp.NoopStyle = false;
  int started = 0;
  // Takes the place of the engine's own listing, so no data connection is needed. By the time it
  // is called the engine has already set the operation code.
  l.ftp.KeepAliveListStep = [&] {
    ++started;
    EXPECT_EQ(l.ftp.Operation, opKeepAliveList);
    // The reply handler must finish the operation; otherwise the engine would stay busy and the
    // second listing could not begin.
    l.ftp.SendLine("LIST *.nomatch.*", [](TOrvex* e, const std::string&) { e->FinishOperation(); });
  };
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  ASSERT_TRUE(l.RunUntil([&] { return started == 2 && !l.ftp.Busy; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.Events(), (Trace{"busy", "sent LIST *.nomatch.*", "ready", "busy", "sent LIST *.nomatch.*", "ready"}));
  EXPECT_EQ(l.ftp.Operation, opIdle);
  EXPECT_EQ(CountOf(server.Commands(), "NOOP"), 0);
}

TEST(KeepAlive, KeepOpenOffSendsNothing) {
  FakeFtpServer server;
  ScriptLogin(server).StaySilent();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  // Only this switch keeps the line quiet: NOOP support and the timer are left as they are, and
  // three intervals pass with nothing but the login sent.
  l.ftp.KeepOpen = false;
  ASSERT_TRUE(l.ConnectAndWait());
  l.RunFor(3 * 120000);
  EXPECT_EQ(server.Commands().size(), kLoginCommands);
  EXPECT_TRUE(l.ftp.KeepAliveTimer->Enabled());  // the timer runs; each tick decides
}

TEST(KeepAlive, NeverTakesOverAnAwaitedReply) {
  FakeFtpServer server;
  ScriptLogin(server).StaySilent();
  server.Start();
  LoginSession l(&server);
  // No fake clock here, because the ticks are called by hand and the test is over long before a
  // real interval could pass.
  Prepare(l);
  ASSERT_TRUE(l.ConnectAndWait());
  bool called = false;
  // Stands for the handler of a command in progress. If a tick took over the pending reply, this
  // handler would be lost or called at the wrong time.
  TOrvexReplyHandler waiting = [&](TOrvex*, const std::string&) { called = true; };
  struct Case {
    const char* name;
    // All cases share one session, so each must undo exactly what it set; a leftover state would
    // make the next case pass for the wrong reason.
    std::function<void()> set, reset;
  };
  const Case cases[] = {
      {"reply awaited", [&] { l.ftp.Replies.Await("STAT", waiting, false); }, [&] { l.ftp.Replies.Reset(); }},
      {"reconnecting", [&] { l.ftp.Reconnecting = true; }, [&] { l.ftp.Reconnecting = false; }},
      {"logging in", [&] { l.ftp.Operation = opLogin; }, [&] { l.ftp.Operation = opIdle; }},
      {"not connected", [&] { l.ftp.ServerConnected = false; }, [&] { l.ftp.ServerConnected = true; }},
  };
  for (const Case& c : cases) {
    c.set();
    // Calls the tick directly, as if the interval had just run out in this state.
    l.ftp.KeepAliveTick();
    EXPECT_FALSE(l.ftp.Busy) << c.name;
    c.reset();
  }
  // The condition is never true, so this simply runs the loop for 100 ms. A command sent by
  // mistake gets time to reach the server before the commands are counted.
  l.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(server.Commands().size(), kLoginCommands);
  EXPECT_FALSE(called);
}

}  // namespace

namespace {

// ----- With the engine's own folder change and listing -----

FakeFtpServer& ScriptKeepAliveListing(FakeFtpServer& server, bool typeSent) {
  // True for the first listing of a session only. Once the server has accepted TYPE A the engine
  // does not send it again, and a scripted TYPE A would then wait in vain.
  if (typeSent) server.Expect("TYPE A").Reply("200 Type set to A");
  // The empty SendData opens and ends the data connection without a byte, as a pattern that
  // matches nothing would.
  return server.Expect("PASV").Pasv()
      .Expect("LIST *.nomatch.*").Reply("150 Here it comes")
      .SendData("")
      .Reply("226 Done");
}

TEST(KeepAlive, ListingOverPassiveKeepsNothing) {
  FakeFtpServer server;
  ScriptLogin(server);
  ScriptKeepAliveListing(server, true);
  ScriptKeepAliveListing(server, false);  // TYPE A is known by then
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.ftp.NoopStyle = false;
  l.ftp.Passive = true;
  // Put in before the session starts, as the result of an earlier listing. A keep-alive that
  // filled or cleared Files would lose this entry.
  l.ftp.Files->Add("kept.txt", "", "", "", "", "");
  ASSERT_TRUE(l.ConnectAndWait());
  // Three completions: one from the login, whose trace is not cleared here, and one from each of
  // the two listings.
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.Busy && l.Count("ready") == 3; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.ftp.Files->Count(), 1);
  EXPECT_EQ(l.Count("listed"), 0);
  EXPECT_EQ(l.ftp.Operation, opIdle);
}

TEST(KeepAlive, RefusedListingIsNoErrorButAnEndedSessionIsTold) {
  // A server that answers a listing matching nothing with 550 (pyftpdlib),
  // then one that ends the session with 421.
  FakeFtpServer server;
  ScriptLogin(server)
      .Expect("TYPE A").Reply("200 Type set to A")
      .Expect("PASV").Pasv()
      .Expect("LIST *.nomatch.*").Reply("550 No such file or directory.")
      .Expect("PASV").Pasv()
      .Expect("LIST *.nomatch.*").Reply("550 No such file or directory.")
      .Expect("PASV").Pasv()
      .Expect("LIST *.nomatch.*").Reply("421 Service not available, closing control connection.")
      .Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.ftp.NoopStyle = false;
  l.ftp.Passive = true;
  // Keeps the 421 from starting a reconnection, so the session stays ended for the checks.
  l.ftp.AutoRetry = false;
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.ServerConnected && !l.ftp.Busy; }))
      << ::testing::PrintToString(l.s.trace);
  // Up to the 421 each listing ended as a good one: its reply in the log,
  // no error, no listing result, the session as it was.
  const Trace trace = l.s.trace;
  // Splits the raw trace at the 421. The trace writes line ends as visible characters, hence the
  // doubled backslashes. The raw trace is used because the lists from Events() in the other tests
  // show no "received" lines.
  const auto ended = std::find(trace.begin(), trace.end(),
                               "received 421 Service not available, closing control connection.\\r\\n");
  // Without this guard a missing 421 would make "before" the whole trace and the range after it
  // empty.
  ASSERT_NE(ended, trace.end()) << ::testing::PrintToString(trace);
  const Trace before(trace.begin(), ended);
  EXPECT_EQ(CountOf(before, "received 550 No such file or directory.\\r\\n"), 2) << ::testing::PrintToString(trace);
  // One completion for each refused listing; the login's was cleared earlier.
  EXPECT_EQ(CountOf(before, "ready"), 2) << ::testing::PrintToString(trace);
  // rfind with position 0 compares only the start of the line, so every error kind is caught
  // whatever its text.
  EXPECT_FALSE(std::any_of(before.begin(), before.end(), [](const std::string& line) {
    return line.rfind("error ", 0) == 0 || line == "listed" || line.rfind("info infoDisconnected", 0) == 0;
  })) << ::testing::PrintToString(trace);
  // The server's end of the session is told.
  EXPECT_TRUE(std::any_of(ended, trace.end(), [](const std::string& line) { return line.rfind("error ", 0) == 0; }))
      << ::testing::PrintToString(trace);
  EXPECT_TRUE(server.Verify());
}

// ChangeDirStep is left alone, so the engine's own folder change runs and fires
// OnDirectoryChanged. The listing started from that callback still belongs to the restore, which
// is over only when the listing is.
TEST(Reconnection, RestoreEndsWithTheOwnersListing) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close().AcceptNext();
  ScriptLogin(server)
      .ExpectLine("CWD /pub/incoming").Reply("250 \"/pub/incoming\" is current")
      .Expect("TYPE A").Reply("200 ok")
      .Expect("PASV").Pasv()
      .Expect("LIST").Reply("150 Here")
      .SendData("-rw-r--r-- 1 ftp ftp 3 Jan 01 12:00 a.txt\r\n")
      .Reply("226 Done");
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.ftp.Passive = true;
  l.answer = TReconnectAnswer{true, "5"};
  // The owner lists the folder whenever it changes, as the uploader does.
  l.ftp.OnDirectoryChanged = [&](plat::TObject*) {
    l.s.Record("dirchanged");
    // Started from inside the callback, while the engine is still restoring.
    l.ftp.List();
  };
  // Both must stay 0: the owner's own callback is told of the new folder, but the added listeners
  // are left out during a restore.
  int listedListeners = 0, dirListeners = 0;
  l.ftp.AddNotifyListener(ngListingDone, [&](plat::TObject*) { ++listedListeners; });
  l.ftp.AddNotifyListener(ngDirectoryChanged, [&](plat::TObject*) { ++dirListeners; });
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.Busy && l.Count("listed") == 1; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_FALSE(l.ftp.Restoring);
  EXPECT_EQ(l.ftp.CurrentDirectory, "/pub/incoming");
  EXPECT_EQ(l.ftp.Files->Count(), 1);
  EXPECT_EQ(listedListeners, 0);
  EXPECT_EQ(dirListeners, 0);
  // Heard again once the restore is over.
  l.s.trace.clear();
  // Fires an event by hand to show that the silence has been lifted. The empty text is replaced by
  // the engine's own wording for infoBusy.
  l.ftp.FireInfo(infoBusy, "");
  EXPECT_EQ(l.Events(), (Trace{"info infoBusy Already busy"}));
}

TEST(Reconnection, AnAttemptThatNeverReachesTheServerUsesUpOneAttempt) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  std::uint16_t refusing = 0;
  int holder = testsupport::RefusingLoopbackPort(&refusing);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(l.ConnectAndWait());
  l.s.trace.clear();
  // Changes the port while the question is open, so the connection that was lost is real and only
  // the later attempts are refused.
  l.ftp.ReconnectQuestion = [&] {
    ++l.questions;
    // The server is gone: its port now refuses connections.
    l.ftp.Port = refusing;
    // The answer "2" grants two attempts, announced as 4/5 and 5/5. Both are refused, so the
    // question comes again and is then cancelled, which ends with a failed login.
    return l.questions == 1 ? TReconnectAnswer{true, "2"} : TReconnectAnswer{false, ""};
  };
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("error errLoginFailed Connection Refused") == 1; }))
      << ::testing::PrintToString(l.s.trace) << " questions " << l.questions;
  EXPECT_EQ(l.questions, 2);
  EXPECT_EQ(l.Events(), (Trace{"sent NOOP", "error errConnectionReset ", "info infoDisconnected Reconnecting (4/5).",
                               // The silent attempt's reason travels with the next report.
                               "error errConnectionReset Connection Refused", "info infoDisconnected Reconnecting (5/5).",
                               "error errLoginFailed Connection Refused"}));
  EXPECT_FALSE(l.ftp.Restoring);
  close(holder);
}

}  // namespace

namespace {

TEST(Reconnection, AConnectOfTheOwnersDuringTheWaitTakesOver) {
  FakeFtpServer server;
  ScriptLogin(server).Expect("NOOP").Close().AcceptNext();
  ScriptLogin(server).StaySilent();
  server.Start();
  LoginSession l(&server);
  Prepare(l).UseFakeClock();
  l.answer = TReconnectAnswer{true, "5"};
  bool connectedAgain = false;
  l.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string& text) {
    // The flag allows one Connect only, even if "Reconnecting" were announced again.
    if (info == infoDisconnected && text.rfind("Reconnecting", 0) == 0 && !connectedAgain) {
      connectedAgain = true;
      l.ftp.Connect();  // the owner does not wait for the reconnection
    }
  });
  ASSERT_TRUE(l.ConnectAndWait());
  // LoggedIn is still true from the first login at this point, so without connectedAgain the wait
  // would end before anything was lost.
  ASSERT_TRUE(l.RunUntil([&] { return connectedAgain && l.ftp.LoggedIn; }));
  // Outlasts the wait that was abandoned. Had it stayed alive, it would now open a third
  // connection or break the new one.
  l.RunFor(20000);
  EXPECT_EQ(server.ConnectionCount(), 2);
  EXPECT_TRUE(l.ftp.LoggedIn);
  EXPECT_TRUE(l.ftp.ServerConnected);
  EXPECT_EQ(l.Count("quit"), 0);
  EXPECT_FALSE(l.ftp.Restoring);
  // That is 2 * 6 + 1 = 13 commands. The 20 seconds above are shorter than a keep-alive interval,
  // so no further NOOP is due.
  EXPECT_EQ(server.Commands().size(), 2 * kLoginCommands + 1);  // two logins and the NOOP
}

}  // namespace

namespace {

TEST(ReconnectQuestion, CountFieldReadsAsANumber) {
  // The whole text must be a number that fits an int; otherwise the count is 5. So "3x" gives 5
  // and not 3, and 99999999999 gives 5 instead of a cut-off value. Zero and negative numbers pass
  // through unchanged.
  const std::vector<std::pair<std::string, int>> cases = {
      {"3", 3}, {"100", 100}, {"", 5}, {"abc", 5}, {"3x", 5}, {"-", 5}, {"0", 0}, {"-2", -2}, {"+4", 4},
      {"99999999999", 5},
  };
  for (const auto& [text, count] : cases) EXPECT_EQ(ReconnectCount(TReconnectAnswer{true, text}), count) << text;
}

// The default shown in the field, "5", is the same count that ReconnectCount falls back to for
// unreadable text.
TEST(ReconnectQuestion, DialogTexts) {
  EXPECT_STREQ(kReconnectCaption, "Disconnected...");
  EXPECT_STREQ(kReconnectMessage,
               "The FTP Connection broke. This can be due to bad connections, server problems or other unknown network "
               "statuses.\n\nTo continue, please select from the below actions.");
  EXPECT_STREQ(kReconnectCountLabel, "Maximum retry count:");
  EXPECT_STREQ(kReconnectCountDefault, "5");
}

}  // namespace
