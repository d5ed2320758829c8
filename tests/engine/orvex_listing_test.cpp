// Listings and data connections of the engine against the scripted server:
// passive and active data connections, the order of the final reply and the
// data end, how listing data is cut into entries, refusals at every step,
// and the directory cache written afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data_channel_text.h"
#include "engine/orvex.h"
#include "listings/dir_cache.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Parsed, this line gives "a.txt|1234|-rw-r--r--" in the form Entries builds. The tests below
// spell that text out, so a change to the name, size or attributes here must be made there too.
const std::string kFileLine = "-rw-r--r--   1 ftp      ftp          1234 Jan 01 12:00 a.txt";
const std::string kDirLine = "drwxr-xr-x   2 ftp      ftp          4096 Jan 01 12:00 sub";

// Builds numbered file lines whose size and name both follow i: Line(0) has size 1000 and name
// file0.bin, Line(2999) has size 3999 and name file2999.bin. A test can therefore tell from a name
// which line an entry came from.
std::string Line(int i) {
  return "-rw-r--r--   1 ftp      ftp      " + std::to_string(1000 + i) + " Jan 01 12:00 file" + std::to_string(i) + ".bin";
}

// Flattens a list to "Name|Size|Attributes" strings in list order, so one vector comparison checks
// the number of entries, their order and these three fields together. The other values an entry
// can carry are not compared.
std::vector<std::string> Entries(const TOrvexFileInfoList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    OrvexFileInfo info;
    list.Get(i, info);
    out.push_back(info.Name + "|" + info.Size + "|" + info.Attributes);
  }
  return out;
}

// Matches whole trace lines. An error line that carries text after its name counts only when that
// text is given too, which is why the limit tests spell out the full message.
int CountOf(const std::vector<std::string>& trace, const std::string& line) {
  return static_cast<int>(std::count(trace.begin(), trace.end(), line));
}

// Matches the start of a line: rfind with position 0 can find the prefix nowhere else.
// Holds(trace, "error") is thus true for an error of whatever kind, and "sent" for a sent command
// of whatever text.
bool Holds(const std::vector<std::string>& trace, const std::string& prefix) {
  return std::any_of(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Shares one cache folder among its tests and empties it before each of them. The engine is put
// into a logged-in state by hand, so the server scripts start at the first command of the listing
// itself.
class Listing : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's cache. The environment variable is set before CreateDirCacheFolder runs.
  static void SetUpTestSuite() {
    cacheRoot = fs::temp_directory_path() / ("harbor-listing-" + std::to_string(::getpid()));
    fs::create_directories(cacheRoot);
    ::setenv("HARBORLINE_APP_FOLDER", cacheRoot.c_str(), 1);
    CreateDirCacheFolder();
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(cacheRoot, ec);
  }
  // Removes the cache files of the previous test. Most sessions here use the same user and folder,
  // so a file left behind could be mistaken for one the current test wrote. If the folder cannot
  // be opened, the iterator starts at its end and nothing is removed.
  void SetUp() override {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(DirCacheFolder(), ec)) fs::remove(e.path(), ec);
  }

  // Sets the state a login would leave behind, without a login exchange. The current directory
  // also goes into the cache file name, so Prepare has to run before CacheFile is asked for a
  // name.
  static void Prepare(EngineSession& s, bool passive = true) {
    s.ftp.LoggedIn = true;
    s.ftp.Passive = passive;
    s.ftp.ServerType = ftpstUNIX;
    s.ftp.CurrentDirectory = "/pub";
  }
  // Starts a listing and pumps until the engine is no longer busy. True means that the listing
  // ended, not that it succeeded: refused listings return true as well, and also those refused
  // inside List before anything was sent.
  static bool RunList(EngineSession& s) {
    s.ftp.List();
    return s.RunUntil([&] { return !s.ftp.Busy; });
  }
  // Files and folders of one directory go to two cache files, told apart by the last argument. The
  // file mask is not part of the name.
  static std::string CacheFile(EngineSession& s, bool folders) {
    return DirCacheFileName(s.ftp.Server(), s.ftp.Username, s.ftp.CurrentDirectory, s.ftp.Port, folders);
  }
  // After a listing neither socket may stay open, whatever the mode: a handle left in ListenSocket
  // would keep the port of an active listing open.
  static void ExpectDataSocketsClosed(EngineSession& s) {
    EXPECT_EQ(s.ftp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    EXPECT_EQ(s.ftp.ListenSocket->SocketHandle, plat::INVALID_SOCKET);
  }

  static inline fs::path cacheRoot;
};

// ----- How listing data becomes entries -----

struct DataCase {
  const char* name;
  std::string data;
  FakeFtpServer::SendOptions options;
  // Expected entries in the form that Entries produces, in the order of the listing.
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

// Runs each kind of data through a complete passive listing, with a new server and session per
// case, and then compares the lists in memory with the file list read back from the cache.
TEST_F(Listing, DataBecomesEntries) {
  FakeFtpServer::SendOptions split;
  split.chunkSize = 17;  // lines and their CR LF cut across reads
  // The pause gives the engine time to read one chunk before the next arrives. In the split case
  // "total 2" and its line end take 9 bytes, so the first 17-byte chunk stops after 8 bytes of the
  // file line.
  split.chunkDelayMs = 5;
  // The nul case needs the s suffix on its literal: built from a plain character array, the string
  // would end at the nul and the rest of the line would never be sent. The "total 2" line and the
  // line with the nul are expected to give no entry.
  const DataCase cases[] = {
      {"crlf lines", kFileLine + "\r\n" + kDirLine + "\r\n", {}, {"a.txt|1234|-rw-r--r--"}, {"sub|4096|drwxr-xr-x"}},
      {"lf only", kFileLine + "\n" + kDirLine + "\n", {}, {"a.txt|1234|-rw-r--r--"}, {"sub|4096|drwxr-xr-x"}},
      {"last line without line end", kDirLine + "\r\n" + kFileLine, {}, {"a.txt|1234|-rw-r--r--"}, {"sub|4096|drwxr-xr-x"}},
      {"split across reads", "total 2\r\n" + kFileLine + "\r\n" + kDirLine + "\r\n", split, {"a.txt|1234|-rw-r--r--"}, {"sub|4096|drwxr-xr-x"}},
      {"dot folders dropped",
       "drwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 .\r\ndrwxr-xr-x 2 ftp ftp 4096 Jan 01 12:00 ..\r\n" + kDirLine + "\r\n",
       {},
       {},
       {"sub|4096|drwxr-xr-x"}},
      {"nul byte loses no other line", kFileLine + "\r\nbad\0line\r\n"s + kDirLine + "\r\n", {}, {"a.txt|1234|-rw-r--r--"}, {"sub|4096|drwxr-xr-x"}},
      {"empty listing", "", {}, {}, {}},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE A").Reply("200 Type set to A").Expect("PASV").Pasv().Expect("LIST").Reply("150 Here it comes")
        .SendData(c.data, c.options).Reply("226 Done");
    EngineSession s(server);
    Prepare(s);
    // Stops the test when the listing does not end, since the checks below read lists the engine
    // would still be filling.
    ASSERT_TRUE(RunList(s));
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(Entries(*s.ftp.Files), c.files);
    EXPECT_EQ(Entries(*s.ftp.Folders), c.folders);
    // Moved into Files and Folders: a large folder is not held twice.
    EXPECT_EQ(s.ftp.NewFiles->Count(), 0);
    EXPECT_EQ(s.ftp.NewFolders->Count(), 0);
    // Holds for the empty listing too: a folder without entries is still reported as listed,
    // exactly once.
    EXPECT_EQ(CountOf(s.trace, "listed"), 1);
    EXPECT_FALSE(Holds(s.trace, "error"));
    ExpectDataSocketsClosed(s);
    // Written, with what was listed.
    TOrvexFileInfoList cached;
    // An empty listing must also have been written: the read has to succeed and return no entries,
    // which differs from finding no cache file.
    EXPECT_TRUE(ReadDirCache(CacheFile(s, false), cached, 0));
    EXPECT_EQ(Entries(cached), c.files);
  }
}

// Checks that a listing which needs many reads arrives whole: the count shows that no line was
// lost or doubled at a read boundary, and the last name shows that the end was reached.
TEST_F(Listing, SeveralHundredKibibytesInFull) {
  std::string data;
  const int count = 6000;  // about 400 KiB
  for (int i = 0; i < count; ++i) data += Line(i) + "\r\n";
  // Guards the test itself. The lines are 62 to 65 bytes long with CR LF, 388,890 bytes in total,
  // so a shorter Line or a smaller count would be noticed here.
  ASSERT_GT(data.size(), 300u * 1024);
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok").SendData(data).Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunList(s));
  ASSERT_EQ(s.ftp.Files->Count(), count);
  OrvexFileInfo last;
  s.ftp.Files->Get(count - 1, last);
  EXPECT_EQ(last.Name, "file" + std::to_string(count - 1) + ".bin");
  // Bytes are counted as received, line ends included, not as the sum of the parsed text.
  EXPECT_EQ(s.ftp.BytesTransferred, static_cast<std::int64_t>(data.size()));
}

// ----- Limits -----

// A line too long for any entry is dropped with one error line, the lines
// around it are kept, and nothing is cached from the damaged listing.
TEST_F(Listing, OverLongLineIsDroppedWithOneError) {
  // The name alone is more than four times the 64 KiB named in the error, so the limit has to hold
  // across the pieces in which such a line is read.
  const std::string huge = "-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 " + std::string(300000, 'n');
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok")
      .SendData(kDirLine + "\r\n" + huge + "\r\n" + kFileLine + "\r\n").Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(Entries(*s.ftp.Files), (std::vector<std::string>{"a.txt|1234|-rw-r--r--"}));
  EXPECT_EQ(Entries(*s.ftp.Folders), (std::vector<std::string>{"sub|4096|drwxr-xr-x"}));
  EXPECT_EQ(CountOf(s.trace, "error errDataConnection Listing line longer than 64 KiB dropped"), 1);
  // A remainder left here would be joined to the first line of the next listing.
  EXPECT_TRUE(s.ftp.PartialListLine.empty());
  TOrvexFileInfoList cached;
  // A cached copy could not show that a line is absent and would later pass for the complete
  // folder.
  EXPECT_FALSE(ReadDirCache(CacheFile(s, false), cached, 0));
}

// The last line, ended by the end of the data, obeys the same limit: one
// byte past it and it is dropped with the same error.
TEST_F(Listing, OverLongLastLineWithoutLineEndIsDroppedToo) {
  const std::string head = "-rw-r--r-- 1 ftp ftp 1 Jan 01 12:00 ";
  // Exactly one byte over the limit: head is 36 bytes long, so kMaxListingLineBytes - 35 letters
  // follow it. A shorter line would not reach the check, and a much longer one would not show
  // where the border lies.
  const std::string over = head + std::string(kMaxListingLineBytes + 1 - head.size(), 'n');
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok")
      .SendData(kFileLine + "\r\n" + over).Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(Entries(*s.ftp.Files), (std::vector<std::string>{"a.txt|1234|-rw-r--r--"}));
  // With no line end after it, this line is judged when the data connection closes, and it must
  // give the same message as one dropped in the middle of a listing.
  EXPECT_EQ(CountOf(s.trace, "error errDataConnection Listing line longer than 64 KiB dropped"), 1);
  EXPECT_TRUE(s.ftp.PartialListLine.empty());
}

// A listing past its limits of entries or bytes ends with an error and
// keeps what was read; the rest is never held.
TEST_F(Listing, ListingPastItsLimitsEndsWithAnErrorKeepingWhatWasRead) {
  // 3000 lines come to about 190 KB, which is beyond both limits set below.
  std::string data;
  for (int i = 0; i < 3000; ++i) data += Line(i) + "\r\n";
  // One limit is lowered per run and the other keeps its default, so the error can be put down to
  // the limit under test.
  for (bool byBytes : {false, true}) {
    SCOPED_TRACE(byBytes ? "bytes" : "entries");
    FakeFtpServer server;
    server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok")
        .SendData(data).Reply("226 ok");
    EngineSession s(server);
    Prepare(s);
    if (byBytes)
      s.ftp.MaxListingBytes = 64 * 1024;
    else
      s.ftp.MaxListingEntries = 100;
    ASSERT_TRUE(RunList(s));
    EXPECT_EQ(CountOf(s.trace, "error errDataConnection Listing too long: the entries read so far are kept"), 1);
    // The listing still counts as ended and is reported once, next to its error.
    EXPECT_EQ(CountOf(s.trace, "listed"), 1);
    if (byBytes) {
      // The lines that end within the limit, however the data was split
      // into reads.
      const std::string within = data.substr(0, 64 * 1024);
      EXPECT_EQ(s.ftp.Files->Count(), std::count(within.begin(), within.end(), '\n'));
    } else {
      EXPECT_EQ(s.ftp.Files->Count(), 100);
    }
    OrvexFileInfo first;
    s.ftp.Files->Get(0, first);
    // What is kept is the beginning of the listing, not its last part.
    EXPECT_EQ(first.Name, "file0.bin");
    ExpectDataSocketsClosed(s);
    TOrvexFileInfoList cached;
    EXPECT_FALSE(ReadDirCache(CacheFile(s, false), cached, 0));
  }
}

// ----- The order of the final reply and the data end -----

TEST_F(Listing, FinalReplyBeforeOrAfterDataEnd) {
  // A listing ends when both the final reply and the close of the data connection have been seen.
  // They travel on two connections and can arrive in either order, so both orders are played.
  for (bool replyFirst : {true, false}) {
    SCOPED_TRACE(replyFirst ? "226 first" : "data end first");
    FakeFtpServer server;
    FakeFtpServer::SendOptions open;
    // Leaves the data connection open after the data, so that the 226 can arrive before the script
    // reaches CloseData.
    open.close = false;
    server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok");
    if (replyFirst)
      server.SendData(kFileLine + "\r\n", open).Reply("226 ok").Pause(150).CloseData();
    else
      server.SendData(kFileLine + "\r\n").Pause(150).Reply("226 ok");
    EngineSession s(server);
    Prepare(s);
    s.ftp.List();
    // Half of the end has come: the operation must still run.
    ASSERT_TRUE(s.RunUntil([&] { return replyFirst ? s.ftp.FinalReplySeen : s.ftp.DataClosed; }));
    EXPECT_TRUE(s.ftp.Busy);
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(CountOf(s.trace, "listed"), 1);
    EXPECT_EQ(Entries(*s.ftp.Files), std::vector<std::string>{"a.txt|1234|-rw-r--r--"});
    // Further rounds would bring out a second report if the late half ended the listing again.
    s.RunRounds(5);
    EXPECT_EQ(CountOf(s.trace, "listed"), 1);
    EXPECT_EQ(CountOf(s.trace, "ready"), 1);
  }
}

// ----- Refusals at each step -----

struct RefusalCase {
  const char* name;
  std::function<void(FakeFtpServer&)> script;
  // Start of the expected trace line. The LIST cases include the server's reply text, which must
  // reach the error event.
  std::string error;
};

// Each script stops at another step and the outcome must be the same: one error, one "ready", one
// "listed", empty lists and no cache files. In the unreadable PASV case the 227 code is a success,
// but the text breaks off before the port is complete.
TEST_F(Listing, RefusedStepsEndTheListingWithoutOldEntries) {
  const RefusalCase cases[] = {
      {"TYPE refused", [](FakeFtpServer& f) { f.Welcome().Expect("TYPE A").Reply("504 no"); }, "error errCommandFailed"},
      {"PASV refused", [](FakeFtpServer& f) { f.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Reply("425 no"); }, "error errCommandFailed"},
      {"PASV unreadable",
       [](FakeFtpServer& f) { f.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Reply("227 Entering Passive Mode (127,0,0,1,4"); },
       "error errCommandFailed"},
      {"LIST 450", [](FakeFtpServer& f) { f.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("450 busy"); },
       "error errAccessDenied 450 busy"},
      {"LIST 550", [](FakeFtpServer& f) { f.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("550 none"); },
       "error errAccessDenied 550 none"},
      {"LIST 426 after 150",
       [](FakeFtpServer& f) {
         // The data connection is opened and 150 sent before the 426, so this refusal arrives with
         // a transfer already under way.
         f.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok").OpenData().Reply("426 aborted");
       },
       "error errAccessDenied 426 aborted"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    c.script(server);
    EngineSession s(server);
    Prepare(s);
    // The previous listing of another folder.
    s.ftp.Files->Add("old.txt", "-", "", "1", "", "");
    // Entries are put into both lists, so the empty lists checked below prove that they were
    // cleared and not merely never filled.
    s.ftp.Folders->Add("oldsub", "d", "", "0", "", "");
    ASSERT_TRUE(RunList(s));
    EXPECT_TRUE(server.Verify());
    EXPECT_TRUE(Holds(s.trace, c.error)) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(CountOf(s.trace, "ready"), 1);
    // Code that waits for the end of a listing gets its event after a refusal as well.
    EXPECT_EQ(CountOf(s.trace, "listed"), 1);
    // Old entries left in place would appear under the name of a folder they do not belong to.
    EXPECT_EQ(s.ftp.Files->Count(), 0);
    EXPECT_EQ(s.ftp.Folders->Count(), 0);
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_FALSE(fs::exists(CacheFile(s, false)));
    EXPECT_FALSE(fs::exists(CacheFile(s, true)));
    ExpectDataSocketsClosed(s);
  }
}

// ----- The TYPE cache -----

TEST_F(Listing, TypeIsSentAgainOnlyWhenNotAccepted) {
  // One script serves three listings in one session, because the remembered type belongs to the
  // engine and not to a single listing.
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("500 not now")                                         // first listing: refused
      .Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok").SendData("").Reply("226 ok")
      .Expect("PASV").Pasv().Expect("LIST").Reply("150 ok").SendData("").Reply("226 ok");  // third: no TYPE
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunList(s));
  // A refused TYPE must not be remembered. If it were, the second listing would go straight to
  // PASV and miss the TYPE A the script expects.
  EXPECT_EQ(s.ftp.LastTypeSent, "");
  ASSERT_TRUE(RunList(s));
  // After the 200 the type is remembered, and the third listing begins with PASV.
  EXPECT_EQ(s.ftp.LastTypeSent, "A");
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(CountOf(s.trace, "listed"), 3);
}

// ----- Where the passive data connection goes -----

TEST_F(Listing, PassiveConnectsToControlPeerNotAnnouncedHost) {
  // The engine takes the port from the 227 reply but connects to the host of the control
  // connection. The first announced address is itself a loopback address, the other two lie in
  // private networks.
  for (const char* announced : {"127,0,0,2", "10,255,255,1", "192,168,0,9"}) {
    SCOPED_TRACE(announced);
    FakeFtpServer server;
    // {p1} and {p2} stand for the two bytes of the real data port, port = p1 * 256 + p2, so the
    // address is the one part of the reply that does not fit.
    server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV")
        .PasvCustom(std::string("227 Entering Passive Mode (") + announced + ",{p1},{p2})")
        .Expect("LIST").Reply("150 ok").SendData(kFileLine + "\r\n").Reply("226 ok");
    EngineSession s(server);
    Prepare(s);
    ASSERT_TRUE(RunList(s));
    EXPECT_TRUE(server.Verify());
    EXPECT_FALSE(Holds(s.trace, "error"));
    EXPECT_EQ(s.ftp.Files->Count(), 1);
    EXPECT_EQ(s.ftp.DataSocket->AddressText(), "127.0.0.1");
    std::string dotted = announced;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    // The announced address is kept for information although the connection went elsewhere.
    EXPECT_EQ(s.ftp.PasvAnnouncedAddress, dotted);
    EXPECT_EQ(server.DataConnectionCount(), 1);
  }
}

// ----- Active mode -----

TEST_F(Listing, ActiveModeListing) {
  // In active mode the engine listens and the server connects. The PORT argument is matched up to
  // the address because its last two numbers depend on the port in use.
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT ok").Expect("LIST")
      .Reply("150 ok").SendData(kFileLine + "\r\n" + kDirLine + "\r\n").Reply("226 ok");
  EngineSession s(server);
  Prepare(s, false);
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(Entries(*s.ftp.Files), std::vector<std::string>{"a.txt|1234|-rw-r--r--"});
  EXPECT_EQ(Entries(*s.ftp.Folders), std::vector<std::string>{"sub|4096|drwxr-xr-x"});
  // An assertion, because the next line reads element 0.
  ASSERT_EQ(server.Transfers().size(), 1u);
  EXPECT_FALSE(server.Transfers()[0].passive);
  ExpectDataSocketsClosed(s);
}

TEST_F(Listing, ActiveModeRefusesForeignPeerAndTakesTheServer) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").ExpectPrefix("PORT").Reply("200 PORT ok").Expect("LIST")
      .ConnectForeignPeer("127.0.0.2", 1500).Reply("150 ok").SendData(kFileLine + "\r\n").Reply("226 ok");
  EngineSession s(server);
  Prepare(s, false);
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  const auto foreign = server.ForeignPeer();
  EXPECT_TRUE(foreign.attempted || foreign.connected);
  EXPECT_TRUE(foreign.closedByClient);
  EXPECT_EQ(Entries(*s.ftp.Files), std::vector<std::string>{"a.txt|1234|-rw-r--r--"});
  EXPECT_FALSE(Holds(s.trace, "error"));
}

// The server accepts PORT and LIST but never connects, so no socket event can end the wait and the
// data socket's countdown has to.
TEST_F(Listing, ActiveModeWithoutConnectionGivesDataConnectionError) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").ExpectPrefix("PORT").Reply("200 PORT ok").Expect("LIST").Reply("150 ok").StaySilent();
  EngineSession s(server);
  Prepare(s, false);
  // Well below the 30 seconds of the control connection, so this countdown runs out first and the
  // error is errDataConnection.
  s.ftp.DataSocket->TimeOut = 1;
  s.ftp.TimeOut = 30;  // the control connection's own watch stays out of it
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(Holds(s.trace, "error errDataConnection")) << ::testing::PrintToString(s.trace);
  // The control connection is given up too: the server still owes a final reply that a later
  // command could take for its own.
  EXPECT_FALSE(s.ftp.ServerConnected);
  ExpectDataSocketsClosed(s);
}

// The listener has served its purpose once the data connection is accepted. The data connection is
// held open here so that the check falls in the middle of the transfer.
TEST_F(Listing, ActiveModeStopsListeningOnceTheServerConnected) {
  FakeFtpServer server;
  FakeFtpServer::SendOptions open;
  open.close = false;
  server.Welcome().Expect("TYPE A").Reply("200 ok").ExpectPrefix("PORT").Reply("200 PORT ok").Expect("LIST")
      .Reply("150 ok").SendData(kFileLine + "\r\n", open).Reply("226 ok").Pause(200).CloseData();
  EngineSession s(server);
  Prepare(s, false);
  s.ftp.List();
  ASSERT_TRUE(s.RunUntil([&] { return s.ftp.FinalReplySeen; }));
  // The reply and the accepted connection come from different sockets in no fixed order, so each
  // is waited for separately.
  ASSERT_TRUE(s.RunUntil([&] { return s.ftp.DataSocket->Connected; }));
  EXPECT_EQ(s.ftp.ListenSocket->SocketHandle, plat::INVALID_SOCKET);
  // Shows that the listing still runs, so the listener was closed on accepting and not by the
  // cleanup at the end.
  EXPECT_TRUE(s.ftp.Busy);
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.Files->Count(), 1);
}

// The listening socket is already open when PORT is refused, so this path has to close it as well
// as clear the old entries.
TEST_F(Listing, ActiveModeRefusedPortEndsTheListing) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").ExpectPrefix("PORT").Reply("500 PORT not allowed");
  EngineSession s(server);
  Prepare(s, false);
  s.ftp.Files->Add("old.txt", "-", "", "1", "", "");
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  EXPECT_TRUE(Holds(s.trace, "error errCommandFailed"));
  EXPECT_EQ(s.ftp.Files->Count(), 0);
  ExpectDataSocketsClosed(s);
}

// PORT needs an address the server can reach, taken from the control connection. Without one the
// argument is empty, and opening the channel must end in a single error with no listener left
// open.
TEST_F(Listing, NoPortArgumentWithoutAnAddressToListenOn) {
  TOrvex ftp;  // no control connection: no local address to bind
  EXPECT_EQ(ftp.PortArgument(), "");
  std::vector<std::string> errors;
  ftp.OnFtpError = [&](plat::TObject*, FtpError e, const std::string&) { errors.push_back(FtpErrorName(e)); };
  ftp.Passive = false;
  ftp.OpenDataChannel("299");
  EXPECT_EQ(errors, std::vector<std::string>{"errDataConnection"});
  EXPECT_EQ(ftp.ListenSocket->SocketHandle, plat::INVALID_SOCKET);
}

// ----- Listings that never end -----

TEST_F(Listing, MissingFinalReplyOrDataEndTimesOut) {
  // Each run withholds one of the two events that end a listing: first the final reply, then the
  // close of the data connection. The event that does arrive must not be enough.
  for (bool dataEnds : {true, false}) {
    SCOPED_TRACE(dataEnds ? "no final reply" : "no data end");
    FakeFtpServer server;
    FakeFtpServer::SendOptions open;
    open.close = dataEnds;
    server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok").SendData(kFileLine + "\r\n", open);
    if (!dataEnds) server.Reply("226 ok");
    server.StaySilent();
    EngineSession s(server);
    Prepare(s);
    // One second, so that the wait for the withheld event ends quickly.
    s.ftp.TimeOut = 1;
    ASSERT_TRUE(RunList(s));
    EXPECT_TRUE(Holds(s.trace, "error errTimedOut")) << ::testing::PrintToString(s.trace);
    // Whatever arrived is no listing to keep.
    EXPECT_FALSE(fs::exists(CacheFile(s, false)));
    // After the time-out the state of the exchange is unknown, so the control connection is closed
    // as well.
    EXPECT_FALSE(s.ftp.ServerConnected);
    ExpectDataSocketsClosed(s);
  }
}

// ----- Masks and the cache -----

TEST_F(Listing, MaskIsSentAndNoCacheWritten) {
  // The cache file name does not contain the mask. A masked listing written there would later be
  // served as the whole folder.
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().ExpectLine("LIST *.txt").Reply("150 ok")
      .SendData(kFileLine + "\r\n").Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  s.ftp.FileMask = "*.txt";
  ASSERT_TRUE(RunList(s));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(s.ftp.Files->Count(), 1);
  EXPECT_FALSE(fs::exists(CacheFile(s, false)));
}

// On the control connection a line break ends a command. The first mask would send "LIST *.txt"
// and then "DELE a.txt" as a command of its own, so the mask has to be checked before TYPE or PASV
// goes out.
TEST_F(Listing, MaskWithLineBreakIsRefusedBeforeAnythingIsSent) {
  // The s suffix keeps the nul inside the last mask, which is three characters long; as a plain
  // literal it would shrink to "a".
  for (const std::string& mask : {"*.txt\r\nDELE a.txt"s, "x\n"s, "a\0b"s}) {
    FakeFtpServer server;
    server.Welcome().StaySilent();
    EngineSession s(server);
    Prepare(s);
    s.ftp.FileMask = mask;
    ASSERT_TRUE(RunList(s));
    EXPECT_TRUE(Holds(s.trace, "error errCommandFailed"));
    EXPECT_FALSE(Holds(s.trace, "sent"));
    EXPECT_EQ(CountOf(s.trace, "listed"), 1);
    // Gives bytes sent in spite of the refusal time to reach the server before its command list is
    // read.
    s.RunRounds(3);
    EXPECT_TRUE(server.Commands().empty());
  }
}

// The server says nothing after its welcome, so the entries can come from nowhere but the two
// cache files written here.
TEST_F(Listing, CacheServesListingWithoutServer) {
  FakeFtpServer server;
  server.Welcome().StaySilent();
  EngineSession s(server);
  Prepare(s);
  TOrvexFileInfoList files, folders;
  files.Add("cached.txt", "-rw-r--r--", "", "5", "", "");
  folders.Add("cachedsub", "drwxr-xr-x", "", "0", "", "");
  WriteDirCache(CacheFile(s, false), files);
  WriteDirCache(CacheFile(s, true), folders);
  s.ftp.Cache = true;
  s.ftp.CacheExpire = 0;
  // Starts the listing from inside the loop as soon as the engine is idle. The conditions keep
  // later rounds from starting a second one while the first runs or after it has been reported.
  ASSERT_TRUE(s.RunUntil([&] {
    if (!s.ftp.Busy && CountOf(s.trace, "listed") == 0 && s.ftp.Operation != opList) s.ftp.List();
    return CountOf(s.trace, "listed") == 1;
  }));
  EXPECT_EQ(Entries(*s.ftp.Files), std::vector<std::string>{"cached.txt|5|-rw-r--r--"});
  EXPECT_EQ(Entries(*s.ftp.Folders), std::vector<std::string>{"cachedsub|0|drwxr-xr-x"});
  // A listing from the cache does not pass through the busy state.
  EXPECT_FALSE(Holds(s.trace, "busy"));
  EXPECT_FALSE(Holds(s.trace, "sent"));
}

// ----- Keep-alive listing -----

TEST_F(Listing, KeepAliveListingKeepsNothing) {
  // The keep-alive listing appends the user's mask to its own pattern, so "*.txt" gives
  // "*.nomatch.**.txt". The server answers with a file nevertheless, to show that such data is not
  // taken over.
  const struct {
    std::string mask, line;
  } cases[] = {{"", "LIST *.nomatch.*"}, {"*.txt", "LIST *.nomatch.**.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().ExpectLine(c.line).Reply("150 ok")
        .SendData(kFileLine + "\r\n").Reply("226 ok");
    EngineSession s(server);
    Prepare(s);
    s.ftp.FileMask = c.mask;
    // Makes the tick send a listing.
    s.ftp.NoopStyle = false;
    s.ftp.Files->Add("kept.txt", "-", "", "1", "", "");
    // Entries in the working list must survive as well as those in Files; a normal listing would
    // have replaced both.
    s.ftp.NewFiles->Add("pending.txt", "-", "", "1", "", "");
    s.ftp.KeepAliveTick();  // as the keep-alive timer does while the engine is idle
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(Entries(*s.ftp.Files), std::vector<std::string>{"kept.txt|1|-"});
    EXPECT_EQ(Entries(*s.ftp.NewFiles), std::vector<std::string>{"pending.txt|1|-"});
    // The received line is passed on as progress text, while the next checks show that it is
    // neither announced as a file nor reported as a listing.
    EXPECT_TRUE(Holds(s.trace, "info infoProgress " + kFileLine));
    EXPECT_FALSE(Holds(s.trace, "info infoFileFound"));
    EXPECT_EQ(CountOf(s.trace, "listed"), 0);
    EXPECT_EQ(s.ftp.Operation, opIdle);
    ExpectDataSocketsClosed(s);
  }
}

// Covers the calls that List ignores without an event, then a synchronous listing, where List
// itself returns when the work is done and no pumping from outside is needed.
TEST_F(Listing, SynchronousListReturnsAfterItsEventsAndRefusals) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("LIST").Reply("150 ok")
      .SendData(kFileLine + "\r\n").Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  s.ftp.LoggedIn = false;
  s.ftp.List();  // not logged in: nothing at all
  EXPECT_TRUE(s.trace.empty());
  s.ftp.LoggedIn = true;
  s.ftp.DoingCancel = true;
  s.ftp.List();
  EXPECT_TRUE(s.trace.empty());
  s.ftp.DoingCancel = false;
  // From here on List blocks, so the checks after the call can read the result directly.
  s.ftp.SetAsynchronous(false);
  // Takes the place of the session's handler, so it records the event itself. It runs while the
  // outer List is still active, and the nested call is turned away with the "Already busy" notice
  // instead of starting over.
  s.ftp.OnFtpBusy = [&](plat::TObject*) {
    s.Record("busy");
    s.ftp.List();  // a second listing while one runs is refused
  };
  s.ftp.List();
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_EQ(CountOf(s.trace, "listed"), 1);
  EXPECT_TRUE(Holds(s.trace, "info infoBusy Already busy"));
  EXPECT_EQ(s.ftp.Files->Count(), 1);
  EXPECT_TRUE(server.Verify());
}

// ----- Handlers of one transfer -----

TEST_F(Listing, HandlersOfAnEndedTransferDoNothing) {
  // No server is needed: the handlers are called by hand, as a notice would do that was already on
  // its way when the transfer ended.
  TOrvex ftp;
  ftp.Passive = true;
  ftp.BindDataHandlers({&TOrvex::ListingRead, nullptr, &TOrvex::ListingClosed, &TOrvex::DataConnected});
  // Copies are taken before the end because EndDataConnections clears the socket's own handlers.
  // Calling the copies plays the late notice.
  plat::TNotifyEvent oldClosed = ftp.DataSocket->OnDisconnect;
  plat::TNotifyEvent oldConnected = ftp.DataSocket->OnConnect;
  // With an empty handler the late calls below would test nothing.
  ASSERT_TRUE(oldClosed);
  ftp.EndDataConnections();
  EXPECT_FALSE(ftp.DataSocket->OnDisconnect);
  // Known values set after the transfer has ended, so a change seen below can come only from the
  // two late calls. 77 is a marker that differs from a fresh count of 0.
  ftp.FinalReplySeen = false;
  ftp.DataClosed = false;
  ftp.OperationOK = false;
  ftp.BytesTransferred = 77;
  oldClosed(ftp.DataSocket.get());  // a late close notice of the old connection
  oldConnected(ftp.DataSocket.get());
  EXPECT_FALSE(ftp.DataClosed);
  EXPECT_FALSE(ftp.OperationOK);
  EXPECT_EQ(ftp.BytesTransferred, 77);
}

}  // namespace
