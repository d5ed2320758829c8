// The whole run of the uploader's main window against real FTP servers: the
// profile logs in, the folder is listed, "&Start" uploads two files (one of
// them already on the server, answered by the overwrite prompt), and the
// window quits the server and closes itself.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "main_window_fixture.h"
#include "support/qt_dialog_script.h"
#include "real_server_profile.h"
#include "support/real_ftp_server.h"
#include "engine/shared_settings.h"
#include "uploader/input_string.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;
using main_window_test::MainWindowTest;
using main_window_test::ProfileValues;
using main_window_test::ProfileValuesFor;

class SentToMainReal : public MainWindowTest, public ::testing::WithParamInterface<RealFtpServer::Kind> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    auto started = RealFtpServer::Start(GetParam());
    if (started.unavailable) GTEST_SKIP() << started.message;
    ASSERT_TRUE(started.server) << started.message;
    server_ = std::move(started.server);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
  }
  std::unique_ptr<RealFtpServer> server_;
};

std::string BinaryContent(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return content;
}

TEST_P(SentToMainReal, UploadsBothFilesByteForByteAndClosesItself) {
  RealFtpServer& s = *server_;
  ProfileValues v = ProfileValuesFor(s);
  const std::string profile = WriteProfile("Real Site.j4m", v);
  // A text file with line ends of both kinds goes as binary (".dat" is no
  // ASCII type), and a binary file of a little over one buffer.
  const std::string textContent = "line one\r\nline two\nend";
  const std::string binContent = BinaryContent(70000);
  const std::string text = WriteFile("notes.dat", textContent);
  const std::string bin = WriteFile("image.bin", binContent);
  s.WriteLocal("image.bin", "an older copy");

  TfrmSentToMain& w = Open({profile, text, bin});
  EXPECT_EQ(w.Caption(), "Send-To \"Real Site\"");
  ASSERT_TRUE(RunUntil([&] { return w.theFtp.LoggedIn && !w.theFtp.Busy && w.FTPListView.ItemCount() > 0; }))
      << LogText();
  ASSERT_TRUE(RunUntil([&] { return !w.BusyLook(); })) << LogText();
  ScriptedDialogs dialogs({Click("OK")});
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(s.ReadLocal("notes.dat"), textContent);
  EXPECT_EQ(s.ReadLocal("image.bin"), binContent);
  EXPECT_NE(LogText().find("QUIT"), std::string::npos) << LogText();
}

// The user takes longer over each question than the engine's time-out:
// the password prompt at the login and the overwrite prompt in the run. The
// time the engine waits for its owner is not the server's silence, so the
// run carries on as if answered at once.
TEST_P(SentToMainReal, PromptsAnsweredAfterTheTimeOutStillCarryTheRunOn) {
  RealFtpServer& s = *server_;
  ProfileValues v;
  v.port = s.Port();
  v.user = s.User();  // no password: a login that needs one asks for it
  v.defaultDirectory = s.UploadFolder();
  const std::string profile = WriteProfile("Slow User.j4m", v);
  const std::string content = BinaryContent(50000);
  const std::string file = WriteFile("photo.bin", content);
  s.WriteLocal("photo.bin", "an older copy");

  constexpr int kTimeOut = 1;
  const auto slowerThanTheTimeOut = std::chrono::milliseconds(kTimeOut * 1000 + 1500);
  auto think = [&] { RunUntil([] { return false; }, slowerThanTheTimeOut); };
  // Each prompt: the password is typed, the overwrite is confirmed.
  auto answer = [&](QDialog& d) {
    think();
    if (auto* prompt = dynamic_cast<TfrmInputString*>(&d))
      prompt->edtAnswer->setText(QString::fromStdString(s.Password()));
    harbor_test::FindButton(d, "OK")->click();
  };
  ScriptedDialogs dialogs({answer, answer});
  TfrmSentToMain& w = Open({profile, file});
  w.theFtp.TimeOut = kTimeOut;
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); }, std::chrono::seconds(20))) << LogText();
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); }, std::chrono::seconds(20))) << LogText();
  // The anonymous vsftpd asks for no password.
  std::vector<std::string> prompts = {"Destination file exists..."};
  if (!s.Password().empty()) prompts.insert(prompts.begin(), "Login to \"\"...");
  EXPECT_EQ(dialogs.Captions(), prompts);
  EXPECT_EQ(LogText().find("Connection timed out"), std::string::npos) << LogText();
  EXPECT_EQ(w.RunSummary(), "");
  EXPECT_EQ(s.ReadLocal("photo.bin"), content);
}

// Three files, the middle one over a remote file the server may not write
// (owned by root, read-only; the sessions run as the login user): the
// server's refusal names it in the summary, the other two arrive in the
// same session, and the run still ends with QUIT.
TEST_P(SentToMainReal, ARunWithTheMiddleFileRefusedNamesTheServersReply) {
  RealFtpServer& s = *server_;
  ProfileValues v = ProfileValuesFor(s);
  const std::string profile = WriteProfile("Locked Site.j4m", v);
  const std::string a = WriteFile("a.txt", "first file\n");
  const std::string b = WriteFile("b.txt", "second file\n");
  const std::string c = WriteFile("c.txt", "third file\n");
  s.WriteLocal("b.txt", "kept as it is");
  const std::filesystem::path locked = s.UploadDirectory() / "b.txt";
  ASSERT_EQ(::chown(locked.c_str(), 0, 0), 0);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);

  TfrmSentToMain& w = Open({profile, a, b, c});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); }, std::chrono::seconds(20))) << LogText();
  ScriptedDialogs dialogs({Click("OK")});  // overwrite b.txt
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return !w.RunSummary().empty() && LogText().find("QUIT") != std::string::npos; },
                       std::chrono::seconds(20)))
      << LogText();
  const std::string summary = w.RunSummary();
  RecordProperty("summary", summary);
  const std::string head = "1 of 3 files was not uploaded: b.txt (";
  ASSERT_EQ(summary.rfind(head, 0), 0u) << summary << "\n" << LogText();
  ASSERT_EQ(summary.back(), ')');
  const std::string reply = summary.substr(head.size(), summary.size() - head.size() - 1);
  EXPECT_TRUE(reply.rfind("550 ", 0) == 0 || reply.rfind("553 ", 0) == 0) << reply;
  // The reply as the server sent it, and the summary whole, in the log.
  EXPECT_NE(LogText().find(reply), std::string::npos) << LogText();
  EXPECT_NE(LogText().find(summary), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find("Connection reset"), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find("Disconnected"), LogText().rfind("Disconnected")) << LogText();
  EXPECT_EQ(s.ReadLocal("a.txt"), "first file\n");
  EXPECT_EQ(s.ReadLocal("b.txt"), "kept as it is");
  EXPECT_EQ(s.ReadLocal("c.txt"), "third file\n");
  EXPECT_EQ(w.pnlDirectory->toolTip().toStdString(), summary);
}

// Lines of the conversation log that hold `text`.
int LogLinesWith(const std::string& log, const std::string& text) {
  int n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
  return n;
}

// Three text files go as ASCII; the last one arrives on the server after
// the folder was listed, so only the server's own answer tells of it: the
// owner is asked about that one alone, and the whole run switches type
// twice (both in the first file, while the connection learns how the server
// takes SIZE in ASCII mode), not twice per file.
TEST_P(SentToMainReal, AnAsciiRunAsksAboutTheCopyTheListingMissedAndSwitchesTypeOnlyWhileLearning) {
  RealFtpServer& s = *server_;
  ProfileValues v = ProfileValuesFor(s);
  const std::string profile = WriteProfile("Text Site.j4m", v);
  const std::string a = WriteFile("a.txt", "first file\n");
  const std::string b = WriteFile("b.txt", "second file\n");
  const std::string c = WriteFile("c.txt", "third file\n");

  TfrmSentToMain& w = Open({profile, a, b, c});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); }, std::chrono::seconds(20))) << LogText();
  ASSERT_LT(w.theFtp.Files->IndexOf("c.txt"), 0);
  s.WriteLocal("c.txt", "put there after the listing");
  // The file types that go as ASCII, as the options would give them (the
  // window has read its options by now).
  AsciiFileTypes = {".txt|.htm"};
  const std::size_t runStart = LogText().size();
  ScriptedDialogs dialogs({Click("OK")});  // overwrite c.txt
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); }, std::chrono::seconds(20))) << LogText();
  const std::string run = LogText().substr(runStart);
  RecordProperty("run", run);
  EXPECT_EQ(dialogs.Captions(), (std::vector<std::string>{"Destination file exists..."})) << run;
  EXPECT_EQ(LogLinesWith(run, "TYPE A") + LogLinesWith(run, "TYPE I"), 2) << run;
  EXPECT_EQ(LogLinesWith(run, "STOR "), 3) << run;
  EXPECT_EQ(w.RunSummary(), "");
  EXPECT_EQ(s.ReadLocal("a.txt"), "first file\n");
  EXPECT_EQ(s.ReadLocal("b.txt"), "second file\n");
  EXPECT_EQ(s.ReadLocal("c.txt"), "third file\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, SentToMainReal, ::testing::ValuesIn(RealFtpServerKinds()), RealFtpServerKindName);

}  // namespace
