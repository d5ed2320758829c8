// Reading site profiles by the private-profile rules, setting a profile on
// an engine (what it configures, when it refuses, the firewall override),
// profile texts that must never reach a command line, and the choice of
// ASCII or binary per file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "components/site_profile.h"
#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "platform/exception.h"
#include "profile_fixture.h"
#include "support/fake_ftp_server.h"
#include "support/hang_guard.h"

namespace {

using namespace profile_test;

// Builds the Password value a profile would hold for a plain text. It scrambles with ScrambleKey()
// at run time, so the cases follow the key in use instead of carrying fixed scrambled texts.
std::string Hex(const std::string& plain) { return EncodePassword(plain, ScrambleKey()); }

// GoogleTest makes a new fixture object for every test, so no test sees another's folder. The
// shared settings live outside the object and must be reset by hand.
class SiteProfileTest : public ::testing::Test {
 protected:
  // Reset on both sides: before, so that a test does not depend on what ran earlier, and after,
  // because tests here change GlobalUsePassive, the proxy globals and AsciiFileTypes, which
  // outlive the fixture.
  void SetUp() override { ResetSharedSettings(); }
  void TearDown() override { ResetSharedSettings(); }
  TempFolder folder;
};

// ----- Reading -----

struct ReadCase {
  const char* name;
  std::string file;  // the whole file
  // A complete profile, not only the keys under test, so a case also fails when reading one key
  // disturbs another field.
  TSiteProfile expected;
};

// Starts from a default-constructed profile and applies only the differences. A case therefore
// follows the defaults of TSiteProfile without repeating them.
TSiteProfile With(std::function<void(TSiteProfile&)> change) {
  TSiteProfile p;
  change(p);
  return p;
}

// Several cases expect the plain defaults because the result equals the default port 21: 0x15 is
// 21, and 65557 keeps its low 16 bits, 65557 - 65536 = 21. The same cut turns -1 into 65535, and
// for ServerType, which keeps 8 bits, 300 - 256 = 44.
std::vector<ReadCase> ReadCases() {
  const std::string h = "[HostInfo]\n";
  return {
      {"EmptyFile", "", TSiteProfile{}},
      {"OtherSectionOnly", "[Other]\nHost=a\nPort=99\n", TSiteProfile{}},
      {"OnlyHost", h + "Host=ftp.example.com\n", With([](TSiteProfile& p) { p.Host = "ftp.example.com"; })},
      {"SectionAndKeysIgnoreCase", "[hostinfo]\nHOST=h\nport=2121\nusername=bob\n", With([](TSiteProfile& p) {
         p.Host = "h";
         p.Port = 2121;
         p.Username = "bob";
       })},
      {"BlanksAroundValuesGo", h + "Host =  h  \nUsername=  bob  \nPort = 2121 \n", With([](TSiteProfile& p) {
         p.Host = "h";
         p.Username = "bob";
         p.Port = 2121;
       })},
      {"OnePairOfQuotesGoes", h + "Host=\"h\"\nUsername=' bob '\nDefaultFolder=\"\"x\"\"\n", With([](TSiteProfile& p) {
         // Only the outermost pair of quotes goes, and blanks inside it stay: ' bob ' keeps its
         // two blanks, and a value in doubled quotes keeps the inner pair.
         p.Host = "h";
         p.Username = " bob ";  // exactly as the service returns it
         p.DefaultFolder = "\"x\"";
       })},
      {"DefaultDirectoryIsTrimmedAgain", h + "DefaultDirectory=\" /pub/in \"\n",
       With([](TSiteProfile& p) { p.DefaultDirectory = "/pub/in"; })},
      {"FirstLineOfAKeyCounts", h + "Host=first\nHost=second\n", With([](TSiteProfile& p) { p.Host = "first"; })},
      {"CommentsAndLinesWithoutEquals", h + ";Host=x\nHost\nPort=22\n", With([](TSiteProfile& p) { p.Port = 22; })},
      {"CrLfLineEnds", "[HostInfo]\r\nHost=h\r\nPort=2100\r\n", With([](TSiteProfile& p) {
         p.Host = "h";
         p.Port = 2100;
       })},
      {"PortHex", h + "Port=0x15\n", TSiteProfile{}},
      {"PortHexUpper", h + "Port=0X1F90\n", With([](TSiteProfile& p) { p.Port = 8080; })},
      {"PortNotANumber", h + "Port=abc\n", TSiteProfile{}},
      {"PortTwoCharacterHexPrefix", h + "Port=0x\n", TSiteProfile{}},
      {"PortLow16Bits", h + "Port=65557\n", TSiteProfile{}},
      {"PortNegative", h + "Port=-1\n", With([](TSiteProfile& p) { p.Port = 65535; })},
      {"PortBlank", h + "Port=\n", TSiteProfile{}},
      {"PortFraction", h + "Port=21.5\n", TSiteProfile{}},
      {"PortTooLargeForInteger", h + "Port=99999999999\n", TSiteProfile{}},
      {"EIPTwoIsTrue", h + "EIP=2\n", With([](TSiteProfile& p) { p.EIP = true; })},
      {"EIPYesIsNotANumber", h + "EIP=yes\n", TSiteProfile{}},
      {"EIPZero", h + "EIP=0\n", TSiteProfile{}},
      {"EIPHex", h + "EIP=0x10\n", With([](TSiteProfile& p) { p.EIP = true; })},
      {"ServerTypeUnix", h + "ServerType=1\n", With([](TSiteProfile& p) { p.ServerType = 1; })},
      {"ServerTypeLast", h + "ServerType=24\n", With([](TSiteProfile& p) { p.ServerType = 24; })},
      {"ServerTypeLow8Bits", h + "ServerType=300\n", With([](TSiteProfile& p) { p.ServerType = 44; })},
      {"ServerTypeWord", h + "ServerType=unix\n", TSiteProfile{}},
      {"OverridesOn", h + "ActiveOverrides=1\nOverrideProxy=0\n", With([](TSiteProfile& p) { p.ActiveOverrides = true; })},
      {"OverridesBoth", h + "ActiveOverrides=1\nOverrideProxy=1\n", With([](TSiteProfile& p) {
         // OverrideProxy counts only beside ActiveOverrides=1; the next case has it set with
         // ActiveOverrides=0 and expects both fields false.
         p.ActiveOverrides = true;
         p.OverrideProxy = true;
       })},
      {"OverrideProxyAloneIsNotRead", h + "ActiveOverrides=0\nOverrideProxy=1\n", TSiteProfile{}},
      {"Password", h + "Password=" + Hex("s3cret pw") + "\n", With([](TSiteProfile& p) { p.Password = "s3cret pw"; })},
      {"PasswordLowerCaseHex", h + "Password=" + [] {
         // The digits are lowered here because the reader must accept both cases of hex. The cast
         // to unsigned char is needed since std::tolower is undefined for negative char values.
         std::string x = Hex("abc");
         for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return x;
       }() + "\n",
       With([](TSiteProfile& p) { p.Password = "abc"; })},
      {"PasswordOddLastCharacterIgnored", h + "Password=" + Hex("abc") + "7\n", With([](TSiteProfile& p) { p.Password = "abc"; })},
      {"PasswordNotHex", h + "Password=4G\n", With([](TSiteProfile& p) { p.PasswordUnreadable = true; })},
      {"PasswordQuoted", h + "Password=\"" + Hex("pw") + "\"\n", With([](TSiteProfile& p) { p.Password = "pw"; })},
      {"Everything",
       h + "Host=10.0.0.5\nDefaultDirectory=/www\nDefaultFolder=C:\\x\nPort=2121\nPassword=" + Hex("pw") +
           "\nUsername=webmaster\nEIP=1\nServerType=3\nActiveOverrides=1\nOverrideProxy=1\n",
       With([](TSiteProfile& p) {
         // Sets all keys in one file, with values that differ from the defaults, so a value
         // landing in the wrong field shows up.
         p.Host = "10.0.0.5";
         p.DefaultDirectory = "/www";
         p.DefaultFolder = "C:\\x";
         p.Port = 2121;
         p.Password = "pw";
         p.Username = "webmaster";
         p.EIP = true;
         p.ServerType = 3;
         p.ActiveOverrides = true;
         p.OverrideProxy = true;
       })},
  };
}

// Fields are compared one by one so that a failure names the field, and SCOPED_TRACE adds the
// case. PasswordUnreadable is compared too: it tells a password that could not be decoded from one
// that is simply empty.
TEST_F(SiteProfileTest, ReadsEachKeyByTheProfileRules) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    const TSiteProfile got = ReadSiteProfile(folder.Write("site.j4m", c.file));
    const TSiteProfile& want = c.expected;
    EXPECT_EQ(got.Host, want.Host);
    EXPECT_EQ(got.DefaultDirectory, want.DefaultDirectory);
    EXPECT_EQ(got.DefaultFolder, want.DefaultFolder);
    EXPECT_EQ(got.Port, want.Port);
    EXPECT_EQ(got.Password, want.Password);
    EXPECT_EQ(got.Username, want.Username);
    EXPECT_EQ(got.EIP, want.EIP);
    EXPECT_EQ(got.ServerType, want.ServerType);
    EXPECT_EQ(got.ActiveOverrides, want.ActiveOverrides);
    EXPECT_EQ(got.OverrideProxy, want.OverrideProxy);
    EXPECT_EQ(got.PasswordUnreadable, want.PasswordUnreadable);
  }
}

// The expected values are written out here instead of being compared with TSiteProfile{}. This
// pins the defaults themselves, such as port 21, which the table of cases takes for granted.
TEST_F(SiteProfileTest, AMissingFileGivesTheDefaults) {
  const TSiteProfile p = ReadSiteProfile((folder.Path() / "no-such.j4m").string());
  EXPECT_EQ(p.Host, "");
  EXPECT_EQ(p.Port, 21);
  EXPECT_EQ(p.Username, "");
  EXPECT_EQ(p.Password, "");
  EXPECT_FALSE(p.EIP);
  EXPECT_EQ(p.ServerType, 0);
}

// What is no profile file is read as a missing one, at once: a FIFO or a
// device is never waited on, a file over the bound is not read. A profile
// of exactly the bound is read.
TEST_F(SiteProfileTest, WhatIsNoProfileFileGivesTheDefaultsAtOnce) {
  namespace fs = std::filesystem;
  const fs::path& dir = folder.Path();
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The ASSERT stops the test if the FIFO could not be made, since the case would then only
  // exercise a missing file.
  ASSERT_EQ(::mkfifo((dir / "fifo.j4m").c_str(), 0600), 0);
  // Reading /dev/zero never reaches an end, and the link shows that the kind of the target counts,
  // not that of the link.
  fs::create_symlink("/dev/zero", dir / "zero.j4m");
  // The two links point at each other. The first is made while its target does not exist yet,
  // which a symbolic link allows.
  fs::create_symlink(dir / "loop2.j4m", dir / "loop.j4m");
  fs::create_symlink(dir / "loop.j4m", dir / "loop2.j4m");
  const std::string good = "[HostInfo]\nHost=ftp.example.com\n";
  // The file starts with a valid Host line and is then stretched to 2^30 bytes. A reader that took
  // just the beginning would return that host, whereas the case expects an empty one.
  const std::string huge = folder.Write("huge.j4m", good);
  fs::resize_file(huge, std::uintmax_t{1} << 30);
  // The semicolon makes the filler a comment line, so the padding adds length without adding a
  // key.
  std::string padded = good + ";";
  // Filling to one byte below the bound leaves room for the line feed, which brings the text to
  // exactly kMaxSiteProfileBytes. One more line feed then makes the file that is over by a single
  // byte.
  padded.resize(static_cast<std::size_t>(kMaxSiteProfileBytes) - 1, 'x');
  padded += "\n";
  const std::string atBound = folder.Write("at-bound.j4m", padded);
  const std::string over = folder.Write("over.j4m", padded + "\n");
  struct Case {
    const char* what;
    std::string path;
    std::string host;     // as read
    std::string problem;  // after the quoted path; empty when usable
  };
  const std::vector<Case> cases = {
      {"FIFO", (dir / "fifo.j4m").string(), "", " is a named pipe (FIFO), not a plain file."},
      {"link to /dev/zero", (dir / "zero.j4m").string(), "", " is a device, not a plain file."},
      {"link loop", (dir / "loop.j4m").string(), "", " is a loop of symbolic links."},
      {"1 GiB", huge, "", " is too large (over 1 MiB)."},
      {"one byte over", over, "", " is too large (over 1 MiB)."},
      {"exactly the bound", atBound, "ftp.example.com", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The time check at the end of the loop is reached only if the calls return, so a read that
    // blocks needs this separate guard.
    testsupport::HangGuard guard(c.what, 5);
    // One limit of a second covers both calls, the reading and the description of the problem.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadSiteProfile(c.path).Host, c.host);
    // The path appears in the message exactly as it was passed in, link names included. A usable
    // file gives an empty text.
    EXPECT_EQ(SiteProfileProblem(c.path), c.problem.empty() ? "" : "The site profile \"" + c.path + "\"" + c.problem);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST_F(SiteProfileTest, AValueCountsUpTo2047Characters) {
  // 3000 characters are well past the limit, so the value must be cut to its first 2047, neither
  // dropped nor kept whole.
  const std::string longName(3000, 'u');
  const TSiteProfile p = ReadSiteProfile(folder.Write("site.j4m", "[HostInfo]\nUsername=" + longName + "\n"));
  EXPECT_EQ(p.Username, longName.substr(0, 2047));
}

// The extension runs from the last dot of the name part to its end and includes the dot, so
// archive.tar.gz gives .gz and .profile is all extension. A dot in a folder name does not count:
// /home/anna.d/README has none.
TEST(LocalFileNames, NamePartAndExtension) {
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      // "\\" is an ordinary character of a name here: only "/" parts folders.
      {"C:\\Data\\Report.txt", "C:\\Data\\Report.txt", ".txt"},
      {"/home/u/a\\b.txt", "a\\b.txt", ".txt"},
      {"/home/u/a.txt\\b", "a.txt\\b", ".txt\\b"},
      {"/home/anna/Report.txt", "Report.txt", ".txt"},
      {"Report.txt", "Report.txt", ".txt"},
      {"/home/anna.d/README", "README", ""},
      {"/home/anna/archive.tar.gz", "archive.tar.gz", ".gz"},
      {"/home/anna/.profile", ".profile", ".profile"},
      {"/home/anna/12:30 notes.txt", "12:30 notes.txt", ".txt"},
      {"/home/anna/", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LocalFileNamePart(c.path), c.name);
    EXPECT_EQ(LocalFileExtension(c.path), c.extension);
  }
}

// ----- Setting a profile -----

struct ProfiledEngine {
  ProfiledEngine() {
    TraceEngine(ftp, trace);
    // Without this a failed connection could be tried again, and the counts of errors, ready
    // events and connections would no longer be fixed.
    ftp.AutoRetry = false;
    queue.Client = &ftp;
  }
  // The handler is removed before the members go: the engine outlives the trace, and a late
  // disconnect event must not reach a trace that no longer exists.
  ~ProfiledEngine() { ftp.OnDisconnect = nullptr; }
  TOrvex ftp;
  TSiteProfileQueue queue;
  Trace trace;
};

TEST_F(SiteProfileTest, AProfileWithOnlyAHostConfiguresTheEngineAndConnects) {
  FakeFtpServer server;
  server.Start();
  GlobalUsePassive = false;  // not consulted: passive is forced
  ProfiledEngine e;
  // Port, NoopStyle and Passive all start at values opposite to the expected ones, so the checks
  // below prove that SetProfile wrote them and did not just leave them alone.
  e.ftp.Port = static_cast<std::uint16_t>(server.Port());
  e.ftp.NoopStyle = true;
  e.ftp.Passive = false;
  int readEvents = 0;
  // The event has to come after the file is read but before any connection. The count is checked
  // right after SetProfile, so it must also be raised within that call.
  e.queue.OnProfileRead = [&](plat::TObject*) {
    ++readEvents;
    EXPECT_FALSE(e.ftp.ServerConnected);
  };
  // The port is the profile's: the engine's earlier port does not stand.
  const std::string file = folder.Write("My Site.j4m", "[HostInfo]\nHost=127.0.0.1\n");
  e.queue.SetProfile(file);
  EXPECT_EQ(e.queue.Profile(), file);
  EXPECT_EQ(readEvents, 1);
  EXPECT_EQ(e.queue.WindowText, "My Site.j4m");
  EXPECT_EQ(e.queue.DefaultDirectory, "");
  EXPECT_EQ(e.ftp.Server(), "127.0.0.1");
  // The profile names no port, so the default 21 replaces the fake server's port. Whether anything
  // answers there depends on the machine, which is why the test checks the configuration and not a
  // login.
  EXPECT_EQ(e.ftp.Port, 21);
  EXPECT_EQ(e.ftp.Username, "");
  EXPECT_EQ(e.ftp.Password, "");
  EXPECT_FALSE(e.ftp.NoopStyle);
  EXPECT_EQ(e.ftp.ServerType, ftpstAutoDetect);
  EXPECT_EQ(e.ftp.ProxyType, proxyNone);
  EXPECT_TRUE(e.ftp.Passive);
  EXPECT_EQ(e.ftp.InitialDirectory, "");
  EXPECT_EQ(e.ftp.ConfiguredTransferMode, AutoMode);
  EXPECT_EQ(e.ftp.TransferMode, AutoMode);
  RunRounds(5);
  e.ftp.Quit();
}

TEST_F(SiteProfileTest, EveryValueReachesTheEngineAndTheLoginUsesThem) {
  FakeFtpServer server;
  server.Start();
  ProfiledEngine e;
  // The blanks around the host and the folder must be gone by the time the values reach the
  // engine. The password holds an inner blank, which must survive into the PASS command.
  const std::string file = folder.Write(
      "site.j4m", "[HostInfo]\nHost= 127.0.0.1 \nPort=" + std::to_string(server.Port()) +
                      "\nUsername=webmaster\nPassword=" + Hex("pa ss") +
                      "\nDefaultDirectory= /www \nEIP=1\nServerType=2\n");
  e.queue.SetProfile(file);
  EXPECT_EQ(e.queue.DefaultDirectory, "/www");
  EXPECT_EQ(e.ftp.InitialDirectory, "/www");
  // NoopStyle follows the profile's EIP key: EIP=1 turns it on here, while the profile with only a
  // host turned it off.
  EXPECT_TRUE(e.ftp.NoopStyle);
  EXPECT_EQ(e.ftp.ServerType, ftpstUNIX);
  ASSERT_TRUE(RunUntil([&] { return e.ftp.LoggedIn; })) << ::testing::PrintToString(e.trace);
  const auto commands = server.Commands();
  // An ASSERT, because the two lines after it index into the list.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], "USER webmaster");
  EXPECT_EQ(commands[1], "PASS pa ss");
  // The password went to the server and nowhere else.
  EXPECT_FALSE(TraceMentions(e.trace, "pa ss")) << ::testing::PrintToString(e.trace);
  EXPECT_EQ(CountPrefix(e.trace, "error "), 0) << ::testing::PrintToString(e.trace);
  e.ftp.Quit();
  // Lets the session close before the engine and the fake server are destroyed. The result is not
  // checked, since the test has already made its point.
  RunUntil([&] { return !e.ftp.ServerConnected; });
}

TEST_F(SiteProfileTest, AnEmptyNameDoesNothing) {
  ProfiledEngine e;
  const std::string file = folder.Write("site.j4m", "[HostInfo]\nHost=h\n");
  int readEvents = 0;
  e.queue.OnProfileRead = [&](plat::TObject*) { ++readEvents; };
  e.queue.SetProfile("");
  EXPECT_EQ(e.queue.Profile(), "");
  EXPECT_EQ(readEvents, 0);
  // The engine keeps its own default user name here. A profile that lacks the Username key would
  // have replaced it with an empty one, as the test with only a host shows.
  EXPECT_EQ(e.ftp.Username, "anonymous");
  EXPECT_TRUE(e.trace.empty());
}

TEST_F(SiteProfileTest, WhileConnectedItRaisesAndChangesNothing) {
  FakeFtpServer server;
  server.Start();
  ProfiledEngine e;
  const std::string first = folder.Write(
      "first.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nPort=" + std::to_string(server.Port()) + "\n");
  // Host, user and port all differ from the first profile, so a value taken over before the
  // refusal would be noticed.
  const std::string second = folder.Write("second.j4m", "[HostInfo]\nHost=10.9.9.9\nUsername=bob\nPort=2121\n");
  e.queue.SetProfile(first);
  ASSERT_TRUE(RunUntil([&] { return e.ftp.LoggedIn; })) << ::testing::PrintToString(e.trace);
  // Caught by hand because the message matters as well as the throw. ADD_FAILURE covers the path
  // on which nothing is thrown.
  try {
    e.queue.SetProfile(second);
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception& ex) {
    EXPECT_EQ(ex.Message(), "Already connected.");
  }
  EXPECT_EQ(e.queue.Profile(), first);
  EXPECT_EQ(e.queue.WindowText, "first.j4m");
  EXPECT_EQ(e.ftp.Username, "anna");
  EXPECT_EQ(e.ftp.Server(), "127.0.0.1");
  // Gives a wrongly started second connection time to reach the server before the connections are
  // counted.
  RunRounds(5);
  EXPECT_EQ(server.ConnectionCount(), 1);
  e.ftp.Quit();
  RunUntil([&] { return !e.ftp.ServerConnected; });
}

TEST_F(SiteProfileTest, WithoutAnEngineItRaisesAClearError) {
  TSiteProfileQueue queue;
  const std::string file = folder.Write("site.j4m", "[HostInfo]\nHost=h\n");
  try {
    queue.SetProfile(file);
    ADD_FAILURE() << "no exception";
  } catch (const plat::Exception& ex) {
    EXPECT_EQ(ex.Message(), kTextNoProfileEngine);
  }
  // The refusal must come before the name is stored, or the queue would report a profile that was
  // never applied.
  EXPECT_EQ(queue.Profile(), "");
}

// Unlike a missing engine, an empty host does not raise from SetProfile. It is reported through
// the engine's events, so the test runs the loop until ready closes the attempt and then expects
// exactly one errNoServer.
TEST_F(SiteProfileTest, AnEmptyHostEndsInNoServer) {
  ProfiledEngine e;
  e.queue.SetProfile(folder.Write("site.j4m", "[HostInfo]\nUsername=anna\n"));
  ASSERT_TRUE(RunUntil([&] { return CountPrefix(e.trace, "ready") == 1; })) << ::testing::PrintToString(e.trace);
  EXPECT_EQ(CountPrefix(e.trace, "error errNoServer"), 1) << ::testing::PrintToString(e.trace);
}

TEST_F(SiteProfileTest, AnUnreadablePasswordIsAskedForAndNeverShown) {
  FakeFtpServer server;
  server.Start();
  ProfiledEngine e;
  std::vector<TOrvexInfoNeeded> asked;
  // Answers only the password request but records every kind of request, so a needless question
  // for the user name would show up in the list.
  e.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
    asked.push_back(need);
    if (need == needPassword) value = "typed";
  };
  e.queue.SetProfile(folder.Write("site.j4m", "[HostInfo]\nHost=127.0.0.1\nUsername=anna\nPassword=ZZ4G31\nPort=" +
                                                   std::to_string(server.Port()) + "\n"));
  EXPECT_EQ(e.ftp.Password, "");
  ASSERT_TRUE(RunUntil([&] { return e.ftp.LoggedIn; })) << ::testing::PrintToString(e.trace);
  // Asked exactly once and only for the password: the profile supplied the user name, and the text
  // that is not hex was treated as no password.
  EXPECT_EQ(asked, std::vector<TOrvexInfoNeeded>{needPassword});
  EXPECT_EQ(server.Commands().at(1), "PASS typed");
  EXPECT_FALSE(TraceMentions(e.trace, "ZZ4G31"));
  e.ftp.Quit();
  RunUntil([&] { return !e.ftp.ServerConnected; });
}

// Profile texts with a line break or a NUL byte would add command lines of
// their own: the engine refuses the login before anything is sent, with a
// text that says why and shows no value.
TEST_F(SiteProfileTest, TextsThatWouldAddCommandsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::string lines;
    const char* secret;  // a text that must appear nowhere
  };
  // The texts with a NUL are built with an explicit length, because construction from a plain
  // literal would stop at the NUL. The counts include it and the final line feed: 13 + 1 + 6 + 1 =
  // 21 for the user name case. They must be adjusted whenever a text changes.
  const std::vector<Case> cases = {
      {"UserNameWithCr", "Username=anna\rDELE important\nPassword=" + Hex("pw") + "\n", "DELE"},
      {"UserNameWithNul", std::string("Username=anna\0SITE x\n", 21), "SITE"},
      {"HostWithNul", std::string("Username=anna\nHost=127.0.0.1\0QUIT\n", 34), "QUIT"},
      {"PasswordWithLineBreak", "Username=anna\nPassword=" + Hex("pw\r\nDELE x") + "\n", "pw"},
      {"PasswordWithNul", "Username=anna\nPassword=" + Hex(std::string("p\0w", 3)) + "\n", "p\\0w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Start();
    ProfiledEngine e;
    std::string text = "[HostInfo]\nPort=" + std::to_string(server.Port()) + "\n" + c.lines;
    // The case with a NUL in the host brings its own Host line; the others need a valid host, so
    // that the refusal can only come from the user name or password.
    if (text.find("Host=") == std::string::npos) text += "Host=127.0.0.1\n";
    e.queue.SetProfile(folder.Write("site.j4m", text));
    ASSERT_TRUE(RunUntil([&] { return CountPrefix(e.trace, "ready") == 1; })) << ::testing::PrintToString(e.trace);
    // The whole trace is compared, not just searched, so any further event, such as a sent
    // command, fails the case.
    EXPECT_EQ(e.trace, (Trace{"error errLoginFailed Login refused: a user name, password, account or server holds a "
                              "line break or a NUL byte",
                              "ready"}));
    EXPECT_FALSE(TraceMentions(e.trace, c.secret));
    // The loop runs on before the count, so that a connection started late would still be seen.
    RunRounds(5);
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_TRUE(server.Commands().empty());
  }
}

// ----- The firewall override -----

TEST_F(SiteProfileTest, TheOverrideReachesTheSiteDirectlyOtherwiseTheFirewallStands) {
  // Only ActiveOverrides=1 together with OverrideProxy=0 bypasses the firewall. In the other
  // combinations the shared setting stands.
  struct Case {
    const char* name;
    const char* lines;
    bool direct;
  };
  const Case cases[] = {
      {"OverrideOn", "ActiveOverrides=1\nOverrideProxy=0\n", true},
      {"OverrideWithProxyAsked", "ActiveOverrides=1\nOverrideProxy=1\n", false},
      {"NoOverride", "ActiveOverrides=0\nOverrideProxy=0\n", false},
      {"NoKeys", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer site, firewall;
    site.Start();
    firewall.Start();
    // The shared firewall settings are filled in before the engine is made and the profile set, so
    // the profile alone decides whether they apply.
    GlobalUseProxy = true;
    GlobalProxyHost = FakeFtpServer::kAddress;
    GlobalProxyPort = firewall.Port();
    GlobalProxyType = 2;  // HOST form
    ProfiledEngine e;
    e.queue.SetProfile(folder.Write("site.j4m", std::string("[HostInfo]\nHost=127.0.0.1\nUsername=anna\nPort=") +
                                                     std::to_string(site.Port()) + "\n" + c.lines));
    EXPECT_EQ(e.ftp.ProxyType, c.direct ? proxyNone : proxyHost);
    // The firewall's address stays in the engine even for a direct connection; ProxyType alone
    // decides whether it is used.
    EXPECT_EQ(e.ftp.ProxyServer, FakeFtpServer::kAddress);
    // Both servers listen in each case, so the check covers the one that must be reached as well
    // as the one that must be left alone.
    FakeFtpServer& reached = c.direct ? site : firewall;
    FakeFtpServer& passed = c.direct ? firewall : site;
    ASSERT_TRUE(reached.WaitForConnections(1)) << ::testing::PrintToString(e.trace);
    RunUntil([&] { return reached.Commands().size() >= 1; });
    EXPECT_EQ(passed.ConnectionCount(), 0);
    if (!c.direct) {
      // In this form the firewall is told the site's host in its first command, ahead of any login
      // command.
      EXPECT_EQ(firewall.Commands().at(0), "HOST 127.0.0.1");
    }
    e.ftp.Quit();
    RunUntil([&] { return !e.ftp.ServerConnected; }, std::chrono::seconds(2));
    // TearDown runs only once, after the last case, so the proxy globals are cleared here for the
    // next round.
    ResetSharedSettings();
  }
}

// ----- The transfer mode -----

TEST_F(SiteProfileTest, AutoModeSendsListedExtensionsAsAsciiAndAllOthersAsBinary) {
  struct Case {
    std::vector<std::string> types;
    const char* file;
    TOrvexTransferType mode;
  };
  // An entry may hold several extensions parted by a bar, and the list may have several entries.
  // Letter case and blanks around an extension do not count, but the whole extension must match:
  // .html~ is not .html.
  const std::vector<std::string> listed = {".txt|.htm", ".html"};
  const std::vector<Case> cases = {
      {listed, "/home/anna/Page.HTML", AsciiTransfer},
      {listed, "/home/anna/index.htm", AsciiTransfer},
      {listed, "/home/anna/notes.TXT", AsciiTransfer},
      {listed, "C:\\Data\\Report.txt", AsciiTransfer},
      {listed, "/home/u/a.txt\\b", BinaryTransfer},  // its extension is ".txt\\b"
      {listed, "/home/anna/Photo.jpg", BinaryTransfer},
      {listed, "/home/anna/archive.txt.gz", BinaryTransfer},
      {listed, "/home/anna/page.html~", BinaryTransfer},
      // No extension: binary (a program or script would lose its CR bytes).
      {listed, "/home/anna/Makefile", BinaryTransfer},
      {listed, "/home/anna.txt/Makefile", BinaryTransfer},  // the folder's dot does not count
      {listed, "/home/anna.jpg/Makefile", BinaryTransfer},
      {{".txt||.htm"}, "/home/anna/run", BinaryTransfer},  // not even for an empty field
      {{}, "/home/anna/notes.txt", BinaryTransfer},
      {{}, "/home/anna/Makefile", BinaryTransfer},
      {{" .TXT | .csv "}, "/home/anna/data.csv", AsciiTransfer},
  };
  // No server is needed, because the choice depends only on the settings and the file name.
  TOrvex ftp;
  TSiteProfileQueue queue;
  queue.Client = &ftp;
  ftp.ConfiguredTransferMode = AutoMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AsciiFileTypes = c.types;
    // Put back for each case, so that a mode chosen for the previous file cannot pass for the
    // result of this one.
    ftp.TransferMode = AutoMode;
    queue.ChooseTransferMode(c.file);
    EXPECT_EQ(ftp.TransferMode, c.mode);
  }
}

TEST_F(SiteProfileTest, AFixedConfiguredModeWinsOverTheFileTypes) {
  AsciiFileTypes = {".txt"};
  struct Case {
    TOrvexTransferType configured;
    const char* file;
    TOrvexTransferType mode;
  };
  // With a fixed mode the extension has no say: a.jpg goes as ASCII when ASCII is configured. The
  // value 7 in the last case ends in binary even though .txt is listed.
  const Case cases[] = {
      {BinaryTransfer, "a.txt", BinaryTransfer},
      {BinaryTransfer, "a.jpg", BinaryTransfer},
      {AsciiTransfer, "a.txt", AsciiTransfer},
      {AsciiTransfer, "a.jpg", AsciiTransfer},
      {static_cast<TOrvexTransferType>(7), "a.txt", BinaryTransfer},
  };
  TOrvex ftp;
  TSiteProfileQueue queue;
  queue.Client = &ftp;
  for (const Case& c : cases) {
    // The trace needs both values, since the same file names return under different configured
    // modes.
    SCOPED_TRACE(std::to_string(c.configured) + " " + c.file);
    ftp.ConfiguredTransferMode = c.configured;
    // Starting from AutoMode means that the expected mode can only come from the call below.
    ftp.TransferMode = AutoMode;
    queue.ChooseTransferMode(c.file);
    EXPECT_EQ(ftp.TransferMode, c.mode);
  }
}

}  // namespace
