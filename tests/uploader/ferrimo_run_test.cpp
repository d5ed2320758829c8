// The built uploader program, started as the trigger starts it: a profile
// and a file. It shows its windows on Qt's offscreen platform, makes its
// folders, reads its options, logs in and lists the profile's folder; the
// test then ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "support/fake_ftp_server.h"

namespace {

namespace fs = std::filesystem;

class FerrimoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "harbor-ferrimo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* sub : {"app", "hklm", "hkcu"}) fs::create_directories(dir_ / sub);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen",
        "HARBORLINE_APP_FOLDER=" + (dir_ / "app").string(),
        "HARBOR_HKLM_DIR=" + (dir_ / "hklm").string(),
        "HARBOR_HKCU_DIR=" + (dir_ / "hkcu").string(),
        "HARBOR_HKCR_DIR=" + (dir_ / "hkcu").string(),
        "HOME=" + dir_.string(),
        "XDG_RUNTIME_DIR=" + dir_.string(),
    };
    std::vector<std::string> argv = {FERRIMO_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, FERRIMO_PROGRAM, nullptr, nullptr, args.data(), envp.data()), 0);
  }

  // True when the program is still running.
  bool Running() {
    int status = 0;
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
  }

  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_F(FerrimoRun, LogsInListsTheProfileFolderAndMakesItsFolders) {
  FakeFtpServer server;
  server.AddFile("remote.txt", "abc");
  server.Start();
  const fs::path profile = dir_ / "Home.j4m";
  std::ofstream(profile) << "[HostInfo]\nHost=127.0.0.1\nPort=" << server.Port()
                         << "\nUsername=anna\nPassword=" << EncodePassword("secret", ScrambleKey()) << "\n";
  const fs::path file = dir_ / "up.txt";
  std::ofstream(file) << "content";
  Start({profile.string(), file.string()});
  ASSERT_TRUE(server.WaitForCommands(1, std::chrono::seconds(10)));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto listed = [&] {
    auto c = server.Commands();
    return std::any_of(c.begin(), c.end(), [](const std::string& l) { return l.rfind("LIST", 0) == 0; });
  };
  while (!listed() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(listed());
  EXPECT_TRUE(Running());
  const std::vector<std::string> commands = server.Commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], "USER anna");
  EXPECT_EQ(commands[1], "PASS secret");
  for (const char* folder : {"Data", "Temp", "Scripts", "DirCache", "Profiles"})
    EXPECT_TRUE(fs::is_directory(dir_ / "app" / folder)) << folder;
  // Nothing was uploaded: that waits for "&Start".
  EXPECT_FALSE(server.HasFile("up.txt"));
}

TEST_F(FerrimoRun, ArgumentsThatLookLikeQtOptionsAreFilesOfTheRun) {
  // Were "-platform xcb" taken by Qt, the program would look for a display
  // and end at once.
  FakeFtpServer server;
  server.Start();
  const fs::path profile = dir_ / "Opt.j4m";
  std::ofstream(profile) << "[HostInfo]\nHost=127.0.0.1\nPort=" << server.Port()
                         << "\nUsername=anna\nPassword=" << EncodePassword("secret", ScrambleKey()) << "\n";
  Start({profile.string(), "-platform", "xcb", "-style", "nonexistent"});
  EXPECT_TRUE(server.WaitForCommands(2, std::chrono::seconds(10)));
  EXPECT_TRUE(Running());
}

TEST_F(FerrimoRun, WithoutArgumentsItWaitsWithoutConnecting) {
  Start({});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Running());
}

}  // namespace
