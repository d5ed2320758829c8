// The login, the keep-alive and QUIT of the engine against real FTP servers
// on 127.0.0.1: proftpd, pure-ftpd and pyftpdlib with a user and password,
// vsftpd anonymous.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/orvex.h"
#include "login_session.h"
#include "support/real_ftp_server.h"

namespace {

using std::chrono::seconds;

class RealLogin : public RealFtpServerTest {
 protected:
  void Aim(LoginSession& l) {
    RealFtpServer& s = Server();
    l.ftp.SetServer(RealFtpServer::kAddress);
    l.ftp.Port = static_cast<std::uint16_t>(s.Port());
    l.ftp.Username = s.User();
    l.ftp.Password = s.Password();
  }
  int CountPrefix(const LoginSession& l, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : l.s.trace) n += line.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_P(RealLogin, LogsInKeepsAliveAndQuits) {
  LoginSession l;
  Aim(l);
  ASSERT_TRUE(l.ConnectAndWait()) << ::testing::PrintToString(l.s.trace) << Server().Logs();
  EXPECT_EQ(l.ftp.ServerType, ftpstUNIX);
  EXPECT_EQ(l.ftp.CurrentDirectory, Server().HomeFolder());
  EXPECT_TRUE(l.ftp.CanResume);
  EXPECT_EQ(CountPrefix(l, "error "), 0) << ::testing::PrintToString(l.s.trace);

  // Two keep-alive periods of one second each.
  l.ftp.SetNoopInterval(1);
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("sent NOOP") >= 2 && !l.ftp.Busy; }, seconds(10)))
      << ::testing::PrintToString(l.s.trace);
  EXPECT_TRUE(l.ftp.NoopSupported);
  EXPECT_GE(CountPrefix(l, "received 200"), 2) << ::testing::PrintToString(l.s.trace);
  EXPECT_TRUE(l.ftp.ServerConnected);

  l.ftp.SetNoopInterval(120);
  const int readyBefore = l.Count("ready");
  l.ftp.Quit();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") > readyBefore; }, seconds(10)))
      << ::testing::PrintToString(l.s.trace);
  EXPECT_EQ(CountPrefix(l, "received 221"), 1) << ::testing::PrintToString(l.s.trace);
  EXPECT_EQ(l.Count("info infoDisconnected Disconnected"), 1);
  EXPECT_EQ(l.Count("quit"), 1);
  EXPECT_EQ(CountPrefix(l, "error "), 0) << ::testing::PrintToString(l.s.trace);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.LoggedIn);
  EXPECT_EQ(l.questions, 0);
}

TEST_P(RealLogin, WrongCredentialsAreReportedWithoutARetry) {
  LoginSession l;
  Aim(l);
  // vsftpd takes anonymous logins only: any other user is refused.
  if (GetParam() == RealFtpServer::Kind::vsftpd)
    l.ftp.Username = "nobody-here";
  else
    l.ftp.Password = "not-the-password";
  l.answer = TReconnectAnswer{true, "5"};
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }, seconds(15))) << ::testing::PrintToString(l.s.trace);
  EXPECT_EQ(CountPrefix(l, "error errLoginFailed 530"), 1) << ::testing::PrintToString(l.s.trace);
  EXPECT_EQ(CountPrefix(l, "error "), 1) << ::testing::PrintToString(l.s.trace);
  EXPECT_EQ(l.questions, 0);
  EXPECT_EQ(l.Count("info infoConnected 127.0.0.1"), 1);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.LoggedIn);
}

TEST_P(RealLogin, KeepsAliveWithTheListingPassiveAndActive) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    LoginSession l;
    Aim(l);
    l.ftp.NoopStyle = false;
    l.ftp.Passive = passive;
    ASSERT_TRUE(l.ConnectAndWait()) << ::testing::PrintToString(l.s.trace) << Server().Logs();
    // The first tick a second after the login, the next ones 200 ms apart.
    l.ftp.SetNoopInterval(1);
    l.ftp.NoopIntervalMs = 200;
    ASSERT_TRUE(l.RunUntil([&] { return l.Count("sent LIST *.nomatch.*") >= 3 && !l.ftp.Busy; }, seconds(15)))
        << ::testing::PrintToString(l.s.trace);
    EXPECT_EQ(l.Count("sent NOOP"), 0);
    // Each listing ended on the server's answer (226, or a refusal of the
    // pattern that matches nothing), and none of them is an error for the
    // user.
    const auto loggedIn = std::find(l.s.trace.begin(), l.s.trace.end(), "loggedin");
    EXPECT_GE(std::count(loggedIn, l.s.trace.end(), "ready"), 3) << ::testing::PrintToString(l.s.trace);
    EXPECT_EQ(CountPrefix(l, "error "), 0) << ::testing::PrintToString(l.s.trace);
    EXPECT_EQ(l.Count("listed"), 0);
    EXPECT_TRUE(l.ftp.ServerConnected);
    EXPECT_TRUE(l.ftp.LoggedIn);
    EXPECT_EQ(l.ftp.Operation, opIdle);
    l.ftp.SetNoopInterval(120);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, RealLogin, ::testing::ValuesIn(RealFtpServerKinds()), RealFtpServerKindName);

}  // namespace
