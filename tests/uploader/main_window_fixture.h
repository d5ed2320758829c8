#pragma once
// Running the uploader's main window in a test: a private application
// folder and registry for the whole test program, the start-up and
// shut-down of the uploader's module-wide parts around each test, profile
// files and local files in a folder that goes away with the test, and a
// bounded loop runner that serves the message loop and Qt together.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "platform/message_loop.h"
#include "platform/qt/app_window.h"
#include "platform/qt/qt_loop_host.h"
#include "support/fake_ftp_server.h"
#include "support/qt_dialog_script.h"
#include "uploader/app_options.h"
#include "uploader/exception_log.h"
#include "uploader/sent_to_main.h"
#include "uploader/uploader_units.h"

namespace main_window_test {

namespace fs = std::filesystem;

// One folder per test program for the application folder and the registry
// hives, made before the first test runs.
inline const fs::path& ProgramRoot() {
  // Kept for the whole program (never destroyed), so that the clean-up at
  // exit still knows it.
  static const fs::path* root = [] {
    std::string pattern = (fs::temp_directory_path() / "harbor-mainwin-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    auto* folder = new fs::path(made ? fs::path(made) : fs::temp_directory_path() / "harbor-mainwin");
    fs::create_directories(*folder / "app");
    fs::create_directories(*folder / "hklm");
    fs::create_directories(*folder / "hkcu");
    ::setenv("HARBORLINE_APP_FOLDER", (*folder / "app").c_str(), 1);
    ::setenv("HARBOR_HKLM_DIR", (*folder / "hklm").c_str(), 1);
    ::setenv("HARBOR_HKCU_DIR", (*folder / "hkcu").c_str(), 1);
    ::setenv("HARBOR_HKCR_DIR", (*folder / "hkcu").c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*root, ignored);
    });
    return folder;
  }();
  return *root;
}

// A label's text as UTF-8.
inline std::string Text(const QLabel* Label) { return Label->text().toUtf8().toStdString(); }

inline bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

struct ProfileValues {
  std::string host = "127.0.0.1";
  int port = 21;
  std::string user;
  std::string password;  // plain; stored scrambled
  std::string defaultDirectory;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& root = ProgramRoot();
    harbor_test::TestApp();
    plat::HostLoopInQt();
    plat::MessageLoop::Instance().ResetTerminated();
    ProfilesDir = (root / "app" / "Profiles").string();
    UploaderUnitsStartUp();
    OverwriteAnswer = 2;
    UploadList.clear();
    std::string pattern = (root / "case-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
  }

  void TearDown() override {
    window_.reset();
    CloseOptions();
    RemoveAppException();
    UploaderUnitsShutDown();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A file of the test's folder with Content; its full path.
  std::string WriteFile(const std::string& Name, const std::string& Content) const {
    fs::path path = dir_ / Name;
    std::ofstream(path, std::ios::binary) << Content;
    return path.string();
  }

  std::string WriteProfile(const std::string& Name, const ProfileValues& v) const {
    std::string text = "[HostInfo]\n";
    text += "Host=" + v.host + "\n";
    text += "Port=" + std::to_string(v.port) + "\n";
    text += "Username=" + v.user + "\n";
    text += "Password=" + EncodePassword(v.password, ScrambleKey()) + "\n";
    text += "DefaultDirectory=" + v.defaultDirectory + "\n";
    return WriteFile(Name, text);
  }

  // A profile for the scripted server's small-server mode.
  std::string ProfileFor(const FakeFtpServer& server, const std::string& folder = "") const {
    ProfileValues v;
    v.port = server.Port();
    v.user = "anna";
    v.password = "secret";
    v.defaultDirectory = folder;
    return WriteProfile("Home.j4m", v);
  }

  // The main window with these arguments (profile first), shown.
  TfrmSentToMain& Open(std::vector<std::string> Arguments) {
    window_ = std::make_unique<TfrmSentToMain>(std::move(Arguments));
    window_->show();
    return *window_;
  }

  // Opens the window and waits for the login and the first listing.
  TfrmSentToMain& OpenAndLogIn(std::vector<std::string> Arguments) {
    TfrmSentToMain& w = Open(std::move(Arguments));
    EXPECT_TRUE(RunUntil([&] { return w.theFtp.LoggedIn && !w.theFtp.Busy && !w.BusyLook(); })) << LogText();
    return w;
  }

  // Serves the message loop and Qt until Done holds or Bound passes.
  static bool RunUntil(const std::function<bool()>& Done,
                       std::chrono::milliseconds Bound = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + Bound;
    for (int round = 0; round < 100000 && !Done(); ++round) {
      if (std::chrono::steady_clock::now() > end) break;
      plat::MessageLoop::Instance().HandleMessageFor(5);
      QCoreApplication::processEvents();
    }
    return Done();
  }

  // The window's conversation log as one text.
  std::string LogText() const { return window_ ? window_->OrvexMessenger1.Text() : std::string(); }

  fs::path dir_;
  std::unique_ptr<TfrmSentToMain> window_;
};

}  // namespace main_window_test
