// The owner's time: a question or a window of the owner that takes longer
// than TimeOut never times the session out; the server's own silence still
// does, counted from the handler's return. Every test runs on a fake clock:
// the handlers "take" their time by serving the loop for it, as a modal
// window would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/orvex.h"
#include "login_session.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeOut = 20;
constexpr std::uint64_t kUserThinksMs = 45000;  // well past kTimeOut

// Serves the loop for ms of loop time from inside a handler, the way a
// modal window keeps the program alive while the user thinks.
void Think(LoginSession& l, std::uint64_t ms) { ASSERT_TRUE(l.RunFor(ms)); }

// ----- Login questions -----

struct LoginQuestionCase {
  const char* name;
  bool userMissing;
  bool passwordMissing;
};

class OwnerTimeLogin : public ::testing::TestWithParam<LoginQuestionCase> {};

TEST_P(OwnerTimeLogin, SlowAnswerCarriesTheLoginOn) {
  const LoginQuestionCase& c = GetParam();
  FakeFtpServer server;
  server.AutoReply();
  server.Start();
  LoginSession l(&server);
  l.UseFakeClock();
  l.ftp.TimeOut = kTimeOut;
  if (c.userMissing) l.ftp.Username.clear();
  if (c.passwordMissing) l.ftp.Password.clear();
  int asked = 0;
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
    ++asked;
    Think(l, kUserThinksMs);
    value = need == needUsername ? "bob" : "hunter2";
  };
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_EQ(asked, int(c.userMissing) + int(c.passwordMissing));
  EXPECT_EQ(l.Count("error errTimedOut Connection timed out"), 0);
  EXPECT_EQ(l.Count("loggedin"), 1);
  EXPECT_TRUE(l.ftp.ServerConnected);
  const auto commands = server.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], c.userMissing ? "USER bob" : "USER anna");
  EXPECT_EQ(commands[1], c.passwordMissing ? "PASS hunter2" : "PASS secret");
}

INSTANTIATE_TEST_SUITE_P(Questions, OwnerTimeLogin,
                         ::testing::Values(LoginQuestionCase{"UserName", true, false},
                                           LoginQuestionCase{"Password", false, true},
                                           LoginQuestionCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server stays silent after the slow answer: the time-out comes TimeOut
// seconds after the answer, not at once and not never.
TEST(OwnerTime, SilenceAfterASlowAnswerStillTimesOut) {
  FakeFtpServer server;
  server.Welcome().Expect("USER bob").StaySilent();
  server.Start();
  LoginSession l(&server);
  l.UseFakeClock();
  l.ftp.TimeOut = kTimeOut;
  l.ftp.Username.clear();
  std::uint64_t answered = 0;
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
    Think(l, kUserThinksMs);
    value = "bob";
    answered = l.NowMs();
  };
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("error errTimedOut Connection timed out") == 1; }));
  EXPECT_GE(l.NowMs() - answered, kTimeOut * 1000u);
  EXPECT_LE(l.NowMs() - answered, kTimeOut * 1000u + 1100u);
  EXPECT_FALSE(l.ftp.ServerConnected);
}

// A handler that begins an operation of its own (here: the folder change
// the uploader makes once logged in) leaves that operation watched.
TEST(OwnerTime, OperationBegunInAHandlerIsWatched) {
  FakeFtpServer server;
  server.AutoReply().On("CWD", {});  // no reply to CWD
  server.Start();
  LoginSession l(&server);
  l.UseFakeClock();
  l.ftp.TimeOut = kTimeOut;
  std::uint64_t began = 0;
  l.ftp.OnLoggedIn = [&](plat::TObject*) {
    l.ftp.SetAsynchronous(false);
    began = l.NowMs();
    l.ftp.ChangeDir("/pub");  // waits while busy
  };
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("error errTimedOut Connection timed out") == 1; }));
  EXPECT_GE(l.NowMs() - began, kTimeOut * 1000u);
  EXPECT_LE(l.NowMs() - began, kTimeOut * 1000u + 1100u);
}

// ----- The overwrite question of an upload -----

class OwnerTimeUpload : public LocalFolderTest {
 protected:
  OwnerTimeUpload() : LocalFolderTest("harbor-owner-time") {}
  void SetUp() override {
    LocalFolderTest::SetUp();
    plat::SetClock(&clock);
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    LocalFolderTest::TearDown();
  }

  plat::FakeClock clock{1000, 30};
};

TEST_F(OwnerTimeUpload, SlowOverwriteAnswerCarriesTheUploadOn) {
  const std::string content(30000, 'x');
  for (const char* answer : {"Overwrite", "Resume"}) {
    SCOPED_TRACE(answer);
    FakeFtpServer server;
    server.AddFile("f", content.substr(0, 1000));
    server.AutoReply();
    EngineSession s(server);
    PrepareTransfer(s, true, true);
    s.ftp.TimeOut = kTimeOut;
    s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
      s.RunFor(kUserThinksMs);
      value = answer;
    };
    s.ftp.Upload(LocalFile("f", content), "f");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(CountOf(s.trace, "error errTimedOut Connection timed out"), 0);
    EXPECT_TRUE(s.ftp.OperationOK);
    EXPECT_TRUE(s.ftp.Connected);
    ASSERT_TRUE(server.WaitForTransfers(1));
    EXPECT_TRUE(server.StoredFile("f") == content);
  }
}

TEST_F(OwnerTimeUpload, SilentServerAfterTheAnswerStillTimesOut) {
  FakeFtpServer server;
  server.AddFile("f", "abc");
  server.AutoReply().On("PASV", {});  // no reply to PASV
  EngineSession s(server);
  PrepareTransfer(s, true, true);
  s.ftp.TimeOut = kTimeOut;
  std::uint64_t answered = 0;
  s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
    s.RunFor(kUserThinksMs);
    value = "Overwrite";
    answered = clock.NowMs();
  };
  s.ftp.Upload(LocalFile("f", "abcdef"), "f");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(CountOf(s.trace, "error errTimedOut Connection timed out"), 1);
  EXPECT_GE(clock.NowMs() - answered, kTimeOut * 1000u);
  EXPECT_LE(clock.NowMs() - answered, kTimeOut * 1000u + 1100u);
}

}  // namespace
