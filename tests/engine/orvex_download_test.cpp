// Downloads against the scripted server: the step chain in passive and
// active mode, the owner's answer for an existing local file and the resume
// that continues it only when that can be right, refusals at every step,
// transfers that end early (reset, short data, a full disk, a stalled data
// connection), a large download and offsets beyond 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/download_target.h"
#include "engine/orvex.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Trace = std::vector<std::string>;

// Equal seeds give equal bytes whatever the size, so a shorter pattern is the beginning of a
// longer one. Different seeds are used where one content must not pass for another.
std::string Pattern(std::size_t size, unsigned seed = 7) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

// A file that does not exist gives an empty string, so tests that care about existence ask for it
// separately.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what an earlier case left behind; the stream is closed on return, so the engine sees
// the whole content.
void WriteFile(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// The trace without what depends on how the network cut the data.
Trace Steps(const Trace& trace) {
  // Two kinds of line go: replies as received and the progress reports. "received-file" stays,
  // because the prefix that is dropped ends in a blank.
  Trace out;
  for (const std::string& l : trace)
    if (l.rfind("received ", 0) != 0 && l != "info infoProgress ") out.push_back(l);
  return out;
}

// The number in brackets is how the client learns the size of a new file, for which no SIZE is
// sent; it comes back in the text of infoTransferStart.
std::string Retr150(std::size_t size) {
  return "150 Opening BINARY mode data connection for f.bin (" + std::to_string(size) + " bytes)";
}

class Download : public LocalFolderTest {
 protected:
  Download() : LocalFolderTest("harbor-download") {}

  // A session as after the login: the site can resume and knows SIZE.
  static void Prepare(EngineSession& s, bool passive = true) { PrepareTransfer(s, passive, true); }
  // True means only that the operation came to its end within the time limit. A refused or broken
  // download returns true as well, so success has to be read from the trace and DownloadComplete.
  static bool RunDownload(EngineSession& s, const std::string& remote, const std::string& local) {
    s.ftp.Download(remote, local);
    return s.RunUntil([&] { return !s.ftp.Busy; });
  }
  // Replaces the owner's handler. The question goes into the trace as "asked" and the number of
  // its enum value, in order with the other events. The session and the counter are held by
  // reference and pointer and must outlive the handler's use.
  static void Answer(EngineSession& s, const std::string& answer, int* asked = nullptr) {
    s.ftp.OnFtpNeedInfo = [&s, answer, asked](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
      s.Record("asked " + std::to_string(static_cast<int>(need)));
      if (asked) ++*asked;
      value = answer;
    };
  }
  // The end of a download, good or bad, has to leave neither the data connection nor the listening
  // socket of active mode open.
  static void ExpectDataSocketsClosed(EngineSession& s) {
    EXPECT_EQ(s.ftp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    EXPECT_EQ(s.ftp.ListenSocket->SocketHandle, plat::INVALID_SOCKET);
  }
  std::string Local(const std::string& name = "f.bin") const { return (dir / name).string(); }
};

// ----- The step chain -----

struct ChainCase {
  const char* name;
  bool passive;
  std::size_t size;
  FakeFtpServer::SendOptions options;
};

TEST_F(Download, NewLocalFileInBothModes) {
  // 40001 bytes in pieces of 1000 make 41 pieces, the last of a single byte, so the file is put
  // together from many small reads.
  FakeFtpServer::SendOptions chunked;
  chunked.chunkSize = 1000;
  chunked.chunkDelayMs = 1;
  const ChainCase cases[] = {
      {"passive", true, 70000, {}},
      {"active", false, 70000, {}},
      {"passive empty", true, 0, {}},
      {"active one byte", false, 1, {}},
      {"passive chunked", true, 40001, chunked},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = Pattern(c.size);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE I").Reply("200 Type set to I");
    if (c.passive)
      server.Expect("PASV").Pasv();
    else
      server.Expect("PORT").Reply("200 PORT ok");
    server.ExpectLine("RETR f.bin").Reply(Retr150(c.size)).SendData(content, c.options).Reply("226 Transfer complete");
    EngineSession s(server);
    Prepare(s, c.passive);
    int asked = 0;
    // "Cancel" is a trap: if the engine asked although there is no local file, the download would
    // be skipped and the checks below would fail.
    Answer(s, "Cancel", &asked);
    // The file of the previous case has to go, or this case would meet an existing file and ask.
    fs::remove(Local());
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(asked, 0);  // a missing local file needs no answer
    Trace steps = Steps(s.trace);
    // The PORT argument names the port the system chose.
    if (!c.passive && steps.size() > 2 && steps[2].rfind("sent PORT 127,0,0,1,", 0) == 0) steps[2] = "sent PORT";
    // The whole order is compared. The owner hears "ready" before "received-file", and the
    // transfer's end is reported before both.
    EXPECT_EQ(steps, (Trace{"busy", "sent TYPE I", c.passive ? "sent PASV" : "sent PORT", "sent RETR f.bin",
                            "info infoTransferStart " + std::to_string(c.size), "info infoTransferDone ", "ready",
                            "received-file"}));
    EXPECT_EQ(ReadFile(Local()), content);
    EXPECT_EQ(s.ftp.BytesTransferred, static_cast<std::int64_t>(c.size));
    EXPECT_TRUE(s.ftp.DownloadComplete);
    EXPECT_FALSE(s.ftp.LocalStream);
    EXPECT_EQ(s.ftp.RestartOffset(), 0);
    ExpectDataSocketsClosed(s);
  }
}

// A download has two ends, the final reply on the control connection and the close of the data
// connection, and they may come in either order. The operation must wait for the second one and
// then finish exactly once.
TEST_F(Download, FinalReplyBeforeOrAfterDataEnd) {
  for (bool replyFirst : {true, false}) {
    SCOPED_TRACE(replyFirst ? "226 first" : "data end first");
    const std::string content = Pattern(5000);
    FakeFtpServer server;
    FakeFtpServer::SendOptions open;
    // With close off the server keeps the data connection open after the last byte, so its end
    // becomes a step of its own, CloseData, behind the 226.
    open.close = false;
    server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(5000));
    if (replyFirst)
      server.SendData(content, open).Reply("226 ok").Pause(150).CloseData();
    else
      server.SendData(content).Pause(150).Reply("226 ok");
    EngineSession s(server);
    Prepare(s);
    s.ftp.Download("f.bin", Local());
    // Stops at whichever end comes first. The pause in the script holds the other one back, so the
    // half-finished state can be looked at: still busy and not complete.
    ASSERT_TRUE(s.RunUntil([&] { return replyFirst ? s.ftp.FinalReplySeen : s.ftp.DataClosed; }));
    EXPECT_TRUE(s.ftp.Busy);
    EXPECT_FALSE(s.ftp.DownloadComplete);
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    s.RunRounds(3);
    EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
    EXPECT_EQ(CountOf(s.trace, "info infoTransferDone "), 1);
    EXPECT_FALSE(Holds(s.trace, "error"));
    EXPECT_EQ(ReadFile(Local()), content);
    EXPECT_TRUE(s.ftp.DownloadComplete);
  }
}

TEST_F(Download, SecondBinaryDownloadSendsNoType) {
  const std::string a = Pattern(300, 1), b = Pattern(400, 2);
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR a").Reply(Retr150(300)).SendData(a).Reply("226 ok")
      .Expect("PASV").Pasv().Expect("RETR b").Reply(Retr150(400)).SendData(b).Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunDownload(s, "a", Local("a")));
  ASSERT_TRUE(RunDownload(s, "b", Local("b")));
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(ReadFile(Local("a")), a);
  EXPECT_EQ(ReadFile(Local("b")), b);
}

// ----- An existing local file: the owner's answer and the resume -----

struct ResumeCase {
  const char* name;
  // Compared exactly. "Resume" continues the file, "Overwrite" and an empty answer replace it,
  // while "Cancel" and even a lower-case "resume" skip it.
  std::string answer;
  std::size_t localSize;      // the local copy holds the first bytes of the remote file
  std::size_t remoteSize;
  std::string sizeReply;      // empty: no SIZE expected
  bool canResume = true;
  bool binary = true;
  Trace commandsAfterSize;    // what the server must get after SIZE (or the answer)
  std::string expectLocal;    // "unchanged", "whole", "empty"
  std::string report;         // an info or error line the trace must hold ("" none)
  bool receivedFile = true;   // OnFileReceived fires
  bool complete = false;
};

TEST_F(Download, AnswersAndResumeCases) {
  // With 400 local bytes, a remote size of 1000 leads to REST 400 and 600 more bytes, 400 means
  // nothing to do, and 300 is refused because the local copy cannot be the beginning of the file.
  // A refused resume is an error and fires OnFileReceived; a skipped file does neither. Without a
  // readable size the engine refuses instead of guessing, since appending to the wrong file would
  // spoil it.
  const ResumeCase cases[] = {
      {"resume appends the missing part", "Resume", 400, 1000, "213 1000", true, true, {"PASV", "REST 400", "RETR f.bin"}, "whole", "", true, true},
      {"same size: nothing to do", "Resume", 400, 400, "213 400", true, true, {}, "unchanged", "info infoNothingToDo Nothing to do", false, false},
      {"local copy larger: resume refused, file kept", "Resume", 400, 300, "213 300", true, true, {}, "unchanged",
       "error errResumeFailed Failed to resume download of file", true, false},
      {"empty local copy starts over", "Resume", 0, 300, "213 300", true, true, {"PASV", "RETR f.bin"}, "whole",
       "info infoCannotResume Resume method is unknown. The file will be overwritten", true, true},
      {"SIZE 502: no size, resume refused", "Resume", 400, 1000, "502 not implemented", true, true, {}, "unchanged",
       "error errResumeFailed Failed to resume download of file", true, false},
      {"SIZE 550: resume refused, file kept", "Resume", 400, 1000, "550 no such file", true, true, {}, "unchanged",
       "error errResumeFailed Failed to resume download of file", true, false},
      {"SIZE unreadable: resume refused", "Resume", 400, 1000, "213 1000 bytes", true, true, {}, "unchanged",
       "error errResumeFailed Failed to resume download of file", true, false},
      {"site cannot resume: skipped", "Resume", 400, 1000, "", false, true, {}, "unchanged",
       "info infoCannotResume This site cannot resume broken downloads/uploads", false, false},
      {"ascii: resume refused without SIZE", "Resume", 400, 1000, "", true, false, {}, "unchanged",
       "error errResumeFailed Failed to resume download of file", true, false},
      {"overwrite", "Overwrite", 400, 1000, "", true, true, {"PASV", "RETR f.bin"}, "whole", "", true, true},
      {"empty answer overwrites", "", 400, 1000, "", true, true, {"PASV", "RETR f.bin"}, "whole", "", true, true},
      {"cancel skips", "Cancel", 400, 1000, "", true, true, {}, "unchanged", "", false, false},
      {"lower-case resume skips", "resume", 400, 1000, "", true, true, {}, "unchanged", "", false, false},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string remote = Pattern(c.remoteSize);
    // A local copy that is no part of the remote file (other bytes) shows
    // whether it was kept or overwritten.
    const std::string local = c.localSize <= c.remoteSize ? remote.substr(0, c.localSize) : Pattern(c.localSize, 99);
    WriteFile(Local(), local);
    FakeFtpServer server;
    server.Welcome().Expect(c.binary ? "TYPE I" : "TYPE A").Reply("200 ok");
    if (!c.sizeReply.empty()) server.ExpectLine("SIZE f.bin").Reply(c.sizeReply);
    // The script is built from the expected commands, each with its own reply; a case with an
    // empty list expects nothing more after SIZE or the answer.
    for (const std::string& cmd : c.commandsAfterSize) {
      server.Expect(cmd);
      if (cmd == "PASV") server.Pasv();
      if (cmd.rfind("REST", 0) == 0) server.Reply("350 Restarting");
      if (cmd.rfind("RETR", 0) == 0) {
        // After REST 400 the server sends only the bytes from 400 on, otherwise the whole file.
        const bool resumed = std::find(c.commandsAfterSize.begin(), c.commandsAfterSize.end(), "REST 400") !=
                             c.commandsAfterSize.end();
        // The reply announces the full size in the resumed case too: 1000 bytes are named and 600
        // follow, and that must still count as complete.
        server.Reply(Retr150(c.remoteSize)).SendData(resumed ? remote.substr(c.localSize) : remote).Reply("226 ok");
      }
    }
    // The server stays connected but says no more, so a surplus command would be recorded and
    // spoil the comparison with the expected list.
    server.StaySilent();
    EngineSession s(server);
    Prepare(s);
    // Overrides what Prepare has set up, so it has to come after it.
    s.ftp.CanResume = c.canResume;
    s.ftp.TransferMode = c.binary ? BinaryTransfer : AsciiTransfer;
    Answer(s, c.answer);
    // Stays -1 if no transfer starts.
    std::int64_t offsetDuringTransfer = -1;
    // Assigning the handler replaces the one that writes the trace, so that one is kept in inner
    // and called on. The offset is read at infoTransferStart, where it must already be in force.
    s.ftp.OnFtpInfo = [&, inner = s.ftp.OnFtpInfo](plat::TObject* sender, FtpInfo info, const std::string& text) {
      if (info == infoTransferStart) offsetDuringTransfer = s.ftp.RestartOffset();
      inner(sender, info, text);
    };
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    // For the first case that is 1 for TYPE, 1 for SIZE and 3 for PASV, REST and RETR, 5 in all.
    EXPECT_TRUE(server.WaitForCommands(1 + (c.sizeReply.empty() ? 0 : 1) + c.commandsAfterSize.size()));
    // TYPE is sent in each case, even if the file is then skipped: the owner is asked only after
    // the type has been accepted.
    Trace expected{c.binary ? "TYPE I" : "TYPE A"};
    if (!c.sizeReply.empty()) expected.push_back("SIZE f.bin");
    for (const std::string& cmd : c.commandsAfterSize) expected.push_back(cmd);
    EXPECT_EQ(server.Commands(), expected);
    // One question per download, whatever the answer leads to.
    EXPECT_EQ(CountOf(s.trace, "asked 3"), 1);
    if (!c.report.empty()) {
      EXPECT_EQ(CountOf(s.trace, c.report), 1) << ::testing::PrintToString(s.trace);
    }
    if (c.report.rfind("error", 0) != 0) {
      EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);
    }
    EXPECT_EQ(CountOf(s.trace, "ready"), 1);
    EXPECT_EQ(CountOf(s.trace, "received-file"), c.receivedFile ? 1 : 0);
    // A file that was replaced or completed equals the remote one; in all other cases the local
    // bytes must be just those written before the call.
    const std::string expectLocal = c.expectLocal == "whole" ? remote : local;
    EXPECT_EQ(ReadFile(Local()), expectLocal);
    EXPECT_EQ(s.ftp.DownloadComplete, c.complete);
    if (c.name == std::string("resume appends the missing part")) {
      EXPECT_EQ(offsetDuringTransfer, 400);
      // Only the bytes of this transfer count: 1000 - 400.
      EXPECT_EQ(s.ftp.BytesTransferred, 600);
    }
    EXPECT_FALSE(s.ftp.LocalStream);
    ExpectDataSocketsClosed(s);
  }
}

// The 500 marks SIZE as unknown to this server. Two downloads therefore cause two refusals but
// only one SIZE, and the second sends no TYPE either, as the type is already set.
TEST_F(Download, SizeUnsupportedIsNotAskedAgainOnThisConnection) {
  WriteFile(Local(), "abc");
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("SIZE f.bin").Reply("500 unknown command").StaySilent();
  EngineSession s(server);
  Prepare(s);
  Answer(s, "Resume");
  ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
  EXPECT_FALSE(s.ftp.SizeSupported);
  ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
  s.RunRounds(3);
  EXPECT_EQ(server.Commands(), (Trace{"TYPE I", "SIZE f.bin"}));
  EXPECT_EQ(CountOf(s.trace, "error errResumeFailed Failed to resume download of file"), 2);
  EXPECT_EQ(ReadFile(Local()), "abc");
}

TEST_F(Download, ResumeBeyondFourGibibytesUsesSixtyFourBitOffsets) {
  // A sparse local copy of 5 GiB: REST must carry the whole offset and the
  // new bytes must land behind it.
  const std::int64_t have = 5LL * 1024 * 1024 * 1024;
  const std::string tail = Pattern(1000);
  {
    std::ofstream create(Local(), std::ios::binary);
  }
  // resize_file needs an existing file, hence the empty one above. It sets the length without
  // writing 5 GiB of zeros where the file system supports holes.
  fs::resize_file(Local(), static_cast<std::uintmax_t>(have));
  FakeFtpServer server;
  // SIZE answers 5368710120, and REST must carry 5368709120. Cut to 32 bits the offset would be
  // 1073741824, and ExpectLine would not accept it.
  server.Welcome().Expect("TYPE I").Reply("200 ok").ExpectLine("SIZE f.bin").Reply("213 " + std::to_string(have + 1000))
      .Expect("PASV").Pasv().ExpectLine("REST " + std::to_string(have)).Reply("350 ok").Expect("RETR f.bin").Reply("150 go")
      .SendData(tail).Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  Answer(s, "Resume");
  ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
  EXPECT_TRUE(server.Verify());
  EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);
  EXPECT_EQ(s.ftp.RestOffset, have);
  EXPECT_EQ(s.ftp.DownloadRemoteSize, have + 1000);
  EXPECT_TRUE(s.ftp.DownloadComplete);
  ASSERT_EQ(fs::file_size(Local()), static_cast<std::uintmax_t>(have + 1000));
  std::ifstream in(Local(), std::ios::binary);
  // Only the last 1000 bytes are read; ReadFile would pull more than 5 GiB into memory.
  in.seekg(have);
  std::string got(1000, '\0');
  in.read(got.data(), 1000);
  EXPECT_EQ(got, tail);
}

// Both states are looked at after the TYPE reply and before the owner is asked. The file is then
// skipped quietly: no question, no error and no "received-file".
TEST_F(Download, CancelOrLostLoginBeforeTheDecisionSkipsTheFile) {
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "DoingCancel" : "not logged in");
    WriteFile(Local(), "old");
    FakeFtpServer server;
    server.Welcome().Expect("TYPE I").Reply("200 ok").StaySilent();
    EngineSession s(server);
    Prepare(s);
    // The first round has a cancel in a logged-in session, the second a lost login without a
    // cancel, so each condition is tested alone.
    s.ftp.DoingCancel = cancel;
    s.ftp.LoggedIn = cancel;
    int asked = 0;
    Answer(s, "Overwrite", &asked);
    ASSERT_TRUE(RunDownload(s, "f.bin", Local())) << ::testing::PrintToString(s.trace);
    s.RunRounds(3);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(server.Commands(), Trace{"TYPE I"});
    EXPECT_EQ(Steps(s.trace), (Trace{"busy", "sent TYPE I", "ready"}));
    EXPECT_EQ(ReadFile(Local()), "old");
  }
}

// ----- Refusals -----

struct RefusalCase {
  const char* name;
  bool existing;  // the local file exists (answer "Overwrite")
  // Adds the steps of one case between the welcome and the final silence.
  std::function<void(FakeFtpServer&)> script;
  Trace commands;
  std::string error;
};

// Whichever step is refused, the download ends in the same way: one error, one "ready", one
// "received-file", no complete file and both data sockets closed. The control connection stays, as
// a refusal is no reason to leave the server.
TEST_F(Download, RefusedStepsEndWithTheirError) {
  const RefusalCase cases[] = {
      {"TYPE refused, new local file", false, [](FakeFtpServer& f) { f.Expect("TYPE I").Reply("504 no"); }, {"TYPE I"},
       "error errCommandFailed "},
      {"TYPE refused, existing local file", true, [](FakeFtpServer& f) { f.Expect("TYPE I").Reply("504 no"); }, {"TYPE I"},
       "error errCommandFailed "},
      {"PASV refused", false, [](FakeFtpServer& f) { f.Expect("TYPE I").Reply("200 ok").Expect("PASV").Reply("425 no"); },
       {"TYPE I", "PASV"}, "error errCommandFailed "},
      {"RETR 550", false,
       [](FakeFtpServer& f) { f.Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply("550 no such file"); },
       {"TYPE I", "PASV", "RETR f.bin"}, "error errAccessDenied 550 no such file"},
      {"426 after 150", false,
       [](FakeFtpServer& f) {
         // Here the data connection opens, delivers three bytes and closes normally; only the
         // final 426 shows that the transfer failed.
         f.Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply("150 go").SendData("abc").Reply("426 aborted");
       },
       {"TYPE I", "PASV", "RETR f.bin"}, "error errAccessDenied 426 aborted"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing)
      WriteFile(Local(), "old");
    else
      fs::remove(Local());
    FakeFtpServer server;
    server.Welcome();
    c.script(server);
    server.StaySilent();
    EngineSession s(server);
    Prepare(s);
    Answer(s, "Overwrite");
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    EXPECT_EQ(server.Commands(), c.commands);
    EXPECT_EQ(CountOf(s.trace, c.error), 1) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(CountOf(s.trace, "ready"), 1);
    EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
    EXPECT_FALSE(s.ftp.DownloadComplete);
    EXPECT_TRUE(s.ftp.ServerConnected);
    ExpectDataSocketsClosed(s);
  }
}

// RETR must not follow a refused REST: the server would send the file from its first byte, and
// that would be appended behind the 400 bytes already there.
TEST_F(Download, RestRefusedLeavesTheLocalCopy) {
  const std::string remote = Pattern(1000);
  WriteFile(Local(), remote.substr(0, 400));
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("SIZE").Reply("213 1000").Expect("PASV").Pasv().Expect("REST 400")
      .Reply("501 no").StaySilent();
  EngineSession s(server);
  Prepare(s);
  Answer(s, "Resume");
  ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
  s.RunRounds(3);
  EXPECT_EQ(server.Commands(), (Trace{"TYPE I", "SIZE f.bin", "PASV", "REST 400"}));
  EXPECT_EQ(CountOf(s.trace, "error errResumeFailed Failed to resume download of file"), 1);
  EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
  EXPECT_EQ(ReadFile(Local()), remote.substr(0, 400));
  ExpectDataSocketsClosed(s);
}

struct NameCase {
  const char* name;
  std::string remote;
  std::string local;  // relative to the test folder unless absolute or empty
  std::string error;
};

// Names are checked before the first command, because a line break would end the RETR line early:
// "f.bin\r\nDELE x" would reach the server as two commands. The NUL cases need the s suffix,
// without which the literal would stop at the NUL.
TEST_F(Download, BadNamesAreRefusedBeforeAnythingIsSent) {
  const NameCase cases[] = {
      {"empty remote name", "", "f.bin", "error errNoRemoteFile "},
      {"remote name with CR LF", "f.bin\r\nDELE x", "f.bin", "error errNoRemoteFile The remote file name holds a line break or a NUL byte"},
      {"remote name with LF", "f\n", "f.bin", "error errNoRemoteFile The remote file name holds a line break or a NUL byte"},
      {"remote name with NUL", "f\0x"s, "f.bin", "error errNoRemoteFile The remote file name holds a line break or a NUL byte"},
      {"empty local name", "f.bin", "", "error errLocalFile "},
      {"local name with NUL", "f.bin", "f\0.bin"s, "error errLocalFile The local file name holds a line break or a NUL byte"},
      {"local name is a folder", "f.bin", ".", "error errLocalFile The local file is not a plain file (a folder, a pipe or a device)"},
      {"local folder missing", "f.bin", "no/such/folder/f.bin", "error errLocalFile "},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().StaySilent();
    EngineSession s(server);
    Prepare(s);
    // An empty name has to stay empty to be tested as such; joined to the folder it would name the
    // folder itself, which is the case written as ".".
    const std::string local = c.local.empty() ? "" : c.local == "." ? dir.string() : (dir / c.local).string();
    ASSERT_TRUE(RunDownload(s, c.remote, local));
    s.RunRounds(3);
    EXPECT_TRUE(server.Commands().empty());
    EXPECT_EQ(Steps(s.trace), (Trace{"busy", c.error, "ready", "received-file"}));
    // "f" is what would appear if the local name were cut at its NUL, and "f.bin" if the file were
    // created before the remote name had been checked.
    EXPECT_FALSE(fs::exists(dir / "f"));
    EXPECT_FALSE(fs::exists(dir / "f.bin"));
  }
}

// A link planted under the remote name in the download folder is refused
// before anything is sent, whether it leads nowhere or to a file: nothing
// is created or written at its target, and no question is asked.
TEST_F(Download, APlantedLinkIsRefusedAndNeverFollowed) {
  struct Case {
    const char* name;
    bool targetExists;
  } cases[] = {{"dangling link", false}, {"link to a file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path elsewhere = dir / "elsewhere";
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "target";
    if (c.targetExists) WriteFile(target, "keep");
    // Removes the link itself and not its target, so the next case can plant its own.
    fs::remove(Local());
    fs::create_symlink(target, Local());
    FakeFtpServer server;
    // The script would let the download succeed. If the link were followed, "taken" would land in
    // the target and the checks below would show it.
    server.Welcome().Expect("TYPE I").Reply("200 Type set to I").Expect("PASV").Pasv();
    server.ExpectLine("RETR f.bin").Reply(Retr150(5)).SendData("taken").Reply("226 Transfer complete");
    EngineSession s(server);
    Prepare(s);
    Answer(s, "Overwrite");
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    EXPECT_TRUE(server.Commands().empty());
    EXPECT_EQ(Steps(s.trace), (Trace{"busy",
                                     "error errLocalFile The local file name is a link; no file is written through a link",
                                     "ready", "received-file"}));
    // A dangling link must not have had its target created, and an existing target must still be
    // there.
    EXPECT_EQ(fs::exists(target), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(ReadFile(target), "keep");
    }
    // symlink_status looks at the link and not through it; the refusal must not have replaced it
    // with a plain file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Local())));
  }
}

TEST_F(Download, RefusedCallChangesNothingOfTheRunningOne) {
  FakeFtpServer server;
  server.Welcome().StaySilent();
  EngineSession s(server);
  Prepare(s);
  // A running listing is imitated by setting the fields that describe one. No command is sent, so
  // the values cannot change on their own before they are checked.
  s.ftp.Busy = true;
  s.ftp.Operation = opList;
  s.ftp.NextStep = &TOrvex::ListCommand;
  s.ftp.RemoteName = "running";
  s.ftp.Download("f.bin", Local());
  EXPECT_EQ(Steps(s.trace), (Trace{"info infoBusy Already busy"}));
  EXPECT_EQ(s.ftp.Operation, opList);
  EXPECT_EQ(s.ftp.RemoteName, "running");
  ASSERT_TRUE(s.ftp.NextStep);
  // CurrentFile is the exception: it takes the new local name although the call is refused.
  EXPECT_EQ(s.ftp.CurrentFile, Local());
  EXPECT_FALSE(fs::exists(Local()));
  // Nothing will ever finish the imitated operation, so Busy is cleared by hand before the session
  // is destroyed.
  s.ftp.Busy = false;
}

TEST_F(Download, NotConnectedIsRefused) {
  EngineSession s;
  s.ftp.Download("f.bin", Local());
  EXPECT_EQ(Steps(s.trace), (Trace{"info infoDisconnected Not connected to server"}));
  EXPECT_FALSE(fs::exists(Local()));
}

// ----- Transfers that end early -----

TEST_F(Download, ResetMidDataIsAnErrorAndKeepsThePart) {
  struct ResetCase {
    const char* name;
    bool passive;
    // What the server says on the control connection after the reset; with 226 the reset itself
    // has to be reported, with 426 the reply is.
    std::string finalReply;
    std::string error;
  };
  const ResetCase cases[] = {
      {"passive, 426", true, "426 Connection closed; transfer aborted", "error errAccessDenied 426 Connection closed; transfer aborted"},
      {"active, 426", false, "426 Connection closed; transfer aborted", "error errAccessDenied 426 Connection closed; transfer aborted"},
      // The server calls it a success: the reset still shows the file is cut.
      {"passive, 226", true, "226 Transfer complete", "error errDataConnection"},
      {"active, 226", false, "226 Transfer complete", "error errDataConnection"},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = Pattern(200000);
    FakeFtpServer::SendOptions reset;
    // The reset comes after 70000 of the 200000 bytes, that is after seven pieces of 10000.
    reset.resetAfterBytes = 70000;
    reset.chunkSize = 10000;
    reset.chunkDelayMs = 2;
    FakeFtpServer server;
    server.Welcome().Expect("TYPE I").Reply("200 ok");
    if (c.passive)
      server.Expect("PASV").Pasv();
    else
      server.Expect("PORT").Reply("200 ok");
    // The pause gives the reset time to reach the client ahead of the final reply. NOOP at the end
    // shows that the control connection still works.
    server.Expect("RETR").Reply(Retr150(content.size())).SendData(content, reset).Pause(100).Reply(c.finalReply)
        .Expect("NOOP").Reply("200 still here");
    EngineSession s(server);
    Prepare(s, c.passive);
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    // Counts errors of any kind: the reset and the final reply may both point to a failure, but
    // the owner is to hear of it once.
    EXPECT_EQ(static_cast<int>(std::count_if(s.trace.begin(), s.trace.end(),
                                             [](const std::string& l) { return l.rfind("error", 0) == 0; })),
              1)
        << ::testing::PrintToString(s.trace);
    EXPECT_TRUE(Holds(s.trace, c.error)) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
    EXPECT_FALSE(s.ftp.DownloadComplete);
    EXPECT_FALSE(s.ftp.LocalStream);
    const std::string got = ReadFile(Local());
    // A reset may discard bytes that were sent but not yet read, so the exact length is open. What
    // did arrive must be an unbroken beginning of the file.
    EXPECT_LE(got.size(), 70000u);
    EXPECT_EQ(got, content.substr(0, got.size()));
    // A data connection's reset leaves the session as it was.
    ASSERT_TRUE(s.ftp.ServerConnected);
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_TRUE(server.Verify());
  }
}

// The data connection closes normally and the server answers 226, so only the byte count shows
// that something is lacking. The plain case brings 600 of 1000 bytes; the resumed one has 400 and
// gets 300, which makes 700 of 1000.
TEST_F(Download, ShortDataIsNeverReportedAsComplete) {
  struct ShortCase {
    const char* name;
    bool resume;
  };
  for (const ShortCase c : {ShortCase{"plain RETR announced 1000 bytes", false}, ShortCase{"resume of 400 to 1000", true}}) {
    SCOPED_TRACE(c.name);
    const std::string remote = Pattern(1000);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE I").Reply("200 ok");
    if (c.resume) {
      WriteFile(Local(), remote.substr(0, 400));
      // The reply "150 go" names no size here, so the 1000 from SIZE is the only measure for the
      // resumed file.
      server.Expect("SIZE").Reply("213 1000").Expect("PASV").Pasv().Expect("REST 400").Reply("350 ok").Expect("RETR")
          .Reply("150 go").SendData(remote.substr(400, 300)).Reply("226 ok");
    } else {
      fs::remove(Local());
      server.Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(1000)).SendData(remote.substr(0, 600)).Reply("226 ok");
    }
    EngineSession s(server);
    Prepare(s);
    Answer(s, "Resume");
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(CountOf(s.trace,
                      "error errDataConnection The data connection ended before the whole file arrived; the local file is incomplete"),
              1)
        << ::testing::PrintToString(s.trace);
    EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
    EXPECT_FALSE(s.ftp.DownloadComplete);
    EXPECT_EQ(ReadFile(Local()), remote.substr(0, c.resume ? 700 : 600));
  }
}

TEST_F(Download, AsciiDataIsNotMeasuredAgainstTheAnnouncedSize) {
  // Line ends change in ASCII mode: fewer bytes than announced is normal.
  FakeFtpServer server;
  server.Welcome().Expect("TYPE A").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(12)).SendData("a\nb\nc\n")
      .Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  s.ftp.TransferMode = AsciiTransfer;
  // Six bytes arrive where twelve were announced, and the download is complete all the same.
  ASSERT_TRUE(RunDownload(s, "f.txt", Local()));
  EXPECT_FALSE(Holds(s.trace, "error"));
  EXPECT_TRUE(s.ftp.DownloadComplete);
  EXPECT_EQ(ReadFile(Local()), "a\nb\nc\n");
}

TEST_F(Download, FullDiskReportsOnceAndTheTransferRunsToItsEnd) {
  // /dev/full takes no byte: every write fails as on a full disk.
  ASSERT_TRUE(fs::exists("/dev/full"));
  const std::string content = Pattern(150000);
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(content.size()))
      .SendData(content).Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  // /dev/full exists, so the owner is asked and has to allow the overwrite.
  Answer(s, "Overwrite");
  ASSERT_TRUE(RunDownload(s, "f.bin", "/dev/full"));
  s.RunRounds(3);
  EXPECT_TRUE(server.Verify());
  // 150000 bytes take at least two reads of at most 131072, yet a failed write is reported only
  // once.
  EXPECT_EQ(CountOf(s.trace, "error errWriteFailed "), 1) << ::testing::PrintToString(s.trace);
  EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
  // The count is of bytes received, not written. The engine goes on reading to the end, so the 226
  // is met in its place and the session can be used further.
  EXPECT_EQ(s.ftp.BytesTransferred, static_cast<std::int64_t>(content.size()));
  EXPECT_FALSE(s.ftp.DownloadComplete);
  EXPECT_TRUE(s.ftp.ServerConnected);
}

TEST_F(Download, StalledDataTimesOutButMovingDataDoesNot) {
  struct StallCase {
    const char* name;
    bool stalls;
  };
  for (const StallCase c : {StallCase{"stalled", true}, StallCase{"slow but moving", false}}) {
    SCOPED_TRACE(c.name);
    const std::string content = Pattern(4000);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(content.size()));
    if (c.stalls) {
      FakeFtpServer::SendOptions open;
      open.close = false;
      // After 1000 of 4000 bytes both connections stay open and silent, so nothing but the
      // time-out can end the download.
      server.SendData(content.substr(0, 1000), open).StaySilent();
    } else {
      // Longer than the time-out in all, but a piece at least every 350 ms.
      FakeFtpServer::SendOptions slow;
      slow.chunkSize = 1000;
      // Four pieces with at least three gaps of 350 ms take 1050 ms or more, longer than the one
      // second allowed. It passes only if each piece starts the time anew.
      slow.chunkDelayMs = 350;
      server.SendData(content, slow).Reply("226 ok");
    }
    EngineSession s(server);
    Prepare(s);
    s.ftp.TimeOut = 1;
    ASSERT_TRUE(RunDownload(s, "f.bin", Local()));
    s.RunRounds(3);
    if (c.stalls) {
      EXPECT_EQ(CountOf(s.trace, "error errTimedOut Connection timed out"), 1) << ::testing::PrintToString(s.trace);
      EXPECT_FALSE(s.ftp.DownloadComplete);
      // Unlike a reset of the data connection, a time-out ends the whole session; the bytes
      // received before it stay in the file.
      EXPECT_FALSE(s.ftp.ServerConnected);
      EXPECT_EQ(ReadFile(Local()), content.substr(0, 1000));
    } else {
      EXPECT_FALSE(Holds(s.trace, "error")) << ::testing::PrintToString(s.trace);
      EXPECT_TRUE(s.ftp.DownloadComplete);
      EXPECT_EQ(ReadFile(Local()), content);
    }
  }
}

TEST_F(Download, LargeGeneratedFileArrivesWholeAndCounted) {
  const std::size_t size = 48u * 1024 * 1024 + 3;
  const std::string content = Pattern(size, 3);
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(size)).SendData(content)
      .Reply("226 ok");
  EngineSession s(server);
  Prepare(s);
  int progress = 0;
  // Progress is counted and kept out of the trace, which would otherwise grow by hundreds of
  // lines; everything else is passed on to the handler that was there before.
  s.ftp.OnFtpInfo = [&, inner = s.ftp.OnFtpInfo](plat::TObject* sender, FtpInfo info, const std::string& text) {
    if (info == infoProgress) {
      ++progress;
      return;
    }
    inner(sender, info, text);
  };
  s.ftp.Download("f.bin", Local());
  // Moving 48 MiB gets its own, explicit time limit.
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }, std::chrono::seconds(30)));
  EXPECT_FALSE(Holds(s.trace, "error"));
  EXPECT_EQ(s.ftp.BytesTransferred, static_cast<std::int64_t>(size));
  EXPECT_TRUE(s.ftp.DownloadComplete);
  EXPECT_EQ(fs::file_size(Local()), size);
  // Checksums are compared so that a failure prints two numbers and not two strings of 48 MiB.
  EXPECT_EQ(FakeFtpServer::Checksum(ReadFile(Local())), FakeFtpServer::Checksum(content));
  // One report per read of at most 128 KiB.
  EXPECT_GE(progress, static_cast<int>(size / OrvexReceiveBufferSize));
}

// ----- Abort -----

TEST_F(Download, AbortMidDataIsNeverAComplete) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    const std::string content = Pattern(8 << 20);
    FakeFtpServer server;
    FakeFtpServer::SendOptions slow;
    // 8 MiB in pieces of 16384 bytes are 512 pieces with a delay for each, so the abort after
    // 200000 bytes falls well before the end.
    slow.chunkSize = 16384;
    slow.chunkDelayMs = 1;
    server.AddFile("big", content).SetAutoSend(slow).AutoReply();
    EngineSession s(server);
    Prepare(s, passive);
    bool aborted = false;
    // Added beside the handler that writes the trace, which keeps working. Abort() is called from
    // inside a progress report, while the engine is handling received data, and the flag makes
    // sure it is called only once.
    s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
      if (info == infoProgress && !aborted && s.ftp.BytesTransferred > 200000) {
        aborted = true;
        s.ftp.Abort();
      }
    });
    ASSERT_TRUE(RunDownload(s, "big", Local()));
    // Without this check a download that finished before the abort could be mistaken for a tested
    // one.
    ASSERT_TRUE(aborted);
    s.RunRounds(3);
    EXPECT_EQ(CountOf(s.trace, "sent ABOR"), 1);
    EXPECT_EQ(CountOf(s.trace, "aborted"), 1);
    EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
    EXPECT_FALSE(s.ftp.DownloadComplete);
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_FALSE(s.ftp.LocalStream);
    const std::string got = ReadFile(Local());
    EXPECT_LT(got.size(), content.size());
    // The part that was written must be the true beginning of the file, with nothing lost or
    // doubled before the stop.
    EXPECT_EQ(got, content.substr(0, got.size()));
    // The replies stay in step: the next command gets its own.
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 NOOP command successful.");
  }
}

// ----- The open-path chain -----

TEST_F(Download, OpenPathToAFolderChangesIntoIt) {
  FakeFtpServer server;
  server.Welcome().ExpectLine("CWD /pub").Reply("250 \"/pub\" is the current directory").StaySilent();
  EngineSession s(server);
  // The trailing slash is dropped on the way: the script accepts only "CWD /pub".
  s.ftp.OpenPath = "/pub/";
  // The chain is started by hand in its first state, without a login. It sets LoggedIn itself and
  // goes back to state 0 at its end.
  s.ftp.OpenPathState = 1;
  s.ftp.OpenPathStart();
  ASSERT_TRUE(s.RunUntil([&] { return CountOf(s.trace, "dirchanged") == 1; }));
  EXPECT_EQ(s.ftp.OpenPathState, 0);
  EXPECT_TRUE(s.ftp.LoggedIn);
  EXPECT_EQ(s.ftp.CurrentDirectory, "/pub");
  EXPECT_TRUE(Holds(s.trace, "info infoLoggedIn"));
}

struct OpenPathCase {
  const char* name;
  std::string openPath;
  std::string answer;   // "=" keeps the proposed name, "<dir>" the test folder
  std::string localName;  // where the file must land (relative to the test folder); "" nowhere
  Trace commands;
};

// The path is first tried as a folder. After the 550 the client changes to the part before the
// last slash and treats the rest as a file name: "/pub/f.bin" gives "CWD /pub" and then "RETR
// f.bin". For "/pub/.." the rest is "..", and an answer naming the local folder must not turn that
// into its parent.
TEST_F(Download, OpenPathToAFileDownloadsIntoTheOwnersChoice) {
  const std::string content = Pattern(500);
  const OpenPathCase cases[] = {
      {"folder answer keeps the name", "/pub/f.bin", "<dir>", "f.bin", {"CWD /pub/f.bin", "CWD /pub", "TYPE I", "PASV", "RETR f.bin"}},
      {"own path", "/pub/f.bin", "<dir>/other.bin", "other.bin", {"CWD /pub/f.bin", "CWD /pub", "TYPE I", "PASV", "RETR f.bin"}},
      {"dot-dot name never leaves the folder", "/pub/..", "<dir>", "", {"CWD /pub/..", "CWD /pub"}},
      {"empty answer closes", "/pub/f.bin", "", "", {"CWD /pub/f.bin", "CWD /pub"}},
  };
  for (const OpenPathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty folder, since the cases without a download check that nothing
    // at all was created.
    fs::remove_all(dir);
    fs::create_directories(dir);
    FakeFtpServer server;
    server.Welcome().Expect("CWD").Reply("550 not a folder").Expect("CWD").Reply("250 ok");
    if (c.commands.size() > 2)
      server.Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("RETR").Reply(Retr150(500)).SendData(content).Reply("226 ok");
    server.StaySilent();
    EngineSession s(server);
    s.ftp.Passive = true;
    s.ftp.TransferMode = BinaryTransfer;
    std::string proposed;
    s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
      EXPECT_EQ(need, needLocalFile);
      proposed = value;
      value = c.answer;
      // The test folder is known only at run time, so the table holds the marker "<dir>", five
      // characters long, which is replaced here.
      const std::size_t at = value.find("<dir>");
      if (at != std::string::npos) value.replace(at, 5, dir.string());
    };
    s.ftp.OpenPath = c.openPath;
    s.ftp.OpenPathState = 1;
    s.ftp.OpenPathStart();
    // Waits for the number of commands as well as for Busy, so an idle moment before the last step
    // does not end the wait too soon.
    ASSERT_TRUE(s.RunUntil([&] { return server.Commands().size() >= c.commands.size() && !s.ftp.Busy; }));
    s.RunRounds(5);
    EXPECT_EQ(server.Commands(), c.commands);
    // The owner is offered the text behind the last slash as the local name, even when it is "..",
    // which is then rejected.
    EXPECT_EQ(proposed, c.openPath.substr(c.openPath.rfind('/') + 1));
    if (!c.localName.empty()) {
      EXPECT_EQ(ReadFile(dir / c.localName), content);
      EXPECT_EQ(CountOf(s.trace, "received-file"), 1);
      EXPECT_TRUE(s.ftp.DownloadComplete);
    } else {
      EXPECT_TRUE(fs::is_empty(dir));
    }
  }
}

// ----- Local names for remote files -----

TEST(LocalPathInFolder, KeepsTheFileInsideTheFolder) {
  struct Case {
    std::string folder, remote;
    bool ok;
    std::string path;
  };
  // Only the last part of the remote name is used, and both kinds of slash divide it, so
  // "..\..\win.ini" leaves win.ini inside the folder. What leaves no usable name is refused:
  // "sub/" ends in an empty part, and ".", "..", line breaks and NUL bytes are not accepted.
  const Case cases[] = {
      {"/tmp/in", "a.txt", true, "/tmp/in/a.txt"},
      {"/tmp/in/", "a.txt", true, "/tmp/in/a.txt"},
      {"", "a.txt", true, "a.txt"},
      {"/tmp/in", "../../etc/passwd", true, "/tmp/in/passwd"},
      {"/tmp/in", "/etc/passwd", true, "/tmp/in/passwd"},
      {"/tmp/in", "..\\..\\win.ini", true, "/tmp/in/win.ini"},
      {"/tmp/in", "..", false, ""},
      {"/tmp/in", ".", false, ""},
      {"/tmp/in", "sub/", false, ""},
      {"/tmp/in", "", false, ""},
      {"/tmp/in", "a\r\nb", false, ""},
      {"/tmp/in", "a\0b"s, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote);
    // The marker shows that the output is written only on success; after a refusal the caller's
    // string must be unchanged.
    std::string path = "untouched";
    EXPECT_EQ(LocalPathInFolder(c.folder, c.remote, path), c.ok);
    EXPECT_EQ(path, c.ok ? c.path : "untouched");
  }
}

}  // namespace
