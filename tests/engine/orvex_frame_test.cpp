// The engine's frame: initial values, the listener tables and their order,
// the two report routines, the masking of secrets in reports and the
// silence while a session is being restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/orvex.h"

namespace {

// What a handler saw, in the order it was called.
struct Call {
  std::string who;
  plat::TObject* sender;
  int kind;
  std::string text;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "{" << c.who << ", kind " << c.kind << ", \"" << c.text << "\"}";
}

class OrvexFrame : public ::testing::Test {
 protected:
  TOrvex ftp;
  std::vector<Call> calls;
  plat::TObject* self() { return &ftp; }

  TOrvexInfoEvent InfoRecorder(const std::string& who) {
    return [this, who](plat::TObject* s, FtpInfo info, const std::string& text) {
      calls.push_back({who, s, info, text});
    };
  }
  TOrvexErrorEvent ErrorRecorder(const std::string& who) {
    return [this, who](plat::TObject* s, FtpError error, const std::string& text) {
      calls.push_back({who, s, error, text});
    };
  }
  plat::TNotifyEvent NotifyRecorder(const std::string& who) {
    return [this, who](plat::TObject* s) { calls.push_back({who, s, 0, ""}); };
  }
};

// ----- Initial values -----

TEST_F(OrvexFrame, EveryPropertyStartsWithItsValue) {
  struct Case {
    const char* name;
    std::function<std::string()> actual;
    std::string expected;
  };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  auto n = [](long long v) { return std::to_string(v); };
  const Case cases[] = {
      {"Asynchronous", [&] { return b(ftp.Asynchronous()); }, "true"},
      {"NoopInterval", [&] { return n(ftp.NoopInterval()); }, "120"},
      {"NoopIntervalMs", [&] { return n(ftp.NoopIntervalMs); }, "120000"},
      {"KeepOpen", [&] { return b(ftp.KeepOpen); }, "true"},
      {"NoopStyle", [&] { return b(ftp.NoopStyle); }, "true"},
      {"TheFile", [&] { return ftp.TheFile(); }, ""},
      {"SetInitialDirOnLogin", [&] { return b(ftp.SetInitialDirOnLogin); }, "false"},
      {"AutoRetry", [&] { return b(ftp.AutoRetry); }, "true"},
      {"ErrorTrapped", [&] { return b(ftp.ErrorTrapped); }, "false"},
      {"Username", [&] { return ftp.Username; }, "anonymous"},
      {"Password", [&] { return ftp.Password; }, OrvexAnonymousPassword},
      {"Account", [&] { return ftp.Account; }, ""},
      {"ProxyUsername", [&] { return ftp.ProxyUsername; }, ""},
      {"ProxyPassword", [&] { return ftp.ProxyPassword; }, ""},
      {"Retries", [&] { return n(ftp.Retries()); }, "5"},
      {"RetryInterval", [&] { return n(ftp.RetryInterval); }, "5"},
      {"ServerType", [&] { return n(ftp.ServerType); }, n(ftpstAutoDetect)},
      {"InitialDirectory", [&] { return ftp.InitialDirectory; }, ""},
      {"FileMask", [&] { return ftp.FileMask; }, ""},
      {"Cache", [&] { return b(ftp.Cache); }, "false"},
      {"CacheExpire", [&] { return n(ftp.CacheExpire); }, "7"},
      {"TransferMode", [&] { return n(ftp.TransferMode); }, n(BinaryTransfer)},
      {"ProxyType", [&] { return n(ftp.ProxyType); }, n(proxyNone)},
      {"ProxyServer", [&] { return ftp.ProxyServer; }, ""},
      {"ProxyPort", [&] { return n(ftp.ProxyPort); }, "21"},
      {"Passive", [&] { return b(ftp.Passive); }, "false"},
      {"LastLineRecv", [&] { return ftp.LastLineRecv; }, ""},
      {"LastValue", [&] { return n(ftp.LastValue); }, "0"},
      {"TransactionReply", [&] { return ftp.TransactionReply; }, ""},
      {"Version", [&] { return ftp.Version(); }, "Quenmark's FTP Engine - 4.1.0.1"},
      {"CurrentFile", [&] { return ftp.CurrentFile; }, ""},
      {"StampUpload", [&] { return b(ftp.StampUpload); }, "false"},
      {"DoingCancel", [&] { return b(ftp.DoingCancel); }, "false"},
      {"Port", [&] { return n(ftp.Port); }, "21"},
      {"Server", [&] { return ftp.Server(); }, ""},
      {"TimeOut", [&] { return n(ftp.TimeOut); }, "20"},
      // Public and working state.
      {"ConfiguredTransferMode", [&] { return n(ftp.ConfiguredTransferMode); }, n(AsciiTransfer)},
      {"Busy", [&] { return b(ftp.Busy); }, "false"},
      {"ServerConnected", [&] { return b(ftp.ServerConnected); }, "false"},
      {"LoggedIn", [&] { return b(ftp.LoggedIn); }, "false"},
      {"Quitting", [&] { return b(ftp.Quitting); }, "false"},
      {"Restoring", [&] { return b(ftp.Restoring); }, "false"},
      {"Reconnecting", [&] { return b(ftp.Reconnecting); }, "false"},
      {"AbortPending", [&] { return b(ftp.AbortPending); }, "false"},
      {"FileListAbortPending", [&] { return b(ftp.FileListAbortPending); }, "false"},
      {"Aborting", [&] { return b(ftp.Aborting); }, "false"},
      {"OperationOK", [&] { return b(ftp.OperationOK); }, "false"},
      {"LoginDone", [&] { return b(ftp.LoginDone); }, "false"},
      {"ListedFromCache", [&] { return b(ftp.ListedFromCache); }, "false"},
      {"Operation", [&] { return n(ftp.Operation); }, n(opIdle)},
      {"ErrorKind", [&] { return n(ftp.ErrorKind); }, n(errNone)},
      {"PendingErrorText", [&] { return ftp.PendingErrorText; }, ""},
      {"OpenPathState", [&] { return n(ftp.OpenPathState); }, "0"},
      {"LastTypeSent", [&] { return ftp.LastTypeSent; }, ""},
      {"CurrentDirectory", [&] { return ftp.CurrentDirectory; }, ""},
      {"BytesTransferred", [&] { return n(ftp.BytesTransferred); }, "0"},
      {"RestOffset", [&] { return n(ftp.RestOffset); }, "0"},
      {"RestartOffset", [&] { return n(ftp.RestartOffset()); }, "0"},
      {"AttemptsLeft", [&] { return n(ftp.AttemptsLeft); }, "0"},
      {"Replies", [&] { return b(ftp.Replies.Awaiting()); }, "false"},
      {"NextStep", [&] { return b(static_cast<bool>(ftp.NextStep)); }, "false"},
      {"LocalStream", [&] { return b(ftp.LocalStream != nullptr); }, "false"},
      {"Files", [&] { return n(ftp.Files ? ftp.Files->Count() : -1); }, "0"},
      {"Folders", [&] { return n(ftp.Folders ? ftp.Folders->Count() : -1); }, "0"},
      {"NewFiles", [&] { return n(ftp.NewFiles ? ftp.NewFiles->Count() : -1); }, "0"},
      {"NewFolders", [&] { return n(ftp.NewFolders ? ftp.NewFolders->Count() : -1); }, "0"},
      {"DataSocket", [&] { return b(ftp.DataSocket != nullptr); }, "true"},
      {"ListenSocket", [&] { return b(ftp.ListenSocket != nullptr); }, "true"},
      {"KeepAliveTimer", [&] { return b(ftp.KeepAliveTimer != nullptr); }, "true"},
      {"KeepAliveTimer enabled",
       [&] { return b(ftp.KeepAliveTimer && ftp.KeepAliveTimer->Enabled()); }, "false"},
      {"KeepAliveTimer interval",
       [&] { return n(ftp.KeepAliveTimer ? ftp.KeepAliveTimer->Interval() : 0); }, "120000"},
      {"DataReceiveBuffer", [&] { return n(ftp.DataReceiveBuffer.size()); }, "131073"},
      {"DataSendBuffer", [&] { return n(ftp.DataSendBuffer.size()); }, "32768"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.name;
}

TEST_F(OrvexFrame, EventsStartUnassigned) {
  EXPECT_FALSE(ftp.OnFtpInfo);
  EXPECT_FALSE(ftp.OnFtpError);
  EXPECT_FALSE(ftp.OnFtpNeedInfo);
  EXPECT_FALSE(ftp.OnFileFound);
  const plat::TNotifyEvent* notify[] = {
      &ftp.OnDirectoryChanged, &ftp.OnDirectoryCreated, &ftp.OnDirectoryDeleted,
      &ftp.OnFileDeleted,      &ftp.OnFileReceived,     &ftp.OnFileRenamed,
      &ftp.OnFileStored,       &ftp.OnFtpQuit,          &ftp.OnFtpReady,
      &ftp.OnListingDone,      &ftp.OnLoggedIn,         &ftp.OnFtpBusy,
      &ftp.OnAborted,          &ftp.OnIndexFileReceived, &ftp.OnResolvedLinks,
      &ftp.OnFileTransferred};
  for (const auto* event : notify) EXPECT_FALSE(*event);
  // The control connection's own handlers are the engine's.
  EXPECT_TRUE(ftp.OnConnect);
  EXPECT_TRUE(ftp.OnDisconnect);
  EXPECT_TRUE(ftp.OnRead);
  EXPECT_TRUE(ftp.OnTimeOut);
  EXPECT_TRUE(ftp.OnUserMessage);
  ASSERT_TRUE(ftp.KeepAliveTimer);
  EXPECT_TRUE(ftp.KeepAliveTimer->OnTimer);
}

// ----- Property writers -----

TEST_F(OrvexFrame, AsynchronousIgnoresWritesWhileBusy) {
  ftp.SetAsynchronous(false);
  EXPECT_FALSE(ftp.Asynchronous());
  ftp.Busy = true;
  ftp.SetAsynchronous(true);
  EXPECT_FALSE(ftp.Asynchronous());
  ftp.Busy = false;
  ftp.SetAsynchronous(true);
  EXPECT_TRUE(ftp.Asynchronous());
}

TEST_F(OrvexFrame, VersionWritesChangeNothing) {
  ftp.SetVersion("something else");
  EXPECT_EQ(ftp.Version(), "Quenmark's FTP Engine - 4.1.0.1");
}

TEST_F(OrvexFrame, RetriesStoresItsValue) {
  ftp.SetRetries(9);
  EXPECT_EQ(ftp.Retries(), 9);
}

TEST_F(OrvexFrame, NoopIntervalDrivesTheKeepAliveTimer) {
  struct Case {
    std::uint16_t seconds;
    bool loggedIn;
    bool timerEnabled;
  };
  const Case cases[] = {{300, false, false}, {300, true, true}, {0, true, true},
                        {65535, true, true}, {120, false, false}};
  for (const auto& c : cases) {
    ftp.LoggedIn = c.loggedIn;
    ftp.SetNoopInterval(c.seconds);
    EXPECT_EQ(ftp.NoopInterval(), c.seconds);
    EXPECT_EQ(ftp.NoopIntervalMs, static_cast<std::int32_t>(c.seconds) * 1000);
    EXPECT_EQ(ftp.KeepAliveTimer->Interval(), static_cast<plat::UINT>(c.seconds) * 1000u);
    EXPECT_EQ(ftp.KeepAliveTimer->Enabled(), c.timerEnabled) << c.seconds << " " << c.loggedIn;
  }
}

TEST_F(OrvexFrame, RestartOffsetOnlyDuringATransfer) {
  ftp.RestOffset = 5000000000LL;  // beyond 32 bits
  struct Case {
    TOrvexOperation op;
    std::int64_t expected;
  };
  const Case cases[] = {{opIdle, 0},          {opLogin, 0},     {opList, 0},
                        {opDownload, 5000000000LL}, {opUpload, 5000000000LL},
                        {opDownloadNested, 0}, {opUploadNested, 0}, {opNoop, 0}};
  for (const auto& c : cases) {
    ftp.Operation = c.op;
    EXPECT_EQ(ftp.RestartOffset(), c.expected) << int(c.op);
  }
}

// ----- Listener tables -----

// The three kinds of table, driven through one interface so that every
// rule is checked on each of them.
struct TableKind {
  const char* name;
  std::function<int(TOrvex&, std::function<void()>)> add;
  std::function<int(TOrvex&)> addEmpty;
  std::function<void(TOrvex&, int)> remove;
  std::function<void(TOrvex&)> fire;
};

std::vector<TableKind> TableKinds() {
  std::vector<TableKind> kinds;
  kinds.push_back({"info",
                   [](TOrvex& f, std::function<void()> cb) {
                     return f.AddInfoListener([cb](plat::TObject*, FtpInfo, const std::string&) { cb(); });
                   },
                   [](TOrvex& f) { return f.AddInfoListener(nullptr); },
                   [](TOrvex& f, int slot) { f.RemoveInfoListener(slot); },
                   [](TOrvex& f) { f.FireInfo(infoProgress, "x"); }});
  kinds.push_back({"error",
                   [](TOrvex& f, std::function<void()> cb) {
                     return f.AddErrorListener([cb](plat::TObject*, FtpError, const std::string&) { cb(); });
                   },
                   [](TOrvex& f) { return f.AddErrorListener(nullptr); },
                   [](TOrvex& f, int slot) { f.RemoveErrorListener(slot); },
                   [](TOrvex& f) { f.FireError(errCommandFailed); }});
  for (int group : {1, 10, 14, 16}) {
    kinds.push_back({"notify",
                     [group](TOrvex& f, std::function<void()> cb) {
                       return f.AddNotifyListener(group, [cb](plat::TObject*) { cb(); });
                     },
                     [group](TOrvex& f) { return f.AddNotifyListener(group, nullptr); },
                     [group](TOrvex& f, int slot) { f.RemoveNotifyListener(group, slot); },
                     [group](TOrvex& f) { f.NotifyListeners(group); }});
  }
  return kinds;
}

TEST(OrvexListenerTables, SlotsFillFromTheLowestAndRefuseThe17th) {
  for (const auto& kind : TableKinds()) {
    SCOPED_TRACE(kind.name);
    TOrvex ftp;
    std::vector<int> order;
    EXPECT_EQ(kind.addEmpty(ftp), -1);
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(kind.add(ftp, [&order, i] { order.push_back(i); }), i);
    EXPECT_EQ(kind.add(ftp, [&order] { order.push_back(17); }), -1);
    kind.fire(ftp);
    std::vector<int> rising;
    for (int i = 1; i <= 16; ++i) rising.push_back(i);
    EXPECT_EQ(order, rising);

    // A removed slot is silent and is the next one taken.
    kind.remove(ftp, 5);
    order.clear();
    kind.fire(ftp);
    EXPECT_EQ(order.size(), 15u);
    EXPECT_EQ(std::count(order.begin(), order.end(), 5), 0);
    EXPECT_EQ(kind.add(ftp, [&order] { order.push_back(50); }), 5);
    EXPECT_EQ(kind.add(ftp, [&order] { order.push_back(51); }), -1);
    order.clear();
    kind.fire(ftp);
    ASSERT_EQ(order.size(), 16u);
    EXPECT_EQ(order[4], 50);
  }
}

TEST(OrvexListenerTables, RemovingEverySlotLeavesNothingToCall) {
  for (const auto& kind : TableKinds()) {
    SCOPED_TRACE(kind.name);
    TOrvex ftp;
    int calls = 0;
    for (int i = 1; i <= 16; ++i) kind.add(ftp, [&calls] { ++calls; });
    for (int i = 1; i <= 16; ++i) kind.remove(ftp, i);
    kind.fire(ftp);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(kind.add(ftp, [&calls] { ++calls; }), 1);
  }
}

TEST(OrvexListenerTables, NumbersOutsideTheTableChangeNothing) {
  for (const auto& kind : TableKinds()) {
    SCOPED_TRACE(kind.name);
    TOrvex ftp;
    int calls = 0;
    ASSERT_EQ(kind.add(ftp, [&calls] { ++calls; }), 1);
    for (int slot : {0, -1, 17, 1000, -2147483647}) kind.remove(ftp, slot);
    kind.fire(ftp);
    EXPECT_EQ(calls, 1);
  }
  TOrvex ftp;
  int calls = 0;
  for (int group : {0, -1, 17, 255}) {
    EXPECT_EQ(ftp.AddNotifyListener(group, [&calls](plat::TObject*) { ++calls; }), -1) << group;
    ftp.RemoveNotifyListener(group, 1);
    ftp.NotifyListeners(group);
  }
  EXPECT_EQ(calls, 0);
}

TEST(OrvexListenerTables, TheSameHandlerTakesTwoSlots) {
  TOrvex ftp;
  int calls = 0;
  TOrvexInfoEvent handler = [&calls](plat::TObject*, FtpInfo, const std::string&) { ++calls; };
  EXPECT_EQ(ftp.AddInfoListener(handler), 1);
  EXPECT_EQ(ftp.AddInfoListener(handler), 2);
  ftp.FireInfo(infoProgress, "");
  EXPECT_EQ(calls, 2);
}

TEST(OrvexListenerTables, GroupsAreSeparate) {
  TOrvex ftp;
  std::vector<int> seen;
  for (int group = 1; group <= 16; ++group)
    ftp.AddNotifyListener(group, [&seen, group](plat::TObject*) { seen.push_back(group); });
  ftp.NotifyListeners(ngListingDone);
  ftp.NotifyListeners(ngIndexFileReceived);
  EXPECT_EQ(seen, (std::vector<int>{10, 14}));
}

TEST_F(OrvexFrame, ListenerChangesDuringAFiringTakeEffectAtOnce) {
  // Slot 1 empties slot 3 and fills the free slot 4; slot 2 removes itself
  // while it runs (its captured state must stay alive for the call).
  auto big = std::make_shared<std::string>(1000, 'x');
  ftp.AddInfoListener([this](plat::TObject*, FtpInfo, const std::string&) {
    calls.push_back({"1", nullptr, 0, ""});
    ftp.RemoveInfoListener(3);
    ftp.AddInfoListener(InfoRecorder("4"));
  });
  ftp.AddInfoListener([this, big](plat::TObject*, FtpInfo, const std::string&) {
    ftp.RemoveInfoListener(2);
    calls.push_back({"2", nullptr, 0, *big});
  });
  ftp.AddInfoListener(InfoRecorder("3"));
  big.reset();
  ftp.FireInfo(infoProgress, "p");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].who, "1");
  EXPECT_EQ(calls[1].who, "2");
  EXPECT_EQ(calls[1].text, std::string(1000, 'x'));
  EXPECT_EQ(calls[2].who, "4");
}

TEST_F(OrvexFrame, AHandlerMayReplaceItselfWhileItRuns) {
  auto big = std::make_shared<std::string>(1000, 'y');
  ftp.OnFtpInfo = [this, big](plat::TObject*, FtpInfo, const std::string&) {
    ftp.OnFtpInfo = nullptr;
    calls.push_back({"event", nullptr, 0, *big});
  };
  ftp.OnFtpReady = [this, big](plat::TObject*) {
    ftp.OnFtpReady = nullptr;
    calls.push_back({"ready", nullptr, 0, *big});
  };
  big.reset();
  ftp.FireInfo(infoProgress, "");
  ftp.FireNotify(ftp.OnFtpReady, ngFtpReady);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, std::string(1000, 'y'));
  EXPECT_EQ(calls[1].text, std::string(1000, 'y'));
  EXPECT_FALSE(ftp.OnFtpInfo);
}

// ----- Order: the event first, then slots 1 to 16 -----

TEST_F(OrvexFrame, InfoGoesToTheEventThenToSlotsInRisingOrder) {
  ftp.OnFtpInfo = InfoRecorder("event");
  for (int i = 1; i <= 16; ++i) ASSERT_EQ(ftp.AddInfoListener(InfoRecorder(std::to_string(i))), i);
  ftp.RemoveInfoListener(7);
  ftp.FireInfo(infoConnected, "127.0.0.1");
  std::vector<Call> expected{{"event", self(), infoConnected, "127.0.0.1"}};
  for (int i = 1; i <= 16; ++i)
    if (i != 7) expected.push_back({std::to_string(i), self(), infoConnected, "127.0.0.1"});
  EXPECT_EQ(calls, expected);
}

TEST_F(OrvexFrame, ErrorGoesToTheEventThenToSlotsWithThePendingText) {
  ftp.OnFtpError = ErrorRecorder("event");
  for (int i = 1; i <= 16; ++i) ASSERT_EQ(ftp.AddErrorListener(ErrorRecorder(std::to_string(i))), i);
  ftp.RemoveErrorListener(16);
  ftp.RemoveErrorListener(1);
  ftp.OperationOK = true;
  ftp.PendingErrorText = "Access denied or file not found";
  ftp.FireError(errAccessDenied);
  std::vector<Call> expected{{"event", self(), errAccessDenied, "Access denied or file not found"}};
  for (int i = 2; i <= 15; ++i)
    expected.push_back({std::to_string(i), self(), errAccessDenied, "Access denied or file not found"});
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(ftp.OperationOK);
  EXPECT_EQ(ftp.ErrorKind, errAccessDenied);
  EXPECT_EQ(ftp.PendingErrorText, "");
}

TEST_F(OrvexFrame, ErrorTextIsThePendingOneAlsoWhenAListenerChangesIt) {
  ftp.OnFtpError = [this](plat::TObject*, FtpError, const std::string& text) {
    calls.push_back({"event", nullptr, 0, text});
    ftp.PendingErrorText = "changed";
  };
  ftp.AddErrorListener(ErrorRecorder("1"));
  ftp.PendingErrorText = "first";
  ftp.FireError(errDataConnection);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].text, "first");
  EXPECT_EQ(ftp.PendingErrorText, "");
}

TEST_F(OrvexFrame, NotifyFiresTheEventThenTheGroup) {
  ftp.OnListingDone = NotifyRecorder("event");
  for (int i = 1; i <= 16; ++i)
    ASSERT_EQ(ftp.AddNotifyListener(ngListingDone, NotifyRecorder(std::to_string(i))), i);
  ftp.AddNotifyListener(ngFtpReady, NotifyRecorder("other group"));
  ftp.FireNotify(ftp.OnListingDone, ngListingDone);
  std::vector<Call> expected{{"event", self(), 0, ""}};
  for (int i = 1; i <= 16; ++i) expected.push_back({std::to_string(i), self(), 0, ""});
  EXPECT_EQ(calls, expected);
}

TEST_F(OrvexFrame, UnassignedEventIsSkippedAndListenersStillRun) {
  ftp.AddInfoListener(InfoRecorder("1"));
  ftp.AddErrorListener(ErrorRecorder("1"));
  ftp.AddNotifyListener(ngFtpBusy, NotifyRecorder("1"));
  ftp.FireInfo(infoBusy, "");
  ftp.FireError(errNone);
  ftp.FireNotify(ftp.OnFtpBusy, ngFtpBusy);
  EXPECT_EQ(calls, (std::vector<Call>{{"1", self(), infoBusy, "Already busy"},
                                      {"1", self(), errNone, ""},
                                      {"1", self(), 0, ""}}));
}

TEST_F(OrvexFrame, NeedInfoAsksTheOwner) {
  std::string value = "keep";
  EXPECT_FALSE(ftp.NeedInfo(needPassword, value));
  EXPECT_EQ(value, "keep");
  ftp.OnFtpNeedInfo = [this](plat::TObject* s, TOrvexInfoNeeded need, std::string& v) {
    calls.push_back({"need", s, need, v});
    v = "answer";
  };
  EXPECT_TRUE(ftp.NeedInfo(needOverwrite, value));
  EXPECT_EQ(value, "answer");
  EXPECT_EQ(calls, (std::vector<Call>{{"need", self(), needOverwrite, "keep"}}));
}

// ----- Texts of reports -----

TEST_F(OrvexFrame, ReportedTexts) {
  struct Case {
    FtpInfo info;
    std::string text;
    std::string reported;
  };
  const std::string stars(15, '*');
  const Case cases[] = {
      // Secrets in sent lines are masked, whatever the letter case.
      {infoSent, "PASS secret\r\n", "PASS " + stars},
      {infoSent, "PASS \r\n", "PASS " + stars},
      {infoSent, "pass secret\r\n", "pass " + stars},
      {infoSent, "Pass secret\r\n", "Pass " + stars},
      {infoSent, "ACCT money\r\n", "ACCT " + stars},
      {infoSent, "acct money\r\n", "acct " + stars},
      // Other lines go as sent, with their CR LF.
      {infoSent, "USER anonymous\r\n", "USER anonymous\r\n"},
      {infoSent, "PASSWORD x\r\n", "PASSWORD x\r\n"},
      {infoSent, "PASS", "PASS"},
      {infoSent, " PASS x\r\n", " PASS x\r\n"},
      {infoSent, "SITE PASS x\r\n", "SITE PASS x\r\n"},
      // Only sent lines are masked.
      {infoReceived, "PASS secret\r\n", "PASS secret\r\n"},
      // Default texts stand in for empty ones only.
      {infoBusy, "", "Already busy"},
      {infoBusy, "Busy now", "Busy now"},
      {infoDisconnected, "", "Not connected to server"},
      {infoDisconnected, "Disconnected", "Disconnected"},
      {infoLoggedIn, "", "Logged in"},
      {infoCannotResume, "", "This site cannot resume broken downloads/uploads"},
      {infoFileListAborted, "", "Building \"FileList\" abnormally terminated"},
      {infoProgress, "", ""},
      {infoReceived, "", ""},
      {infoSent, "", ""},
  };
  ftp.OnFtpInfo = InfoRecorder("event");
  ftp.AddInfoListener(InfoRecorder("1"));
  for (const auto& c : cases) {
    calls.clear();
    ftp.FireInfo(c.info, c.text);
    EXPECT_EQ(calls, (std::vector<Call>{{"event", self(), c.info, c.reported},
                                        {"1", self(), c.info, c.reported}}))
        << "text \"" << c.text << "\"";
  }
}

TEST(OrvexMasking, MaskedCommandTextLeavesTheLineOtherwiseAlone) {
  EXPECT_EQ(MaskedCommandText("PASS x"), "PASS ***************");
  EXPECT_EQ(MaskedCommandText("aCcT x"), "aCcT ***************");
  EXPECT_EQ(MaskedCommandText("LIST\r\n"), "LIST\r\n");
  EXPECT_EQ(MaskedCommandText(""), "");
}

// ----- Silence while restoring -----

TEST_F(OrvexFrame, RestoringSilencesInfoAndErrorButNotNotifications) {
  ftp.OnFtpInfo = InfoRecorder("info");
  ftp.AddInfoListener(InfoRecorder("info 1"));
  ftp.OnFtpError = ErrorRecorder("error");
  ftp.AddErrorListener(ErrorRecorder("error 1"));
  ftp.OnFtpReady = NotifyRecorder("ready");
  ftp.AddNotifyListener(ngFtpReady, NotifyRecorder("ready 1"));

  ftp.Restoring = true;
  ftp.OperationOK = true;
  ftp.ErrorKind = errNone;
  ftp.PendingErrorText = "Connection reset by peer";
  ftp.FireInfo(infoSent, "USER bob\r\n");
  ftp.FireInfo(infoBusy, "");
  ftp.FireError(errConnectionReset);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(ftp.OperationOK);
  EXPECT_EQ(ftp.ErrorKind, errNone);
  EXPECT_EQ(ftp.PendingErrorText, "Connection reset by peer");

  ftp.FireNotify(ftp.OnFtpReady, ngFtpReady);
  EXPECT_EQ(calls, (std::vector<Call>{{"ready", self(), 0, ""}, {"ready 1", self(), 0, ""}}));

  calls.clear();
  ftp.Restoring = false;
  ftp.FireError(errConnectionReset);
  EXPECT_EQ(calls, (std::vector<Call>{{"error", self(), errConnectionReset, "Connection reset by peer"},
                                      {"error 1", self(), errConnectionReset, "Connection reset by peer"}}));
}

// ----- Destruction -----

TEST(OrvexLifetime, DestroyingTheEngineFiresNothing) {
  std::vector<std::string> fired;
  {
    TOrvex ftp;
    ftp.OnFtpQuit = [&fired](plat::TObject*) { fired.push_back("quit"); };
    ftp.OnFtpReady = [&fired](plat::TObject*) { fired.push_back("ready"); };
    ftp.OnFtpInfo = [&fired](plat::TObject*, FtpInfo, const std::string&) { fired.push_back("info"); };
    ftp.AddNotifyListener(ngFtpQuit, [&fired](plat::TObject*) { fired.push_back("quit 1"); });
    ftp.CreateSocket();
  }
  plat::ProcessMessages();
  EXPECT_TRUE(fired.empty());
}

TEST(OrvexLifetime, MessagesQueuedForADestroyedEngineAreDropped) {
  int handled = 0;
  {
    TOrvex ftp;
    ftp.OnUserMessage = [&handled](plat::TMessage&) { ++handled; };
    ASSERT_TRUE(plat::PostMessage(ftp.Handle(), WM_FTPOPERATIONDONE, 0, 0));
    ASSERT_TRUE(plat::PostMessage(ftp.Handle(), WM_FTPQUITDONE, 0, 0));
    ASSERT_TRUE(plat::PostMessage(ftp.DataSocket->Handle(), WM_FTPOPERATIONDONE, 0, 0));
  }
  plat::ProcessMessages();
  EXPECT_EQ(handled, 0);
}

TEST(OrvexLifetime, PrivateMessagesReachTheEngineWhileItLives) {
  TOrvex ftp;
  std::vector<plat::UINT> seen;
  ftp.OnUserMessage = [&seen](plat::TMessage& m) { seen.push_back(m.Msg); };
  plat::PostMessage(ftp.Handle(), WM_FTPOPERATIONDONE, 0, 0);
  plat::PostMessage(ftp.Handle(), WM_FTPQUITDONE, 0, 0);
  plat::ProcessMessages();
  EXPECT_EQ(seen, (std::vector<plat::UINT>{2128, 2126}));
}

}  // namespace
