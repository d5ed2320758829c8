// The life of an operation: the completion by operation code with its
// events and listener groups, waits, the session end, and the inactivity
// watch that ends operations the server stopped serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

using Trace = std::vector<std::string>;

namespace {

// Every completion event and every notification group, by name.
void RecordEverything(EngineSession& s) {
  // Builds a handler that ignores its sender and records one fixed word. The session is captured
  // by reference and the text as a bare pointer, so s must outlive the handlers and w should stay
  // a string literal.
  auto word = [&s](const char* w) { return [&s, w](plat::TObject*) { s.Record(w); }; };
  s.ftp.OnDirectoryCreated = word("dircreated");
  s.ftp.OnDirectoryDeleted = word("dirdeleted");
  s.ftp.OnFileDeleted = word("filedeleted");
  s.ftp.OnFileRenamed = word("renamed");
  s.ftp.OnIndexFileReceived = word("indexreceived");
  s.ftp.OnResolvedLinks = word("resolvedlinks");
  s.ftp.OnFileTransferred = word("transferred");
  // Each group records its own number, so "ng9" in a trace means that group 9 was notified. Where
  // an event has a group, its word stands directly before the group's, which lets the traces check
  // that order too.
  for (int group = 1; group <= 16; ++group)
    s.ftp.AddNotifyListener(group, [&s, group](plat::TObject*) { s.Record("ng" + std::to_string(group)); });
}

// Runs the completion of whatever the engine holds now.
void Complete(EngineSession& s) {
  // The completion is delivered through the message loop, not inside this call, so the loop has to
  // run until nothing is pending. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  s.ftp.FinishOperation();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.CompletionPending(); }));
}

// One row of the table: the code the engine holds, the exact trace its completion must leave, and
// the code expected afterwards. A null setup or check is skipped.
struct CompletionCase {
  const char* name;
  TOrvexOperation code;
  Trace trace;
  // Only the opNoop and 77 rows expect their code to survive the completion; the other rows expect
  // opIdle.
  TOrvexOperation codeAfter;
  std::function<void(TOrvex&)> setup = nullptr;
  std::function<void(TOrvex&)> check = nullptr;
};

// Carries the parameter and nothing else. The plain TEST(Completion, ...) cases below share the
// name but not this class, so GetParam is not available in them.
class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, FiresTheEventsOfItsCode) {
  const CompletionCase& c = GetParam();
  EngineSession s;
  RecordEverything(s);
  // The cache, index and folder steps are replaced, so a row tests which steps a completion calls
  // and when, not the work they do.
  s.ftp.WriteCacheStep = [&s] { s.Record("cache"); };
  s.ftp.ReadIndexFileStep = [](const std::string&, TOrvexFileInfoList&, TOrvexFileInfoList&) { return true; };
  s.ftp.ChangeDirStep = [&s](const std::string& folder) { s.Record("cwd " + folder); };
  s.ftp.Operation = c.code;
  // Busy is set directly instead of through BeginOperation, which keeps "busy" and "ng12" out of
  // the traces.
  s.ftp.Busy = true;
  // Runs after the defaults above so that a row can override them, as IndexFileUnread does with
  // the index step.
  if (c.setup) c.setup(s.ftp);
  Complete(s);
  // The whole trace is compared, so an extra, missing or misplaced event fails the row.
  EXPECT_EQ(s.trace, c.trace);
  EXPECT_EQ(s.ftp.Operation, c.codeAfter);
  EXPECT_FALSE(s.ftp.Busy);
  if (c.check) c.check(s.ftp);
}

const Trace kReady = {"ready", "ng9"};
// Puts the common start in front of a row's own events: ReadyThen({"dirchanged", "ng1"}) gives
// ready, ng9, dirchanged, ng1.
Trace ReadyThen(Trace rest) {
  Trace t = kReady;
  t.insert(t.end(), rest.begin(), rest.end());
  return t;
}

// While Restoring is set, the login, folder change and list rows still fire their event but lack
// its group (ng11, ng1, ng10). An abort noted earlier is the one case that puts something before
// "ready".
INSTANTIATE_TEST_SUITE_P(
    Table, Completion,
    ::testing::Values(
        CompletionCase{"Idle", opIdle, kReady, opIdle},
        CompletionCase{"Login", opLogin, ReadyThen({"loggedin", "ng11"}), opIdle, nullptr,
                       [](TOrvex& f) {
                         // Setup is null in this row, so these values are the work of the
                         // completion itself.
                         EXPECT_TRUE(f.LoggedIn);
                         EXPECT_TRUE(f.LoginDone);
                         EXPECT_EQ(f.NoopInterval(), 120);
                       }},
        CompletionCase{"RestoredLoginReturnsToTheFolder", opLogin, ReadyThen({"loggedin", "cwd /saved"}), opIdle,
                       [](TOrvex& f) {
                         // Both fields matter here: the completion of a restored login goes back
                         // to SavedDirectory, which shows as "cwd /saved" where a plain login has
                         // "ng11".
                         f.Restoring = true;
                         f.SavedDirectory = "/saved";
                       }},
        CompletionCase{"ChangeDir", opChangeDir, ReadyThen({"dirchanged", "ng1"}), opIdle},
        CompletionCase{"ChangeDirWhileRestoring", opChangeDir, ReadyThen({"dirchanged"}), opIdle,
                       [](TOrvex& f) { f.Restoring = true; }},
        CompletionCase{"FolderChange17", opChangeDirNested, ReadyThen({"dirchanged", "ng1"}), opIdle},
        CompletionCase{"MakeDir", opMakeDir, ReadyThen({"dircreated", "ng2"}), opIdle},
        CompletionCase{"MakeDirNested", opMakeDirNested, ReadyThen({"dircreated", "ng2"}), opIdle},
        CompletionCase{"RemoveDir", opRemoveDir, ReadyThen({"dirdeleted", "ng3"}), opIdle},
        CompletionCase{"DeleteFile", opDeleteFileNested, ReadyThen({"filedeleted", "ng4"}), opIdle},
        CompletionCase{"IndexFileRead", opIndexFile, ReadyThen({"cache", "indexreceived", "ng14"}), opIdle,
                       nullptr},
        CompletionCase{"IndexFileUnread", opIndexFile, kReady, opIdle,
                       [](TOrvex& f) {
                         // An index file that could not be read leaves only the ready pair: no
                         // cache write, no indexreceived and no ng14.
                         f.ReadIndexFileStep = [](const std::string&, TOrvexFileInfoList&, TOrvexFileInfoList&) {
                           return false;
                         };
                       }},
        CompletionCase{"Download", opDownload, ReadyThen({"received-file", "ng5"}), opIdle},
        CompletionCase{"DownloadNested", opDownloadNested, ReadyThen({"received-file", "ng5"}), opIdle},
        CompletionCase{"Upload", opUpload, ReadyThen({"stored", "ng7"}), opIdle},
        CompletionCase{"UploadNested", opUploadNested, ReadyThen({"stored", "ng7"}), opIdle},
        CompletionCase{"ListCopiesTheNewEntries", opList, ReadyThen({"cache", "listed", "ng10"}), opIdle,
                       [](TOrvex& f) {
                         // One entry in the current list and others in the new lists show whether
                         // the completion replaces or appends.
                         f.Files->Add("old", "", "", "1", "", "");
                         f.NewFiles->Add("a.txt", "", "", "3", "", "");
                         f.NewFolders->Add("sub", "", "", "0", "", "");
                       },
                       [](TOrvex& f) {
                         // A count of 1 with "a.txt" at index 0 proves that "old" is gone;
                         // appending would have given 2.
                         ASSERT_EQ(f.Files->Count(), 1);
                         EXPECT_EQ(f.Files->IndexOf("a.txt"), 0);
                         EXPECT_EQ(f.Folders->IndexOf("sub"), 0);
                       }},
        CompletionCase{"ListFromCacheKeepsTheLists", opList, ReadyThen({"listed", "ng10"}), opIdle,
                       [](TOrvex& f) {
                         // With this flag the completion must neither write the cache nor take
                         // over NewFiles, so "cached" stays at index 0 and the trace has no
                         // "cache".
                         f.ListedFromCache = true;
                         f.Files->Add("cached", "", "", "1", "", "");
                         f.NewFiles->Add("new", "", "", "1", "", "");
                       },
                       [](TOrvex& f) { EXPECT_EQ(f.Files->IndexOf("cached"), 0); }},
        CompletionCase{"ListEndsARestore", opList, ReadyThen({"cache", "listed"}), opIdle,
                       [](TOrvex& f) { f.Restoring = true; }, [](TOrvex& f) { EXPECT_FALSE(f.Restoring); }},
        CompletionCase{"Rename", opRename, ReadyThen({"renamed", "ng6"}), opIdle,
                       [](TOrvex& f) { f.RenameObject = std::make_unique<plat::TObject>(); },
                       [](TOrvex& f) { EXPECT_FALSE(f.RenameObject); }},
        CompletionCase{"FileTransfer", opFileTransfer, ReadyThen({"transferred", "ng16"}), opIdle},
        CompletionCase{"FileTransferNested", opFileTransferNested, ReadyThen({"transferred", "ng16"}), opIdle},
        CompletionCase{"KeepAliveList", opKeepAliveList, kReady, opIdle},
        CompletionCase{"NoopKeepsItsCode", opNoop, kReady, opNoop},
        CompletionCase{"UnknownCodeKeepsItsValue", 77, kReady, 77},
        CompletionCase{"AbortNotedComesBeforeReady", opUpload, {"aborted", "ng13", "ready", "ng9", "stored", "ng7"},
                       opIdle, [](TOrvex& f) { f.AbortPending = true; },
                       [](TOrvex& f) { EXPECT_FALSE(f.AbortPending); }},
        CompletionCase{"AbortSentClosesTheDataSockets", opDownload, ReadyThen({"received-file", "ng5"}), opIdle,
                       [](TOrvex& f) { f.Aborting = true; }, [](TOrvex& f) { EXPECT_FALSE(f.Aborting); }}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

TEST(Completion, StepsOfOtherConcernsAreCalledWithTheirArguments) {
  EngineSession s;
  std::vector<std::string> calls;
  s.ftp.WriteCacheStep = [&] { calls.push_back("cache"); };
  s.ftp.ReadIndexFileStep = [&](const std::string&, TOrvexFileInfoList& folders, TOrvexFileInfoList& files) {
    // Compares addresses, not contents: the step has to get the engine's own lists, folders first,
    // because what it fills in there is the result. A copy or a swapped pair would show as "?".
    calls.push_back(std::string("index ") + (&folders == s.ftp.Folders.get() ? "folders" : "?") +
                    (&files == s.ftp.Files.get() ? " files" : " ?"));
    return true;
  };
  s.ftp.ChangeDirStep = [&](const std::string& folder) { calls.push_back("cwd " + folder); };
  s.ftp.Operation = opIndexFile;
  Complete(s);
  // The code is set anew before each completion, since the one before has put it back to opIdle.
  s.ftp.Operation = opList;
  Complete(s);
  s.ftp.Operation = opLogin;
  s.ftp.Restoring = true;
  s.ftp.SavedDirectory = "/back/here";
  Complete(s);
  // The first "cache" belongs to the index file and the second to the listing; the login adds only
  // the folder change.
  EXPECT_EQ(calls, (std::vector<std::string>{"index folders files", "cache", "cache", "cwd /back/here"}));
}

TEST(Completion, TakesTheCodeBeforeTheHandlersRun) {
  FakeFtpServer server;
  server.Welcome().Expect("NOOP").Reply("200 ok");
  EngineSession s(server);
  RecordEverything(s);
  // A handler of OnFtpReady starts the next operation, a listing.
  bool started = false;
  // Replaces the session's own handler, so it has to record "ready" itself.
  s.ftp.OnFtpReady = [&](plat::TObject*) {
    s.Record("ready");
    // The listing's completion fires OnFtpReady again; without this guard it would start another
    // operation and the test would not settle.
    if (started) return;
    started = true;
    // Overwrites the code while the folder change is still completing. If the engine read
    // Operation only after this handler, the folder change would be reported as a listing.
    s.ftp.Operation = opList;
    s.ftp.Quote("NOOP");
  };
  ASSERT_TRUE(s.ftp.BeginOperation());
  s.ftp.Operation = opChangeDir;
  // Drops the "busy" and "ng12" that BeginOperation has just recorded, so the trace starts at the
  // completion.
  s.trace.clear();
  s.ftp.FinishOperation();
  // Busy covers the time in which the NOOP waits for its reply, CompletionPending the time until a
  // finished operation is delivered; the test is over when neither holds.
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy && !s.ftp.CompletionPending(); }));
  s.RunRounds(2);
  // The folder change completes as such; the listing keeps its code and
  // completes as a listing when its own reply comes.
  EXPECT_EQ(s.trace, (Trace{"ready", "busy", "ng12", "sent NOOP", "ng9", "dirchanged", "ng1", "received 200 ok\\r\\n",
                            "ready", "ng9", "listed", "ng10"}));
  EXPECT_EQ(s.ftp.Operation, opIdle);
}

TEST(Completion, FinishingTwiceBringsOneCompletion) {
  EngineSession s;
  s.ftp.FinishOperation();
  s.ftp.FinishOperation();
  // The extra rounds give a second completion the chance to arrive. RecordEverything is not used
  // here, so "ready" stands without "ng9".
  s.RunRounds(3);
  EXPECT_EQ(s.trace, (Trace{"ready"}));
}

TEST(Completion, SessionEndClearsBusyAndLoggedIn) {
  EngineSession s;
  RecordEverything(s);
  s.ftp.Busy = true;
  s.ftp.LoggedIn = true;
  s.ftp.ServerConnected = true;
  s.ftp.ReportDisconnect();
  s.RunRounds(3);
  // With no operation finished beforehand, the quit pair comes first and the ready pair follows
  // from the session end.
  EXPECT_EQ(s.trace, (Trace{"info infoDisconnected Disconnected", "quit", "ng8", "ready", "ng9"}));
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_FALSE(s.ftp.LoggedIn);
  EXPECT_FALSE(s.ftp.ServerConnected);
}

TEST(Completion, OperationFinishedJustBeforeTheDisconnectKeepsItsEvent) {
  EngineSession s;
  RecordEverything(s);
  s.ftp.Busy = true;
  s.ftp.ServerConnected = true;
  s.ftp.Operation = opUpload;
  s.ftp.FinishOperation();  // the 226 came
  s.ftp.ReportDisconnect();  // and then the server closed
  s.RunRounds(3);
  // The finished upload was queued first, so its events precede the quit pair. "ready" appears
  // once: the session end adds no second completion.
  EXPECT_EQ(s.trace, (Trace{"info infoDisconnected Disconnected", "ready", "ng9", "stored", "ng7", "quit", "ng8"}));
}

TEST(Completion, OtherEngineMessagesAreDropped) {
  EngineSession s;
  for (plat::UINT msg : {WM_FTPQUITDONE + 1, WM_FTPOPERATIONDONE + 5, 9000u})
    plat::PostMessage(s.ftp.Handle(), msg, 0, 0);
  // PostMessage only queues, so an empty trace means something only after the loop has run.
  s.RunRounds(3);
  EXPECT_TRUE(s.trace.empty());
}

// ----- Admission -----

TEST(Admission, BeginMarksBusyAndStopsTheKeepAlive) {
  FakeFtpServer server;
  server.Welcome();
  EngineSession s(server);
  RecordEverything(s);
  // A running keep-alive, an old error and a failed result are put in place first, so that the
  // checks below can see BeginOperation reset each of them.
  s.ftp.KeepAliveTimer->SetEnabled(true);
  s.ftp.ErrorKind = errTimedOut;
  s.ftp.OperationOK = false;
  ASSERT_TRUE(s.ftp.BeginOperation());
  EXPECT_EQ(s.trace, (Trace{"busy", "ng12"}));
  EXPECT_TRUE(s.ftp.Busy);
  EXPECT_TRUE(s.ftp.OperationOK);
  EXPECT_EQ(s.ftp.ErrorKind, errNone);
  EXPECT_FALSE(s.ftp.KeepAliveTimer->Enabled());
  EXPECT_TRUE(s.ftp.InactivityWatchArmed());
  s.ftp.SetAsynchronous(false);  // ignored while busy
  EXPECT_TRUE(s.ftp.Asynchronous());
  Complete(s);
  // The completion switches the keep-alive on again, so it pauses only for the length of the
  // operation.
  EXPECT_TRUE(s.ftp.KeepAliveTimer->Enabled());
}

TEST(Admission, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    bool serverConnected;
    bool busy;
    std::string report;
  };
  const Case cases[] = {
      {"not connected", false, false, "info infoDisconnected Not connected to server"},
      {"busy", true, true, "info infoBusy Already busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome();
    EngineSession s(server);
    RecordEverything(s);
    // Both flags are forced after the connection is up, so each row meets exactly one reason for
    // refusal.
    s.ftp.ServerConnected = c.serverConnected;
    s.ftp.Busy = c.busy;
    s.ftp.OperationOK = false;  // a running operation that already failed
    s.ftp.ErrorKind = errAccessDenied;
    s.ftp.Operation = opUpload;
    EXPECT_FALSE(s.ftp.BeginOperation());
    s.RunRounds(2);
    // The report is the only entry: a refused start fires no "busy", no "ng12" and no "ready",
    // even after the loop has run.
    EXPECT_EQ(s.trace, Trace{c.report});
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_EQ(s.ftp.ErrorKind, errAccessDenied);
    EXPECT_EQ(s.ftp.Operation, opUpload);
    EXPECT_EQ(s.ftp.Busy, c.busy);
  }
}

TEST(Admission, AClosedControlSocketCountsAsNotConnected) {
  FakeFtpServer server;
  server.Welcome();
  EngineSession s(server);
  // Without its handler the close goes unnoticed and ServerConnected stays true, which the ASSERT
  // below confirms. The refusal must then come from the state of the socket.
  s.ftp.OnDisconnect = nullptr;
  s.ftp.Close();
  ASSERT_TRUE(s.ftp.ServerConnected);
  EXPECT_FALSE(s.ftp.BeginOperation());
  EXPECT_EQ(s.trace, (Trace{"info infoDisconnected Not connected to server"}));
}

// ----- Waits -----

class FakeTime : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetClock(&clock); }
  // Tick offset, terminated flag and clock are shared by the whole process and would leak into
  // later tests. The clock is unhooked before the member it points to is destroyed.
  void TearDown() override {
    plat::SetTickCountOffset(0);
    plat::MessageLoop::Instance().ResetTerminated();
    plat::SetClock(nullptr);
  }
  plat::FakeClock clock;
};

TEST_F(FakeTime, WaitSecondsTable) {
  struct Case {
    int seconds;
    std::uint32_t tickOffset;
    bool terminated;
    std::uint64_t minMs, maxMs;
  };
  const Case cases[] = {
      {5, 0, false, 5000, 5004},
      {5, 0xFFFFFFFFu - 2000u, false, 5000, 5004},  // the counter wraps during the wait
      {1, 0, false, 1000, 1004},
      {0, 0, false, 0, 0},
      {-3, 0, false, 0, 0},
      {5, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EngineSession s;
    // Subtracting the current time makes the tick counter start at tickOffset, modulo 2^32. In the
    // second row it starts 2000 below its maximum, so it wraps about two seconds into the
    // five-second wait.
    plat::SetTickCountOffset(c.tickOffset - static_cast<std::uint32_t>(clock.NowMs()));
    if (c.terminated) plat::MessageLoop::Instance().Terminate();
    const std::uint64_t start = clock.NowMs();
    s.ftp.WaitSeconds(c.seconds);
    const std::uint64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, c.minMs);
    EXPECT_LE(waited, c.maxMs);
    plat::MessageLoop::Instance().ResetTerminated();
  }
}

TEST_F(FakeTime, WaitSecondsServesTheLoop) {
  EngineSession s;
  int ticks = 0;
  plat::TTimer timer;
  timer.SetInterval(1000);
  timer.OnTimer = [&] { ++ticks; };
  s.ftp.WaitSeconds(3);
  // The third tick falls right on the three-second deadline, so both 2 and 3 are correct.
  EXPECT_GE(ticks, 2);
  EXPECT_LE(ticks, 3);
}

TEST_F(FakeTime, WaitSecondsBlocksUntilItsDeadlineInsteadOfPolling) {
  EngineSession s;
  // The counter is cumulative, so only the difference counts. Waking every 10 ms would cost about
  // 500 polls in five seconds; the limit is 10.
  const std::uint64_t polls = plat::CurrentLoopCallCounts().polls;
  s.ftp.WaitSeconds(5);
  EXPECT_LE(plat::CurrentLoopCallCounts().polls - polls, 10u);
}

TEST_F(FakeTime, WaitWhileBusyReturnsAtOnceWhenAsynchronousOrIdle) {
  EngineSession s;
  const std::uint64_t start = clock.NowMs();
  s.ftp.WaitWhileBusy();  // not busy
  s.ftp.Busy = true;
  s.ftp.WaitWhileBusy();  // asynchronous
  // The fake clock must not have moved at all, so neither call may wait even briefly.
  EXPECT_EQ(clock.NowMs(), start);
}

// ----- The inactivity watch -----

TEST_F(FakeTime, MovingDataIsNeverTimedOut) {
  FakeFtpServer server;
  server.Welcome().Expect("RETR big.bin").Reply("150 Opening").StaySilent();
  EngineSession s(server);
  s.ftp.TimeOut = 60;  // short only once the 150 is in, whatever the real time it takes
  // The reply handler of a transfer: the 150 changes nothing.
  ASSERT_TRUE(s.ftp.Quote("RETR big.bin", [](TOrvex*, const std::string&) {}));
  // The three entries are "busy", the sent line and the 150. Only then is the time limit
  // shortened.
  ASSERT_TRUE(s.RunUntil([&] { return s.trace.size() == 3; }));
  s.ftp.TimeOut = 2;
  plat::TTimer data;  // a data connection that keeps moving
  data.SetInterval(700);
  // The byte counter is the only sign of progress here, as the control connection stays silent. It
  // moves every 700 ms during 20 seconds, ten times the limit.
  data.OnTimer = [&] { s.ftp.BytesTransferred += 32768; };
  s.RunFor(20000);
  EXPECT_TRUE(s.ftp.Busy);
  EXPECT_TRUE(s.ftp.Connected);
  EXPECT_EQ(s.trace, (Trace{"busy", "sent RETR big.bin", "received 150 Opening\\r\\n"}));
  // The data stops: two seconds later the operation ends.
  data.SetEnabled(false);
  const std::uint64_t stopped = clock.NowMs();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_LE(clock.NowMs() - stopped, 3100u);
  // The last move may lie up to 700 ms before the stop, so the operation may end after 2000 - 700
  // = 1300 ms. The upper bound allows 1100 ms beyond the limit.
  EXPECT_GE(clock.NowMs() - stopped, 1300u);
  s.RunRounds(2);
  EXPECT_EQ(Trace(s.trace.begin() + 3, s.trace.end()),
            (Trace{"error errTimedOut Connection timed out", "info infoDisconnected Disconnected", "quit", "ready"}));
}

TEST_F(FakeTime, LoginWaitingForAWelcomeTimesOut) {
  FakeFtpServer server;
  server.StaySilent();
  server.Start();
  EngineSession s(server, false);
  s.ftp.TimeOut = 4;
  ASSERT_TRUE(s.Open(server.Port(), false));
  s.ftp.ArmInactivityWatch();  // what the login does when the connection comes up
  const std::uint64_t start = clock.NowMs();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Connected; }));
  EXPECT_GE(clock.NowMs() - start, 4000u);
  EXPECT_LE(clock.NowMs() - start, 5100u);
  // There is no "busy" because BeginOperation was not called: the watch also ends a connection on
  // which no operation has started.
  EXPECT_EQ(s.trace, (Trace{"error errTimedOut Connection timed out", "info infoDisconnected Disconnected"}));
}

TEST_F(FakeTime, IdleLoggedInSessionIsNotWatched) {
  FakeFtpServer server;
  server.Welcome();
  EngineSession s(server);
  s.ftp.TimeOut = 1;
  s.ftp.LoggedIn = true;
  // Logged in but not busy is what matters here: the watch is armed, yet it has to disarm itself
  // and leave the connection open for five times the limit.
  s.ftp.ArmInactivityWatch();
  s.RunFor(5000);
  EXPECT_TRUE(s.ftp.Connected);
  EXPECT_FALSE(s.ftp.InactivityWatchArmed());
  EXPECT_TRUE(s.trace.empty());
}

// A peer that accepts and never reads: the send buffer fills up.
class NonReadingPeer {
 public:
  NonReadingPeer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A small receive buffer makes the sender run out of room sooner. It is set before listen
    // because accepted sockets inherit it from the listening one.
    int small = 4096;
    ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 1);
    // The address was bound with port 0, so the system chose a free port, which has to be read
    // back.
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~NonReadingPeer() {
    if (peer_ >= 0) ::close(peer_);
    ::close(listen_);
  }
  // Blocks until a connection is there, so call it after the client has opened one. Nothing is
  // ever read from peer_.
  void Accept() { peer_ = ::accept(listen_, nullptr, nullptr); }
  int Port() const { return port_; }

 private:
  int listen_ = -1, peer_ = -1, port_ = 0;
};

TEST_F(FakeTime, SendThatWouldBlockWaitsServingTheLoopThenTimesOut) {
  NonReadingPeer peer;
  EngineSession s;
  s.ftp.TimeOut = 3;
  ASSERT_TRUE(s.Open(peer.Port(), false));
  peer.Accept();
  ASSERT_TRUE(s.ftp.BeginOperation());
  s.trace.clear();
  int ticks = 0;
  plat::TTimer timer;
  timer.SetInterval(500);
  timer.OnTimer = [&] { ++ticks; };
  // 32 << 20 is 33,554,432 bytes. The string is built before the start time is taken.
  const std::string huge(32 << 20, 'a');  // far more than the socket buffers hold
  const std::uint64_t start = clock.NowMs();
  bool handled = false;
  // The call itself lasts until the time limit and then returns false; meanwhile it runs the loop,
  // which is how the 500 ms timer can tick.
  EXPECT_FALSE(s.ftp.SendLine("SITE " + huge, [&](TOrvex*, const std::string&) { handled = true; }));
  EXPECT_GE(clock.NowMs() - start, 3000u);
  EXPECT_LE(clock.NowMs() - start, 4100u);
  EXPECT_GE(ticks, 4) << "the loop must be served while the line waits for room";
  // The failed line must not leave its handler waiting, or a later reply could be matched to it.
  EXPECT_FALSE(s.ftp.Replies.Awaiting());
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  // Guards the begin() + 1 below, which leaves the first entry out of the comparison.
  ASSERT_GE(s.trace.size(), 3u);
  EXPECT_EQ(Trace(s.trace.begin() + 1, s.trace.end()),
            (Trace{"error errTimedOut Connection timed out", "info infoDisconnected Disconnected", "quit", "ready"}));
  EXPECT_FALSE(handled);
}

}  // namespace
