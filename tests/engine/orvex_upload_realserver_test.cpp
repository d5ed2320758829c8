// Uploads to real FTP servers on 127.0.0.1, passive and active: files of
// the sizes that sit on the edges of the send buffer and a large one arrive
// byte for byte; overwrite, resume, cancel and the refused resumes behave;
// an abort in the middle leaves no whole file behind and the session goes
// on in step.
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
#include "support/real_ftp_server.h"
#include "support/real_server_session.h"

namespace {

namespace fs = std::filesystem;
using Kind = RealFtpServer::Kind;

std::string Pattern(std::size_t size, int seed = 3) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed + i / 4099) & 0xFF);
  return s;
}

std::string Text(std::size_t size) {
  // No line ends: an ASCII transfer leaves it as it is.
  std::string s(size, 'a');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

class UploadOnRealServer : public ::testing::TestWithParam<RealServerCase> {
 protected:
  virtual RealFtpServer::Options ServerOptions() const { return {}; }

  void SetUp() override {
    auto started = RealFtpServer::Start(std::get<0>(GetParam()), ServerOptions());
    if (started.unavailable) GTEST_SKIP() << started.message;
    ASSERT_TRUE(started.server) << started.message;
    server = std::move(started.server);
    dir = fs::temp_directory_path() / ("harbor-real-upload-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir);

    AimAtRealServer(ftp, *server, std::get<1>(GetParam()));
    ftp.TransferMode = BinaryTransfer;
    ftp.OnFtpError = [this](plat::TObject*, FtpError e, const std::string& text) {
      trace.push_back(std::string("error ") + FtpErrorName(e) + " " + text);
    };
    ftp.OnFtpInfo = [this](plat::TObject*, FtpInfo info, const std::string& text) {
      if (info == infoSent) trace.push_back("sent " + text.substr(0, text.size() >= 2 ? text.size() - 2 : 0));
      if (info == infoTransferStart) trace.push_back("start " + text);
      if (info == infoTransferDone) trace.push_back("done");
      if (info == infoNothingToDo) trace.push_back("complete");
      if (info == infoCannotResume) trace.push_back("cannot resume");
    };
    ftp.OnFileStored = [this](plat::TObject*) { trace.push_back("stored"); };
    ftp.OnAborted = [this](plat::TObject*) { trace.push_back("aborted"); };
    ftp.OnListingDone = [this](plat::TObject*) { trace.push_back("listed"); };
    ftp.OnFtpNeedInfo = [this](plat::TObject*, TOrvexInfoNeeded need, std::string& value) {
      if (need != needOverwrite) return;
      trace.push_back("asked");
      value = answer;
    };
    ASSERT_TRUE(LogInToRealServer(ftp, kBound)) << server->Logs();
    ASSERT_TRUE(ftp.CanResume);
  }
  void TearDown() override {
    ftp.OnDisconnect = nullptr;
    server.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static constexpr std::chrono::seconds kBound{30};
  bool RunUntil(const std::function<bool()>& done) { return RunLoopUntil(done, kBound); }

  std::string Remote(const std::string& name) const { return InUploadFolder(*server, name); }

  std::string Local(const std::string& name, const std::string& content) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

  // Uploads and waits for the end; the trace then holds this upload only.
  bool Upload(const std::string& name, const std::string& content) {
    trace.clear();
    ftp.Upload(Local(name, content), Remote(name));
    return RunUntil([&] { return !ftp.Busy; });
  }

  // Uploads and aborts at the first progress past the given byte count;
  // true when the abort went out and the upload has ended.
  bool UploadAndAbortAfter(const std::string& name, const std::string& content, std::int64_t bytes) {
    bool aborted = false;
    const int slot = ftp.AddInfoListener([&](plat::TObject*, FtpInfo info, const std::string&) {
      if (info == infoProgress && !aborted && ftp.BytesTransferred > bytes) {
        aborted = true;
        ftp.Abort();
      }
    });
    const bool ended = Upload(name, content);
    ftp.RemoveInfoListener(slot);
    return ended && aborted;
  }

  bool Holds(const std::string& prefix) const {
    return std::any_of(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  std::vector<std::string> Outcome() const {
    std::vector<std::string> out;
    for (const std::string& l : trace)
      if (l.rfind("sent", 0) != 0) out.push_back(l);
    return out;
  }
  std::string Trace() const { return ::testing::PrintToString(trace) + "\n" + server->Logs(); }

  std::unique_ptr<RealFtpServer> server;
  fs::path dir;
  TOrvex ftp;
  std::vector<std::string> trace;
  std::string answer = "Overwrite";
};

TEST_P(UploadOnRealServer, FilesOfEverySizeArriveByteForByte) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{32768}, std::size_t{32769},
                           std::size_t{100} << 20}) {
    SCOPED_TRACE(size);
    const std::string name = "size-" + std::to_string(size);
    const std::string content = Pattern(size);
    ASSERT_TRUE(Upload(name, content)) << Trace();
    EXPECT_EQ(Outcome(), (std::vector<std::string>{"start " + std::to_string(size), "done", "stored"})) << Trace();
    EXPECT_TRUE(ftp.OperationOK);
    EXPECT_EQ(ftp.BytesTransferred, static_cast<std::int64_t>(size));
    ASSERT_TRUE(server->HasLocal(name));
    EXPECT_TRUE(SameBytes(server->ReadLocal(name), content));
  }
}

TEST_P(UploadOnRealServer, OverwriteResumeCancelAndRefusedResumes) {
  const std::string local = Pattern(300000);
  const std::string other = Pattern(5000, 77);
  struct Case {
    const char* name;
    std::string remote;  // what the server holds before
    std::string answer;
    TOrvexTransferType mode;
    std::string localContent;
    std::vector<std::string> outcome;
    std::string after;  // what the server holds after
    bool dataChannel;   // PASV or PORT was sent
  };
  const std::string start = "start " + std::to_string(local.size());
  std::vector<Case> cases = {
      {"overwrite", other, "Overwrite", BinaryTransfer, local, {"asked", start, "done", "stored"}, local, true},
      {"resume of a partial copy", local.substr(0, 123457), "Resume", BinaryTransfer, local,
       {"asked", start, "done", "stored"}, local, true},
      {"cancel", other, "Cancel", BinaryTransfer, local, {"asked"}, other, false},
      {"resume onto a copy as large: already complete", local, "Resume", BinaryTransfer, local,
       {"asked", "complete", "stored"}, local, false},
      {"resume onto a larger copy", local + "tail", "Resume", BinaryTransfer, local,
       {"asked", "error errResumeFailed Failed to resume upload of file", "stored"}, local + "tail", false},
  };
  // proftpd refuses SIZE in ASCII mode; the probe goes out in binary mode,
  // so every server is asked about the copy.
  const std::string text = Text(4000);
  cases.push_back({"resume in ASCII mode: the whole file", text.substr(0, 1000), "Resume", AsciiTransfer, text,
                   {"asked", "cannot resume", "start 4000", "done", "stored"}, text, true});
  cases.push_back({"ASCII upload over a copy, cancel", text.substr(0, 31), "Cancel", AsciiTransfer, text,
                   {"asked"}, text.substr(0, 31), false});
  cases.push_back({"ASCII upload over a copy, overwrite", text.substr(0, 31), "Overwrite", AsciiTransfer, text,
                   {"asked", "start 4000", "done", "stored"}, text, true});
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "case-" + std::to_string(n++);
    server->WriteLocal(name, c.remote);
    answer = c.answer;
    ftp.TransferMode = c.mode;
    ASSERT_TRUE(Upload(name, c.localContent)) << Trace();
    EXPECT_EQ(Outcome(), c.outcome) << Trace();
    EXPECT_EQ(Holds("sent PASV") || Holds("sent PORT"), c.dataChannel) << Trace();
    EXPECT_EQ(Holds("sent STOR"), c.dataChannel) << Trace();
    const std::string stored = server->ReadLocal(name);
    EXPECT_EQ(stored.size(), c.after.size());
    EXPECT_TRUE(stored == c.after);
  }
  ftp.TransferMode = BinaryTransfer;
}

// A remote file the server may not write (owned by root, read-only; the
// sessions run as the login user): the server refuses the STOR in its own
// words, nothing is sent, the session goes on and the next file goes up.
TEST_P(UploadOnRealServer, UploadOverAReadOnlyFileIsRefusedAndTheNextOneGoesUp) {
  const std::string old = Pattern(777, 5);
  server->WriteLocal("locked.bin", old);
  const fs::path locked = server->UploadDirectory() / "locked.bin";
  ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(Upload("locked.bin", Pattern(200000))) << Trace();
  std::vector<std::string> errors;
  for (const std::string& l : trace)
    if (l.rfind("error", 0) == 0) errors.push_back(l);
  ASSERT_EQ(errors.size(), 1u) << Trace();
  // "550 locked.bin: Permission denied" and the like.
  EXPECT_EQ(errors[0].rfind("error errAccessDenied 5", 0), 0u) << Trace();
  EXPECT_EQ(ftp.TransferOutcome.Result, TOrvex::transferRefused);
  EXPECT_EQ("error errAccessDenied " + ftp.TransferOutcome.Text, errors[0]);
  EXPECT_FALSE(Holds("start")) << Trace();
  EXPECT_TRUE(ftp.LoggedIn);
  EXPECT_TRUE(ftp.ServerConnected);
  EXPECT_TRUE(SameBytes(server->ReadLocal("locked.bin"), old));

  const std::string content = Pattern(150000, 9);
  ASSERT_TRUE(Upload("fresh.bin", content)) << Trace();
  EXPECT_EQ(Outcome(), (std::vector<std::string>{"start 150000", "done", "stored"})) << Trace();
  EXPECT_EQ(ftp.TransferOutcome.Result, TOrvex::transferDone);
  EXPECT_TRUE(SameBytes(server->ReadLocal("fresh.bin"), content));
}

// A run of three text files in ASCII mode, the last of them on the server
// already: the owner is asked about that one only, and once the connection
// knows how the server takes SIZE in ASCII mode, a file costs no TYPE at
// all. proftpd and pyftpdlib refuse SIZE in ASCII mode (MDTM tells there);
// vsftpd and pure-ftpd answer it.
TEST_P(UploadOnRealServer, AsciiRunAsksAboutTheCopyOnlyAndSwitchesTypeNoMoreOnceKnown) {
  const Kind kind = std::get<0>(GetParam());
  const bool refusesSizeInAscii = kind == Kind::proftpd || kind == Kind::pyftpdlib;
  server->WriteLocal("c.txt", "old copy");
  ftp.TransferMode = AsciiTransfer;
  answer = "Overwrite";
  std::vector<std::vector<std::string>> sent;  // per file, without the data channel's command
  std::vector<std::string> askedAbout;
  for (const std::string name : {"a.txt", "b.txt", "c.txt"}) {
    ASSERT_TRUE(Upload(name, Text(3000))) << Trace();
    EXPECT_FALSE(Holds("error")) << Trace();
    EXPECT_TRUE(Holds("stored")) << Trace();
    if (Holds("asked")) askedAbout.push_back(name);
    sent.emplace_back();
    for (const std::string& l : trace)
      if (l.rfind("sent ", 0) == 0 && l != "sent PASV" && l.rfind("sent PORT", 0) != 0) sent.back().push_back(l.substr(5));
    EXPECT_EQ(server->ReadLocal(name), Text(3000));
  }
  EXPECT_EQ(askedAbout, (std::vector<std::string>{"c.txt"}));
  const auto r = [&](const std::string& name) { return Remote(name); };
  // The login leaves the type at I.
  EXPECT_EQ(sent[0], (std::vector<std::string>{"SIZE " + r("a.txt"), "TYPE A", "STOR " + r("a.txt")}));
  // Asked in both types once: that is how the connection learns.
  EXPECT_EQ(sent[1], (std::vector<std::string>{"SIZE " + r("b.txt"), "TYPE I", "SIZE " + r("b.txt"), "TYPE A",
                                               "STOR " + r("b.txt")}));
  EXPECT_EQ(sent[2], (std::vector<std::string>{(refusesSizeInAscii ? "MDTM " : "SIZE ") + r("c.txt"),
                                               "STOR " + r("c.txt")}));
  ftp.TransferMode = BinaryTransfer;
}

TEST_P(UploadOnRealServer, AbortInTheMiddleLeavesNoWholeFileAndTheSessionGoesOn) {
  const std::string big = Pattern(std::size_t{200} << 20);
  ASSERT_TRUE(UploadAndAbortAfter("big", big, 4 << 20)) << Trace();
  EXPECT_TRUE(Holds("aborted")) << Trace();
  EXPECT_TRUE(Holds("stored"));
  EXPECT_FALSE(ftp.OperationOK);
  EXPECT_LT(server->ReadLocal("big").size(), big.size());
  // The next command's reply is its own: a second upload goes through.
  const std::string small = Pattern(70000, 5);
  ASSERT_TRUE(Upload("after", small)) << Trace();
  EXPECT_EQ(Outcome(), (std::vector<std::string>{"start 70000", "done", "stored"})) << Trace();
  EXPECT_TRUE(server->ReadLocal("after") == small);
}

// A server that takes uploads slowly, so that an abort lands while the
// data is still flowing.
class ThrottledUploadOnRealServer : public UploadOnRealServer {
 protected:
  RealFtpServer::Options ServerOptions() const override {
    RealFtpServer::Options options;
    switch (std::get<0>(GetParam())) {
      case Kind::proftpd: options.extraConfig = {"TransferRate STOR 1024"}; break;  // KiB per second
      case Kind::vsftpd: options.extraConfig = {"anon_max_rate=1048576"}; break;    // bytes per second
      case Kind::pureftpd: options.extraConfig = {"UserBandwidth 1024"}; break;     // KiB per second, both ways
      case Kind::pyftpdlib: break;  // takes no configuration: not among these cases
    }
    return options;
  }
};

TEST_P(ThrottledUploadOnRealServer, AbortMidTransferThenAListingAndAnUploadSucceed) {
  const std::string before = Pattern(1000, 9);
  ASSERT_TRUE(Upload("before", before)) << Trace();
  const std::string big = Pattern(std::size_t{16} << 20);
  ASSERT_TRUE(UploadAndAbortAfter("big", big, 512 << 10)) << Trace();
  // Told as the user's abort, whatever the server answered. (Whether the
  // data's end is told before the abort depends on when the server ends
  // its side of the connection.)
  std::vector<std::string> outcome = Outcome();
  outcome.erase(std::remove(outcome.begin(), outcome.end(), "done"), outcome.end());
  EXPECT_EQ(outcome, (std::vector<std::string>{"start " + std::to_string(big.size()), "aborted", "stored"}))
      << Trace();
  EXPECT_FALSE(ftp.OperationOK);
  EXPECT_LT(server->ReadLocal("big").size(), big.size());

  // The commands after the abort get their own replies.
  trace.clear();
  ftp.ChangeDir(server->UploadFolder());
  ASSERT_TRUE(RunUntil([&] { return !ftp.Busy; })) << Trace();
  ftp.List();
  ASSERT_TRUE(RunUntil([&] { return !ftp.Busy; })) << Trace();
  EXPECT_TRUE(Holds("listed")) << Trace();
  EXPECT_FALSE(Holds("error")) << Trace();
  EXPECT_TRUE(ftp.OperationOK) << Trace();
  EXPECT_GE(ftp.Files->IndexOf("before"), 0) << Trace();

  const std::string small = Pattern(70000, 5);
  ASSERT_TRUE(Upload("after", small)) << Trace();
  EXPECT_EQ(Outcome(), (std::vector<std::string>{"start 70000", "done", "stored"})) << Trace();
  EXPECT_TRUE(server->ReadLocal("after") == small);
}

INSTANTIATE_TEST_SUITE_P(Servers, ThrottledUploadOnRealServer,
                         ::testing::Combine(::testing::ValuesIn(ConfigurableRealFtpServerKinds()), ::testing::Bool()),
                         RealServerCaseName);

INSTANTIATE_TEST_SUITE_P(Servers, UploadOnRealServer,
                         ::testing::Combine(::testing::ValuesIn(RealFtpServerKinds()), ::testing::Bool()),
                         RealServerCaseName);

}  // namespace
