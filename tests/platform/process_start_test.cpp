// Starting a program: the arguments arrive as a vector, each exactly as
// given and never through a shell; failures to start are reported with
// their reason. The started program is this test program itself, which
// then only writes down what it received (see RecordIfAsked).
#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const char kRecordVariable[] = "PROCESS_START_TEST_RECORD";

// Started as the child, before any test runs: writes the argument vector,
// the current folder and whether SIGPIPE is ignored, each followed by a
// zero byte, and ends.
[[maybe_unused]] const bool RecordIfAsked = [] {
  // The variable is set only while a test of the fixture runs. At its own start the parent does
  // not find it and goes on to the tests, while a child inherits it and records.
  const char* target = ::getenv(kRecordVariable);
  if (!target || !*target) return false;
  // The kernel already ends each argument in this file with a zero byte, so the folder and the
  // signal state are simply appended in the same form.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char cwd[4096] = "";
  if (!::getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  struct sigaction pipe{};
  ::sigaction(SIGPIPE, nullptr, &pipe);
  text += std::string(cwd) + '\0' + (pipe.sa_handler == SIG_IGN ? "ignored" : "default") + '\0';
  // Written under another name and then renamed, so the record appears under its final name only
  // when it has been written and closed.
  std::string part = std::string(target) + ".part";
  if (std::FILE* f = std::fopen(part.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(part.c_str(), target);
  }
  ::_exit(0);
}();

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the string has to be writable and holds the real
    // folder name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "harbor-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ::setenv(kRecordVariable, (dir_ / "record").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kRecordVariable);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Waits for the child and returns every zero-ended element it wrote:
  // argv, then the folder, then the SIGPIPE state.
  Args Recorded(const plat::ProgramStart& started) {
    EXPECT_TRUE(started.Started) << started.Message;
    if (!started.Started) return {};
    int status = 0;
    // The child ends itself right after writing, so once it has been waited for, the record can be
    // read. Waiting also reaps it.
    EXPECT_EQ(::waitpid(started.Pid, &status, 0), started.Pid);
    std::ifstream in(dir_ / "record", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Args got;
    std::size_t from = 0;
    // Cuts at each zero byte and keeps empty elements: "a\0\0b\0" gives "a", "" and "b". Text
    // after the last zero would be dropped.
    for (std::size_t zero; (zero = text.find('\0', from)) != std::string::npos; from = zero + 1) {
      got.push_back(text.substr(from, zero - from));
    }
    return got;
  }

  fs::path dir_;
};

TEST_F(ProcessStartTest, ArgumentsArriveExactlyAsGiven) {
  // Three of the arguments would create this file if a shell ever read them, so its absence shows
  // that none did.
  const std::string marker = (dir_ / "ran").string();
  const Args args = {"a b", "say \"hi\"", "'single'", "$(touch " + marker + ")", "`touch " + marker + "`",
                     "x; touch " + marker, "*", "~", "", "\\", "\xc3\xa9\xe6\x97\xa5", std::string(10000, 'l')};
  Args got = Recorded(plat::StartProgram(SelfPath(), args));
  // The 12 arguments come back as 15 elements: the program name in front, the folder and the
  // SIGPIPE state behind.
  ASSERT_EQ(got.size(), args.size() + 3);
  EXPECT_EQ(got[0], SelfPath());
  EXPECT_EQ(Args(got.begin() + 1, got.begin() + 1 + args.size()), args);
  EXPECT_FALSE(fs::exists(marker)) << "an argument was run by a shell";
}

TEST_F(ProcessStartTest, WorkingFolderAndSignals) {
  fs::create_directories(dir_ / "work place");
  // An ignored signal stays ignored across exec, so StartProgram has to restore the default for
  // the child. SIGPIPE is ignored here to make a leak visible.
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  Args got = Recorded(plat::StartProgram(SelfPath(), {}, (dir_ / "work place").string()));
  ::sigaction(SIGPIPE, &old, nullptr);
  ASSERT_EQ(got.size(), 3u);
  // getcwd gives the path with links resolved, so the expected folder is resolved too.
  EXPECT_EQ(fs::path(got[1]), fs::canonical(dir_ / "work place"));
  EXPECT_EQ(got[2], "default") << "an ignored signal leaked into the started program";
}

TEST_F(ProcessStartTest, NameWithoutFolderIsLookedForInPath) {
  fs::create_directories(dir_ / "bin");
  fs::create_symlink(SelfPath(), dir_ / "bin" / "harbor-recorder");
  const char* oldPath = ::getenv("PATH");
  // Copied, because the setenv that follows may invalidate the pointer from getenv.
  std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", (dir_ / "bin").c_str(), 1);
  plat::ProgramStart started = plat::StartProgram("harbor-recorder", {"x"});
  ::setenv("PATH", saved.c_str(), 1);
  Args got = Recorded(started);
  ASSERT_GE(got.size(), 2u);
  // The child sees the name as it was given, not the path found for it.
  EXPECT_EQ(got[0], "harbor-recorder");
  EXPECT_EQ(got[1], "x");
}

TEST_F(ProcessStartTest, FailuresAreReported) {
  const fs::path plain = dir_ / "plain file";
  std::ofstream(plain) << "echo should never run\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path script = dir_ / "script without interpreter";
  // Run by a shell, this text would create "ran", which the last check of the test looks for.
  std::ofstream(script) << "touch " << (dir_ / "ran").string() << "\n";
  fs::permissions(script, fs::perms::owner_all);
  struct Case {
    const char* what;
    std::string program;
    Args args;
    int error;
  };
  // Each case fails before any program runs, and the error is the errno value for the reason.
  // ENOEXEC must be passed on as it is, although execvp would answer it by trying the shell. A
  // zero byte is refused because a C string ends there: "a\0b" would arrive as "a". The length 3
  // is given since the std::string would otherwise stop at the zero as well.
  const Case cases[] = {
      {"empty name", "", {}, ENOENT},
      {"missing program", (dir_ / "missing").string(), {}, ENOENT},
      {"not allowed to run", plain.string(), {}, EACCES},
      {"a folder", dir_.string(), {}, EACCES},
      {"text without interpreter line is not handed to a shell", script.string(), {}, ENOEXEC},
      {"zero byte in an argument", SelfPath(), {std::string("a\0b", 3)}, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::ProgramStart r = plat::StartProgram(c.program, c.args);
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(r.Error, c.error);
    EXPECT_NE(r.Message.find("Cannot start \"" + c.program + "\": "), std::string::npos) << r.Message;
  }
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

}  // namespace
