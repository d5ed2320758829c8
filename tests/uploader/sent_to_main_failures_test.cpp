// What the user sees at the end of every way a run can fail: a profile
// that cannot be used, a lookup, connect or login that fails, a server that
// never answers, and files that do not go up. The "Logging in..." state
// always ends, with the reason in the directory bar and the log; a run that
// left a file behind stays open with a summary, a clean one closes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "components/site_profile.h"
#include "main_window_fixture.h"
#include "platform/qt/wait_panel.h"
#include "support/fake_ftp_server.h"
#include "support/hang_guard.h"
#include "support/loopback.h"
#include "support/qt_dialog_script.h"
#include "uploader/exception_log.h"
#include "uploader/send_to_splash.h"
#include "uploader/sent_to_main.h"

namespace {

using harbor_test::Click;
using harbor_test::ScriptedDialogs;
using main_window_test::MainWindowTest;
using main_window_test::ProfileValues;

using main_window_test::Contains;
using main_window_test::Text;

class SentToMainFailures : public MainWindowTest {
 protected:
  void TearDown() override {
    CloseSplash();
    MainWindowTest::TearDown();
  }

  std::string ProfileAt(int port, const std::string& host = "127.0.0.1") {
    ProfileValues v;
    v.host = host;
    v.port = port;
    v.user = "anna";
    v.password = "secret";
    return WriteProfile("Home.j4m", v);
  }

  // The window as the program opens it: the splash first, then the window
  // with a time-out of TimeOut seconds.
  TfrmSentToMain& Start(std::vector<std::string> arguments, int timeOut = 20) {
    ShowSplash();
    window_ = std::make_unique<TfrmSentToMain>(std::move(arguments));
    window_->theFtp.TimeOut = timeOut;
    window_->show();
    return *window_;
  }

  // How many commands the window's login and first listing send to the
  // scripted server (counted on a server of its own).
  std::size_t LoginCommands() {
    FakeFtpServer probe;
    probe.Start();
    TfrmSentToMain& w = Start({ProfileAt(probe.Port())});
    EXPECT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
    const std::size_t count = probe.Commands().size();
    window_.reset();
    CloseSplash();
    return count;
  }

  // The end of a connection that failed: the reason shown, nothing busy,
  // no splash, the window open and "&Start" disabled.
  void ExpectEndedWith(TfrmSentToMain& w, const std::string& reason) {
    ASSERT_TRUE(RunUntil([&] { return Text(w.pnlDirectory).rfind(" " + reason, 0) == 0; }, std::chrono::seconds(15)))
        << Text(w.pnlDirectory) << "\n" << LogText();
    EXPECT_NE(LogText().find(reason), std::string::npos) << LogText();
    EXPECT_FALSE(w.BusyLook());
    EXPECT_FALSE(w.pnlWait->Active());
    EXPECT_FALSE(SplashShown);
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.Closed());
  }
};

// Whatever stands at the profile's name, the window opens at once with the
// reason: a FIFO or a device is never opened to wait on, and a file far too
// large for a profile is not read.
TEST_F(SentToMainFailures, AProfileThatCannotBeUsedIsNamedWithTheReason) {
  std::filesystem::create_directory(dir_ / "folder.j4m");
  struct Case {
    const char* name;
    std::string path;
    std::string reason;  // after the quoted path
  };
  const std::string missing = (dir_ / "none.j4m").string();
  const std::string folder = (dir_ / "folder.j4m").string();
  const std::string binary = WriteFile("binary.j4m", std::string("\x7f" "ELF\0\1\2\3\xff\xfe", 10));
  const std::string other = WriteFile("other.j4m", "[Elsewhere]\nHost=127.0.0.1\n");
  const std::string hostless = WriteFile("hostless.j4m", "[HostInfo]\nPort=21\nUsername=anna\n");
  const std::string fifo = (dir_ / "fifo.j4m").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = (dir_ / "zero.j4m").string();
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string loop = (dir_ / "loop.j4m").string();
  std::filesystem::create_symlink(dir_ / "loop2.j4m", loop);
  std::filesystem::create_symlink(loop, dir_ / "loop2.j4m");
  // A good profile followed by junk: over the bound, so not used at all.
  const std::string huge = ProfileAt(21);
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
  const std::string justOver =
      WriteFile("over.j4m", "[HostInfo]\nHost=127.0.0.1\n" + std::string(kMaxSiteProfileBytes, ';'));
  const std::string tooLarge = " is too large (over 1 MiB).";
  const std::vector<Case> cases = {
      {"missing", missing, " does not exist."},
      {"a folder", folder, " is a folder, not a plain file."},
      {"not an INI file", binary, " is not a site profile: it has no \"HostInfo\" section."},
      {"no HostInfo", other, " is not a site profile: it has no \"HostInfo\" section."},
      {"no server", hostless, " names no server."},
      {"a FIFO nobody writes to", fifo, " is a named pipe (FIFO), not a plain file."},
      {"a device", "/dev/null", " is a device, not a plain file."},
      {"a link to /dev/zero", zero, " is a device, not a plain file."},
      {"a loop of links", loop, " is a loop of symbolic links."},
      {"a good profile and 1 GiB after it", huge, tooLarge},
      {"one byte over the bound", justOver, tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one = WriteFile("one.txt", "data");
    const auto start = std::chrono::steady_clock::now();
    std::optional<testsupport::HangGuard> guard(std::in_place, c.name, 5);
    TfrmSentToMain& w = Start({c.path, one});
    guard.reset();
    const std::string message = "The site profile \"" + c.path + "\"" + c.reason;
    EXPECT_TRUE(w.isVisible());
    // Said as the window opens, before any loop runs.
    EXPECT_EQ(Text(w.pnlDirectory).rfind(" " + message, 0), 0u) << Text(w.pnlDirectory);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ExpectEndedWith(w, message);
    EXPECT_FALSE(w.theFtp.ServerConnected);
    window_.reset();
    CloseSplash();
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(std::filesystem::file_size(huge), std::uintmax_t{1} << 30);
  TfrmSentToMain& w = Start({});
  ExpectEndedWith(w, "No site profile was given.");
}

TEST_F(SentToMainFailures, AConnectionThatFailsEndsTheLoggingInState) {
  std::uint16_t refusing = 0;
  const int holder = testsupport::RefusingLoopbackPort(&refusing);
  ASSERT_GE(holder, 0);
  FakeFtpServer refusingLogin;
  refusingLogin.On("PASS", {"530 Login incorrect."});
  refusingLogin.Start();
  FakeFtpServer silent;
  silent.StaySilent();
  silent.Start();
  struct Case {
    const char* name;
    std::string host;
    int port;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"connection refused", "127.0.0.1", refusing, "Login to \"127.0.0.1\" failed: Connection Refused"},
      {"login refused", "127.0.0.1", refusingLogin.Port(), "Login to \"127.0.0.1\" failed: 530 Login incorrect."},
      {"no greeting", "127.0.0.1", silent.Port(), "Login to \"127.0.0.1\" failed: Connection timed out"},
      {"lookup failed", "no-such-host.invalid", 21, "Login to \"no-such-host.invalid\" failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmSentToMain& w = Start({ProfileAt(c.port, c.host), WriteFile("one.txt", "data")}, 2);
    ExpectEndedWith(w, c.reason);
    window_.reset();
    CloseSplash();
  }
  EXPECT_TRUE(Contains(refusingLogin.Commands(), "PASS secret"));
  ::close(holder);
}

// A server that names the wrong password in its refusal: the log, the
// directory bar and the exception log show it masked, as the sent PASS
// line is.
TEST_F(SentToMainFailures, ALoginRefusalThatEchoesThePasswordShowsItMasked) {
  FakeFtpServer server;
  server.On("PASS", {"530 Login incorrect for secret123"});
  server.Start();
  ProfileValues v;
  v.port = server.Port();
  v.user = "anna";
  v.password = "secret123";
  TfrmSentToMain& w = Start({WriteProfile("Echo.j4m", v), WriteFile("one.txt", "data")}, 2);
  ExpectEndedWith(w, "Login to \"127.0.0.1\" failed: 530 Login incorrect for ***************");
  EXPECT_TRUE(Contains(server.Commands(), "PASS secret123"));
  EXPECT_NE(LogText().find("530 Login incorrect for ***************"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("PASS ***************"), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find("secret123"), std::string::npos) << LogText();
  for (const QLabel* label : w.findChildren<QLabel*>())
    EXPECT_EQ(Text(label).find("secret123"), std::string::npos) << label->objectName().toStdString();
  std::ifstream errors(ExceptionLogPath(), std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logged.find("secret123"), std::string::npos) << logged;
}

TEST_F(SentToMainFailures, ARunWithOneRefusedFileOfThreeStaysOpenWithTheSummary) {
  FakeFtpServer server;
  server.OnLine("STOR two.txt", {"553 Could not create file."});
  server.Start();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "first"), WriteFile("two.txt", "second"),
                             WriteFile("three.txt", "third")});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  EXPECT_FALSE(SplashShown);
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT") && !w.BusyLook(); })) << LogText();
  RunUntil([&] { return w.Closed(); }, std::chrono::milliseconds(800));
  EXPECT_FALSE(w.Closed());
  EXPECT_FALSE(w.isMinimized());
  const std::string summary = "1 of 3 files was not uploaded: two.txt (553 Could not create file.)";
  EXPECT_EQ(w.RunSummary(), summary);
  EXPECT_EQ(Text(w.pnlDirectory), " " + summary);
  EXPECT_NE(LogText().find(summary), std::string::npos) << LogText();
  EXPECT_FALSE(w.btnStart->isEnabled());
  EXPECT_EQ(server.StoredFile("one.txt"), "first");
  EXPECT_EQ(server.StoredFile("three.txt"), "third");
  EXPECT_FALSE(server.HasFile("two.txt"));
}

TEST_F(SentToMainFailures, AFileArgumentWithoutAMatchIsShownAndReportedWhenTheRunReachesIt) {
  FakeFtpServer server;
  server.Start();
  const std::string missing = (dir_ / "gone.txt").string();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "first"), missing});
  ASSERT_EQ(w.lvFiles.ItemCount(), 2);
  EXPECT_EQ(w.lvFiles.Item(1).Caption, "gone.txt");
  EXPECT_EQ(w.lvFiles.Item(1).SubItems, (std::vector<std::string>{"not found"}));
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT") && !w.BusyLook(); })) << LogText();
  EXPECT_FALSE(w.Closed());
  EXPECT_EQ(w.RunSummary(), "1 of 2 files was not uploaded: gone.txt (not found)");
  EXPECT_NE(LogText().find("gone.txt: not found, not uploaded"), std::string::npos) << LogText();
  EXPECT_EQ(server.StoredFile("one.txt"), "first");
}

TEST_F(SentToMainFailures, ACleanRunClosesItself) {
  FakeFtpServer server;
  server.Start();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "new"), WriteFile("two.txt", "two")});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  EXPECT_EQ(w.RunSummary(), "");
  EXPECT_EQ(server.StoredFile("one.txt"), "new");
  EXPECT_EQ(server.StoredFile("two.txt"), "two");
}

// A file the user cancelled is not on the server: no error, but the run
// does not pass for one in which everything went up.
TEST_F(SentToMainFailures, ARunWithACancelledFileStaysOpenWithoutAnError) {
  OverwriteAnswer = 2;
  FakeFtpServer server;
  server.AddFile("one.txt", "old");
  server.Start();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "new"), WriteFile("two.txt", "two")});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  ScriptedDialogs dialogs({Click("Cancel")});
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return Contains(server.Commands(), "QUIT") && !w.BusyLook(); })) << LogText();
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_FALSE(w.Closed());
  EXPECT_EQ(w.RunSummary(), "1 of 2 files was not uploaded: one.txt (cancelled)");
  EXPECT_EQ(w.lblProgress->text(), QString());
  EXPECT_EQ(server.StoredFile("one.txt"), "old");
  EXPECT_EQ(server.StoredFile("two.txt"), "two");
}

// The splash never covers a login question: it is hidden while the
// prompt is up.
TEST_F(SentToMainFailures, TheSplashStepsAsideForTheLoginPrompt) {
  FakeFtpServer server;
  server.Start();
  ProfileValues v;
  v.port = server.Port();
  v.user = "anna";  // no password: the prompt asks
  TfrmSentToMain& w = Start({WriteProfile("Home.j4m", v)});
  bool splashVisible = true;
  ScriptedDialogs dialogs({[&](QDialog& prompt) {
    splashVisible = SplashWindow() && SplashWindow()->isVisible();
    prompt.reject();
  }});
  ASSERT_TRUE(RunUntil([&] { return dialogs.Shown() == 1; })) << LogText();
  EXPECT_FALSE(splashVisible);
  (void)w;
}


// The server goes away at the first command of the run: neither file goes
// up, and the window says so rather than closing as if all went well.
TEST_F(SentToMainFailures, ASessionLostDuringTheRunLeavesTheWindowOpen) {
  const std::size_t loginCommands = LoginCommands();
  FakeFtpServer server;
  server.CloseAfterCommand(static_cast<int>(loginCommands) + 1);
  server.Start();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "first"), WriteFile("two.txt", "second")});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  ASSERT_EQ(server.Commands().size(), loginCommands);
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return !w.RunSummary().empty() && !w.BusyLook(); })) << LogText();
  RunUntil([&] { return w.Closed(); }, std::chrono::milliseconds(800));
  EXPECT_FALSE(w.Closed());
  EXPECT_EQ(w.RunSummary().rfind("2 of 2 files were not uploaded: one.txt (", 0), 0u) << w.RunSummary();
  EXPECT_NE(w.RunSummary().find("two.txt (Not connected to server)"), std::string::npos) << w.RunSummary();
  EXPECT_FALSE(w.btnStart->isEnabled());
  EXPECT_FALSE(server.HasFile("one.txt"));
}


// The server drops an idle session: there is nothing left to upload to,
// and the window says so.
TEST_F(SentToMainFailures, AnIdleSessionThatTheServerDropsIsSaidAndStartGoesOff) {
  const std::size_t loginCommands = LoginCommands();
  FakeFtpServer server;
  server.CloseAfterCommand(static_cast<int>(loginCommands) + 1);
  server.Start();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "first")});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  w.theFtp.Quote("NOOP");  // a keep-alive the server no longer answers
  ExpectEndedWith(w, "Connection to \"127.0.0.1\" lost: Connection closed by the server");
}

// The server hangs up in the middle of the login; the user answers the
// reconnect question with Cancel: the login has ended for good.
TEST_F(SentToMainFailures, ALoginGivenUpAtTheReconnectQuestionEndsTheLoggingInState) {
  FakeFtpServer server;
  server.Welcome().Expect("USER anna").Close();
  server.Start();
  ScriptedDialogs dialogs({Click("Cancel")});
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "first")});
  ExpectEndedWith(w, "Login to \"127.0.0.1\" failed: the connection was lost");
  EXPECT_EQ(dialogs.Captions(), (std::vector<std::string>{"Disconnected..."}));
}

// "&Start" pressed while a keep-alive NOOP waits for its reply: the run
// waits for it and then uploads, instead of failing the first file.
TEST_F(SentToMainFailures, StartDuringAKeepAliveNoopWaitsForItsReply) {
  FakeFtpServer server;
  server.Start();
  TfrmSentToMain& w = Start({ProfileAt(server.Port()), WriteFile("one.txt", "first")});
  ASSERT_TRUE(RunUntil([&] { return w.btnStart->isEnabled(); })) << LogText();
  w.theFtp.NoopStyle = true;
  w.theFtp.KeepAliveTick();
  ASSERT_TRUE(w.theFtp.Busy);
  EXPECT_TRUE(w.btnStart->isEnabled());
  w.btnStart->click();
  ASSERT_TRUE(RunUntil([&] { return w.Closed(); })) << LogText();
  EXPECT_EQ(w.RunSummary(), "");
  EXPECT_EQ(server.StoredFile("one.txt"), "first");
}

}  // namespace
