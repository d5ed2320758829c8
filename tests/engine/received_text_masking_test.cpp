// A server that echoes a secret the engine sent (a password, an account)
// in its reply: what the engine reports of the reply shows the secret
// masked, as the sent PASS line is, however the reply's bytes were cut
// into reads; what the engine reads from the reply stays as it came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftpbasics/secret_mask.h"
#include "login_session.h"
#include "platform/exception.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

namespace {

const std::string M(kSecretMask);

// Everything the engine told its owner and its listeners: received text,
// error texts and the other reports, as one list each.
struct Reports {
  std::string received;  // every infoReceived text, run together
  std::vector<std::string> errors;
  std::vector<std::string> infos;
  std::string All() const {
    std::string all = received;
    for (const std::string& e : errors) all += "\n" + e;
    for (const std::string& i : infos) all += "\n" + i;
    return all;
  }
};

void Follow(TOrvex& ftp, Reports& r) {
  ftp.AddInfoListener([&r](plat::TObject*, FtpInfo info, const std::string& text) {
    if (info == infoReceived)
      r.received += text;
    else
      r.infos.push_back(text);
  });
  ftp.AddErrorListener([&r](plat::TObject*, FtpError, const std::string& text) { r.errors.push_back(text); });
}

TEST(ReceivedTextMasking, EchoedSecretsAreShownMaskedHoweverTheReplyIsRead) {
  struct Case {
    const char* name;
    std::string password;
    std::vector<std::string> pieces;  // the reply to NOOP, each piece a write of its own
    std::string shown;                // the received text as reported
    std::string lastLine;             // the final line as the engine read it
  };
  const std::vector<Case> cases = {
      {"the password alone", "secret123", {"530 secret123\r\n"}, "530 " + M + "\r\n", "530 secret123"},
      {"inside a word", "secret123", {"530 nosecret123here\r\n"}, "530 no" + M + "here\r\n", "530 nosecret123here"},
      {"twice in one line", "secret123", {"530 secret123 or secret123?\r\n"}, "530 " + M + " or " + M + "?\r\n",
       "530 secret123 or secret123?"},
      {"split over two reads of one line", "secret123", {"530 Login incorrect for sec", "ret123\r\n"},
       "530 Login incorrect for " + M + "\r\n", "530 Login incorrect for secret123"},
      {"split at every byte", "secret123", {"530 s", "e", "c", "r", "e", "t", "1", "2", "3", "\r", "\n"},
       "530 " + M + "\r\n", "530 secret123"},
      {"a multi-line reply", "secret123",
       {"530-You said\r\n530-secret1", "23 and\r\n  secret123 again\r\n530 No\r\n"},
       "530-You said\r\n530-" + M + " and\r\n  " + M + " again\r\n530 No\r\n", "530 No"},
      {"an empty password", "", {"530 Login incorrect for secret123\r\n"}, "530 Login incorrect for secret123\r\n",
       "530 Login incorrect for secret123"},
      {"special characters", "a.*b(c)\\d$", {"530 bad a.*b(c)\\d$ here; aXXb(c)\\d$ not\r\n"},
       "530 bad " + M + " here; aXXb(c)\\d$ not\r\n", "530 bad a.*b(c)\\d$ here; aXXb(c)\\d$ not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().Expect("NOOP").SendPieces(c.pieces, 20);
    EngineSession s(server);
    s.ftp.Password = c.password;
    Reports r;
    Follow(s.ftp, r);
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(r.received, c.shown);
    // The engine itself reads the reply as it came.
    EXPECT_EQ(s.ftp.LastLineRecv, c.lastLine);
    EXPECT_EQ(s.ftp.LastValue, 530);
    if (c.password.empty()) continue;
    for (const std::string& line : s.trace) EXPECT_EQ(line.find(c.password), std::string::npos) << line;
  }
}

// Every secret the engine sends masked is masked in what comes back: the
// firewall's password and the account as well, and a password sent before
// the field was changed.
TEST(ReceivedTextMasking, EverySecretSentIsMasked) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("PASS oldpass99").Reply("230 ok")
      .Expect("NOOP")
      .Reply("200 oldpass99 newpass77 fwpass55 acct-4711 anna");
  EngineSession s(server);
  s.ftp.Quote("PASS oldpass99");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  s.ftp.Password = "newpass77";
  s.ftp.ProxyPassword = "fwpass55";
  s.ftp.Account = "acct-4711";
  Reports r;
  Follow(s.ftp, r);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(r.received, "200 " + M + " " + M + " " + M + " " + M + " anna\r\n");
  EXPECT_TRUE(server.Verify());
}

// The server's last words without their CR LF are still shown when it
// closes the connection, masked as well.
TEST(ReceivedTextMasking, AnUnfinishedLastLineIsShownMaskedAtTheClose) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("USER anna").Reply("331 pw")
      .Expect("PASS secret123").SendRaw("421 bye secret123").Close();
  server.Start();
  LoginSession l(&server);
  l.ftp.Password = "secret123";
  Reports r;
  Follow(l.ftp, r);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return !r.errors.empty(); }));
  EXPECT_NE(r.received.find("331 pw\r\n421 bye " + M), std::string::npos) << r.received;
  EXPECT_EQ(r.All().find("secret123"), std::string::npos) << r.All();
}

// A raw command refused with the password in the reply: the exception's
// message shows it masked.
TEST(ReceivedTextMasking, ARefusedRawCommandRaisesWithTheSecretMasked) {
  FakeFtpServer server;
  server.Welcome().Expect("SITE x").Reply("550 no SITE for secret123");
  EngineSession s(server);
  s.ftp.Password = "secret123";
  s.ftp.SetAsynchronous(false);
  try {
    s.ftp.SendCommand("SITE x");
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Command failed: 550 no SITE for " + M);
  }
  EXPECT_EQ(s.ftp.LastLineRecv, "550 no SITE for secret123");
}

// The whole login against a server that names the wrong password in its
// refusal: the received text, the error event and the failure the engine
// keeps hold no trace of it.
TEST(ReceivedTextMasking, ARefusedLoginThatEchoesThePasswordShowsItMasked) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("USER anna").Reply("331 Password required for anna")
      .Expect("PASS secret123").Reply("530 Login incorrect for secret123");
  server.Start();
  LoginSession l(&server);
  l.ftp.Password = "secret123";
  Reports r;
  Follow(l.ftp, r);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(server.Commands()[1], "PASS secret123");  // the wire is untouched
  EXPECT_NE(r.received.find("530 Login incorrect for " + M + "\r\n"), std::string::npos) << r.received;
  EXPECT_EQ(l.Count("error errLoginFailed 530 Login incorrect for " + M), 1);
  EXPECT_EQ(l.ftp.LastFailureText, "530 Login incorrect for " + M);
  EXPECT_EQ(r.All().find("secret123"), std::string::npos) << r.All();
  for (const std::string& line : l.s.trace) EXPECT_EQ(line.find("secret123"), std::string::npos) << line;
}

}  // namespace
