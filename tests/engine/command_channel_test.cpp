// The command channel against the scripted server: whole event traces of raw
// commands, the refusals, the server closing or falling silent, hostile
// command lines, and the socket-error table.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

using namespace std::string_literals;
using Trace = std::vector<std::string>;

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ----- Traces of raw commands -----

TEST(CommandChannel, QuoteSuccessTrace) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Reply("200 NOOP ok");
  EngineSession s(server);
  EXPECT_TRUE(s.ftp.Quote("NOOP"));
  EXPECT_EQ(s.trace, (Trace{"busy", "sent NOOP"}));  // asynchronous: returns after sending
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  s.RunRounds(2);
  EXPECT_EQ(s.trace, (Trace{"busy", "sent NOOP", "received 200 NOOP ok\\r\\n", "ready"}));
  EXPECT_TRUE(s.ftp.OperationOK);
  EXPECT_EQ(s.ftp.LastLineRecv, "200 NOOP ok");
  EXPECT_EQ(s.ftp.LastValue, 200);
  EXPECT_EQ(s.ftp.Operation, opIdle);
  EXPECT_FALSE(s.ftp.Replies.Awaiting());
  EXPECT_TRUE(server.Verify());
}

TEST(CommandChannel, QuoteFailureTrace) {
  FakeFtpServer server;
  server.Welcome().Expect("DELE gone.txt").Reply("550 No such file");
  EngineSession s(server);
  s.ftp.Quote("DELE gone.txt");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.trace, (Trace{"busy", "sent DELE gone.txt", "received 550 No such file\\r\\n",
                            "error errAccessDenied Access denied or file not found", "ready"}));
  EXPECT_FALSE(s.ftp.OperationOK);
  EXPECT_EQ(s.ftp.LastValue, 550);
}

TEST(CommandChannel, RefusalWhileBusyLeavesTheRunningOperationAlone) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Pause(100).Reply("200 ok");
  EngineSession s(server);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.ftp.Busy);
  EXPECT_FALSE(s.ftp.Quote("STAT"));
  EXPECT_FALSE(s.ftp.Quote(""));  // an empty one would take the reply handler away
  EXPECT_TRUE(s.ftp.OperationOK) << "a refusal must not mark the running operation failed";
  EXPECT_TRUE(s.ftp.Replies.Awaiting());
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.trace, (Trace{"busy", "sent NOOP", "info infoBusy Already busy", "info infoBusy Already busy",
                            "received 200 ok\\r\\n", "ready"}));
  EXPECT_TRUE(s.ftp.OperationOK);
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"NOOP"}));
}

TEST(CommandChannel, RefusalWhileNotConnected) {
  EngineSession s;
  s.ftp.OperationOK = true;
  EXPECT_FALSE(s.ftp.Quote("NOOP"));
  s.RunRounds(3);
  EXPECT_EQ(s.trace, (Trace{"info infoDisconnected Not connected to server"}));
  EXPECT_TRUE(s.ftp.OperationOK);
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_THROW(
      {
        try {
          s.ftp.SendCommand("NOOP");
        } catch (const plat::Exception& e) {
          EXPECT_STREQ(e.what(), "Command failed: Not connected to server");
          throw;
        }
      },
      plat::Exception);
}

TEST(CommandChannel, ServerClosingGivesQuitBeforeReady) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Close();
  EngineSession s(server);
  s.ftp.Operation = opChangeDir;  // the disconnect report ends any operation as idle
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy && !s.ftp.CompletionPending(); }));
  s.RunRounds(2);
  EXPECT_EQ(s.trace, (Trace{"busy", "sent NOOP", "info infoDisconnected Disconnected", "quit", "ready"}));
  EXPECT_EQ(s.ftp.Operation, opIdle);
  EXPECT_FALSE(s.ftp.ServerConnected);
  EXPECT_FALSE(s.ftp.LoggedIn);
}

TEST(CommandChannel, SynchronousAndAsynchronousSendCommand) {
  struct Case {
    bool asynchronous;
    Trace whenReturned;
    Trace atTheEnd;
  };
  const Case cases[] = {
      {false,
       {"busy", "sent SITE X", "received 200 done\\r\\n", "ready", "returned"},
       {"busy", "sent SITE X", "received 200 done\\r\\n", "ready", "returned"}},
      {true,
       {"busy", "sent SITE X", "returned"},
       {"busy", "sent SITE X", "returned", "received 200 done\\r\\n", "ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asynchronous ? "asynchronous" : "synchronous");
    FakeFtpServer server;
    server.Welcome().Expect("SITE X").Reply("200 done");
    EngineSession s(server);
    s.ftp.SetAsynchronous(c.asynchronous);
    s.ftp.SendCommand("SITE X");
    s.Record("returned");
    EXPECT_EQ(s.trace, c.whenReturned);
    EXPECT_EQ(s.ftp.TransactionReply, c.asynchronous ? "" : "200 done");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy && !s.ftp.CompletionPending(); }));
    EXPECT_EQ(s.trace, c.atTheEnd);
  }
}

TEST(CommandChannel, SynchronousCallServesEverythingElseWhileItWaits) {
  FakeFtpServer server;
  server.Welcome().Expect("SITE SLOW").Pause(300).Reply("200 done");
  EngineSession s(server);
  s.ftp.SetAsynchronous(false);
  int ticks = 0;
  plat::TTimer timer;
  timer.SetInterval(50);
  timer.OnTimer = [&] { ++ticks; };
  s.ftp.SendCommand("SITE SLOW");
  EXPECT_EQ(s.ftp.TransactionReply, "200 done");
  EXPECT_GE(ticks, 2);
}

TEST(CommandChannel, ReplyArrivingWhileAHandlerWaitsIsHandledAfterIt) {
  FakeFtpServer server;
  server.Welcome().Expect("LIST").Reply("150 first").Pause(50).Reply("226 second");
  EngineSession s(server);
  std::vector<std::string> order;
  s.ftp.Quote("LIST", [&](TOrvex* e, const std::string& line) {
    order.push_back("begin " + line);
    if (line == "150 first") {
      // A modal dialog, say: a nested loop while the next reply comes in.
      s.RunUntil([&] { return false; }, std::chrono::milliseconds(300));
    } else {
      e->FinishOperation();
    }
    order.push_back("end " + line);
  });
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(order, (std::vector<std::string>{"begin 150 first", "end 150 first", "begin 226 second", "end 226 second"}));
}

TEST(CommandChannel, SendCommandJudgesOnlyItsOwnReply) {
  struct Case {
    std::vector<std::string> reply;
    Trace trace;
    std::string raised;  // empty: nothing raised
    std::string transactionReply;
  };
  const Case cases[] = {
      {{"200 Command okay"}, {"busy", "sent SITE CMD", "received 200 Command okay\\r\\n", "ready"}, "", "200 Command okay"},
      {{"350 Pending"}, {"busy", "sent SITE CMD", "received 350 Pending\\r\\n", "ready"}, "", "350 Pending"},
      {{"550 Not allowed"},
       {"busy", "sent SITE CMD", "received 550 Not allowed\\r\\n",
        "error errAccessDenied Access denied or file not found", "ready"},
       "Command failed: 550 Not allowed",
       "550 Not allowed"},
      {{"421 Closing"},
       {"busy", "sent SITE CMD", "received 421 Closing\\r\\n", "error errAccessDenied Access denied or file not found",
        "ready"},
       "Command failed: 421 Closing",
       "421 Closing"},
      // A preliminary reply is not the answer: the final one is judged.
      {{"150 Working", "226 Done"},
       {"busy", "sent SITE CMD", "received 150 Working\\r\\n226 Done\\r\\n", "ready"},
       "",
       "226 Done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.front());
    FakeFtpServer server;
    server.Welcome().Expect("SITE CMD").ReplyLines(c.reply);
    EngineSession s(server);
    s.ftp.SetAsynchronous(false);
    std::string raised;
    try {
      s.ftp.SendCommand("SITE CMD");
    } catch (const plat::Exception& e) {
      raised = e.what();
    }
    EXPECT_EQ(s.trace, c.trace);
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(s.ftp.TransactionReply, c.transactionReply);
  }
}

TEST(CommandChannel, SendCommandWhileBusyRaisesWithoutJudgingTheOldReply) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Pause(50).Reply("200 ok");
  EngineSession s(server);
  s.ftp.LastLineRecv = "550 an old refusal";
  s.ftp.LastValue = 550;
  s.ftp.Quote("NOOP");
  std::string raised;
  try {
    s.ftp.SendCommand("STAT");
  } catch (const plat::Exception& e) {
    raised = e.what();
  }
  EXPECT_EQ(raised, "Command failed: Already busy");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"NOOP"}));
}

TEST(CommandChannel, EmptyQuoteBringsOnlyTheCompletion) {
  FakeFtpServer server;
  server.Welcome();
  EngineSession s(server);
  s.ftp.Operation = opNoop;
  s.ftp.Quote("");
  EXPECT_FALSE(s.ftp.Busy);
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.CompletionPending(); }));
  EXPECT_EQ(s.trace, (Trace{"ready"}));
  EXPECT_EQ(s.ftp.Operation, opNoop);  // the completion acted on the code it found
  EXPECT_TRUE(server.Commands().empty());
}

// ----- Hostile command lines -----

TEST(CommandChannel, LineWithLineBreakOrNulIsNeverSent) {
  const std::string lines[] = {"DELE a\r\nDELE b", "DELE a\nDELE b", "DELE a\rb", "DELE a\0b"s, "\r\n"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(EngineSession::Printable(line));
    FakeFtpServer server;
    server.Welcome().Expect("NOOP").Reply("200 ok");
    EngineSession s(server);
    s.ftp.SetAsynchronous(false);
    std::string raised;
    try {
      s.ftp.SendCommand(line);
    } catch (const plat::Exception& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, "Command failed: Command refused: it holds a line break or a NUL byte");
    EXPECT_EQ(s.trace, (Trace{"busy", "error errCommandFailed Command refused: it holds a line break or a NUL byte",
                              "ready"}));
    EXPECT_FALSE(s.ftp.Busy);
    // The session is still usable, and nothing of the line reached the server.
    s.ftp.SendCommand("NOOP");
    EXPECT_EQ(s.ftp.TransactionReply, "200 ok");
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(server.RawInput(), "NOOP\r\n");
  }
}

TEST(CommandChannel, RefusedLineRaisesAlsoWhenAsynchronous) {
  FakeFtpServer server;
  server.Welcome();
  EngineSession s(server);
  EXPECT_THROW(s.ftp.SendCommand("NOOP\nQUIT"), plat::Exception);
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_TRUE(server.RawInput().empty());
}

TEST(CommandChannel, PassLineGoesOutUnchangedAndIsReportedMasked) {
  FakeFtpServer server;
  server.Welcome().Expect("PASS s3cret").Reply("230 in");
  EngineSession s(server);
  s.ftp.Quote("PASS s3cret");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.trace[1], "sent PASS ***************");
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(server.RawInput(), "PASS s3cret\r\n");
}

// ----- What arrives on the control connection -----

TEST(CommandChannel, RepliesSplitAcrossWritesAreDispatchedOnce) {
  FakeFtpServer server;
  server.Welcome().Expect("STAT").SendPieces({"21", "1-Status\r\nline\r\n", "211 End\r\n"}, 30);
  EngineSession s(server);
  std::vector<std::string> finals;
  s.ftp.Quote("STAT", [&](TOrvex* e, const std::string& line) {
    finals.push_back(line);
    e->FinishOperation();
  });
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(finals, (std::vector<std::string>{"211 End"}));
}

TEST(CommandChannel, NulByteIsDroppedAndTheRestKept) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").SendRaw("200 o\0k\r\n"s);
  EngineSession s(server);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 ok");
  EXPECT_EQ(s.trace, (Trace{"busy", "sent NOOP", "received 200 ok\\r\\n", "ready"}));
}

TEST(CommandChannel, OverLongReplyLineEndsTheSession) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").SendRaw("200 " + std::string(70000, 'x')).StaySilent();
  EngineSession s(server);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy && !s.ftp.CompletionPending(); }));
  s.RunRounds(2);
  Trace tail(s.trace.end() - 4, s.trace.end());
  EXPECT_EQ(tail, (Trace{"error errCommandFailed Reply line too long", "info infoDisconnected Disconnected", "quit",
                         "ready"}));
  EXPECT_FALSE(s.ftp.Connected);
  EXPECT_TRUE(s.ftp.PartialLine().empty());
}

// The processor time of this thread between consecutive reads, the median
// over reads [From, To).
double MedianStep(const std::vector<double>& At, std::size_t From, std::size_t To) {
  std::vector<double> steps;
  for (std::size_t i = std::max<std::size_t>(From, 1); i < To && i < At.size(); ++i) steps.push_back(At[i] - At[i - 1]);
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

// A long reply line that comes in many small reads costs time in
// proportion to its bytes: a read near the line's end costs what one near
// its start did. (Medians of this thread's processor time per read, which
// neither the load of the machine nor a sanitizer's slowness tilts.) The
// server sends each piece only once the engine has read the one before, so
// every piece is a read of its own.
TEST(CommandChannel, LongLineInSmallReadsIsReadInLinearTime) {
  const std::string line = "200 " + std::string(60000, 'x');
  std::atomic<int> reads{0};
  FakeFtpServer server;
  server.Welcome().Expect("NOOP");
  int sent = 0;
  for (std::size_t at = 0; at < line.size(); at += 4) {
    server.SendRaw(line.substr(at, 4)).Do([&reads, n = ++sent] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (reads < n && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    });
  }
  server.SendRaw("\r\n");
  EngineSession s(server);
  std::vector<double> readAt;
  readAt.reserve(static_cast<std::size_t>(sent) + 8);
  // Each read is told, the text it brought once its line is whole: a read
  // with bytes is one after which the unfinished line has grown.
  std::size_t partial = 0;
  s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string& text) {
    if (info != infoReceived) return;
    const std::size_t now = s.ftp.PartialLineLength();
    if (text.empty() && now == partial) return;
    partial = now;
    readAt.push_back(ThreadCpuSeconds());
    ++reads;
  });
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }, std::chrono::seconds(30)));
  EXPECT_EQ(s.ftp.LastLineRecv, line);
  ASSERT_GE(reads, sent);
  const std::size_t n = static_cast<std::size_t>(sent);
  const double early = MedianStep(readAt, n / 20, n * 3 / 20);
  const double late = MedianStep(readAt, n * 17 / 20, n * 19 / 20);
  // Re-reading the unfinished line at each read made the late reads cost
  // several times the early ones.
  EXPECT_LT(late, 2.5 * early) << "early read " << early * 1e6 << " us, late read " << late * 1e6 << " us";
}

TEST(CommandChannel, LinesOfAnEndedConnectionAreNotHandedOn) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").ReplyLines({"200 first", "200 second"});
  EngineSession s(server);
  std::vector<std::string> seen;
  s.ftp.Quote("NOOP", [&](TOrvex* e, const std::string& line) {
    seen.push_back(line);
    e->ResetReplyReader();  // as a new control connection would
    e->FinishOperation();
  });
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"200 first"}));
}

// A fresh connection owes its greeting and nothing else: a preliminary
// reply waits for it, and what follows it belongs to no command.
TEST(CommandChannel, OnlyTheAwaitedFinalLineReachesTheHandler) {
  EngineSession s;
  s.ftp.ResetReplyReader();
  std::vector<std::string> seen;
  s.ftp.Replies.ReplaceOldestHandler([&](TOrvex*, const std::string& line) { seen.push_back(line); });
  for (const char* line : {"120 a", "", "220-b", "x", "220 c", "226 unasked", "nonsense"}) s.ftp.HandleReplyLine(line);
  EXPECT_EQ(seen, (std::vector<std::string>{"220 c"}));
}

TEST(CommandChannel, FolderFromFirstLineOf257OnlyOnHp3000) {
  struct Case {
    TOrvexServerType type;
    std::string first;
    std::string folder;
  };
  const Case cases[] = {
      {ftpstHP3000, "257-\"MYACC.MYGRP\\SUB\" is the current group", "MYACC.MYGRP/SUB"},
      {ftpstHP3000, "257-no quotes here", ""},
      {ftpstUNIX, "257-\"/home\" ignored", "unchanged"},
      {ftpstHP3000, "250-\"/x\" other code", "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EngineSession s;
    s.ftp.ResetReplyReader();  // a reply is awaited
    s.ftp.ServerType = c.type;
    s.ftp.CurrentDirectory = "unchanged";
    std::string folderAtFinal;
    s.ftp.Replies.ReplaceOldestHandler([&](TOrvex* e, const std::string&) { folderAtFinal = e->CurrentDirectory; });
    s.ftp.HandleReplyLine(c.first);
    EXPECT_EQ(s.ftp.CurrentDirectory, c.folder);
    s.ftp.HandleReplyLine(c.first.substr(0, 3) + " done");
    EXPECT_EQ(folderAtFinal, c.folder);
  }
}

// ----- A server that stops answering -----

TEST(CommandChannel, SilentServerMidReplyTimesOutAndTheProgramGoesOn) {
  // Time jumps only after 200 real ms without news, so the first line of
  // the reply is in before the watch can count the silence.
  plat::FakeClock clock(1000, 200);
  plat::SetClock(&clock);
  {
    FakeFtpServer server;
    server.Welcome().Expect("STAT").SendRaw("211-Status of the server\r\n").StaySilent();
    EngineSession s(server);
    s.ftp.TimeOut = 3;
    s.ftp.SetAsynchronous(false);
    const std::uint64_t started = clock.NowMs();
    std::string raised;
    try {
      s.ftp.SendCommand("STAT");
    } catch (const plat::Exception& e) {
      raised = e.what();
    }
    const std::uint64_t waited = clock.NowMs() - started;
    EXPECT_EQ(raised, "Command failed: Connection timed out");
    EXPECT_GE(waited, 3000u);
    EXPECT_LE(waited, 5000u);
    EXPECT_EQ(s.trace, (Trace{"busy", "sent STAT", "received 211-Status of the server\\r\\n",
                              "error errTimedOut Connection timed out", "info infoDisconnected Disconnected", "quit",
                              "ready"}));
    EXPECT_FALSE(s.ftp.Busy);
    EXPECT_FALSE(s.ftp.Connected);
    // The loop still serves: a posted message arrives, a new call is refused
    // cleanly.
    bool served = false;
    plat::HWND wnd = plat::AllocateHWnd([&](plat::HWND, plat::TMessage&) { served = true; });
    plat::PostMessage(wnd, plat::WM_USER, 0, 0);
    EXPECT_TRUE(s.RunUntil([&] { return served; }));
    plat::DeallocateHWnd(wnd);
    EXPECT_FALSE(s.ftp.Quote("NOOP"));
  }
  plat::SetClock(nullptr);
}

TEST(CommandChannel, TimeOutEndsTheOperationAlsoWithoutADisconnectReport) {
  plat::FakeClock clock;
  plat::SetClock(&clock);
  {
    FakeFtpServer server;
    server.Welcome().Expect("NOOP").StaySilent();
    EngineSession s(server);
    s.ftp.OnDisconnect = nullptr;  // nothing reports the closed connection
    s.ftp.TimeOut = 2;
    s.ftp.SetAsynchronous(false);
    EXPECT_THROW(s.ftp.SendCommand("NOOP"), plat::Exception);
    EXPECT_EQ(s.trace, (Trace{"busy", "sent NOOP", "error errTimedOut Connection timed out", "ready"}));
    EXPECT_FALSE(s.ftp.Busy);
  }
  plat::SetClock(nullptr);
}

TEST(CommandChannel, SendOnAClosedConnectionFailsAtOnce) {
  FakeFtpServer server;
  server.Welcome();
  EngineSession s(server);
  ASSERT_TRUE(s.ftp.BeginOperation());
  s.ftp.OnDisconnect = nullptr;
  s.ftp.Close();  // the socket is gone, the engine still thinks it is connected
  s.trace.clear();
  bool handled = false;
  EXPECT_FALSE(s.ftp.SendLine("NOOP", [&](TOrvex*, const std::string&) { handled = true; }));
  EXPECT_FALSE(s.ftp.Replies.Awaiting());
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.trace, (Trace{"sent NOOP", "error errConnectionReset Connection reset by peer", "ready"}));
  EXPECT_FALSE(handled);
}

// ----- The socket-error table -----

TEST(CommandChannel, CheckSocketErrorTable) {
  struct Case {
    int code;
    bool quitting;
    bool failed;
    std::string error;  // the error trace line, empty for none
  };
  const Case cases[] = {
      {0, false, false, ""},
      {10038, false, false, ""},
      {10057, true, false, ""},
      {10057, false, true, "error errConnectionReset Connection reset by peer"},
      {10054, false, true, "error errConnectionReset Connection reset by peer"},
      {10013, false, true, "error errInvalidAddress Invalid address specified"},
      {10022, false, true, "error errInternal "},
      {10024, false, true, "error errOutOfSockets Out of sockets"},
      {10049, false, true, "error errAddressNotAvailable Address not available"},
      {10050, false, true, "error errNetworkDown Network is down"},
      {10051, false, true, "error errNetworkUnreachable Network unreachable"},
      {10052, false, true, "error errWinsock General Winsock Error"},
      {10055, false, true, "error errWinsock General Winsock Error"},
      {10053, false, true, "error errConnectionAborted Connection aborted due to timeout or other failure"},
      {10060, false, true, "error errTimedOut Connection timed out"},
      {10061, false, true, "error errConnectionRefused Connection Refused"},
      {10065, false, true, "error errHostUnreachable Host unreachable"},
      {11001, false, true, "error errResolveFailed Address resolution error"},
      {11004, false, true, "error errResolveFailed Address resolution error"},
      {10040, false, true, "error errInternal Unexpected internal error (WinSock Error Code: 10040)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EngineSession s;
    s.ftp.Quitting = c.quitting;
    s.ftp.ErrorKind = errCommandFailed;
    s.ftp.LastError = c.code;
    EXPECT_EQ(s.ftp.CheckSocketError(), c.failed);
    EXPECT_EQ(s.trace, c.error.empty() ? Trace{} : Trace{c.error});
    if (!c.failed) {
      EXPECT_EQ(s.ftp.ErrorKind, errNone);
    }
  }
}

}  // namespace
