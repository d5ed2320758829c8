// Connect and the login against the scripted server: every firewall form
// with the exact lines it sends and where each kind of reply leads, the
// whole login conversation with its masked password, the questions to the
// owner, the server kinds of SYST, the initial folder, and the refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/orvex.h"
#include "engine/syst_reply.h"
#include "login_session.h"
#include "support/loopback.h"
#include "support/fake_ftp_server.h"

namespace {

// Drives a TOrvex engine through LoginSession against scripts played by FakeFtpServer and checks
// the commands the server received, the engine's event trace and its fields afterwards. Tables of
// cases feed the parameterised tests; single conversations stand in tests of their own. With a
// scripted server the order is fixed: write the script, call Start, build LoginSession (which
// reads the server's port), change the engine's fields, then Connect. RunUntil then serves the
// message loop until a condition on the trace, the script or the engine holds. Clock and host
// resolver are shared by the whole process, so tests that replace them set them back.
const char* const kTarget = "ftp.example.com";

// ----- The welcome table: each firewall form, each kind of reply -----

struct FormCase {
  // Joined with the reply kind to form the test's name, so it has to stay unique and made of
  // letters and digits, as GoogleTest requires.
  const char* name;
  TOrvexProxyType type;
  // Applied with a firewall form; the None row holds 0 because the test then leaves the port that
  // LoginSession took from the server.
  int targetPort;
  std::string firstLine;  // what goes out after the welcome
  // Where the reply to it leads: the next line, or the error kind.
  std::string after2xx, after3xx;
  // An errNone here goes with a filled after2xx or after3xx. The errorOther column has no line to
  // go with it, so it names a real error in each row.
  FtpError error2xx, error3xx, errorOther;  // errNone: a line follows
};

// Most forms appear with port 21 and with 2121, to show where the port enters the command. For the
// HostUser form, 21 gives "USER ftp.example.com!anna" and 2121 gives "USER
// ftp.example.com:2121!anna"; the HOST, OPEN and SITE lines stay the same for both ports.
const FormCase kForms[] = {
    {"None", proxyNone, 0, "USER anna", "SYST", "PASS secret", errNone, errNone, errLoginFailed},
    {"Host21", proxyHost, 21, "HOST ftp.example.com", "USER anna", "USER anna", errNone, errNone, errServerRefused},
    {"HostOther", proxyHost, 2121, "HOST ftp.example.com", "USER anna", "USER anna", errNone, errNone,
     errServerRefused},
    {"HostUser21", proxyHostUser, 21, "USER ftp.example.com!anna", "SYST", "PASS secret", errNone, errNone,
     errLoginFailed},
    {"HostUserOther", proxyHostUser, 2121, "USER ftp.example.com:2121!anna", "SYST", "PASS secret", errNone, errNone,
     errLoginFailed},
    {"Open21", proxyOpen, 21, "OPEN ftp.example.com", "USER anna", "", errNone, errServerRefused, errServerRefused},
    {"OpenOther", proxyOpen, 2121, "OPEN ftp.example.com", "USER anna", "", errNone, errServerRefused,
     errServerRefused},
    {"Site21", proxySite, 21, "USER fwuser", "SITE ftp.example.com", "PASS fwpass", errNone, errNone, errLoginFailed},
    {"SiteOther", proxySite, 2121, "USER fwuser", "SITE ftp.example.com", "PASS fwpass", errNone, errNone,
     errLoginFailed},
    {"UserSite21", proxyUserSite, 21, "USER anna@ftp.example.com", "SYST", "PASS secret", errNone, errNone,
     errLoginFailed},
    {"UserSiteOther", proxyUserSite, 2121, "USER anna@ftp.example.com:2121", "SYST", "PASS secret", errNone, errNone,
     errLoginFailed},
};

// The first character of name selects the column of FormCase: '2' and '3' have their own, anything
// else falls to errorOther. A new kind has to keep to that.
struct ReplyKind {
  const char* name;
  std::string reply;
};
const ReplyKind kReplyKinds[] = {{"2xx", "230 Go on"}, {"3xx", "331 More please"}, {"Other", "530 Not you"}};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ReplyKind& c, std::ostream* os) { *os << c.name; }

class WelcomeTable : public ::testing::TestWithParam<std::tuple<FormCase, ReplyKind>> {};

// Plays one round: the welcome, the form's first line, one reply. Depending on the row, the engine
// must then send one particular next line or report one particular error.
TEST_P(WelcomeTable, SendsTheFormAndFollowsTheReply) {
  const FormCase& form = std::get<0>(GetParam());
  const ReplyKind& kind = std::get<1>(GetParam());
  // Example: Open21 with "331 More please" takes after3xx, which is empty, and error3xx,
  // errServerRefused, so no second command is expected. Open21 with "230 Go on" gives "USER anna"
  // and errNone.
  const std::string next = kind.name[0] == '2' ? form.after2xx : kind.name[0] == '3' ? form.after3xx : "";
  const FtpError error = kind.name[0] == '2' ? form.error2xx : kind.name[0] == '3' ? form.error3xx : form.errorOther;

  FakeFtpServer server;
  // ExpectAny takes whatever line comes first, so a wrong command does not stop the script; it
  // shows up in the comparison with Commands() further down.
  server.Welcome().ExpectAny().Reply(kind.reply);
  // When a line follows, the server reads it and closes, which ends the case after one step
  // without scripting the rest of the login.
  if (error == errNone) server.ExpectAny().Close();
  server.Start();

  LoginSession l(&server);
  l.ftp.ProxyType = form.type;
  l.ftp.ProxyUsername = "fwuser";
  l.ftp.ProxyPassword = "fwpass";
  // In the direct form the address and port set by LoginSession's constructor already lead to the
  // scripted server, so nothing is changed here.
  if (form.type != proxyNone) {
    // The firewall is the scripted server; the target lies behind it.
    l.ftp.ProxyServer = FakeFtpServer::kAddress;
    l.ftp.ProxyPort = server.Port();
    l.ftp.SetServer(kTarget);
    l.ftp.Port = static_cast<std::uint16_t>(form.targetPort);
  }
  l.ftp.Connect();
  // Waits for both the end of the connection and the end of the script, so that the list of
  // commands compared below is complete.
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.ServerConnected && server.ScriptFinished(); }));
  if (error != errNone) {
    // The error is looked up in the trace after "ready", the line that closes a failed login.
    EXPECT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  }

  // Holds one line or two. Host21 answered with 230 expects "HOST ftp.example.com" and "USER
  // anna"; answered with 530 it expects the HOST line alone.
  std::vector<std::string> expected{form.firstLine};
  if (error == errNone) expected.push_back(next);
  EXPECT_EQ(server.Commands(), expected);
  if (error != errNone) {
    // A refusal is reported with the server's own words and not retried.
    EXPECT_EQ(l.Count(std::string("error ") + FtpErrorName(error) + " " + kind.reply), 1);
    // LoginSession turns AutoRetry on and counts the calls of ReconnectQuestion, so zero means
    // that the engine did not even offer to reconnect after the refusal.
    EXPECT_EQ(l.questions, 0);
    EXPECT_EQ(server.ConnectionCount(), 1);
  }
  // The target is back in Server and Port once the welcome is accepted.
  if (form.type != proxyNone) {
    EXPECT_EQ(l.ftp.Server(), kTarget);
    EXPECT_EQ(l.ftp.Port, form.targetPort);
  }
  EXPECT_FALSE(l.ftp.LoggedIn);
}

// Combine pairs the 11 forms with the 3 reply kinds, which makes 33 tests; a new row in kForms
// adds three more.
INSTANTIATE_TEST_SUITE_P(Forms, WelcomeTable, ::testing::Combine(::testing::ValuesIn(kForms), ::testing::ValuesIn(kReplyKinds)),
                         [](const auto& info) {
                           // The std::string around the first name is needed because two const
                           // char pointers cannot be added. Host21 with 2xx becomes "Host212xx".
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// ----- The later login replies: 2xx, 3xx and other -----

struct ChainCase {
  const char* name;
  TOrvexProxyType type;
  // Played in order ahead of step, to bring the login to the state under test. Acct2xx needs two
  // pairs, USER with 331 and PASS with 332, before ACCT can be sent.
  std::vector<std::pair<std::string, std::string>> before;  // lines and replies up to the step
  std::string step;   // the line whose reply is tested
  std::string reply;
  // Empty when the reply ends the login; the script then stops after that reply, and error names
  // what must be reported.
  std::string next;   // the line that follows, or empty
  FtpError error;     // errNone when a line follows
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// Each step of the login is met with different replies to show where they lead. A 332 to PASS
// leads to ACCT, but a second 332 to ACCT ends in errLoginFailed instead of sending the account
// again. A refused SITE line counts as errCommandFailed, while refused passwords count as
// errLoginFailed.
const ChainCase kChains[] = {
    {"Pass2xx", proxyNone, {{"USER anna", "331 pw"}}, "PASS secret", "230 in", "SYST", errNone},
    {"Pass3xx", proxyNone, {{"USER anna", "331 pw"}}, "PASS secret", "332 acct", "ACCT billing", errNone},
    {"PassOther", proxyNone, {{"USER anna", "331 pw"}}, "PASS secret", "530 no", "", errLoginFailed},
    {"Acct2xx", proxyNone, {{"USER anna", "331 pw"}, {"PASS secret", "332 acct"}}, "ACCT billing", "230 in", "SYST",
     errNone},
    {"Acct3xx", proxyNone, {{"USER anna", "331 pw"}, {"PASS secret", "332 acct"}}, "ACCT billing", "332 again", "",
     errLoginFailed},
    {"AcctOther", proxyNone, {{"USER anna", "331 pw"}, {"PASS secret", "332 acct"}}, "ACCT billing", "530 no", "",
     errLoginFailed},
    {"FirewallPass2xx", proxySite, {{"USER fwuser", "331 pw"}}, "PASS fwpass", "230 in", "SITE ftp.example.com",
     errNone},
    {"FirewallPass3xx", proxySite, {{"USER fwuser", "331 pw"}}, "PASS fwpass", "332 more", "", errLoginFailed},
    {"FirewallPassOther", proxySite, {{"USER fwuser", "331 pw"}}, "PASS fwpass", "530 no", "", errLoginFailed},
    {"Site2xx", proxySite, {{"USER fwuser", "230 in"}}, "SITE ftp.example.com", "200 connected", "USER anna",
     errNone},
    {"Site3xx", proxySite, {{"USER fwuser", "230 in"}}, "SITE ftp.example.com", "331 what", "", errCommandFailed},
    {"SiteOther", proxySite, {{"USER fwuser", "230 in"}}, "SITE ftp.example.com", "500 unknown", "", errCommandFailed},
    {"UserAfterHost", proxyHost, {{"HOST ftp.example.com", "220 target ready"}}, "USER anna", "331 pw", "PASS secret",
     errNone},
    {"UserAfterOpen", proxyOpen, {{"OPEN ftp.example.com", "220 target ready"}}, "USER anna", "530 no", "",
     errLoginFailed},
};

class LoginChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(LoginChain, FollowsTheReply) {
  const ChainCase& c = GetParam();
  FakeFtpServer server;
  server.Welcome();
  // Unlike the welcome table, the script names each line it expects, so a wrong command on the way
  // to the step is caught by Verify.
  for (const auto& [line, reply] : c.before) server.ExpectLine(line).Reply(reply);
  server.ExpectLine(c.step).Reply(c.reply);
  if (!c.next.empty()) server.ExpectLine(c.next).Close();
  server.Start();
  LoginSession l(&server);
  // Set for all rows, so that a 332 can be answered with ACCT without a question to the owner; no
  // OnFtpNeedInfo handler is installed here.
  l.ftp.Account = "billing";
  l.ftp.ProxyType = c.type;
  l.ftp.ProxyUsername = "fwuser";
  l.ftp.ProxyPassword = "fwpass";
  if (c.type != proxyNone) {
    l.ftp.ProxyServer = FakeFtpServer::kAddress;
    l.ftp.ProxyPort = server.Port();
    l.ftp.SetServer(kTarget);
    l.ftp.Port = 21;
  }
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.ServerConnected; }));
  EXPECT_TRUE(server.Verify());
  if (c.error != errNone) {
    // The reported text is the reply to the step itself, not an earlier one: SiteOther expects
    // "error errCommandFailed 500 unknown", although "230 in" came before it.
    EXPECT_EQ(l.Count(std::string("error ") + FtpErrorName(c.error) + " " + c.reply), 1);
    EXPECT_EQ(l.questions, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, LoginChain, ::testing::ValuesIn(kChains),
                         [](const auto& info) { return std::string(info.param.name); });

// The gateway form accepts the connection but has no command to send, so the engine has to end the
// login itself, with a text of its own in place of a server reply.
TEST(Login, GatewayFormSendsNothingAndEndsTheLogin) {
  FakeFtpServer server;
  server.Welcome().StaySilent();
  server.Start();
  LoginSession l(&server);
  l.ftp.ProxyType = proxyGateway;
  l.ftp.ProxyServer = FakeFtpServer::kAddress;
  l.ftp.ProxyPort = server.Port();
  l.ftp.SetServer(kTarget);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  // An empty list shows that not even a USER line went out after the welcome.
  EXPECT_TRUE(server.Commands().empty());
  EXPECT_EQ(l.Count("error errLoginFailed Login refused: the gateway firewall form has no login commands"), 1);
  EXPECT_EQ(l.questions, 0);
}

// A firewall address of blanks counts as none. The engine connects to the server and port
// LoginSession set, sends the plain "USER anna" and puts ProxyType back to proxyNone, which the
// check after the wait reads.
TEST(Login, BlankFirewallMeansTheDirectForm) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("530 no");
  server.Start();
  LoginSession l(&server);
  l.ftp.ProxyType = proxyHost;
  l.ftp.ProxyServer = "  ";
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.ServerConnected; }));
  EXPECT_EQ(l.ftp.ProxyType, proxyNone);
  EXPECT_TRUE(server.Verify());
}

// ----- The whole conversation -----

void ScriptFullLogin(FakeFtpServer& server) {
  // Fits an engine whose server kind is still to be detected, since SYST is part of it. REST 0
  // comes twice; the trace in the next test shows the resume message after the first.
  server.Welcome()
      .Expect("USER anna").Reply("331 Password please")
      .Expect("PASS secret").Reply("230 Welcome")
      .Expect("SYST").Reply("215 UNIX Type: L8")
      .Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 Restarting at 0")
      .Expect("REST 0").Reply("350 Restarting at 0")
      .Expect("PWD").Reply("257 \"/home/anna\" is the current directory");
}

// Compares the full list of events, so an additional, missing or reordered line fails the test.
// Note that "ready" comes before "loggedin".
TEST(Login, WholeConversationWithTheMaskedPassword) {
  FakeFtpServer server;
  ScriptFullLogin(server);
  server.Start();
  LoginSession l(&server);
  int loggedInListeners = 0;
  l.ftp.AddNotifyListener(ngLoggedIn, [&](plat::TObject*) { ++loggedInListeners; });
  // Asks for 300, while the check below reads back 120: an interval that long is not taken as
  // given.
  l.ftp.SetNoopInterval(300);
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_TRUE(server.Verify());
  // Events() leaves out the "received " lines, whose split depends on how the network delivers the
  // text. The row of asterisks is the same for PASS here and for ACCT in the account test,
  // although "secret" and "billing" differ in length.
  EXPECT_EQ(l.Events(), (Trace{
                            "info infoConnected 127.0.0.1",
                            "sent USER anna",
                            "sent PASS ***************",
                            "sent SYST",
                            "sent TYPE I",
                            "sent REST 0",
                            "info infoCanResume This site can resume broken downloads/uploads",
                            "sent REST 0",
                            "sent PWD",
                            "info infoLoggedIn Logged in",
                            "ready",
                            "loggedin",
                        }));
  EXPECT_EQ(l.ftp.ServerType, ftpstUNIX);
  EXPECT_TRUE(l.ftp.CanResume);
  EXPECT_EQ(l.ftp.CurrentDirectory, "/home/anna");
  EXPECT_EQ(l.ftp.Operation, opIdle);
  EXPECT_FALSE(l.ftp.Busy);
  EXPECT_TRUE(l.ftp.LoginDone);
  EXPECT_EQ(l.ftp.NoopInterval(), 120);
  EXPECT_TRUE(l.ftp.KeepAliveTimer->Enabled());
  EXPECT_EQ(loggedInListeners, 1);
  // Goes through the raw trace and not Events(), so the received lines are searched for the
  // password as well.
  for (const std::string& line : l.s.trace) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// A preliminary reply where it means nothing, and a reply that no command
// asked for, are dropped: every later command still gets its own reply.
TEST(Login, StrayRepliesNeverShiftTheConversation) {
  const struct Case {
    const char* name;
    std::function<void(FakeFtpServer&)> script;
  } cases[] = {
      {"preliminary reply to SYST",
       [](FakeFtpServer& f) {
         // If the 120 were taken as the answer to SYST, the server kind would not come out as
         // UNIX, and the 215 would be left to answer TYPE I.
         f.Welcome().Expect("USER anna").Reply("331 Password please").Expect("PASS secret").Reply("230 Welcome")
             .Expect("SYST").Reply("120 please wait").Reply("215 UNIX Type: L8");
       }},
      {"final reply read with the greeting",
       [](FakeFtpServer& f) {
         // The greeting and a 226 go out in one piece. Were the 226 kept as the reply to USER, the
         // 2xx would count as a finished login and PASS would not be sent.
         f.SendRaw("220 hostile ready\r\n226 Transfer complete\r\n").Expect("USER anna").Reply("331 Password please")
             .Expect("PASS secret").Reply("230 Welcome").Expect("SYST").Reply("215 UNIX Type: L8");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    c.script(server);
    server.Expect("TYPE I").Reply("200 Type set to I")
        .Expect("REST 0").Reply("350 Restarting at 0").Expect("REST 0").Reply("350 Restarting at 0")
        .Expect("PWD").Reply("257 \"/home/anna\" is the current directory");
    server.Start();
    LoginSession l(&server);
    ASSERT_TRUE(l.ConnectAndWait());
    EXPECT_TRUE(server.Verify());
    // These fields come from three different replies, to SYST, REST and PWD, so a conversation
    // shifted by one reply shows in at least one of them.
    EXPECT_EQ(l.ftp.ServerType, ftpstUNIX);
    EXPECT_TRUE(l.ftp.CanResume);
    EXPECT_EQ(l.ftp.CurrentDirectory, "/home/anna");
    EXPECT_EQ(l.Count("sent PASS ***************"), 1);
  }
}

TEST(Login, HostNameIsLookedUpFirst) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("530 no");
  server.Start();
  LoginSession l(&server);
  // Replaces the address but keeps the scripted server's port, so the lookup of "localhost" still
  // has to end at that server.
  l.ftp.SetServer("localhost");
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.ServerConnected; }));
  const Trace events = l.Events();
  // Guards the three index accesses that follow; a shorter trace stops the test here instead of
  // reading past its end.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "info infoResolving localhost");
  EXPECT_EQ(events[1], "info infoResolved 127.0.0.1");
  EXPECT_EQ(events[2], "info infoConnected 127.0.0.1");
}

// A 230 to USER finishes the login without PASS. Both REST probes are refused with 502, which must
// not fail the login: CanResume becomes false, and the owner is told once, not twice.
TEST(Login, UserAcceptedAtOnceSendsNoPassword) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("USER anna").Reply("230 Anonymous welcome")
      .Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("502 No")
      .Expect("REST 0").Reply("502 No")
      .Expect("PWD").Reply("257 \"/\"");
  server.Start();
  LoginSession l(&server);
  l.ftp.ServerType = ftpstUNIX;  // known: no SYST
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_TRUE(server.Verify());
  EXPECT_FALSE(l.ftp.CanResume);
  EXPECT_EQ(l.Count("info infoCannotResume This site cannot resume broken downloads/uploads"), 1);
  EXPECT_EQ(l.ftp.CurrentDirectory, "/");
}

// A 332 to PASS makes the engine ask for the account, as Account is blank. The refused SYST does
// not stop the login either; it leaves the kind at ftpstDefault.
TEST(Login, AccountAskedWhenThePasswordNeedsOne) {
  FakeFtpServer server;
  server.Welcome()
      .Expect("USER anna").Reply("331 Password")
      .Expect("PASS secret").Reply("332 Account please")
      .Expect("ACCT billing").Reply("230 In")
      .Expect("SYST").Reply("502 No SYST")
      .Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 ok")
      .Expect("REST 0").Reply("350 ok")
      .Expect("PWD").Reply("257 \"/\"");
  server.Start();
  LoginSession l(&server);
  std::vector<TOrvexInfoNeeded> asked;
  // Records each question, so the comparison below also proves that the name and password
  // LoginSession had already set were not asked for.
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
    asked.push_back(need);
    if (need == needAccount) value = "billing";
  };
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(asked, (std::vector<TOrvexInfoNeeded>{needAccount}));
  EXPECT_EQ(l.ftp.Account, "billing");  // kept for later logins
  EXPECT_EQ(l.ftp.ServerType, ftpstDefault);
  EXPECT_EQ(l.Count("sent ACCT ***************"), 1);
}

TEST(Login, MissingUserAndPasswordAreAskedFor) {
  FakeFtpServer server;
  // The 530 ends the conversation right after PASS; the questions have been answered by then and
  // the rest of the login needs no script.
  server.Welcome().Expect("USER bob").Reply("331 pw").Expect("PASS hunter2").Reply("530 no");
  server.Start();
  LoginSession l(&server);
  l.ftp.Username.clear();
  l.ftp.Password.clear();
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
    value = need == needUsername ? "bob" : need == needPassword ? "hunter2" : "";
  };
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.ServerConnected; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.ftp.Username, "bob");
}

// LoginSession without a server leaves the engine's address unset. The handler does not touch the
// value, which stands for an owner who gives no answer.
TEST(Login, BlankServerAskedForAndEmptyAnswerEndsTheLogin) {
  LoginSession l;
  bool asked = false;
  // Assigned anew at each question, so a later question about something else would turn it back to
  // false.
  l.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string&) { asked = need == needServer; };
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_TRUE(asked);
  // No connection was begun, so "Disconnected" and "quit" are absent here. The error line ends in
  // a blank because no text follows the error's name.
  EXPECT_EQ(l.Events(), (Trace{"error errNoServer ", "ready"}));
}

TEST(Login, PreliminaryWelcomeWaitsForTheGreeting) {
  FakeFtpServer server;
  // The 120 announces a greeting still to come. USER has to wait for the 220, which follows after
  // a pause of 50.
  server.Reply("120 Ready in a moment").Pause(50).Reply("220 Ready").Expect("USER anna").Reply("530 no");
  server.Start();
  LoginSession l(&server);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return server.ScriptFinished() && !l.ftp.ServerConnected; }));
  EXPECT_TRUE(server.Verify());
}

TEST(Login, RefusedWelcomeIsReportedAndNotRetried) {
  FakeFtpServer server;
  // AcceptNext and the second Welcome would serve another connection, so an unwanted retry would
  // succeed and show up in ConnectionCount.
  server.Reply("421 Too many users").Close().AcceptNext().Welcome();
  server.Start();
  LoginSession l(&server);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  // The condition is always false, so this simply serves the loop for another 100 ms to let a late
  // retry or event appear; the result is ignored on purpose.
  l.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(l.Events(), (Trace{"info infoConnected 127.0.0.1", "error errServerRefused 421 Too many users",
                               "info infoDisconnected Disconnected", "quit", "ready"}));
  EXPECT_EQ(l.questions, 0);
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_FALSE(l.ftp.ServerConnected);
}

TEST(Login, WrongPasswordIsReportedWithTheServersWords) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("331 pw").Expect("PASS secret").Reply("530 Login incorrect.");
  server.Start();
  LoginSession l(&server);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_EQ(l.Count("error errLoginFailed 530 Login incorrect."), 1);
  // A refused password must give one error, without a second report about the connection that ends
  // after it.
  EXPECT_EQ(l.Count("error errConnectionReset "), 0);
  EXPECT_EQ(l.questions, 0);
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_FALSE(l.ftp.LoggedIn);
  EXPECT_FALSE(l.ftp.ErrorTrapped);
}

// ----- Unsafe values -----

struct UnsafeCase {
  const char* name;
  // Puts one bad value into the engine. It runs after LoginSession has filled in its own server,
  // name and password, which would otherwise overwrite it.
  std::function<void(TOrvex&)> set;
};

void PrintTo(const UnsafeCase& c, std::ostream* os) { *os << c.name; }

class UnsafeValues : public ::testing::TestWithParam<UnsafeCase> {};

// The values are checked ahead of connecting: the trace has no "infoConnected" line and the server
// counts no connection. A line break inside a value would otherwise end the command early and
// start another one, such as DELE.
TEST_P(UnsafeValues, AreRefusedBeforeAnythingIsSent) {
  FakeFtpServer server;
  server.Welcome().StaySilent();
  server.Start();
  LoginSession l(&server);
  l.ftp.ProxyType = proxySite;
  GetParam().set(l.ftp);
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_EQ(l.Events(),
            (Trace{"error errLoginFailed Login refused: a user name, password, account or server holds a line break or a "
                   "NUL byte",
                   "ready"}));
  EXPECT_EQ(server.ConnectionCount(), 0);
}

// The NUL row passes the length 7 to std::string; without it the string would stop at the NUL and
// hold just "se", a harmless value.
INSTANTIATE_TEST_SUITE_P(
    Fields, UnsafeValues,
    ::testing::Values(UnsafeCase{"UserCr", [](TOrvex& f) { f.Username = "anna\rDELE x"; }},
                      UnsafeCase{"UserLf", [](TOrvex& f) { f.Username = "anna\nDELE x"; }},
                      UnsafeCase{"PasswordNul", [](TOrvex& f) { f.Password = std::string("se\0cret", 7); }},
                      UnsafeCase{"Account", [](TOrvex& f) { f.Account = "a\r\nQUIT"; }},
                      UnsafeCase{"FirewallUser", [](TOrvex& f) { f.ProxyUsername = "fw\nx"; }},
                      UnsafeCase{"FirewallPassword", [](TOrvex& f) { f.ProxyPassword = "fw\rx"; }},
                      UnsafeCase{"Server", [](TOrvex& f) { f.SetServer("ftp.example.com\r\nSITE x"); }},
                      UnsafeCase{"FirewallServer", [](TOrvex& f) { f.ProxyServer = "127.0.0.1\nx"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the bad value comes from the owner's answer in the middle of the login, after the checks on
// Connect have passed. USER is already out, so the list of commands must stop there, with no PASS.
TEST(Login, UnsafeAnswerToAQuestionEndsTheLoginUnsent) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("331 pw").StaySilent();
  server.Start();
  LoginSession l(&server);
  l.ftp.Password.clear();
  l.ftp.OnFtpNeedInfo = [](plat::TObject*, TOrvexInfoNeeded, std::string& value) { value = "pw\r\nDELE x"; };
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER anna"}));
  EXPECT_EQ(
      l.Count("error errLoginFailed Login refused: a user name, password, account or server holds a line break or a NUL byte"),
      1);
  EXPECT_EQ(l.questions, 0);
}

// ----- Server kinds -----

struct SystCase {
  const char* reply;
  TOrvexServerType type;
};

void PrintTo(const SystCase& c, std::ostream* os) { *os << c.reply; }

class SystTable : public ::testing::TestWithParam<SystCase> {};

// Calls the parser directly with the whole reply line, code included; no server or engine is
// involved.
TEST_P(SystTable, NamesTheKind) { EXPECT_EQ(ServerTypeFromSystReply(GetParam().reply), GetParam().type) << GetParam().reply; }

// Some rows guard the choice between overlapping names: "UNIX emulated by BSD" is UNIX, and VM/VPS
// is kept apart from VM/CMS. Without a name generator GoogleTest numbers these tests by position,
// so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, SystTable,
    ::testing::Values(SystCase{"215 UNIX Type: L8", ftpstUNIX}, SystCase{"215 HP3000 release", ftpstHP3000},
                      SystCase{"215 MPE/iX", ftpstHP3000}, SystCase{"215 AS400", ftpstAS400},
                      SystCase{"215 AS/400", ftpstAS400}, SystCase{"215 OS/400 is the system", ftpstAS400},
                      SystCase{"215 OS-400", ftpstAS400}, SystCase{"215 os400", ftpstAS400},
                      SystCase{"215 OS2", ftpstOS2}, SystCase{"215 OS/2 Warp", ftpstOS2},
                      SystCase{"215 BSD-199506", ftpstBSD}, SystCase{"215 SunOS 5", ftpstSunOS},
                      SystCase{"215 CLIX", ftpstClix}, SystCase{"215 ULTRIX", ftpstULTRIX},
                      SystCase{"215 MVS is the operating system of this server", ftpstMVS},
                      SystCase{"215 QVT/Net", ftpstQVT}, SystCase{"215 NCSA Telnet", ftpstNCSA},
                      SystCase{"215 WFTPD", ftpstWFTPD}, SystCase{"215 Windows_NT version 4.0", ftpstMSFTP},
                      SystCase{"215 Chameleon", ftpstChameleon}, SystCase{"215 VMS MultiNet V4.3", ftpstVmsMultinet},
                      SystCase{"215 VMS UCX", ftpstVmsUcx}, SystCase{"215 VM/VPS", ftpstVMVPS},
                      SystCase{"215 VM/CMS", ftpstVM}, SystCase{"215 UNIX emulated by BSD", ftpstUNIX},
                      SystCase{"215 Something else", ftpstDefault}, SystCase{"215", ftpstDefault},
                      // The code and its blank are skipped: "UNIX" there is no name.
                      SystCase{"UNIX", ftpstDefault}));

struct ProbeCase {
  const char* name;
  // The kind set before Connect; ftpstAutoDetect leaves it to the welcome text and SYST.
  TOrvexServerType preset;
  std::string welcome, systReply;
  // False when the kind is already known from the preset or the welcome. systReply is then unused,
  // and a SYST line sent anyway would meet a script that expects TYPE I.
  bool systSent;
  TOrvexServerType result;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ServerKindAtLogin : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ServerKindAtLogin, ComesFromSystOrHints) {
  const ProbeCase& c = GetParam();
  FakeFtpServer server;
  server.Reply(c.welcome).Expect("USER anna").Reply("230 ok");
  if (c.systSent) server.Expect("SYST").Reply(c.systReply);
  server.Expect("TYPE I").Reply("200 Type set to I").Expect("REST 0").Reply("350 ok").Expect("REST 0").Reply("350 ok")
      .Expect("PWD").Reply("257 \"/\"");
  server.Start();
  LoginSession l(&server);
  l.ftp.ServerType = c.preset;
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.ftp.ServerType, c.result);
}

// NetTermHint and Preset get nearly the same welcome. With auto-detection it gives ftpstNetTerm,
// while the preset ftpstServU stays as it was, so a hint does not override the owner's choice.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerKindAtLogin,
    ::testing::Values(ProbeCase{"Unix", ftpstAutoDetect, "220 ready", "215 UNIX Type: L8", true, ftpstUNIX},
                      ProbeCase{"Refused", ftpstAutoDetect, "220 ready", "502 Command not implemented", true, ftpstDefault},
                      ProbeCase{"NetTermHint", ftpstAutoDetect, "220 NetTerm FTP server ready", "", false, ftpstNetTerm},
                      ProbeCase{"ChameleonHint", ftpstAutoDetect, "220 CHAMELEON FTP SERVER", "", false, ftpstChameleon},
                      ProbeCase{"Preset", ftpstServU, "220 NetTerm FTP server", "", false, ftpstServU}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- The initial folder -----

struct FolderCase {
  const char* name;
  TOrvexServerType type;
  std::string initial;  // empty: no CWD
  std::string cwdReply;
  std::string pwdReply;  // empty: no PWD expected
  std::string folder;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class InitialFolder : public ::testing::TestWithParam<FolderCase> {};

// The folder comes from the quoted name in the CWD reply if there is one, otherwise from PWD. A
// refused CWD does not fail the login; PWD then tells where the session really is.
TEST_P(InitialFolder, ComesFromCwdOrPwd) {
  const FolderCase& c = GetParam();
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("230 ok").Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 ok").Expect("REST 0").Reply("350 ok");
  // The expected line is "CWD /pub" for "/pub/" as well, so the closing slash has to be gone
  // before the command is sent.
  if (!c.initial.empty()) server.ExpectLine("CWD " + std::string("/pub")).Reply(c.cwdReply);
  if (!c.pwdReply.empty()) server.Expect("PWD").Reply(c.pwdReply);
  server.Start();
  LoginSession l(&server);
  l.ftp.ServerType = c.type;
  l.ftp.InitialDirectory = c.initial;
  l.ftp.SetInitialDirOnLogin = !c.initial.empty();
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.ftp.CurrentDirectory, c.folder);
}

// How the quoted name is changed depends on the server kind. For UNIX, "C:\data" becomes "C:/data"
// with its drive kept; for NetTerm, "C:\data\web" becomes "/data/web"; for ServU, "/C:/data"
// becomes "/data". A reply without quotes, or an HP3000 reply that names the session, gives an
// empty folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialFolder,
    ::testing::Values(
        FolderCase{"CwdNamesIt", ftpstUNIX, "/pub/", "250 \"/pub\" is current", "", "/pub"},
        FolderCase{"CwdThenPwd", ftpstUNIX, "/pub/", "250 CWD command successful.", "257 \"/pub\"", "/pub"},
        FolderCase{"CwdRefused", ftpstUNIX, "/pub", "550 No such folder", "257 \"/home/anna\"", "/home/anna"},
        FolderCase{"PwdWithoutQuote", ftpstUNIX, "", "", "257 somewhere", ""},
        FolderCase{"PwdBackslashes", ftpstUNIX, "", "", "257 \"C:\\data\"", "C:/data"},
        FolderCase{"ServUDrive", ftpstServU, "", "", "257 \"/C:/data\"", "/data"},
        FolderCase{"NetTermDrive", ftpstNetTerm, "", "", "257 \"C:\\data\\web\"", "/data/web"},
        FolderCase{"Hp3000Session", ftpstHP3000, "", "", "257 \"MGR.SYS\" is your Current Session", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Login, Hp3000FolderComesFromTheFirstLine) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("230 ok").Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 ok").Expect("REST 0").Reply("350 ok");
  // Both lines hold a quoted text. The folder must come from the first, with its backslash turned
  // into a slash; taking the last line would give "x".
  server.Expect("PWD").ReplyLines({"257-\"ACCT\\GROUP\" is the folder", "257 \"x\" is the current session"});
  server.Start();
  LoginSession l(&server);
  l.ftp.ServerType = ftpstHP3000;
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_EQ(l.ftp.CurrentDirectory, "ACCT/GROUP");
}

TEST(Login, RefusedPwdIsReportedAndTheConnectionStays) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("230 ok").Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 ok").Expect("REST 0").Reply("350 ok");
  // NOOP is scripted behind the refused PWD to prove that the connection still carries commands
  // after the error.
  server.Expect("PWD").Reply("550 PWD not allowed").Expect("NOOP").Reply("200 still here");
  server.Start();
  LoginSession l(&server);
  l.ftp.ServerType = ftpstUNIX;
  // The login counts as complete even though PWD was refused; the folder just stays empty.
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_EQ(l.Count("error errCommandFailed 550 PWD not allowed"), 1);
  EXPECT_TRUE(l.ftp.ServerConnected);
  EXPECT_TRUE(l.ftp.Connected);
  EXPECT_EQ(l.ftp.CurrentDirectory, "");
  l.ftp.Quote("NOOP");
  ASSERT_TRUE(l.RunUntil([&] { return !l.ftp.Busy; }));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(Login, UnsafeInitialFolderIsReportedAndNotSent) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Reply("230 ok").Expect("TYPE I").Reply("200 Type set to I")
      .Expect("REST 0").Reply("350 ok").Expect("REST 0").Reply("350 ok");
  // The script has no CWD line, so the bad folder must be skipped and PWD sent next. Unlike a bad
  // user name, it costs an error message but not the login.
  server.Expect("PWD").Reply("257 \"/\"");
  server.Start();
  LoginSession l(&server);
  l.ftp.ServerType = ftpstUNIX;
  l.ftp.InitialDirectory = "/pub\r\nDELE x";
  l.ftp.SetInitialDirOnLogin = true;
  ASSERT_TRUE(l.ConnectAndWait());
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(l.Count("error errCommandFailed Initial folder refused: it holds a line break or a NUL byte"), 1);
}

// ----- Time-outs -----

TEST(Login, ServerThatNeverGreetsEndsWithTheTimeOut) {
  FakeFtpServer server;
  server.StaySilent();
  server.Start();
  LoginSession l(&server);
  // Has to come before the start time is read and before Connect, so that both the measurement and
  // the engine's waits use the fake clock.
  l.UseFakeClock();
  const std::uint64_t start = l.NowMs();
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }));
  // Measured on the fake clock: at least 20 seconds have to pass with the TimeOut the engine
  // starts with, although the test itself waits far less.
  EXPECT_GE(l.NowMs() - start, 20000u);
  EXPECT_EQ(l.Count("error errTimedOut Connection timed out"), 1);
  EXPECT_EQ(l.questions, 0);
  EXPECT_FALSE(l.ftp.ServerConnected);
  EXPECT_TRUE(server.Commands().empty());
}

// ----- Every failed login ends the same way -----

// However the login fails, the owner learns that it is over: the error,
// then "Disconnected", OnFtpQuit and OnFtpReady, once each, and nothing
// after them.
TEST(Login, EveryFailedLoginEndsWithTheErrorThenDisconnectedQuitAndReady) {
  struct Case {
    const char* name;
    std::function<void(FakeFtpServer&)> script;  // empty: no server is reached
    std::function<void(LoginSession&)> aim;      // where the engine connects, when not to the server
    std::string error;
    bool fakeClock = false;
  };
  testsupport::HeldLookups held;
  // Filled in by RefusingLoopbackPort and used by the "connect refused" case. The descriptor it
  // returns stays open until the loop is over and is closed at the end of the test.
  std::uint16_t refusing = 0;
  const int holder = testsupport::RefusingLoopbackPort(&refusing);
  ASSERT_GE(holder, 0);
  const std::vector<Case> cases = {
      {"lookup fails", nullptr,
       [](LoginSession& l) {
         // Replaces the resolver for the whole process with one that returns an error and adds no
         // address; the end of each round takes it out again.
         plat::SetHostResolver([](const std::string&, std::vector<std::uint32_t>&) { return 11001; });
         l.ftp.SetServer("no.such.host");
       },
       "error errResolveFailed Address resolution error"},
      {"connect refused", nullptr,
       [&](LoginSession& l) {
         l.ftp.SetServer("127.0.0.1");
         l.ftp.Port = refusing;
       },
       "error errConnectionRefused Connection Refused"},
      {"countdown runs out", nullptr,
       [&](LoginSession& l) {
         plat::SetHostResolver(held.Answer(0, {testsupport::Ipv4("127.0.0.1")}));
         l.ftp.SetServer("slow.example");
       },
       "error errTimedOut Connection timed out", true},
      {"welcome refused", [](FakeFtpServer& f) { f.Reply("421 Too many users").StaySilent(); }, nullptr,
       "error errServerRefused 421 Too many users"},
      {"login refused",
       [](FakeFtpServer& f) { f.Welcome().Expect("USER anna").Reply("530 Login incorrect.").StaySilent(); }, nullptr,
       "error errLoginFailed 530 Login incorrect."},
      {"server never greets", [](FakeFtpServer& f) { f.StaySilent(); }, nullptr,
       "error errTimedOut Connection timed out", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    if (c.script) {
      c.script(server);
      server.Start();
    }
    // Cases without a script get no server, so the address must come from their aim function.
    LoginSession l(c.script ? &server : nullptr);
    if (c.fakeClock) l.UseFakeClock();
    if (c.aim) c.aim(l);
    l.ftp.Connect();
    ASSERT_TRUE(l.RunUntil([&] { return l.Count("ready") == 1; }, std::chrono::seconds(10)));
    // ... and nothing follows.
    if (c.fakeClock)
      l.RunFor(30000);
    else
      l.RunUntil([] { return false; }, std::chrono::milliseconds(200));
    Trace events = l.Events();
    // Needed before end() - 4 is formed below, which would point in front of the first element of
    // a shorter trace.
    ASSERT_GE(events.size(), 4u) << ::testing::PrintToString(events);
    // Compares just the last four events, as what leads up to them differs: a refused login has
    // "infoConnected" and "sent USER anna" before them, a failed lookup has neither.
    EXPECT_EQ(Trace(events.end() - 4, events.end()),
              (Trace{c.error, "info infoDisconnected Disconnected", "quit", "ready"}))
        << ::testing::PrintToString(events);
    EXPECT_EQ(l.Count("ready"), 1);
    EXPECT_EQ(l.Count("loggedin"), 0);
    EXPECT_EQ(l.questions, 0);
    EXPECT_FALSE(l.ftp.ServerConnected);
    EXPECT_FALSE(l.ftp.LoggedIn);
    EXPECT_FALSE(l.ftp.Busy);
    // Goes back to the default resolver so that the next case does not inherit this one's answers.
    plat::SetHostResolver(nullptr);
  }
  held.Release();
  close(holder);
}

// A greeting that comes one byte a second keeps the inactivity watch happy
// for ever; the reply's own deadline ends it after TimeOut seconds. The
// server sends each byte once the engine has read the one before, and each
// read moves the clock on by a second.
TEST(Login, GreetingDribbledByteByByteTimesOut) {
  plat::FakeClock clock(1000, 2000);
  // Set by hand and not through UseFakeClock: LoginSession's own fake stays null, so RunUntil
  // serves the loop in steps of 10 ms instead of letting time jump to the next timer. Time then
  // moves only through the Advance call in the listener.
  plat::SetClock(&clock);
  {
    const std::string greeting = "220 a greeting that comes one byte a second\r\n";
    // Atomic because the server's Do steps wait on them while the listener, run from the message
    // loop, counts up.
    std::atomic<int> reads{0};
    std::atomic<bool> over{false};
    FakeFtpServer server;
    int sent = 0;
    for (char c : greeting) {
      // The capture gives each step its own number: the first byte's step waits until reads is 1,
      // the second's until it is 2. After the loop, sent is the length of the greeting, 45.
      server.SendRaw(std::string(1, c)).Do([&reads, &over, n = ++sent] {
        // A limit in real time, as the fake clock stands still while no byte is read; it keeps a
        // step from waiting for ever if the engine stops reading.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (reads < n && !over && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      });
    }
    server.StaySilent();
    server.Start();
    LoginSession l(&server);
    l.ftp.TimeOut = 5;
    // A read with bytes: the unfinished greeting has grown (received text
    // is told once its line is whole).
    std::size_t partial = 0;
    l.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string& text) {
      if (info != infoReceived) return;
      const std::size_t now = l.ftp.PartialLineLength();
      // No text and an unchanged partial line means that no byte arrived; counting such a call
      // would move the clock without a read.
      if (text.empty() && now == partial) return;
      partial = now;
      clock.Advance(1000);
      // Raised after the clock has moved, since this releases the server's next byte; the other
      // way round, that byte could arrive before its second has passed.
      ++reads;
    });
    const std::uint64_t start = clock.NowMs();
    l.ftp.Connect();
    // Also stops once all bytes are read, so an engine that misses the deadline fails the checks
    // below quickly instead of using up the 20 seconds.
    l.RunUntil([&] { return l.Count("ready") >= 1 || reads >= sent; }, std::chrono::seconds(20));
    // Frees a Do step that is still waiting for a read, so the server does not have to sit out its
    // 3 seconds when it is torn down.
    over = true;
    EXPECT_EQ(l.Count("error errTimedOut Connection timed out"), 1);
    EXPECT_LT(reads, sent);
    // The limit is 5 seconds of TimeOut plus room for two reads of one second each. Together with
    // reads < sent it shows that the deadline ended the wait, not the end of the greeting.
    EXPECT_LE(clock.NowMs() - start, 7000u);
    EXPECT_FALSE(l.ftp.ServerConnected);
    EXPECT_TRUE(server.Commands().empty());
  }
  // Comes after the inner block, so the session and the server are gone before the clock they ran
  // on is taken away.
  plat::SetClock(nullptr);
}

TEST(Login, RefusedConnectIsReported) {
  LoginSession l;
  std::uint16_t port = 0;
  // The descriptor is held until the end of the test, so the port stays reserved while the engine
  // tries to connect to it.
  int holder = testsupport::RefusingLoopbackPort(&port);
  ASSERT_GE(holder, 0);
  l.ftp.SetServer("127.0.0.1");
  l.ftp.Port = port;
  l.ftp.Connect();
  ASSERT_TRUE(l.RunUntil([&] { return l.Count("error errConnectionRefused Connection Refused") == 1; }));
  // AutoRetry is on in LoginSession, yet a refused first connect must not lead to the reconnect
  // question.
  EXPECT_EQ(l.questions, 0);
  EXPECT_FALSE(l.ftp.ServerConnected);
  close(holder);
}

}  // namespace
