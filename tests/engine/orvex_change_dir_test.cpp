// Changing the remote folder against the scripted server: the CWD line
// built from the folder, the folder learnt from the CWD or PWD reply
// (quoted, with doubled quotes, or hostile), refusals, and folder names
// that must never reach the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

namespace {

using namespace std::string_literals;

// Compares the start of the line only: "sent" matches any line for a sent command, and an error
// can be found without its full text.
bool Holds(const std::vector<std::string>& trace, const std::string& prefix) {
  return std::any_of(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Keeps the events whose order is compared and drops the sent, received and info lines, which the
// server's command list and the other checks cover.
std::vector<std::string> Events(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& l : trace)
    if (l.rfind("error ", 0) == 0 || l == "ready" || l == "dirchanged" || l == "busy") out.push_back(l);
  return out;
}

struct CwdCase {
  const char* name;
  std::string folder;
  TOrvexServerType type;
  std::string before;       // CurrentDirectory before
  std::string cwdLine;      // what must be sent
  std::string cwdReply;
  std::string pwdReply;     // empty: no PWD expected
  std::string after;        // CurrentDirectory after
  std::string error;        // "" or the error line's start
};

// Each row runs one ChangeDir against a fresh server. "/pub/" goes out as "CWD /pub", and since
// the 250 quotes the folder no PWD follows. "ACCT" on an HP3000 below "/SYS" becomes "CWD
// /SYS/ACCT". The PWD reply with ""q"" yields a folder holding "q". For Serv-U the drive in
// "/C:/data" is dropped when it comes from PWD and kept when it comes from CWD.
TEST(ChangeDir, FolderLinesAndReplies) {
  const CwdCase cases[] = {
      {"absolute, quoted 250", "/pub/", ftpstUNIX, "/", "CWD /pub", "250 \"/pub\" is current directory", "", "/pub", ""},
      {"250 then PWD", "sub", ftpstUNIX, "/pub", "CWD sub", "250 Directory changed", "257 \"/pub/sub\" is current directory", "/pub/sub", ""},
      {"blank folder is root", "   ", ftpstUNIX, "/pub", "CWD /", "250 ok", "257 \"/\"", "/", ""},
      {"empty folder is root", "", ftpstUNIX, "/pub", "CWD /", "250 ok", "257 \"/\"", "/", ""},
      {"doubled quotes", "/a \"q\" b", ftpstUNIX, "/", "CWD /a \"q\" b", "250 ok", "257 \"/a \"\"q\"\" b\" is current", "/a \"q\" b", ""},
      {"names with blanks and UTF-8", "/my files/ünï", ftpstUNIX, "/", "CWD /my files/ünï", "250 ok", "257 \"/my files/ünï\"", "/my files/ünï", ""},
      {"HP3000 relative", "ACCT", ftpstHP3000, "/SYS", "CWD /SYS/ACCT", "250 ok", "257 \"/SYS/ACCT\"", "/SYS/ACCT", ""},
      {"HP3000 without folder", "ACCT", ftpstHP3000, "", "CWD /ACCT", "250 ok", "257 \"/ACCT\"", "/ACCT", ""},
      {"Serv-U drive from PWD", "data", ftpstServU, "/", "CWD data", "250 ok", "257 \"/C:/data\"", "/data", ""},
      {"Serv-U drive from CWD kept", "data", ftpstServU, "/", "CWD data", "250 \"/C:/data\" ok", "", "/C:/data", ""},
      {"PWD without quotes", "sub", ftpstUNIX, "/pub", "CWD sub", "250 ok", "257 somewhere", "", ""},
      // Hostile 257 replies: nothing of the comment becomes the folder.
      {"257 never closed", "sub", ftpstUNIX, "/pub", "CWD sub", "250 ok", "257 \"/pub/sub is current", "", ""},
      {"250 with broken quote asks PWD", "sub", ftpstUNIX, "/pub", "CWD sub", "250 \"broken", "257 \"/pub/sub\"", "/pub/sub", ""},
      // Refusals.
      {"CWD refused keeps folder", "missing", ftpstUNIX, "/pub", "CWD missing", "550 No such directory", "", "/pub",
       "error errAccessDenied Access denied or file not found"},
      {"PWD refused keeps folder", "sub", ftpstUNIX, "/pub", "CWD sub", "250 ok", "500 no PWD", "/pub", "error errCommandFailed"},
  };
  for (const CwdCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().ExpectLine(c.cwdLine).Reply(c.cwdReply);
    // PWD is scripted only for rows that need it; in the others a PWD would raise the command
    // count checked below from 1 to 2.
    if (!c.pwdReply.empty()) server.ExpectLine("PWD").Reply(c.pwdReply);
    EngineSession s(server);
    // The script holds no login, so the state after one is set by hand.
    s.ftp.LoggedIn = true;
    s.ftp.ServerType = c.type;
    s.ftp.CurrentDirectory = c.before;
    s.ftp.ChangeDir(c.folder);
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    // A few more rounds of the loop let a surplus event or command turn up before the checks.
    s.RunRounds(3);
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(server.Commands().size(), c.pwdReply.empty() ? 1u : 2u);
    EXPECT_EQ(s.ftp.CurrentDirectory, c.after);
    // A refused change ends like a good one, with ready and then dirchanged; the error comes
    // between busy and ready.
    std::vector<std::string> expected{"busy"};
    if (!c.error.empty()) expected.push_back("error");
    expected.push_back("ready");
    expected.push_back("dirchanged");
    std::vector<std::string> events = Events(s.trace);
    // The error's text is checked against the row first and then cut to "error", so that the order
    // of events can be compared in one step.
    for (std::string& e : events)
      if (e.rfind("error ", 0) == 0) {
        EXPECT_EQ(e.rfind(c.error, 0), 0u) << e;
        e = "error";
      }
    EXPECT_EQ(events, expected);
  }
}

TEST(ChangeDir, FolderWithLineBreakIsNeverSent) {
  // The s suffix builds the strings with their full length. Without it "x\0y" would end at the NUL
  // and reach ChangeDir as a plain "x".
  for (const std::string& folder : {"/pub\r\nDELE secret"s, "a\nb"s, "x\0y"s, "/pub\r"s}) {
    FakeFtpServer server;
    server.Welcome().StaySilent();
    EngineSession s(server);
    s.ftp.LoggedIn = true;
    s.ftp.CurrentDirectory = "/pub";
    s.ftp.ChangeDir(folder);
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    s.RunRounds(3);
    EXPECT_TRUE(server.Commands().empty());
    EXPECT_FALSE(Holds(s.trace, "sent"));
    // The refusal still runs through the normal end of the operation: Busy falls, the error is
    // reported and dirchanged fires, while the folder stays as it was.
    EXPECT_TRUE(Holds(s.trace, "error errCommandFailed"));
    EXPECT_TRUE(Holds(s.trace, "dirchanged"));
    EXPECT_EQ(s.ftp.CurrentDirectory, "/pub");
  }
}

TEST(ChangeDir, RefusedWhileBusyOrNotConnected) {
  // A session made without a server is not connected, so the call is turned down with an info line
  // and no command.
  EngineSession offline;
  offline.ftp.ChangeDir("/pub");
  EXPECT_TRUE(Holds(offline.trace, "info infoDisconnected Not connected to server"));
  EXPECT_FALSE(Holds(offline.trace, "sent"));

  FakeFtpServer server;
  // The pause holds back the reply to the first CWD, which keeps that operation open while the
  // second call is made.
  server.Welcome().ExpectLine("CWD /a").Pause(100).Reply("250 \"/a\"");
  EngineSession s(server);
  s.ftp.LoggedIn = true;
  s.ftp.ChangeDir("/a");
  s.ftp.ChangeDir("/b");
  EXPECT_TRUE(Holds(s.trace, "info infoBusy Already busy"));
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  // The refused call for /b must not replace the folder that the running operation is about to
  // set.
  EXPECT_EQ(s.ftp.CurrentDirectory, "/a");
  EXPECT_TRUE(server.Verify());
}

TEST(ChangeDir, SynchronousCallReturnsAfterItsEvents) {
  FakeFtpServer server;
  server.Welcome().ExpectLine("CWD /x").Reply("250 ok").ExpectLine("PWD").Reply("257 \"/x\"");
  EngineSession s(server);
  s.ftp.LoggedIn = true;
  // In this mode ChangeDir itself has to see the operation through CWD and PWD. The test never
  // runs the loop, so everything checked below must have happened before the call returned.
  s.ftp.SetAsynchronous(false);
  s.ftp.ChangeDir("/x");
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_EQ(s.ftp.CurrentDirectory, "/x");
  EXPECT_TRUE(Holds(s.trace, "dirchanged"));
}

}  // namespace
