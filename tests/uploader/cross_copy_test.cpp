// The server-to-server copy window against two scripted servers: the
// target is put into passive mode, the source gets the target's address by
// PORT, then RETR and STOR; the outcome goes into the queue line, failures
// into a message box, both conversations into the history.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <arpa/inet.h>
#include <functional>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/qt_dialog_script.h"
#include "uploader/cross_copy_port.h"
#include "uploader/cross_copy_window.h"

namespace {

using harbor_test::ScriptedDialogs;

constexpr const char* kPasvPrefix = "227 Entering Passive Mode (";

// The texts of the labels of a message box.
std::string DialogText(QDialog& Dialog) {
  std::string text;
  for (QLabel* label : Dialog.findChildren<QLabel*>())
    if (!label->text().isEmpty() && label->pixmap().isNull()) text += label->text().toUtf8().toStdString();
  return text;
}

bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
  for (const std::string& l : Lines)
    if (l == Line) return true;
  return false;
}

// The PORT argument of the first history line holding a 227 reply of Side
// (the n-th one, from 0).
std::string AnnouncedArgument(const std::vector<std::string>& History, int N = 0) {
  const std::string head = "< Target: " + std::string(kPasvPrefix);
  for (const std::string& line : History) {
    if (line.compare(0, head.size(), head) != 0) continue;
    if (N-- > 0) continue;
    const std::size_t close = line.find(')');
    return line.substr(head.size(), close - head.size());
  }
  return {};
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& Lines, const std::string& Prefix) {
  std::vector<std::string> out;
  for (const std::string& l : Lines)
    if (l.compare(0, Prefix.size(), Prefix) == 0) out.push_back(l);
  return out;
}

class CrossCopy : public ::testing::Test {
 public:
  void SetUp() override {
    harbor_test::TestApp();
    raised.clear();
    boxes.clear();
    plat::SetClock(&clock);
    plat::SetMessageExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        raised.push_back(x.what());
      }
    });
    window = std::make_unique<TfrmCrossServersScript>();
    sourceServerP = std::make_unique<FakeFtpServer>();
    targetServerP = std::make_unique<FakeFtpServer>();
  }
  // A new pair of servers and a new window, for the next row of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  void TearDown() override {
    window.reset();
    source.reset();
    target.reset();
    sourceServerP.reset();
    targetServerP.reset();
    plat::SetMessageExceptionHandler({});
    plat::SetClock(nullptr);
  }

  // Starts both servers and logs both engines in (as the login marks it).
  void Open() {
    source = std::make_unique<EngineSession>(*sourceServerP);
    target = std::make_unique<EngineSession>(*targetServerP);
    for (EngineSession* s : {source.get(), target.get()}) {
      ASSERT_TRUE(s->ftp.ServerConnected);
      s->ftp.LoggedIn = true;
    }
    source->ftp.HostName = "source.example";
    target->ftp.HostName = "target.example";
    window->SourceEngine = &source->ftp;
    window->TargetEngine = &target->ftp;
    window->QueuedFile = "a.txt";
  }

  // The transfer step with every message box answered by OK; the texts of
  // the boxes are kept.
  void Transfer() {
    ScriptedDialogs script({[this](QDialog& d) { Box(d); }, [this](QDialog& d) { Box(d); },
                            [this](QDialog& d) { Box(d); }});
    try {
      window->btnTransferClick(nullptr);
    } catch (const std::exception& e) {
      raised.push_back(e.what());
    }
  }
  void Box(QDialog& Dialog) {
    boxes.push_back(DialogText(Dialog));
    harbor_test::Click(QStringLiteral("OK"))(Dialog);
  }
  // Both engines back to waiting nothing.
  void ExpectEnginesReleased() {
    EXPECT_FALSE(window->CopyRunning);
    EXPECT_TRUE(source->ftp.Asynchronous());
    EXPECT_TRUE(target->ftp.Asynchronous());
  }
  // Where a server is told to send its next data: its own client's control
  // connection.
  static std::string OwnPort(EngineSession& S) { return "PORT " + GetPortArgument(S.ftp); }

  // The start of the target's script: NOOP, TYPE I and a passive listener.
  static void TargetPrepares(FakeFtpServer& Server) {
    Server.Welcome()
        .Expect("NOOP").Reply("200 NOOP ok.")
        .Expect("TYPE I").Reply("200 Switching to Binary mode.")
        .Expect("PASV").Pasv();
  }
  static void SourcePrepares(FakeFtpServer& Server) {
    Server.Welcome()
        .Expect("TYPE I").Reply("200 Switching to Binary mode.")
        .ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT command successful.");
  }

  plat::FakeClock clock{1000, 100};
  std::unique_ptr<FakeFtpServer> sourceServerP, targetServerP;
  std::unique_ptr<EngineSession> source, target;
  std::unique_ptr<TfrmCrossServersScript> window;
  std::vector<std::string> raised, boxes;
};

TEST_F(CrossCopy, FileGoesFromSourceToTargetAndBothAreToldTheirOwnPortAfterwards) {
  TargetPrepares(*targetServerP);
  targetServerP->Expect("STOR a.txt").Reply("150 Ok to send data.")
      .ReceiveData().Reply("226 Transfer complete.")
      .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  SourcePrepares(*sourceServerP);
  sourceServerP->Expect("RETR a.txt").Reply("150 Opening BINARY mode data connection for a.txt")
      .SendData("hello across servers").Reply("226 Transfer complete.")
      .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  Open();
  Transfer();

  EXPECT_TRUE(sourceServerP->Verify());
  EXPECT_TRUE(targetServerP->Verify());
  EXPECT_TRUE(raised.empty()) << raised.front();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt ... Gone!"}));
  ASSERT_EQ(targetServerP->Transfers().size(), 1u);
  EXPECT_EQ(targetServerP->Transfers()[0].content, "hello across servers");

  const std::vector<std::string> history = window->HistoryLines();
  const std::string announced = AnnouncedArgument(history);
  ASSERT_FALSE(announced.empty());
  EXPECT_EQ(sourceServerP->Commands(),
            (std::vector<std::string>{"TYPE I", "PORT " + announced, "RETR a.txt", OwnPort(*source)}));
  EXPECT_EQ(targetServerP->Commands(),
            (std::vector<std::string>{"NOOP", "TYPE I", "PASV", "STOR a.txt", OwnPort(*target)}));
  EXPECT_TRUE(window->SourceTransferStarted);
  EXPECT_TRUE(window->TargetTransferStarted);
  EXPECT_FALSE(window->SourceFailed);
  EXPECT_FALSE(window->TargetFailed);
  for (const char* line : {"> Target: NOOP", "< Target: 200 NOOP ok.", "> Target: PASV", "> Source: RETR a.txt",
                           "< Source: 150 Opening BINARY mode data connection for a.txt",
                           "! Source: Transfer started.", "! Target: Transfer started.", "> Target: STOR a.txt",
                           "! Source: Transfer ended.", "! Target: Transfer ended.",
                           "< Target: 226 Transfer complete."})
    EXPECT_TRUE(Contains(history, line)) << line;
  ExpectEnginesReleased();
}

TEST_F(CrossCopy, FailureOfEitherSideIsReportedWithItsHostAndMarksTheQueueLine) {
  struct Case {
    const char* name;
    const char* sourceFinal;
    const char* targetFinal;
    std::vector<std::string> boxes;
    std::string queueLine;
  };
  const std::vector<Case> cases = {
      {"source fails", "451 Read error on a.txt", "226 Transfer complete.",
       {"Failure reported from \"source.example\" ( Sending party )"}, "Queueing a.txt ... Failure! ... Gone!"},
      {"target fails", "226 Transfer complete.", "452 Disk full",
       {"Failure reported from \"target.example\" ( Receiving host )"}, "Queueing a.txt ... Failure! ... Gone!"},
      {"both fail", "426 Connection closed; transfer aborted.", "451 Failure writing to local file.",
       {"Failure reported from \"source.example\" ( Sending party )",
        "Failure reported from \"target.example\" ( Receiving host )"},
       "Queueing a.txt ... Failure! ... Failure! ... Gone!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    TargetPrepares(*targetServerP);
    targetServerP->Expect("STOR a.txt").Reply("150 Ok to send data.").ReceiveData().Reply(c.targetFinal)
        .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
    SourcePrepares(*sourceServerP);
    sourceServerP->Expect("RETR a.txt").Reply("150 Opening").SendData("some bytes").Reply(c.sourceFinal)
        .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
    Open();
    Transfer();
    EXPECT_TRUE(sourceServerP->Verify());
    EXPECT_TRUE(targetServerP->Verify());
    EXPECT_TRUE(raised.empty());
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(window->QueuedLines(), std::vector<std::string>{c.queueLine});
    ExpectEnginesReleased();
  }
}

TEST_F(CrossCopy, RefusedRetrIsTriedAgainWithAFreshPassiveAddress) {
  TargetPrepares(*targetServerP);
  targetServerP->Expect("PASV").Pasv()
      .Expect("STOR a.txt").Reply("150 Ok to send data.").ReceiveData().Reply("226 Transfer complete.")
      .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  SourcePrepares(*sourceServerP);
  sourceServerP->Expect("RETR a.txt").Reply("425 Failed to establish connection.")
      .ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT command successful.")
      .Expect("RETR a.txt").Reply("150 Opening").SendData("second time").Reply("226 Transfer complete.")
      .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  Open();
  Transfer();
  EXPECT_TRUE(sourceServerP->Verify());
  EXPECT_TRUE(targetServerP->Verify());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt ... Gone!"}));
  const std::vector<std::string> history = window->HistoryLines();
  const std::vector<std::string> ports = WithPrefix(sourceServerP->Commands(), "PORT ");
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0], "PORT " + AnnouncedArgument(history, 0));
  EXPECT_EQ(ports[1], "PORT " + AnnouncedArgument(history, 1));
  EXPECT_NE(ports[0], ports[1]);
  ASSERT_EQ(targetServerP->Transfers().size(), 1u);
  EXPECT_EQ(targetServerP->Transfers()[0].content, "second time");
}

TEST_F(CrossCopy, RetrRefusedEveryTimeGivesUpWithoutStorAsTheSendersFailure) {
  window->MaxRetrTries = 3;
  TargetPrepares(*targetServerP);
  targetServerP->Expect("PASV").Pasv().Expect("PASV").Pasv()
      .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  SourcePrepares(*sourceServerP);
  for (int i = 0; i < 2; ++i)
    sourceServerP->Expect("RETR a.txt").Reply("550 Failed to open file.")
        .ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT command successful.");
  sourceServerP->Expect("RETR a.txt").Reply("550 Failed to open file.")
      .ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  Open();
  Transfer();
  EXPECT_TRUE(sourceServerP->Verify());
  EXPECT_TRUE(targetServerP->Verify());
  EXPECT_TRUE(WithPrefix(targetServerP->Commands(), "STOR").empty());
  EXPECT_EQ(WithPrefix(sourceServerP->Commands(), "RETR").size(), 3u);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Failure reported from \"source.example\" ( Sending party )"}));
  EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt ... Failure! ... Gone!"}));
  EXPECT_TRUE(window->SourceFailed);
  ExpectEnginesReleased();
}

TEST_F(CrossCopy, RetrThatCannotGoOnEndsTheCopyWithoutStor) {
  struct Case {
    const char* name;
    bool terminate;  // the application ends while RETR waits; else the source closes
  };
  for (const Case& c : {Case{"source closes", false}, Case{"application ends", true}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    TargetPrepares(*targetServerP);
    targetServerP->ExpectPrefix("PORT ").Reply("200 PORT command successful.");
    SourcePrepares(*sourceServerP);
    sourceServerP->Expect("RETR a.txt");
    if (c.terminate)
      sourceServerP->Do([] { plat::MessageLoop::Instance().Terminate(); }).Pause(100).Reply("550 Gone.");
    else
      sourceServerP->Close();
    Open();
    Transfer();
    plat::MessageLoop::Instance().ResetTerminated();
    EXPECT_TRUE(targetServerP->Verify());
    EXPECT_TRUE(WithPrefix(targetServerP->Commands(), "STOR").empty());
    EXPECT_EQ(WithPrefix(sourceServerP->Commands(), "RETR").size(), 1u);
    EXPECT_TRUE(window->SourceFailed);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Failure reported from \"source.example\" ( Sending party )"}));
    EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt ... Failure! ... Gone!"}));
    EXPECT_FALSE(window->CopyRunning);
    EXPECT_TRUE(target->ftp.Asynchronous());
  }
}

TEST_F(CrossCopy, SilentControlConnectionsWhileTheServersMoveTheDataKeepTheSessions) {
  // Short engine time-outs; the servers stay silent far longer (in loop
  // time) while the data is on its way, but the copy holds the watch off.
  TargetPrepares(*targetServerP);
  targetServerP->Expect("STOR a.txt").Reply("150 Ok to send data.").ReceiveData().Pause(600)
      .Reply("226 Transfer complete.").ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  SourcePrepares(*sourceServerP);
  sourceServerP->Expect("RETR a.txt").Reply("150 Opening").Pause(600).SendData("late bytes")
      .Reply("226 Transfer complete.").ExpectPrefix("PORT ").Reply("200 PORT command successful.");
  Open();
  source->ftp.TimeOut = 2;
  target->ftp.TimeOut = 2;
  // Loop time runs ahead of real time while nothing happens.
  clock.SetRealGraceMs(5);
  const std::uint64_t before = clock.NowMs();
  Transfer();
  EXPECT_TRUE(sourceServerP->Verify());
  EXPECT_TRUE(targetServerP->Verify());
  EXPECT_GT(clock.NowMs() - before, 2000u) << "the loop time did not pass the engines' time-out";
  EXPECT_TRUE(raised.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt ... Gone!"}));
  EXPECT_TRUE(source->ftp.ServerConnected);
  EXPECT_TRUE(target->ftp.ServerConnected);
}

TEST_F(CrossCopy, ServersSilentBeyondTheTransferTimeOutAreGivenUpByTheEngines) {
  window->TransferTimeOut = 1;
  TargetPrepares(*targetServerP);
  targetServerP->Expect("STOR a.txt").Reply("150 Ok to send data.").StaySilent();
  SourcePrepares(*sourceServerP);
  sourceServerP->Expect("RETR a.txt").Reply("150 Opening").StaySilent();
  Open();
  source->ftp.TimeOut = 2;
  target->ftp.TimeOut = 2;
  Transfer();
  EXPECT_TRUE(window->SourceFailed);
  EXPECT_TRUE(window->TargetFailed);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt ... Failure! ... Failure! ... Gone!"}));
  EXPECT_FALSE(source->ftp.ServerConnected);
  EXPECT_FALSE(target->ftp.ServerConnected);
  ExpectEnginesReleased();
}

TEST_F(CrossCopy, RefusedStorStopsTheCopyWithTheServersReply) {
  TargetPrepares(*targetServerP);
  targetServerP->Expect("STOR a.txt").Reply("553 Could not create file.");
  SourcePrepares(*sourceServerP);
  sourceServerP->Expect("RETR a.txt").Reply("150 Opening").SendData("bytes").Reply("226 Transfer complete.");
  Open();
  Transfer();
  EXPECT_TRUE(sourceServerP->Verify());
  EXPECT_TRUE(targetServerP->Verify());
  EXPECT_EQ(raised, (std::vector<std::string>{"Command failed: 553 Could not create file."}));
  EXPECT_EQ(window->HistoryLines().back(), "!! Error: Command failed: 553 Could not create file.");
  EXPECT_EQ(window->QueuedLines(), (std::vector<std::string>{"Queueing a.txt"}));
  EXPECT_TRUE(boxes.empty());
  ExpectEnginesReleased();
}

TEST_F(CrossCopy, RefusedTypeOnTheSourceStopsBeforeTheQueueLine) {
  TargetPrepares(*targetServerP);
  sourceServerP->Welcome().Expect("TYPE I").Reply("500 Unknown command.");
  Open();
  Transfer();
  EXPECT_TRUE(sourceServerP->Verify());
  EXPECT_EQ(raised, (std::vector<std::string>{"Command failed: 500 Unknown command."}));
  EXPECT_EQ(window->HistoryLines().back(), "!! Error: Command failed: 500 Unknown command.");
  EXPECT_TRUE(window->QueuedLines().empty());
  ExpectEnginesReleased();
}

TEST_F(CrossCopy, PassiveRepliesThatDoNotReadAsAnAddressReachNoOtherServer) {
  const std::vector<std::string> replies = {
      "227 Entering Passive Mode 127,0,0,1,4,1",
      "227 Entering Passive Mode (127,0,0,1,4,1",
      "227 Entering Passive Mode (127,0,0,1,4)",
      "227 Entering Passive Mode (127,0,0,1,4,1,7)",
      "227 Entering Passive Mode (256,0,0,1,4,1)",
      "227 Entering Passive Mode (127,0,0,1,0,0)",
      "227 Entering Passive Mode (127,0,0,1,4,1 DELE x)",
      "227 Entering Passive Mode (127,0,0,1,4,-1)",
      "227 Entering Passive Mode (127,0,0,1,4,0001)",
      "227 Entering Passive Mode ()",
      "200 Command okay (127,0,0,1,4,1)",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    Fresh();
    targetServerP->Welcome().Expect("NOOP").Reply("200 NOOP ok.").Expect("TYPE I").Reply("200 Binary.")
        .Expect("PASV").Reply(reply);
    sourceServerP->Welcome();
    Open();
    Transfer();
    EXPECT_TRUE(targetServerP->Verify());
    const std::string message = "The receiving server's passive reply cannot be used: " + reply;
    EXPECT_EQ(raised, std::vector<std::string>{message});
    EXPECT_EQ(window->HistoryLines().back(), "!! Error: " + message);
    EXPECT_TRUE(sourceServerP->Commands().empty());
    EXPECT_TRUE(window->QueuedLines().empty());
    ExpectEnginesReleased();
  }
}

// A server that echoes the password in a reply the window shows in its
// own words: the history and the raised error hold it masked.
TEST_F(CrossCopy, RepliesShownInTheWindowsOwnWordsKeepAnEchoedPasswordMasked) {
  struct Case {
    const char* name;
    std::function<void(CrossCopy&)> script;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"passive reply",
       [](CrossCopy& t) {
         t.targetServerP->Welcome().Expect("NOOP").Reply("200 NOOP ok.").Expect("TYPE I").Reply("200 Binary.")
             .Expect("PASV").Reply("227 No address for secret123");
         t.sourceServerP->Welcome();
       },
       "The receiving server's passive reply cannot be used: 227 No address for ***************"},
      {"refused STOR",
       [](CrossCopy& t) {
         t.TargetPrepares(*t.targetServerP);
         t.targetServerP->Expect("STOR a.txt").Reply("553 Not for secret123");
         t.SourcePrepares(*t.sourceServerP);
         t.sourceServerP->Expect("RETR a.txt").Reply("150 Opening").SendData("bytes").Reply("226 Transfer complete.");
       },
       "Command failed: 553 Not for ***************"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.script(*this);
    Open();
    target->ftp.Password = "secret123";
    Transfer();
    EXPECT_EQ(raised, std::vector<std::string>{c.message});
    EXPECT_EQ(window->HistoryLines().back(), "!! Error: " + c.message);
    for (const std::string& line : window->HistoryLines()) EXPECT_EQ(line.find("secret123"), std::string::npos) << line;
    ExpectEnginesReleased();
  }
}

TEST_F(CrossCopy, NothingIsSentWithoutTwoLoggedInEnginesAndAUsableFileName) {
  struct Case {
    const char* name;
    std::function<void(CrossCopy&)> spoil;
  };
  const std::vector<Case> cases = {
      {"no source", [](CrossCopy& t) { t.window->SourceEngine = nullptr; }},
      {"no target", [](CrossCopy& t) { t.window->TargetEngine = nullptr; }},
      {"one engine for both", [](CrossCopy& t) { t.window->SourceEngine = t.window->TargetEngine; }},
      {"source not logged in", [](CrossCopy& t) { t.source->ftp.LoggedIn = false; }},
      {"target not connected", [](CrossCopy& t) { t.target->ftp.ServerConnected = false; }},
      {"empty name", [](CrossCopy& t) { t.window->QueuedFile.clear(); }},
      {"CR LF in the name", [](CrossCopy& t) { t.window->QueuedFile = "a.txt\r\nDELE b.txt"; }},
      {"LF in the name", [](CrossCopy& t) { t.window->QueuedFile = "a.txt\nDELE b.txt"; }},
      {"NUL in the name", [](CrossCopy& t) { t.window->QueuedFile = std::string("a.txt\0b", 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    sourceServerP->Welcome();
    targetServerP->Welcome();
    Open();
    c.spoil(*this);
    Transfer();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_FALSE(window->CopyRunning);
    plat::MessageLoop::Instance().HandleMessageFor(50);
    EXPECT_TRUE(sourceServerP->Commands().empty());
    EXPECT_TRUE(targetServerP->Commands().empty());
    EXPECT_TRUE(window->HistoryLines().empty());
  }
}

TEST_F(CrossCopy, HistoryLinesNameTheSideAndNeverShowAPassword) {
  TOrvex a, b;
  window->SourceEngine = &a;
  window->TargetEngine = &b;
  struct Case {
    std::function<void(TfrmCrossServersScript&)> report;
    std::string line;
  };
  const std::vector<Case> cases = {
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineSent(&a, "RETR a.txt"); }, "> Source: RETR a.txt"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineSent(&b, "STOR a.txt"); }, "> Target: STOR a.txt"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineSent(&a, "PASS secret"); }, "> Source: PASS ***************"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineSent(&b, "pass secret"); }, "> Target: pass ***************"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineReceived(&a, "226 Done"); }, "< Source: 226 Done"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineReceived(&b, "226 Done\rfake"); }, "< Target: 226 Done fake"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompLineReceived(nullptr, "220 x"); }, "< Target: 220 x"},
      {[&](TfrmCrossServersScript& w) { w.FTPCompDataTransferStart(&a); }, "! Source: Transfer started."},
      {[&](TfrmCrossServersScript& w) { w.FTPCompDataTransferTerminate(&b); }, "! Target: Transfer ended."},
  };
  for (const Case& c : cases) {
    c.report(*window);
    EXPECT_EQ(window->HistoryLines().back(), c.line);
  }
  EXPECT_EQ(window->HistoryLines().size(), cases.size());
  for (const std::string& line : window->HistoryLines()) EXPECT_EQ(line.find("secret"), std::string::npos);

  window->FTPComp1DataTransferStart(&a);
  window->FTPComp2DataTransferStart(&b);
  EXPECT_TRUE(window->SourceTransferStarted);
  EXPECT_TRUE(window->TargetTransferStarted);
}

TEST(CrossCopyPort, PassiveRepliesAreRebuiltFromTheirSixNumbers) {
  struct Case {
    const char* reply;
    const char* argument;  // "" : refused
  };
  const std::vector<Case> cases = {
      {"227 Entering Passive Mode (10,0,0,5,19,137)", "10,0,0,5,19,137"},
      {"227 Entering Passive Mode (10,0,0,5,19,137).", "10,0,0,5,19,137"},
      {"227 Entering Passive Mode ( 10, 0,0,5 ,19,137 )", "10,0,0,5,19,137"},
      {"227 =(255,255,255,255,255,255)", "255,255,255,255,255,255"},
      {"227 (1,2,3,4,0,1)", "1,2,3,4,0,1"},
      {"227 (010,0,0,5,19,137)", "10,0,0,5,19,137"},
      {"227 Entering Passive Mode (10,0,0,5,0,0)", ""},
      {"227 Entering Passive Mode (10,0,0,5,19)", ""},
      {"227 Entering Passive Mode (10,0,0,5,19,137,1)", ""},
      {"227 Entering Passive Mode (10,0,0,5,19,256)", ""},
      {"227 Entering Passive Mode (10,0,0,5,19,1a)", ""},
      {"227 Entering Passive Mode (10,0,0,5,,137)", ""},
      {"227 Entering Passive Mode (10,0,0,5,19,137", ""},
      {"227 Entering Passive Mode 10,0,0,5,19,137", ""},
      {"227 Entering Passive Mode (10,0,0,5,19,+1)", ""},
      {"227 Entering Passive Mode (10,0,0,5,19,1\n37)", ""},
      {"2270 (10,0,0,5,19,137)", ""},
      {"229 Entering Extended Passive Mode (|||5001|)", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PasvPortArgument(c.reply), c.argument) << c.reply;
}

TEST(CrossCopyPort, PortArgumentOfAnAddressAndOfAnEngineWithoutConnection) {
  EXPECT_EQ(PortArgumentText(htonl(0x0A000005u), 5001), "10,0,0,5,19,137");
  EXPECT_EQ(PortArgumentText(htonl(0x7F000001u), 65535), "127,0,0,1,255,255");
  TOrvex idle;
  try {
    GetPortArgument(idle);
    FAIL() << "no socket, no address";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Winsock error no 10038");
  }
  try {
    RaiseWinsockError(10054);
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Winsock error no 10054");
  }
}

TEST(CrossCopyWindow, LooksAsItShould) {
  harbor_test::TestApp();
  TfrmCrossServersScript w;
  EXPECT_EQ(w.windowTitle().toStdString(), "Cross Servers Queing...");
  EXPECT_EQ(w.objectName().toStdString(), "frmCrossServersScript");
  EXPECT_FALSE(w.btnTransfer->isVisibleTo(&w));
  EXPECT_EQ(w.btnOK->text().toStdString(), "Close");
  EXPECT_TRUE(w.memQueuedFiles->isReadOnly());
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  w.show();
  EXPECT_TRUE(w.isVisible());
  w.btnOK->click();
  EXPECT_FALSE(w.isVisible());
  // Other messages go to the default procedure; the copy message without
  // engines does nothing.
  plat::TMessage m;
  m.Msg = WM_CROSSCOPY;
  w.WndProc(m);
  EXPECT_FALSE(w.CopyRunning);
  EXPECT_EQ(WM_CROSSCOPY, 2504u);
}

}  // namespace
