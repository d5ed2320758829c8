// A question of the owner left open for longer than the server's idle
// limit: the engine keeps the control connection open with NOOPs while it
// waits, each NOOP's reply is taken by the NOOP (never by the command that
// follows the answer), and a server that ends the session anyway is told
// once. Everything runs on a fake clock that the scripted server's idle
// limit reads too, so minutes of a user's thinking cost little real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/orvex.h"
#include "login_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

// The login the scripted conversations begin with (TYPE I is known after it).
FakeFtpServer& ScriptLogin(FakeFtpServer& server) { return ScriptLoginIntoFolder(server, "/"); }

int CountIn(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

int ErrorsIn(const Trace& trace) {
  return static_cast<int>(
      std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("error ", 0) == 0; }));
}

std::ptrdiff_t IndexOf(const Trace& trace, const std::string& line) {
  auto it = std::find(trace.begin(), trace.end(), line);
  return it == trace.end() ? -1 : it - trace.begin();
}

// The first line that begins so (a read may carry several replies).
std::ptrdiff_t IndexOfPrefix(const Trace& trace, const std::string& prefix) {
  auto it = std::find_if(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return it == trace.end() ? -1 : it - trace.begin();
}

class OwnerKeepAlive : public LocalFolderTest {
 protected:
  OwnerKeepAlive() : LocalFolderTest("harbor-owner-keepalive") {}

  // A logged-in session as the uploader runs it (no reconnection), on a
  // fake clock that moves on quickly while nothing is ready.
  static void Prepare(LoginSession& l) {
    l.UseFakeClock();
    l.fake->SetRealGraceMs(5);
    l.ftp.ServerType = ftpstUNIX;  // no SYST
    l.ftp.AutoRetry = false;
    l.ftp.Passive = true;
    l.ftp.TimeOut = 20;
  }
};

// ----- The question outlasts the idle limit many times over -----

struct LongQuestionCase {
  const char* name;
  std::uint16_t intervalS;  // the profile's keep-alive interval
  std::uint64_t idleLimitMs;
  std::uint64_t periodMs;  // what the NOOPs should keep to
};

void PrintTo(const LongQuestionCase& c, std::ostream* os) { *os << c.name; }

class OwnerKeepAliveLong : public OwnerKeepAlive, public ::testing::WithParamInterface<LongQuestionCase> {};

TEST_P(OwnerKeepAliveLong, NoopsKeepTheSessionAndTheUploadCompletes) {
  const LongQuestionCase& c = GetParam();
  const std::string content(20000, 'n');
  FakeFtpServer server;
  LoginSession l(&server);
  Prepare(l);
  plat::FakeClock* clock = l.fake.get();
  server.SetIdleLimit(std::chrono::milliseconds(c.idleLimitMs), [clock] { return clock->NowMs(); });
  server.SetDeadline(std::chrono::seconds(60));
  server.AddFile("f.bin", "old");
  server.AutoReply();
  server.Start();
  ASSERT_TRUE(l.ConnectAndWait());
  l.ftp.SetNoopInterval(c.intervalS);
  EXPECT_EQ(l.ftp.OwnerKeepAliveMs(), c.periodMs);

  const std::uint64_t thinkMs = 10 * c.idleLimitMs;
  std::size_t commandsAsked = 0;
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
    commandsAsked = server.Commands().size();
    l.s.Record("asked");
    ASSERT_TRUE(l.RunFor(thinkMs, std::chrono::seconds(30)));
    l.s.Record("answered");
    value = "Overwrite";
  };
  l.s.trace.clear();
  l.ftp.Upload(LocalFile("f.bin", content), "f.bin");
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy && l.Count("stored") == 1; }, std::chrono::seconds(30)))
      << ::testing::PrintToString(l.s.trace);
  ASSERT_TRUE(server.WaitForTransfers(1));

  EXPECT_EQ(server.IdleClosings(), 0);
  EXPECT_EQ(server.StoredFile("f.bin"), content);
  EXPECT_EQ(ErrorsIn(l.s.trace), 0) << ::testing::PrintToString(l.s.trace);
  EXPECT_TRUE(l.ftp.ServerConnected);
  EXPECT_TRUE(l.ftp.LoggedIn);
  EXPECT_EQ(l.ftp.Operation, opIdle);

  // The NOOPs went out while the question was open, one a period.
  const auto commands = server.Commands();
  ASSERT_GT(commands.size(), commandsAsked);
  const std::vector<std::string> whileAsked(commands.begin() + static_cast<std::ptrdiff_t>(commandsAsked),
                                            commands.end());
  const int noops = CountIn(whileAsked, "NOOP");
  const int expected = static_cast<int>(thinkMs / c.periodMs);
  EXPECT_GE(noops, expected - 1) << ::testing::PrintToString(commands);
  EXPECT_LE(noops, expected + 1) << ::testing::PrintToString(commands);
  // ... and each reply came while it was still open, to the NOOP itself.
  const Trace& trace = l.s.trace;
  const std::ptrdiff_t answered = IndexOf(trace, "answered");
  ASSERT_GE(answered, 0);
  const Trace untilAnswer(trace.begin(), trace.begin() + answered);
  EXPECT_GE(CountIn(untilAnswer, "received 200 NOOP command successful.\\r\\n"), noops - 1)
      << ::testing::PrintToString(trace);
  // After the answer the upload's own commands follow, and no more NOOPs.
  auto pasv = std::find(whileAsked.begin(), whileAsked.end(), "PASV");
  ASSERT_NE(pasv, whileAsked.end());
  EXPECT_EQ(std::count(pasv, whileAsked.end(), "NOOP"), 0) << ::testing::PrintToString(commands);
  EXPECT_TRUE(l.ftp.Replies.Empty());
}

INSTANTIATE_TEST_SUITE_P(Intervals, OwnerKeepAliveLong,
                         ::testing::Values(
                             // The login's 120 s: every 20 s, within proftpd's TimeoutIdle 30.
                             LongQuestionCase{"LongProfileInterval", 120, 30000, 20000},
                             // A profile that keeps alive more often than that.
                             LongQuestionCase{"ShortProfileInterval", 5, 12000, 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a question nothing extra goes out: a handler that returns at once
// sends no NOOP, and neither does a transfer whose progress the owner hears.
TEST_F(OwnerKeepAlive, QuickHandlersSendNothingExtra) {
  const std::string content(200000, 'q');
  FakeFtpServer server;
  LoginSession l(&server);
  Prepare(l);
  server.SetDeadline(std::chrono::seconds(60));
  server.AddFile("f.bin", "old");
  server.AutoReply();
  server.Start();
  ASSERT_TRUE(l.ConnectAndWait());
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) { value = "Overwrite"; };
  l.ftp.Upload(LocalFile("f.bin", content), "f.bin");
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy && l.Count("stored") == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_EQ(server.StoredFile("f.bin"), content);
  EXPECT_EQ(CountIn(server.Commands(), "NOOP"), 0) << ::testing::PrintToString(server.Commands());
}

// ----- A NOOP's reply still owed when the owner answers -----

struct OwedReplyCase {
  const char* name;
  const char* answer;
  // The server's side after the NOOP: the command that follows the answer
  // arrives before the NOOP's reply is sent.
  std::function<void(FakeFtpServer&)> after;
  std::function<void(TOrvex&, const std::string&)> next;  // what the test does after the first upload
  const char* storedAs;  // the file the run ends with on the server
};

void PrintTo(const OwedReplyCase& c, std::ostream* os) { *os << c.name; }

class OwnerKeepAliveOwed : public OwnerKeepAlive, public ::testing::WithParamInterface<OwedReplyCase> {};

TEST_P(OwnerKeepAliveOwed, TheNextCommandGetsItsOwnReply) {
  const OwedReplyCase& c = GetParam();
  FakeFtpServer server;
  LoginSession l(&server);
  Prepare(l);
  server.SetDeadline(std::chrono::seconds(60));
  ScriptLogin(server)
      .Expect("SIZE f.bin").Reply("213 3")
      .Expect("NOOP");  // sent while the question is open; its reply held back
  c.after(server);
  server.Start();
  ASSERT_TRUE(l.ConnectAndWait());

  int asked = 0;
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
    ++asked;
    // The user answers just after a NOOP went out.
    ASSERT_TRUE(l.RunUntil([&] {
      const auto commands = server.Commands();
      return !commands.empty() && commands.back() == "NOOP";
    }, std::chrono::seconds(10)));
    l.s.Record("answered");
    value = c.answer;
  };
  l.s.trace.clear();
  const std::string local = LocalFile("f.bin", "fresh");
  l.ftp.Upload(local, "f.bin");
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy; }, std::chrono::seconds(10)));
  if (c.next) {
    c.next(l.ftp, LocalFile("g.bin", "second"));
  }
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy && l.Count("stored") == 1; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(l.s.trace);
  EXPECT_TRUE(server.Verify()) << ::testing::PrintToString(server.Commands());
  EXPECT_EQ(asked, 1);  // a NOOP's "200" never read as a size
  EXPECT_EQ(ErrorsIn(l.s.trace), 0) << ::testing::PrintToString(l.s.trace);
  EXPECT_TRUE(l.ftp.OperationOK);
  EXPECT_TRUE(l.ftp.ServerConnected);
  ASSERT_TRUE(server.WaitForTransfers(1));
  const auto transfers = server.Transfers();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].command, std::string("STOR ") + c.storedAs);
  EXPECT_EQ(transfers[0].content, std::string(c.storedAs) == "f.bin" ? "fresh" : "second");
  // The NOOP's reply went to the NOOP, after the answer.
  const Trace& trace = l.s.trace;
  const std::ptrdiff_t answered = IndexOf(trace, "answered");
  const std::ptrdiff_t noopReply = IndexOfPrefix(trace, "received 200 NOOP command successful.\\r\\n");
  ASSERT_GE(answered, 0);
  EXPECT_GT(noopReply, answered) << ::testing::PrintToString(trace);
  EXPECT_TRUE(l.ftp.Replies.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OwnerKeepAliveOwed,
    ::testing::Values(
        // Overwrite: PASV goes out at once, its reply comes after the NOOP's.
        OwedReplyCase{"OverwriteThenPasv", "Overwrite",
                      [](FakeFtpServer& f) {
                        f.Expect("PASV")
                            .Reply("200 NOOP command successful.")
                            .Pasv()
                            .Expect("STOR f.bin").Reply("150 Go ahead")
                            .ReceiveData()
                            .Reply("226 Done");
                      },
                      nullptr, "f.bin"},
        // Cancel: the next file's SIZE is sent while the NOOP's reply is
        // still owed; its "550" is what tells there is no copy.
        OwedReplyCase{"CancelThenTheNextFilesSize", "Cancel",
                      [](FakeFtpServer& f) {
                        f.Expect("SIZE g.bin")
                            .Reply("200 NOOP command successful.")
                            .Reply("550 g.bin: No such file or directory")
                            .Expect("PASV").Pasv()
                            .Expect("STOR g.bin").Reply("150 Go ahead")
                            .ReceiveData()
                            .Reply("226 Done");
                      },
                      [](TOrvex& ftp, const std::string& local) { ftp.Upload(local, "g.bin"); }, "g.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- The server ends the session while the question is open -----

struct DropCase {
  const char* name;
  std::function<void(FakeFtpServer&, plat::FakeClock*)> script;
  const char* error;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class OwnerKeepAliveDrop : public OwnerKeepAlive, public ::testing::WithParamInterface<DropCase> {};

TEST_P(OwnerKeepAliveDrop, IsToldOnceAndTheUploadEnds) {
  const DropCase& c = GetParam();
  FakeFtpServer server;
  LoginSession l(&server);
  Prepare(l);
  server.SetDeadline(std::chrono::seconds(60));
  c.script(server, l.fake.get());
  server.Start();
  ASSERT_TRUE(l.ConnectAndWait());
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
    l.s.Record("asked");
    ASSERT_TRUE(l.RunFor(120000, std::chrono::seconds(10)));
    l.s.Record("answered");
    value = "Overwrite";
  };
  l.s.trace.clear();
  l.ftp.Upload(LocalFile("f.bin", "fresh"), "f.bin");
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy && l.Count("quit") == 1; }, std::chrono::seconds(10)))
      << ::testing::PrintToString(l.s.trace);
  l.RunFor(1000);

  const Trace& trace = l.s.trace;
  EXPECT_EQ(ErrorsIn(trace), 1) << ::testing::PrintToString(trace);
  EXPECT_EQ(CountOf(trace, c.error), 1) << ::testing::PrintToString(trace);
  EXPECT_EQ(CountOf(trace, "info infoDisconnected Disconnected"), 1) << ::testing::PrintToString(trace);
  // Told at once, while the question was still open.
  const std::ptrdiff_t answered = IndexOf(trace, "answered");
  ASSERT_GE(answered, 0);
  EXPECT_LT(IndexOf(trace, c.error), answered) << ::testing::PrintToString(trace);
  // Nothing was sent for the answer on a session that had gone.
  const auto commands = server.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_TRUE(commands.back() == "NOOP" || commands.back() == "SIZE f.bin") << ::testing::PrintToString(commands);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.OperationOK);
  EXPECT_EQ(l.ftp.TransferOutcome.Result, TOrvex::transferFailed);
  EXPECT_EQ(server.Transfers().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OwnerKeepAliveDrop,
    ::testing::Values(
        DropCase{"NoopAnsweredWith421",
                 [](FakeFtpServer& f, plat::FakeClock*) {
                   ScriptLogin(f)
                       .Expect("SIZE f.bin").Reply("213 3")
                       .Expect("NOOP").Reply("421 Service not available, closing control connection.")
                       .Close();
                 },
                 "error errConnectionReset 421 Service not available, closing control connection."},
        DropCase{"ClosedAfterANoop",
                 [](FakeFtpServer& f, plat::FakeClock*) {
                   ScriptLogin(f).Expect("SIZE f.bin").Reply("213 3").Expect("NOOP").Close();
                 },
                 "error errConnectionReset Connection closed by the server"},
        // An idle limit shorter than the NOOPs' period: the server's 421
        // comes while nothing is awaited, then its close.
        DropCase{"IdleLimitBeforeTheFirstNoop",
                 [](FakeFtpServer& f, plat::FakeClock* clock) {
                   f.SetIdleLimit(std::chrono::seconds(10), [clock] { return clock->NowMs(); });
                   f.AddFile("f.bin", "old");
                   f.AutoReply();
                 },
                 "error errConnectionReset 421 Idle timeout (10 seconds): closing control connection."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
