// Uploads against the scripted server: the ways a server ends a STOR, the
// SIZE probe and the owner's answer, resume and its refusals, names that
// must not go out, files past 4 GiB of counting, a data connection reset or
// drained slowly by the server, and aborts that leave the command channel
// in step.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/engine_session.h"
#include "support/fake_ftp_server.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size, int seed = 7) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed + i / 977) & 0xFF);
  return s;
}

// Lines of the trace that tell how an upload went, without the progress
// reports and the conversation.
std::vector<std::string> Outcome(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& l : trace)
    if (l.rfind("error ", 0) == 0 || l == "ready" || l == "stored" || l == "aborted" || l == "quit" ||
        l.rfind("info infoTransferStart", 0) == 0 || l.rfind("info infoTransferDone", 0) == 0 ||
        l.rfind("info infoNothingToDo", 0) == 0 || l.rfind("info infoCannotResume", 0) == 0)
      out.push_back(l);
  return out;
}

class UploadTest : public LocalFolderTest {
 protected:
  UploadTest() : LocalFolderTest("harbor-upload") {}

  static void Prepare(EngineSession& s, bool passive = true, bool canResume = false) {
    PrepareTransfer(s, passive, canResume);
  }

  static bool RunUpload(EngineSession& s, const std::string& local, const std::string& remote,
                        std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    s.ftp.Upload(local, remote);
    return s.RunUntil([&] { return !s.ftp.Busy; }, bound);
  }
};

// ----- How the server ends a STOR -----

TEST_F(UploadTest, StorEndings) {
  const std::string content = Pattern(70000);
  struct Case {
    const char* name;
    std::function<void(FakeFtpServer&)> stor;  // from the STOR on
    bool passive;
    bool stored;        // the server got every byte
    std::vector<std::string> outcome;
  } cases[] = {
      {"150 then 226", [](FakeFtpServer& f) { f.Reply("150 go").ReceiveData().Reply("226 done"); }, true, true,
       {"info infoTransferStart 70000", "info infoTransferDone ", "ready", "stored"}},
      {"150 then 226, active", [](FakeFtpServer& f) { f.Reply("150 go").ReceiveData().Reply("226 done"); }, false,
       true, {"info infoTransferStart 70000", "info infoTransferDone ", "ready", "stored"}},
      // Done at once, without a preliminary reply: the data still goes.
      {"226 alone", [](FakeFtpServer& f) { f.Reply("226 done").ReceiveData(); }, true, true,
       {"info infoTransferStart 70000", "info infoTransferDone ", "ready", "stored"}},
      {"553", [](FakeFtpServer& f) { f.Reply("553 not allowed"); }, true, false,
       {"error errAccessDenied 553 not allowed", "ready", "stored"}},
      {"553, active", [](FakeFtpServer& f) { f.Reply("553 not allowed"); }, false, false,
       {"error errAccessDenied 553 not allowed", "ready", "stored"}},
      {"150 then 451", [](FakeFtpServer& f) { f.Reply("150 go").ReceiveData().Reply("451 local error"); }, true,
       true,
       {"info infoTransferStart 70000",
        "error errAccessDenied 451 local error", "ready", "stored"}},
      {"150 then 552", [](FakeFtpServer& f) { f.Reply("150 go").ReceiveData().Reply("552 disk full"); }, true,
       true,
       {"info infoTransferStart 70000",
        "error errAccessDenied 552 disk full", "ready", "stored"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().Expect("TYPE I").Reply("200 binary");
    if (c.passive)
      server.Expect("PASV").Pasv();
    else
      server.ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT ok");
    server.Expect("STOR a.bin");
    c.stor(server);
    server.Expect("NOOP").Reply("200 still here");
    EngineSession s(server);
    Prepare(s, c.passive);
    ASSERT_TRUE(RunUpload(s, LocalFile("a.bin", content), "a.bin"));
    std::vector<std::string> outcome = Outcome(s.trace);
    if (!c.stored) {
      // In passive mode the data may flow before the refusal comes.
      std::erase_if(outcome, [](const std::string& l) { return l.rfind("info infoTransfer", 0) == 0; });
    } else if (Holds(c.outcome, "error")) {
      // A refusal after the data may come before or after the server's end
      // of the data connection; it ends the upload either way.
      std::erase(outcome, "info infoTransferDone ");
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_LE(CountOf(s.trace, "info infoTransferDone "), 1);
    if (c.stored) {
      ASSERT_TRUE(server.WaitForTransfers(1));
      EXPECT_TRUE(server.Transfers()[0].content == content);
      EXPECT_EQ(s.ftp.BytesTransferred, static_cast<std::int64_t>(content.size()));
    }
    // The channel is in step: the next command gets its own reply.
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 still here");
    EXPECT_TRUE(server.Verify());
    EXPECT_EQ(s.ftp.DataSocket->SocketHandle, plat::INVALID_SOCKET);
    EXPECT_EQ(s.ftp.ListenSocket->SocketHandle, plat::INVALID_SOCKET);
  }
}

TEST_F(UploadTest, ServerThatWantsMoreThanOnePreliminaryReply) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR a").Reply("125 already open")
      .Reply("150 and more").ReceiveData().Reply("226 done");
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunUpload(s, LocalFile("a", "abc"), "a"));
  EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"info infoTransferStart 3", "info infoTransferDone ",
                                                          "ready", "stored"}));
  EXPECT_TRUE(server.Verify());
}

// ----- Progress of small files -----

// A preliminary reply to TYPE shifts nothing: PORT gets its own reply, and
// the refusal of STOR is a refusal.
TEST_F(UploadTest, PreliminaryReplyToTypeKeepsTheRepliesInStep) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("120 please wait").Reply("200 binary")
      .ExpectPrefix("PORT 127,0,0,1,").Reply("200 PORT ok").Expect("STOR a").Reply("451 refused");
  EngineSession s(server);
  Prepare(s, false);
  ASSERT_TRUE(RunUpload(s, LocalFile("a", "abc"), "a"));
  EXPECT_EQ(CountPrefix(s.trace, "error errAccessDenied"), 1);
  EXPECT_FALSE(s.ftp.OperationOK);
  EXPECT_TRUE(server.Verify());
}

TEST_F(UploadTest, ProgressOfSmallFiles) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32768}, std::size_t{32769}}) {
    SCOPED_TRACE(size);
    FakeFtpServer server;
    server.AutoReply();
    EngineSession s(server);
    Prepare(s);
    const std::string content = Pattern(size);
    ASSERT_TRUE(RunUpload(s, LocalFile("f", content), "f"));
    EXPECT_EQ(CountOf(s.trace, "info infoTransferStart " + std::to_string(size)), 1);
    // Small files go in one slice: one report, then the end.
    EXPECT_EQ(CountPrefix(s.trace, "info infoProgress"), 1);
    EXPECT_EQ(CountOf(s.trace, "info infoTransferDone "), 1);
    EXPECT_EQ(CountPrefix(s.trace, "error"), 0);
    EXPECT_EQ(CountOf(s.trace, "stored"), 1);
    EXPECT_TRUE(s.ftp.OperationOK);
    ASSERT_TRUE(server.WaitForTransfers(1));
    EXPECT_TRUE(server.StoredFile("f") == content);
    // Progress comes before the end of the transfer.
    auto progress = std::find_if(s.trace.begin(), s.trace.end(),
                                 [](const std::string& l) { return l.rfind("info infoProgress", 0) == 0; });
    auto done = std::find(s.trace.begin(), s.trace.end(), "info infoTransferDone ");
    EXPECT_LT(progress, done);
  }
}

// ----- The SIZE probe, the owner's answer and resume -----

struct ChainCase {
  const char* name;
  std::string remoteCopy;   // what the server holds ("" = nothing)
  bool askable = true;      // CanResume
  const char* answer;       // nullptr: no OnFtpNeedInfo handler
  TOrvexTransferType mode = BinaryTransfer;
  std::vector<std::pair<std::string, std::vector<std::string>>> overrides;
  std::vector<std::string> commands;  // after the welcome
  std::vector<std::string> outcome;
  bool asked;
  std::string stored;  // the server's file afterwards
  bool sizeRefusedInAscii = false;  // the server answers SIZE in ASCII mode with 550
};

class UploadChainTest : public UploadTest {};

TEST_F(UploadChainTest, CommandsAndOutcomes) {
  const std::string local = Pattern(5000);
  const std::string partial = local.substr(0, 1000);
  const std::string other = Pattern(1000, 99);
  const std::string ok = "info infoTransferStart 5000";
  const std::string kAsciiResume =
      "info infoCannotResume A file sent in ASCII mode cannot be resumed. The file will be overwritten";
  ChainCase cases[] = {
      {"no copy on the server", "", true, "Resume", BinaryTransfer, {},
       {"TYPE I", "SIZE f", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, false, local},
      {"a copy of size 0: no question", std::string(), true, "Resume", BinaryTransfer, {{"SIZE", {"213 0"}}},
       {"TYPE I", "SIZE f", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, false, local},
      {"resume of a partial copy", partial, true, "Resume", BinaryTransfer, {},
       {"TYPE I", "SIZE f", "PASV", "REST 1000", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"},
       true, local},
      {"overwrite", other, true, "Overwrite", BinaryTransfer, {},
       {"TYPE I", "SIZE f", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, true, local},
      {"empty answer overwrites", other, true, "", BinaryTransfer, {},
       {"TYPE I", "SIZE f", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, true, local},
      {"no handler overwrites", other, true, nullptr, BinaryTransfer, {},
       {"TYPE I", "SIZE f", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, false, local},
      {"cancel: no PASV, no STOR", other, true, "Cancel", BinaryTransfer, {},
       {"TYPE I", "SIZE f"}, {"ready"}, true, other},
      {"lower-case resume skips", other, true, "resume", BinaryTransfer, {},
       {"TYPE I", "SIZE f"}, {"ready"}, true, other},
      {"resume onto a copy as large: already complete", local, true, "Resume", BinaryTransfer, {},
       {"TYPE I", "SIZE f"},
       {"info infoNothingToDo The file on the server is already complete: nothing to resume", "ready", "stored"},
       true, local},
      {"resume onto a larger copy", local + "more", true, "Resume", BinaryTransfer, {},
       {"TYPE I", "SIZE f"}, {"error errResumeFailed Failed to resume upload of file", "ready", "stored"}, true,
       local + "more"},
      {"resume in ASCII mode: the whole file", partial, true, "Resume", AsciiTransfer, {},
       {"TYPE I", "SIZE f", "TYPE A", "PASV", "STOR f"},
       {kAsciiResume, ok, "info infoTransferDone ", "ready", "stored"}, true, local},
      // The probe goes out in binary mode, where every server answers SIZE;
      // the file's own type follows.
      {"ASCII file, no copy", "", true, "Resume", AsciiTransfer, {}, {"TYPE I", "SIZE f", "TYPE A", "PASV", "STOR f"},
       {ok, "info infoTransferDone ", "ready", "stored"}, false, local, true},
      {"ASCII file over a copy, overwrite", other, true, "Overwrite", AsciiTransfer, {},
       {"TYPE I", "SIZE f", "TYPE A", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, true,
       local, true},
      {"ASCII file over a copy, cancel keeps it", other, true, "Cancel", AsciiTransfer, {}, {"TYPE I", "SIZE f"},
       {"ready"}, true, other, true},
      // Without binary mode a refused SIZE may be about the mode: the owner
      // decides, nothing is overwritten unasked.
      {"SIZE refused outside binary mode: asked", other, true, "Cancel", AsciiTransfer,
       {{"TYPE", {"504 no binary here"}}, {"SIZE", {"550 SIZE not allowed in ASCII mode"}}}, {"TYPE I", "SIZE f"},
       {"ready"}, true, other},
      {"SIZE refused outside binary mode, resume: no type to send it in", other, true, "Resume", AsciiTransfer,
       {{"TYPE", {"504 no types here"}}, {"SIZE", {"550 SIZE not allowed in ASCII mode"}}},
       {"TYPE I", "SIZE f", "TYPE A"}, {kAsciiResume, "error errCommandFailed ", "ready", "stored"}, true, other},
      {"REST refused", partial, true, "Resume", BinaryTransfer, {{"REST", {"501 no restarts"}}},
       {"TYPE I", "SIZE f", "PASV", "REST 1000"},
       {"error errResumeFailed Failed to resume upload of file", "ready", "stored"}, true, partial},
      {"site cannot resume: no SIZE, no question", partial, false, "Resume", BinaryTransfer, {},
       {"TYPE I", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, false, local},
      {"SIZE not understood", partial, true, "Resume", BinaryTransfer, {{"SIZE", {"500 what?"}}},
       {"TYPE I", "SIZE f", "PASV", "STOR f"}, {ok, "info infoTransferDone ", "ready", "stored"}, false, local},
      // A size that cannot be read: a copy is there, of unknown size. The
      // owner is asked; it can be overwritten or kept, never resumed.
      {"unreadable SIZE reply, resume refused", partial, true, "Resume", BinaryTransfer,
       {{"SIZE", {"213 1000 bytes"}}}, {"TYPE I", "SIZE f"},
       {"error errResumeFailed Failed to resume upload of file", "ready", "stored"}, true, partial},
      {"unreadable SIZE reply, cancel keeps the copy", other, true, "Cancel", BinaryTransfer,
       {{"SIZE", {"213 12abc"}}}, {"TYPE I", "SIZE f"}, {"ready"}, true, other},
      {"negative SIZE reply, cancel keeps the copy", other, true, "Cancel", BinaryTransfer, {{"SIZE", {"213 -5"}}},
       {"TYPE I", "SIZE f"}, {"ready"}, true, other},
      {"SIZE past 64 bits, overwrite", other, true, "Overwrite", BinaryTransfer,
       {{"SIZE", {"213 99999999999999999999999"}}}, {"TYPE I", "SIZE f", "PASV", "STOR f"},
       {ok, "info infoTransferDone ", "ready", "stored"}, true, local},
      {"TYPE refused: nothing sent in the wrong type", partial, true, "Resume", BinaryTransfer,
       {{"TYPE", {"504 no binary here"}}}, {"TYPE I"}, {"error errCommandFailed ", "ready", "stored"}, false,
       partial},
      {"PASV refused", "", true, "Resume", BinaryTransfer, {{"PASV", {"425 no"}}}, {"TYPE I", "SIZE f", "PASV"},
       {"error errCommandFailed ", "ready", "stored"}, false, ""},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    if (!c.remoteCopy.empty() || c.overrides.empty()) {
      if (!c.remoteCopy.empty()) server.AddFile("f", c.remoteCopy);
    }
    for (const auto& [verb, lines] : c.overrides) server.On(verb, lines);
    if (c.sizeRefusedInAscii) server.RefuseSizeInAsciiMode();
    server.AutoReply();
    EngineSession s(server);
    Prepare(s, true, c.askable);
    s.ftp.TransferMode = c.mode;
    bool asked = false;
    if (c.answer) {
      const std::string answer = c.answer;
      s.ftp.OnFtpNeedInfo = [&asked, answer](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
        EXPECT_EQ(need, needOverwrite);
        EXPECT_EQ(value, "");
        asked = true;
        value = answer;
      };
    }
    ASSERT_TRUE(RunUpload(s, LocalFile("f", local), "f"));
    std::vector<std::string> commands = server.Commands();
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(Outcome(s.trace), c.outcome);
    EXPECT_EQ(asked, c.asked);
    if (Holds(c.commands, "STOR")) {
      ASSERT_TRUE(server.WaitForTransfers(1));
    }
    EXPECT_TRUE(server.StoredFile("f") == c.stored) << server.StoredFile("f").size();
    EXPECT_EQ(s.ftp.OperationOK, !Holds(c.outcome, "error"));
    // The local file is let go in every ending of the upload's own steps (a
    // refused PASV leaves it to the next transfer).
    if (std::string(c.name) != "PASV refused") {
      EXPECT_FALSE(s.ftp.LocalStream);
    }
    EXPECT_EQ(s.ftp.RestartOffset(), 0);
  }
}

// A run of ASCII files after a listing (the type is A): once the connection
// knows how the server takes SIZE in ASCII mode, each further file costs at
// most one TYPE - none on a server that answers there, nor on one that
// refuses it there but tells by MDTM whether the file is there. The copy of
// c.txt on the server is found and asked about in every case.
TEST_F(UploadChainTest, AsciiRunsProbeInTheTypeThatServes) {
  struct Case {
    const char* name;
    bool refuses;
    std::vector<std::string> mdtm;  // MDTM's reply lines; empty: the server's own (213 or 550)
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"a server that refuses SIZE in ASCII mode: MDTM asks in ASCII mode", true, {},
       {"SIZE a.txt", "TYPE I", "SIZE a.txt", "TYPE A", "PASV", "STOR a.txt",  //
        "MDTM b.txt", "PASV", "STOR b.txt",                                    //
        "MDTM c.txt", "PASV", "STOR c.txt"}},
      {"a server that answers SIZE in ASCII mode", false, {},
       {"SIZE a.txt", "TYPE I", "SIZE a.txt", "TYPE A", "PASV", "STOR a.txt",  //
        "SIZE b.txt", "PASV", "STOR b.txt",                                    //
        "SIZE c.txt", "PASV", "STOR c.txt"}},
      // MDTM tried once; then SIZE under TYPE I as before.
      {"refuses SIZE in ASCII mode, MDTM not implemented", true, {"502 Command not implemented"},
       {"SIZE a.txt", "TYPE I", "SIZE a.txt", "TYPE A", "PASV", "STOR a.txt",  //
        "MDTM b.txt", "TYPE I", "SIZE b.txt", "TYPE A", "PASV", "STOR b.txt",  //
        "TYPE I", "SIZE c.txt", "TYPE A", "PASV", "STOR c.txt"}},
      {"refuses SIZE in ASCII mode, MDTM not understood", true, {"500 'MDTM b.txt': command not understood"},
       {"SIZE a.txt", "TYPE I", "SIZE a.txt", "TYPE A", "PASV", "STOR a.txt",  //
        "MDTM b.txt", "TYPE I", "SIZE b.txt", "TYPE A", "PASV", "STOR b.txt",  //
        "TYPE I", "SIZE c.txt", "TYPE A", "PASV", "STOR c.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    if (c.refuses) server.RefuseSizeInAsciiMode();
    if (!c.mdtm.empty()) server.On("MDTM", c.mdtm);
    server.AddFile("c.txt", "old").AutoReply();
    EngineSession s(server);
    Prepare(s, true, true);
    s.ftp.LastTypeSent = "A";  // as the listing before the run left it
    s.ftp.TransferMode = AsciiTransfer;
    std::vector<std::string> asked;
    s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
      asked.push_back(s.ftp.RemoteName);
      value = "Overwrite";
    };
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) ASSERT_TRUE(RunUpload(s, LocalFile(name, "line\r\n"), name));
    EXPECT_EQ(server.Commands(), c.commands);
    EXPECT_EQ(asked, (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(CountOf(s.trace, "stored"), 3);
    EXPECT_EQ(CountPrefix(s.trace, "error"), 0);
    EXPECT_EQ(server.StoredFile("c.txt"), "line\r\n");
  }
}

// On a server that refuses SIZE in ASCII mode, MDTM's answer decides for a
// text file: a time means a copy is there (the owner is asked; a resume
// sends the whole file, as ASCII files always go), "not there" counts only
// when the last listing of the folder does not show the file either.
TEST_F(UploadChainTest, MdtmInAsciiModeTellsOfACopy) {
  const std::string kAsciiResume =
      "info infoCannotResume A file sent in ASCII mode cannot be resumed. The file will be overwritten";
  const std::string start = "info infoTransferStart 5";
  struct Case {
    const char* name;
    bool onServer;
    bool listed;  // the last listing of the folder shows the file
    std::string answer;
    std::vector<std::string> commands;  // for the file after the first
    std::vector<std::string> outcome;
    std::string after;  // the server's copy afterwards
  } cases[] = {
      {"there, cancel keeps it", true, false, "Cancel", {"MDTM f.txt"}, {"ready"}, "old"},
      {"there, overwrite", true, false, "Overwrite", {"MDTM f.txt", "PASV", "STOR f.txt"},
       {start, "info infoTransferDone ", "ready", "stored"}, "new\r\n"},
      {"there, resume: the whole file", true, false, "Resume", {"MDTM f.txt", "PASV", "STOR f.txt"},
       {kAsciiResume, start, "info infoTransferDone ", "ready", "stored"}, "new\r\n"},
      {"not there, not listed: no question", false, false, "Cancel", {"MDTM f.txt", "PASV", "STOR f.txt"},
       {start, "info infoTransferDone ", "ready", "stored"}, "new\r\n"},
      // The listing may be older than the server's answer, but a question
      // too many costs less than a copy replaced unasked.
      {"not there, but listed: asked", false, true, "Cancel", {"MDTM f.txt"}, {"ready"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.RefuseSizeInAsciiMode();
    if (c.onServer) server.AddFile("f.txt", "old");
    server.AutoReply();
    EngineSession s(server);
    Prepare(s, true, true);
    s.ftp.LastTypeSent = "A";
    s.ftp.TransferMode = AsciiTransfer;
    int asked = 0;
    s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
      ++asked;
      value = c.answer;
    };
    // The first file teaches the connection that SIZE is refused in ASCII mode.
    ASSERT_TRUE(RunUpload(s, LocalFile("first.txt", "x\r\n"), "first.txt"));
    ASSERT_EQ(server.Commands(), (std::vector<std::string>{"SIZE first.txt", "TYPE I", "SIZE first.txt", "TYPE A",
                                                           "PASV", "STOR first.txt"}));
    if (c.listed) {
      s.ftp.CurrentDirectory = "/";
      s.ftp.FilesFolder = "/";
      s.ftp.Files->Add("f.txt", "", "", "3", "", "");
    }
    const std::size_t before = server.Commands().size();
    s.trace.clear();
    ASSERT_TRUE(RunUpload(s, LocalFile("f.txt", "new\r\n"), "f.txt"));
    const std::vector<std::string> all = server.Commands();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.commands);
    EXPECT_EQ(asked, c.onServer || c.listed ? 1 : 0);
    EXPECT_EQ(Outcome(s.trace), c.outcome);
    EXPECT_EQ(server.StoredFile("f.txt"), c.after);
  }
}

// The session ends while the probe for a copy is out (the server closes
// the control connection without a word): the file ends as failed, not as
// stored, with no question, and the engine is free again at once.
TEST_F(UploadChainTest, SessionLostWhileTheProbeIsOutFailsTheFile) {
  struct Case {
    const char* name;
    TOrvexTransferType mode;
    std::string probe;  // the second file's probe, the 7th command (the first file takes six)
  } cases[] = {
      {"MDTM in ASCII mode", AsciiTransfer, "MDTM b.txt"},
      {"SIZE in binary mode", BinaryTransfer, "SIZE b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.RefuseSizeInAsciiMode().AddFile("b.txt", "old").CloseAfterCommand(7).AutoReply();
    EngineSession s(server);
    Prepare(s, true, true);
    s.ftp.LastTypeSent = "A";
    s.ftp.TransferMode = AsciiTransfer;
    int asked = 0;
    s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
      ++asked;
      value = "Overwrite";
    };
    ASSERT_TRUE(RunUpload(s, LocalFile("a.txt", "a\r\n"), "a.txt"));
    ASSERT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferDone);
    s.trace.clear();
    s.ftp.TransferMode = c.mode;
    if (c.mode == BinaryTransfer) s.ftp.LastTypeSent = "I";  // so that the probe is the 7th command
    ASSERT_TRUE(RunUpload(s, LocalFile("b.txt", "b\r\n"), "b.txt"));
    EXPECT_EQ(server.Commands().back(), c.probe) << ::testing::PrintToString(server.Commands());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(Holds(s.trace, "stored")) << ::testing::PrintToString(s.trace);
    EXPECT_TRUE(Holds(s.trace, "ready")) << ::testing::PrintToString(s.trace);
    EXPECT_EQ(s.ftp.TransferOutcome.Result, TOrvex::transferFailed);
    EXPECT_EQ(s.ftp.TransferOutcome.Text, "Disconnected");
    EXPECT_EQ(server.StoredFile("b.txt"), "old");
  }
}

TEST_F(UploadChainTest, TypeCacheSendsEachTypeOnlyWhenItChanges) {
  FakeFtpServer server;
  server.RefuseSizeInAsciiMode().AddFile("b.txt", "old").AutoReply();
  EngineSession s(server);
  Prepare(s, true, true);
  s.ftp.LastTypeSent.clear();
  int asked = 0;
  s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
    ++asked;
    value = "Overwrite";
  };
  const struct {
    const char* name;
    TOrvexTransferType mode;
  } files[] = {{"a.bin", BinaryTransfer}, {"b.txt", AsciiTransfer}, {"c.txt", AsciiTransfer},
               {"d.bin", BinaryTransfer}, {"e.bin", BinaryTransfer}, {"f.txt", AsciiTransfer},
               {"g.txt", AsciiTransfer}};
  for (const auto& f : files) {
    s.ftp.TransferMode = f.mode;
    ASSERT_TRUE(RunUpload(s, LocalFile(f.name, "line\r\n"), f.name));
  }
  EXPECT_EQ(server.Commands(),
            (std::vector<std::string>{"TYPE I", "SIZE a.bin", "PASV", "STOR a.bin",              //
                                      "SIZE b.txt", "TYPE A", "PASV", "STOR b.txt",              //
                                      // In ASCII mode at last: asked in both types once, the
                                      // server is known to refuse SIZE in ASCII mode.
                                      "SIZE c.txt", "TYPE I", "SIZE c.txt", "TYPE A", "PASV", "STOR c.txt",  //
                                      "TYPE I", "SIZE d.bin", "PASV", "STOR d.bin",              //
                                      "SIZE e.bin", "PASV", "STOR e.bin",                        //
                                      // Known to refuse: SIZE while the type is I, MDTM once it is A.
                                      "SIZE f.txt", "TYPE A", "PASV", "STOR f.txt",              //
                                      "MDTM g.txt", "PASV", "STOR g.txt"}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(CountOf(s.trace, "stored"), 7);
  EXPECT_FALSE(Holds(s.trace, "error"));
}

TEST_F(UploadChainTest, ResumeReportsTheWholeSizeAndSendsTheRest) {
  const std::string local = Pattern(100000);
  FakeFtpServer server;
  server.AddFile("r", local.substr(0, 40000));
  server.AutoReply();
  EngineSession s(server);
  Prepare(s, true, true);
  s.ftp.OnFtpNeedInfo = [](plat::TObject*, TOrvexInfoNeeded, std::string& value) { value = "Resume"; };
  std::int64_t restDuring = -1;
  s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoTransferStart) restDuring = s.ftp.RestartOffset();
  });
  ASSERT_TRUE(RunUpload(s, LocalFile("r", local), "r"));
  EXPECT_EQ(CountOf(s.trace, "info infoTransferStart 100000"), 1);
  EXPECT_EQ(restDuring, 40000);
  EXPECT_EQ(s.ftp.BytesTransferred, 60000);
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_EQ(server.Transfers()[0].bytes, 60000);
  EXPECT_TRUE(server.StoredFile("r") == local);
}

TEST_F(UploadChainTest, ResumeInActiveMode) {
  const std::string local = Pattern(50000);
  FakeFtpServer server;
  server.AddFile("r", local.substr(0, 123));
  server.AutoReply();
  EngineSession s(server);
  Prepare(s, false, true);
  s.ftp.OnFtpNeedInfo = [](plat::TObject*, TOrvexInfoNeeded, std::string& value) { value = "Resume"; };
  ASSERT_TRUE(RunUpload(s, LocalFile("r", local), "r"));
  std::vector<std::string> commands = server.Commands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[3], "REST 123");
  EXPECT_EQ(commands[4], "STOR r");
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_TRUE(server.StoredFile("r") == local);
  EXPECT_FALSE(server.Transfers()[0].passive);
}

// ----- A session that fails while the owner is asked -----

TEST_F(UploadTest, SessionLostDuringTheOwnersQuestionEndsTheTransferOnce) {
  struct Case {
    const char* name;
    std::function<void(FakeFtpServer&)> script;  // up to the question; the server then closes
    std::function<void(EngineSession&)> start;
  } cases[] = {
      {"upload", [](FakeFtpServer& f) { f.Expect("TYPE I").Reply("200 ok").Expect("SIZE f").Reply("213 10"); },
       [this](EngineSession& s) { s.ftp.Upload(LocalFile("f", Pattern(5000)), "f"); }},
      {"download", [](FakeFtpServer& f) { f.Expect("TYPE I").Reply("200 ok"); },
       [this](EngineSession& s) { s.ftp.Download("f", LocalFile("f", Pattern(5000))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome();
    c.script(server);
    server.Pause(100).Close();
    EngineSession s(server);
    Prepare(s, true, true);
    // The engine's own handling of the lost connection, as after a login.
    s.ftp.OnDisconnect = [&](plat::TObject* sender) { s.ftp.ControlDisconnected(sender); };
    s.ftp.AutoRetry = false;
    s.ftp.LoginDone = true;
    s.ftp.OnFtpNeedInfo = [&](plat::TObject*, TOrvexInfoNeeded, std::string& value) {
      // The owner takes its time; the session ends meanwhile.
      EXPECT_TRUE(s.RunUntil([&] { return CountOf(s.trace, "ready") == 1; }));
      value = "Overwrite";
    };
    c.start(s);
    ASSERT_TRUE(s.RunUntil([&] { return CountOf(s.trace, "ready") >= 1 && !s.ftp.Busy; }));
    s.RunRounds(20);
    EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"error errConnectionReset Connection closed by the server",
                                                            "quit", "ready"}));
    EXPECT_FALSE(s.ftp.LocalStream);
  }
}

// ----- What is refused before anything goes out -----

TEST_F(UploadTest, RefusedBeforeAnythingIsSent) {
  const std::string good = LocalFile("good", "abc");
  struct Case {
    const char* name;
    std::string local, remote;
    std::string error;
  } cases[] = {
      {"empty remote name", good, "", "error errNoRemoteFile "},
      {"remote name with LF", good, "a\nDELE b", "error errNoRemoteFile Remote file name holds a line break or a NUL byte"},
      {"remote name with CR", good, "a\rDELE b", "error errNoRemoteFile Remote file name holds a line break or a NUL byte"},
      {"remote name with NUL", good, std::string("a\0b", 3), "error errNoRemoteFile Remote file name holds a line break or a NUL byte"},
      {"empty local name", "", "a", "error errLocalFile "},
      {"missing local file", (dir / "missing").string(), "a", "error errLocalFile "},
      {"a folder", dir.string(), "a", "error errLocalFile The local file is not a plain file (a folder, a pipe or a device)"},
      {"a device", "/dev/null", "a", "error errLocalFile The local file is not a plain file (a folder, a pipe or a device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.AutoReply();
    EngineSession s(server);
    Prepare(s);
    ASSERT_TRUE(RunUpload(s, c.local, c.remote));
    EXPECT_EQ(s.trace, (std::vector<std::string>{"busy", c.error, "ready", "stored"}));
    EXPECT_EQ(s.ftp.CurrentFile, c.local);
    server.Stop();
    EXPECT_TRUE(server.Commands().empty());
  }
}

TEST_F(UploadTest, RefusedWhileBusyOrDisconnected) {
  EngineSession idle;
  idle.ftp.Upload("x", "y");
  EXPECT_EQ(idle.trace, (std::vector<std::string>{"info infoDisconnected Not connected to server"}));
  EXPECT_EQ(idle.ftp.CurrentFile, "x");

  FakeFtpServer server;
  server.AutoReply();
  EngineSession s(server);
  Prepare(s);
  s.ftp.Busy = true;
  s.ftp.Upload("z", "y");
  EXPECT_EQ(s.trace, (std::vector<std::string>{"info infoBusy Already busy"}));
  EXPECT_EQ(s.ftp.CurrentFile, "z");
  s.ftp.Busy = false;
}

TEST_F(UploadTest, SynchronousCallReturnsAfterTheCompletion) {
  FakeFtpServer server;
  server.AutoReply();
  EngineSession s(server);
  Prepare(s);
  s.ftp.SetAsynchronous(false);
  // Also an upload refused at its first step has completed on return, so
  // the next file can start at once.
  s.ftp.Upload(LocalFile("a", "x"), "");
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_EQ(CountOf(s.trace, "ready"), 1);
  s.ftp.Upload(LocalFile("b", "hello"), "b");
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_EQ(CountOf(s.trace, "ready"), 2);
  EXPECT_EQ(CountOf(s.trace, "stored"), 2);
  EXPECT_EQ(server.StoredFile("b"), "hello");
}

TEST_F(UploadTest, CancelOrLostLoginEndsTheUpload) {
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "DoingCancel" : "not logged in");
    FakeFtpServer server;
    server.AutoReply();
    EngineSession s(server);
    Prepare(s);
    s.ftp.DoingCancel = cancel;
    s.ftp.LoggedIn = cancel;
    // The state changes while TYPE is answered.
    s.ftp.Upload(LocalFile("c", "abc"), "c");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"ready"}));
    EXPECT_FALSE(s.ftp.LocalStream);
    EXPECT_FALSE(Holds(server.Commands(), "STOR"));
  }
}

// ----- Large files and awkward servers -----

TEST_F(UploadTest, SparseFileOfThreeGiBArrivesWhole) {
  constexpr std::int64_t kSize = 3LL * 1024 * 1024 * 1024;
  const fs::path p = dir / "sparse.bin";
  {
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    // A few bytes that are not zero, at the start, across 2 GiB and at the end.
    ASSERT_EQ(::pwrite(fd, "A", 1, 0), 1);
    ASSERT_EQ(::pwrite(fd, "B", 1, 2147483648LL), 1);
    ASSERT_EQ(::pwrite(fd, "C", 1, kSize - 1), 1);
    ::close(fd);
  }
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions sink;
  sink.keepContent = false;
  sink.checksum = false;
  sink.readSize = 1 << 20;
  server.SetAutoReceive(sink).SetDeadline(std::chrono::seconds(60)).AutoReply();
  EngineSession s(server);
  Prepare(s);
  std::int64_t lastProgress = -1;
  bool progressGrew = true;
  int reports = 0;
  s.ftp.OnFtpInfo = [&](plat::TObject*, FtpInfo info, const std::string& text) {
    if (info == infoTransferStart) s.trace.push_back("start " + text);
    if (info == infoProgress) {
      ++reports;
      if (s.ftp.BytesTransferred < lastProgress) progressGrew = false;
      lastProgress = s.ftp.BytesTransferred;
    }
    if (info == infoTransferDone) s.trace.push_back("done");
  };
  ASSERT_TRUE(RunUpload(s, p.string(), "big", std::chrono::seconds(50)));
  EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"ready", "stored"}));
  EXPECT_EQ(CountOf(s.trace, "start 3221225472"), 1);
  EXPECT_EQ(CountOf(s.trace, "done"), 1);
  EXPECT_EQ(s.ftp.UploadSize, kSize);
  EXPECT_EQ(s.ftp.BytesTransferred, kSize);
  EXPECT_EQ(lastProgress, kSize);
  EXPECT_TRUE(progressGrew);
  EXPECT_GT(reports, 1);
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_EQ(server.Transfers()[0].bytes, kSize);
  EXPECT_EQ(server.Transfers()[0].end, FakeFtpServer::endClosed);
}

TEST_F(UploadTest, SlowReaderGetsEveryByteOnce) {
  const std::string content = Pattern(8 << 20);
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  slow.readSize = 16384;
  slow.readDelayMs = 1;
  server.SetAutoReceive(slow).AutoReply();
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunUpload(s, LocalFile("slow", content), "slow", std::chrono::seconds(20)));
  EXPECT_EQ(Outcome(s.trace),
            (std::vector<std::string>{"info infoTransferStart 8388608", "info infoTransferDone ", "ready", "stored"}));
  EXPECT_EQ(s.ftp.BytesTransferred, static_cast<std::int64_t>(content.size()));
  EXPECT_TRUE(server.StoredFile("slow") == content);
}

TEST_F(UploadTest, ResetInTheMiddleOfTheData) {
  const std::string content = Pattern(8 << 20);
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions cut;
  cut.resetAfterBytes = 100000;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
      .ReceiveData(cut).Reply("426 connection reset").StaySilent();
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunUpload(s, LocalFile("big", content), "big"));
  // Never a success: an error is reported, whichever of the two the
  // engine saw first (the failed send, or the server's reply).
  EXPECT_TRUE(Holds(s.trace, "error errDataConnection") || Holds(s.trace, "error errAccessDenied"));
  EXPECT_FALSE(s.ftp.OperationOK);
  EXPECT_FALSE(s.ftp.Busy);
  EXPECT_FALSE(s.ftp.LocalStream);
}

TEST_F(UploadTest, ServerThatDropsTheDataAndClaimsSuccessIsNoSuccess) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
      .OpenData().Pause(50).CloseData().Pause(50).Reply("226 all fine").StaySilent();
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunUpload(s, LocalFile("big", Pattern(32 << 20)), "big"));
  EXPECT_TRUE(Holds(s.trace, "error errDataConnection"));
  EXPECT_FALSE(s.ftp.OperationOK);
  EXPECT_FALSE(s.ftp.Busy);
}

// The server reads part of the file, resets the data connection with the
// rest unread, and then claims success. Files small enough to fit into the
// socket buffers are handed over before the reset comes.
TEST_F(UploadTest, ResetAfterTheLastByteWentOutIsNoSuccess) {
  for (std::size_t size : {std::size_t{300} << 10, std::size_t{2} << 20}) {
    SCOPED_TRACE(size);
    FakeFtpServer server;
    FakeFtpServer::ReceiveOptions cut;
    cut.resetAfterBytes = 65536;
    server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR part").Reply("150 go")
        .ReceiveData(cut).Reply("226 Transfer complete").StaySilent();
    EngineSession s(server);
    Prepare(s);
    ASSERT_TRUE(RunUpload(s, LocalFile("part", Pattern(size)), "part"));
    // Seen as a failed send or as the reset after the last send.
    EXPECT_EQ(CountPrefix(s.trace, "error errDataConnection"), 1);
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_FALSE(s.ftp.LocalStream);
  }
}

// The final reply may come before the server has read the file's end: the
// upload waits for that end and is then stored.
TEST_F(UploadTest, FinalReplyBeforeTheServersEndOfTheData) {
  const std::string content = Pattern(300 << 10);
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR early").Reply("150 go")
      .Reply("226 done").ReceiveData().StaySilent();
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunUpload(s, LocalFile("early", content), "early"));
  EXPECT_EQ(Outcome(s.trace),
            (std::vector<std::string>{"info infoTransferStart 307200", "info infoTransferDone ", "ready", "stored"}));
  EXPECT_TRUE(s.ftp.OperationOK);
  ASSERT_TRUE(server.WaitForTransfers(1));
  EXPECT_TRUE(server.Transfers()[0].content == content);
  EXPECT_EQ(server.Transfers()[0].end, FakeFtpServer::endClosed);
}

TEST_F(UploadTest, LocalFileThatShrinksIsAReadFailureAndTheDataIsReset) {
  const std::string content = Pattern(4 << 20);
  const std::string path = LocalFile("shrink", content);
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  slow.readDelayMs = 2;
  slow.readSize = 16384;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR shrink").Reply("150 go")
      .ReceiveData(slow).Reply("426 cut").Expect("NOOP").Reply("200 ok");
  EngineSession s(server);
  Prepare(s);
  bool cut = false;
  s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoTransferStart && !cut) {
      cut = true;
      fs::resize_file(path, 200000);
    }
  });
  ASSERT_TRUE(RunUpload(s, path, "shrink"));
  EXPECT_TRUE(Holds(s.trace, "error errReadFailed"));
  EXPECT_FALSE(s.ftp.OperationOK);
  ASSERT_TRUE(server.WaitForTransfers(1));
  // The server saw the data stop with a reset, not an orderly end.
  EXPECT_EQ(server.Transfers()[0].end, FakeFtpServer::endResetByPeer);
  EXPECT_LE(server.Transfers()[0].bytes, 200000);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 ok");
  EXPECT_TRUE(server.Verify());
}

TEST_F(UploadTest, ControlConnectionLostDuringTheData) {
  const std::string content = Pattern(8 << 20);
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  slow.readDelayMs = 5;
  slow.readSize = 4096;
  slow.receiveBufferBytes = 4096;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
      .Pause(100).Close();
  EngineSession s(server);
  Prepare(s);
  ASSERT_TRUE(RunUpload(s, LocalFile("big", content), "big"));
  EXPECT_TRUE(Holds(s.trace, "quit"));
  // Without its control connection the upload cannot be confirmed: the
  // data stops, and ends with a reset at the next write notice.
  const std::int64_t sent = s.ftp.BytesTransferred;
  s.RunRounds(20);
  EXPECT_EQ(s.ftp.BytesTransferred, sent);
  EXPECT_LT(sent, static_cast<std::int64_t>(content.size()));
}

// ----- Abort -----

TEST_F(UploadTest, AbortInTheMiddleOfALargeUploadKeepsTheRepliesInStep) {
  for (bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    const std::string content = Pattern(16 << 20);
    FakeFtpServer server;
    FakeFtpServer::ReceiveOptions slow;
    slow.readDelayMs = 1;
    slow.readSize = 8192;
    server.SetAutoReceive(slow).AutoReply();
    EngineSession s(server);
    Prepare(s, passive);
    bool aborted = false;
    s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
      if (info == infoProgress && !aborted && s.ftp.BytesTransferred > 200000) {
        aborted = true;
        s.ftp.Abort();
        s.ftp.Abort();  // a second abort sends nothing
      }
    });
    ASSERT_TRUE(RunUpload(s, LocalFile("big", content), "big"));
    ASSERT_TRUE(aborted);
    EXPECT_EQ(CountOf(s.trace, "sent ABOR"), 1);
    // The server's 426 is the abort's own end, not a refusal.
    EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"info infoTransferStart 16777216",
                                                            "info infoTransferDone ", "aborted", "ready", "stored"}));
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_FALSE(s.ftp.Aborting);
    EXPECT_FALSE(s.ftp.LocalStream);
    // The server did not keep the part as a whole file.
    ASSERT_TRUE(server.WaitForTransfers(1));
    EXPECT_LT(server.Transfers()[0].bytes, static_cast<std::int64_t>(content.size()));
    EXPECT_NE(server.Transfers()[0].end, FakeFtpServer::endClosed);
    // The next command gets its own reply, not the one to ABOR.
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 NOOP command successful.");
    // (Read once the NOOP has come: the server has read all before it.)
    // The interrupt sequence once: IP, DM as urgent data, ABOR, and nothing
    // after the ABOR line but the next command.
    const std::string raw = server.RawInput();
    const std::string sequence = "\xFF\xF4\xFF\xF2" "ABOR\r\n";
    ASSERT_NE(raw.find(sequence), std::string::npos) << EngineSession::Printable(raw);
    EXPECT_EQ(raw.substr(raw.find(sequence) + sequence.size()), "NOOP\r\n") << EngineSession::Printable(raw);
    const std::size_t urgentAt = raw.find(sequence) + 3;
    const std::vector<std::size_t> urgent = server.UrgentOffsets();
    EXPECT_NE(std::find(urgent.begin(), urgent.end(), urgentAt), urgent.end());
  }
}

TEST_F(UploadTest, AbortedUploadIsReportedAsAbortedWhateverTheServerAnswers) {
  // vsftpd and pure-ftpd end the aborted STOR with 426, proftpd with 226.
  for (const char* first : {"426 Failure writing network stream.", "226 Transfer complete."}) {
    SCOPED_TRACE(first);
    const std::string content = Pattern(8 << 20);
    FakeFtpServer server;
    FakeFtpServer::ReceiveOptions slow;
    slow.readDelayMs = 1;
    slow.readSize = 8192;
    slow.stopOnCommand = true;
    server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
        .ReceiveData(slow).Expect("ABOR").Reply(first).Reply("226 ABOR command successful.")
        .Expect("NOOP").Reply("200 noop");
    EngineSession s(server);
    Prepare(s);
    s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
      if (info == infoProgress && s.ftp.BytesTransferred > 100000) s.ftp.Abort();
    });
    int abortedGroup = 0;
    s.ftp.AddNotifyListener(ngAborted, [&](plat::TObject*) { ++abortedGroup; });
    ASSERT_TRUE(RunUpload(s, LocalFile("big", content), "big"));
    EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"info infoTransferStart 8388608",
                                                            "info infoTransferDone ", "aborted", "ready", "stored"}));
    EXPECT_EQ(abortedGroup, 1);
    EXPECT_FALSE(s.ftp.OperationOK);
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
    EXPECT_TRUE(server.Verify());
  }
}

// pure-ftpd may answer an aborted STOR and its ABOR with one reply: the
// abort ends a moment later on its own, the session stays, and the next
// command's reply is its own.
TEST_F(UploadTest, AbortAnsweredWithOneReplyEndsWithoutTheTimeOut) {
  const std::string content = Pattern(8 << 20);
  FakeFtpServer server;
  FakeFtpServer::ReceiveOptions slow;
  slow.readDelayMs = 1;
  slow.readSize = 8192;
  slow.stopOnCommand = true;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
      .ReceiveData(slow).Expect("ABOR").Reply("451 Transfer aborted").Expect("NOOP").Reply("200 noop");
  EngineSession s(server);
  Prepare(s);
  s.ftp.TimeOut = 5;
  s.ftp.AbortSecondReplyWaitMs = 200;
  s.ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
    if (info == infoProgress && s.ftp.BytesTransferred > 100000) s.ftp.Abort();
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUpload(s, LocalFile("big", content), "big"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_TRUE(Holds(s.trace, "aborted"));
  EXPECT_EQ(CountPrefix(s.trace, "error"), 0);
  EXPECT_TRUE(s.ftp.Connected);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
  EXPECT_TRUE(server.Verify());
}

TEST_F(UploadTest, DataConnectionThatComesUpAfterTheAbortCarriesNothing) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").ExpectPrefix("PORT").Reply("200 PORT ok").Expect("STOR a")
      .Reply("150 connecting").Expect("ABOR").ReceiveData().Reply("426 aborted").Reply("226 ABOR ok")
      .Expect("NOOP").Reply("200 noop");
  EngineSession s(server);
  Prepare(s, false);
  s.ftp.Upload(LocalFile("a", Pattern(100000)), "a");
  ASSERT_TRUE(s.RunUntil([&] { return CountOf(s.trace, "received 150 connecting\\r\\n") == 1; }));
  s.ftp.Abort();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  for (const FakeFtpServer::Transfer& t : server.Transfers()) EXPECT_EQ(t.bytes, 0);
  EXPECT_EQ(CountPrefix(s.trace, "info infoTransferStart"), 0);
  EXPECT_TRUE(Holds(s.trace, "aborted"));
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
  // (The server may see its connection reset before it could read from it:
  // the script's data step then counts it as no connection.)
  ASSERT_TRUE(server.WaitForScriptEnd());
  const std::vector<std::string> commands = server.Commands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[3], "ABOR");
  EXPECT_EQ(commands[4], "NOOP");
}

TEST_F(UploadTest, AbortBeforeTheDataChannelStopsTheChain) {
  // The abort comes while PASV is outstanding: its reply and the one to
  // ABOR are both taken, and no STOR follows.
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Expect("ABOR").Pasv().Reply("225 nothing to abort")
      .Expect("NOOP").Reply("200 noop");
  EngineSession s(server);
  Prepare(s);
  s.ftp.Upload(LocalFile("a", "abc"), "a");
  ASSERT_TRUE(s.RunUntil([&] { return CountOf(s.trace, "sent PASV") == 1; }));
  s.ftp.Abort();
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(Outcome(s.trace), (std::vector<std::string>{"aborted", "ready", "stored"}));
  EXPECT_FALSE(s.ftp.OperationOK);
  s.ftp.Quote("NOOP");
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
  EXPECT_EQ(s.ftp.LastLineRecv, "200 noop");
  EXPECT_TRUE(server.Verify());
  EXPECT_EQ(server.DataConnectionCount(), 0);
}

TEST_F(UploadTest, AbortOfAListingOrADownloadKeepsTheRepliesInStep) {
  std::string listing;
  for (int i = 0; i < 20000; ++i)
    listing += "-rw-r--r--   1 ftp      ftp      " + std::to_string(1000 + i) + " Jan 01 12:00 file" +
               std::to_string(i) + ".bin\r\n";
  const std::string remote = Pattern(4 << 20);
  struct Case {
    const char* name;
    std::function<void(EngineSession&)> start;
    const char* event;
  } cases[] = {
      {"listing", [](EngineSession& s) { s.ftp.List(); }, "listed"},
      {"download", [&](EngineSession& s) { s.ftp.Download("r.bin", (dir / "r.bin").string()); }, "received-file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    FakeFtpServer::SendOptions slow;
    slow.chunkSize = 4096;
    slow.chunkDelayMs = 2;
    server.SetListing(listing).AddFile("r.bin", remote).SetAutoSend(slow).AutoReply();
    EngineSession s(server);
    Prepare(s);
    s.ftp.ServerType = ftpstUNIX;
    c.start(s);
    ASSERT_TRUE(s.RunUntil([&] { return Holds(s.trace, "received 150"); }));
    s.RunRounds(3);
    s.ftp.Abort();
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(CountOf(s.trace, "sent ABOR"), 1);
    EXPECT_EQ(CountOf(s.trace, c.event), 1);
    EXPECT_EQ(CountOf(s.trace, "aborted"), 1);
    EXPECT_FALSE(s.ftp.OperationOK);
    EXPECT_FALSE(s.ftp.Aborting);
    s.ftp.Quote("NOOP");
    ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }));
    EXPECT_EQ(s.ftp.LastLineRecv, "200 NOOP command successful.");
  }
}

TEST_F(UploadTest, AbortThatTheServerNeverAnswersStillEnds) {
  FakeFtpServer server;
  server.Welcome().Expect("TYPE I").Reply("200 ok").Expect("PASV").Pasv().Expect("STOR big").Reply("150 go")
      .StaySilent();
  EngineSession s(server);
  Prepare(s);
  s.ftp.TimeOut = 1;  // the inactivity watch gives up after a second of silence
  s.ftp.Upload(LocalFile("big", Pattern(16 << 20)), "big");
  ASSERT_TRUE(s.RunUntil([&] { return Holds(s.trace, "received 150"); }));
  s.ftp.Abort();
  EXPECT_TRUE(s.ftp.AbortUnderWay());
  ASSERT_TRUE(s.RunUntil([&] { return !s.ftp.Busy; }, std::chrono::seconds(10)));
  EXPECT_TRUE(Holds(s.trace, "error errTimedOut"));
  EXPECT_FALSE(s.ftp.OperationOK);
  EXPECT_FALSE(s.ftp.AbortUnderWay());
}

TEST_F(UploadTest, AbortByOperation) {
  struct Case {
    const char* name;
    TOrvexOperation op;
    bool loggedIn;
    bool busy;
    bool sends;
    std::vector<std::string> trace;
    bool abortPending;
  } cases[] = {
      {"idle after login", opIdle, true, false, false, {}, false},
      {"folder change", opChangeDir, true, true, false, {}, false},
      {"keep-alive NOOP", opNoop, true, true, false, {}, false},
      {"noted for its completion", opDeleteFileNested, true, true, false, {}, true},
      {"listing", opList, true, true, true, {"sent ABOR"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server;
    server.Welcome().StaySilent();
    EngineSession s(server);
    s.ftp.LoggedIn = c.loggedIn;
    s.ftp.Operation = c.op;
    s.ftp.Busy = c.busy;
    s.ftp.Abort();
    s.RunRounds(3);
    EXPECT_EQ(s.trace, c.trace);
    EXPECT_EQ(s.ftp.AbortPending, c.abortPending);
    EXPECT_EQ(s.ftp.Aborting, c.sends);
    s.ftp.Busy = false;
    s.ftp.AbortPending = false;
    s.ftp.Aborting = false;
    s.ftp.Operation = opIdle;
    server.Stop();
    EXPECT_EQ(server.RawInput().find("ABOR") != std::string::npos, c.sends);
  }
}

TEST_F(UploadTest, AbortOfALoginThatHasNotCompleted) {
  FakeFtpServer server;
  server.Welcome().StaySilent();
  EngineSession s(server);
  s.ftp.Operation = opLogin;
  s.ftp.LoggedIn = false;
  s.ftp.Abort();
  EXPECT_FALSE(s.ftp.Connected);
  EXPECT_EQ(s.ftp.AttemptsLeft, -1);
  EXPECT_TRUE(s.ftp.LoginDone);
  EXPECT_TRUE(Holds(s.trace, "aborted"));
  // The disconnect came first, then the abort.
  EXPECT_LT(std::find(s.trace.begin(), s.trace.end(), "info infoDisconnected Disconnected"),
            std::find(s.trace.begin(), s.trace.end(), "aborted"));
}

}  // namespace
