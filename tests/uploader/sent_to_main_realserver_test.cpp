// The whole run of the uploader's main window against real FTP servers: the
// profile logs in, the folder is listed, "&Start" uploads two files (one of
// them already on the server, answered by the overwrite prompt), and the
// window quits the server and closes itself.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <string>

#include "main_window_fixture.h"
#include "support/qt_dialog_script.h"
#include "support/real_ftp_server.h"
#include "uploader/input_string.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;
using main_window_test::MainWindowTest;
using main_window_test::ProfileValues;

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
  ProfileValues v;
  v.port = s.Port();
  v.user = s.User();
  v.password = s.Password();
  v.defaultDirectory = s.UploadFolder();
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

INSTANTIATE_TEST_SUITE_P(Servers, SentToMainReal, ::testing::ValuesIn(RealFtpServerKinds()), RealFtpServerKindName);

}  // namespace
