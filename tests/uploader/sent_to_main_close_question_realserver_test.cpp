// The close question held open during an upload to a throttled real
// server: the upload goes on while the question waits (the client keeps
// sending and the server's copy keeps growing), the program stays idle
// meanwhile, and "No" lets the file arrive whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "main_window_fixture.h"
#include "support/qt_dialog_script.h"
#include "real_server_profile.h"
#include "support/real_ftp_server.h"

namespace {

using harbor_test::ScriptedDialogs;
using main_window_test::MainWindowTest;
using main_window_test::ProfileValues;
using main_window_test::ProfileValuesFor;

// The process's CPU time (user and system) in milliseconds.
long ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

std::string Pattern(std::size_t Size) {
  std::string content(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) content[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return content;
}

class CloseQuestionDuringUpload : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    RealFtpServer::Options options;
    options.extraConfig = {"TransferRate STOR 4096"};  // KiB per second
    auto started = RealFtpServer::Start(RealFtpServer::Kind::proftpd, options);
    if (started.unavailable) GTEST_SKIP() << started.message;
    ASSERT_TRUE(started.server) << started.message;
    server_ = std::move(started.server);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
  }
  std::int64_t BytesOnServer(const std::string& Name) const {
    std::error_code error;
    auto size = std::filesystem::file_size(server_->UploadDirectory() / Name, error);
    return error ? -1 : static_cast<std::int64_t>(size);
  }
  std::unique_ptr<RealFtpServer> server_;
};

TEST_F(CloseQuestionDuringUpload, TheUploadGoesOnWhileTheQuestionIsHeldAndNoLetsItFinishWhole) {
  RealFtpServer& s = *server_;
  ProfileValues v = ProfileValuesFor(s);
  const std::string profile = WriteProfile("Slow Site.j4m", v);
  // About four seconds at the server's rate, and much more than the socket
  // buffers on both sides hold, so that the client still has to send while
  // the question is up.
  const std::string content = Pattern(16u << 20);
  const std::string file = WriteFile("big.bin", content);

  TfrmSentToMain& w = OpenAndLogIn({profile, file});
  ASSERT_TRUE(w.btnStart->isEnabled()) << LogText();

  constexpr int kHeldMs = 2000;
  std::int64_t sentAtOpen = -1, sentAtAnswer = -1, storedAtOpen = -1, storedAtAnswer = -1;
  long cpuAtOpen = 0, cpuAtAnswer = 0;
  bool busyWhenAsked = false;
  ScriptedDialogs dialogs({[&](QDialog& question) {
    busyWhenAsked = w.theFtp.Busy;
    sentAtOpen = w.theFtp.BytesTransferred;
    storedAtOpen = BytesOnServer("big.bin");
    cpuAtOpen = ProcessCpuMs();
    // Held: answered later from the question's own loop.
    QTimer::singleShot(kHeldMs, &question, [&, box = &question] {
      sentAtAnswer = w.theFtp.BytesTransferred;
      storedAtAnswer = BytesOnServer("big.bin");
      cpuAtAnswer = ProcessCpuMs();
      harbor_test::FindButton(*box, "&No")->click();
    });
  }});
  // The user closes the window a second into the run (the run itself waits
  // in the engine's synchronous upload, so the close comes from inside it).
  QTimer::singleShot(1000, &w, [&] { w.close(); });
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); }, std::chrono::seconds(30))) << LogText();

  ASSERT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(dialogs.Captions(), std::vector<std::string>{"Warning"});
  EXPECT_TRUE(busyWhenAsked);
  // Four MiB a second: at least a quarter of that while the question was up.
  EXPECT_LT(sentAtOpen, static_cast<std::int64_t>(content.size()) - (2 << 20)) << "too little left to send";
  EXPECT_GE(sentAtAnswer - sentAtOpen, 2 << 20) << "the client stopped sending while the question was up";
  EXPECT_GE(storedAtAnswer - storedAtOpen, 2 << 20) << "the server's copy stopped growing";
  EXPECT_LT(cpuAtAnswer - cpuAtOpen, kHeldMs / 4) << "CPU ms used while the question was held";
  EXPECT_EQ(w.RunSummary(), "") << LogText();
  EXPECT_EQ(s.ReadLocal("big.bin"), content);
}

}  // namespace
