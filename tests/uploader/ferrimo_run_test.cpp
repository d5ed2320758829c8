// The built uploader program, started as the trigger starts it: a profile
// and a file. It shows its windows on Qt's offscreen platform, makes its
// folders, reads its options, logs in and lists the profile's folder; the
// test then ends it.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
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

// The words as the exec calls take them: pointers into Words, then a null.
std::vector<char*> NullEnded(std::vector<std::string>& Words) {
  std::vector<char*> pointers;
  for (std::string& w : Words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return pointers;
}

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
    std::vector<char*> args = NullEnded(argv), envp = NullEnded(env);
    ASSERT_EQ(::posix_spawn(&pid_, FERRIMO_PROGRAM, nullptr, nullptr, args.data(), envp.data()), 0);
  }

  // The program copied to Folder, started there as the user Uid (group
  // Uid too) with Home as its home folder; a test running as root only.
  pid_t StartAsUser(uid_t Uid, const fs::path& Folder, const fs::path& Home,
                    const std::vector<std::string>& arguments) {
    const fs::path program = Folder / "Ferrimo";
    if (!fs::exists(program)) {
      fs::copy_file(FERRIMO_PROGRAM, program);
      ::chmod(program.c_str(), 0755);
    }
    fs::create_directories(Home / "run");
    for (const fs::path& p : {Home, Home / "run"}) {
      EXPECT_EQ(::chown(p.c_str(), Uid, Uid), 0);
      ::chmod(p.c_str(), 0700);
    }
    std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen",
        "HARBOR_HKLM_DIR=" + (dir_ / "hklm").string(),
        "HOME=" + Home.string(),
        "XDG_RUNTIME_DIR=" + (Home / "run").string(),
    };
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args = NullEnded(argv), envp = NullEnded(env);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(Uid) != 0 || ::setuid(Uid) != 0) ::_exit(126);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }

  static void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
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

// Two users start the program from one program folder that both may write
// in. The first makes the folders there, private to itself; the second
// keeps its own in its data folder and still gets its options and logs in.
TEST_F(FerrimoRun, TwoUsersOfASharedWritableProgramFolderBothLogIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  const fs::path shared = dir_ / "program";
  fs::create_directories(shared);
  for (const fs::path& p : {dir_, dir_ / "hklm", shared}) ::chmod(p.c_str(), 0777);
  struct User {
    uid_t uid;
    const char* name;
  };
  const std::vector<User> users = {{61601, "anna"}, {61602, "bert"}};
  for (const User& user : users) {
    SCOPED_TRACE(user.name);
    FakeFtpServer server;
    server.AddFile("remote.txt", "abc");
    server.Start();
    const fs::path home = dir_ / user.name;
    fs::create_directories(home);
    const fs::path profile = home / "Home.j4m";
    std::ofstream(profile) << "[HostInfo]\nHost=127.0.0.1\nPort=" << server.Port() << "\nUsername=" << user.name
                           << "\nPassword=" << EncodePassword("secret", ScrambleKey()) << "\n";
    const pid_t pid = StartAsUser(user.uid, shared, home, {profile.string()});
    ASSERT_GT(pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto listed = [&] {
      auto c = server.Commands();
      return std::any_of(c.begin(), c.end(), [](const std::string& l) { return l.rfind("LIST", 0) == 0; });
    };
    while (!listed() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int status = 0;
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    Stop(pid);
    EXPECT_TRUE(running);
    EXPECT_TRUE(listed());
    const std::vector<std::string> commands = server.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], std::string("USER ") + user.name);
    EXPECT_EQ(commands[1], "PASS secret");
  }
  // The first user's folders are in the program folder, private to it.
  for (const char* folder : {"Data", "Temp", "Scripts", "DirCache", "Profiles", "Profiles/Default"}) {
    struct stat st {};
    ASSERT_EQ(::stat((shared / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_uid, users[0].uid) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // The second user's are in its data folder, private to it as well.
  const fs::path data = dir_ / users[1].name / ".local/share/Harborline";
  for (const char* folder : {"Data", "Temp", "Scripts", "DirCache", "Profiles/Default"}) {
    struct stat st {};
    ASSERT_EQ(::stat((data / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_uid, users[1].uid) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // Nothing went wrong enough to be logged.
  EXPECT_FALSE(fs::exists(shared / "Data" / "Errors_J4.log"));
  EXPECT_FALSE(fs::exists(data / "Data" / "Errors_J4.log"));
}

// Once logged in the program holds the password: it is not dumpable, so no
// core file holds it and no process of another user may trace it. The
// kernel shows that by giving the process's /proc entries to root instead
// of the user it runs as.
TEST_F(FerrimoRun, TheLoggedInProgramIsNotDumpable) {
  FakeFtpServer server;
  server.Start();
  const uid_t uid = ::geteuid() == 0 ? 61603 : ::geteuid();
  const fs::path home = dir_ / "carl";
  fs::create_directories(home);
  const fs::path profile = home / "Home.j4m";
  std::ofstream(profile) << "[HostInfo]\nHost=127.0.0.1\nPort=" << server.Port()
                         << "\nUsername=carl\nPassword=" << EncodePassword("secret", ScrambleKey()) << "\n";
  pid_t pid = -1;
  if (::geteuid() == 0) {
    // As root every process's entries belong to root: run it as a user.
    const fs::path shared = dir_ / "program";
    fs::create_directories(shared);
    for (const fs::path& p : {dir_, dir_ / "hklm", shared}) ::chmod(p.c_str(), 0777);
    pid = StartAsUser(uid, shared, home, {profile.string()});
  } else {
    Start({profile.string()});
    pid = pid_;
  }
  ASSERT_GT(pid, 0);
  const bool loggedIn = server.WaitForCommands(2, std::chrono::seconds(10));
  struct stat st {};
  const bool seen = ::stat(("/proc/" + std::to_string(pid) + "/status").c_str(), &st) == 0;
  int status = 0;
  const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  if (pid != pid_) Stop(pid);
  ASSERT_TRUE(loggedIn);
  ASSERT_TRUE(running);
  ASSERT_TRUE(seen);
  EXPECT_EQ(server.Commands()[1], "PASS secret");
  EXPECT_EQ(st.st_uid, 0u) << "the process of user " << uid << " is dumpable";
}

TEST_F(FerrimoRun, WithoutArgumentsItWaitsWithoutConnecting) {
  Start({});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Running());
}

}  // namespace
