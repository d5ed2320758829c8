// Reading a file from outside the program: whatever stands at the name, the
// read ends at once, takes only a plain file within its bound, and says
// why it took nothing.
#include "platform/input_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/hang_guard.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "harbor-input-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& Name) const { return (dir_ / Name).string(); }
  std::string Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(Path(Name), std::ios::binary) << Text;
    return Path(Name);
  }
  // A listening local socket bound to Name.
  std::string Socket(const std::string& Name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = Path(Name);
    if (path.size() >= sizeof address.sun_path) return std::string();
    path.copy(address.sun_path, path.size());
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::string();
    return path;
  }

  fs::path dir_;
  int socket_ = -1;
};

TEST_F(InputFileTest, WhatStandsAtTheNameIsReadOrRefusedAtOnceWithItsReason) {
  constexpr std::int64_t kBound = 100;
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("zero-link"));
  fs::create_directory(Path("folder"));
  fs::create_symlink(Path("loop-b"), Path("loop-a"));
  fs::create_symlink(Path("loop-a"), Path("loop-b"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  const std::string plain = Write("plain", "[HostInfo]\nHost=h\n");
  fs::create_symlink(plain, Path("plain-link"));
  Write("empty", "");
  Write("at-bound", std::string(kBound, 'a'));
  Write("over-bound", std::string(kBound + 1, 'a'));
  const std::string sparse = Write("sparse", "[HostInfo]\nHost=h\n");
  fs::resize_file(sparse, std::uintmax_t{1} << 30);
  const std::string socket = Socket("socket");
  ASSERT_FALSE(socket.empty());

  struct Case {
    const char* what;
    std::string path;
    InputFileFault fault;
    std::string text;  // the file's text, or the reason
    InputFileLinks links = InputFileLinks::Follow;
  };
  const std::vector<Case> cases = {
      {"plain file", plain, InputFileFault::None, "[HostInfo]\nHost=h\n"},
      {"link to a plain file", Path("plain-link"), InputFileFault::None, "[HostInfo]\nHost=h\n"},
      {"empty file", Path("empty"), InputFileFault::None, ""},
      {"exactly at the bound", Path("at-bound"), InputFileFault::None, std::string(kBound, 'a')},
      {"FIFO without a writer", Path("fifo"), InputFileFault::Pipe, "is a named pipe (FIFO), not a plain file"},
      {"link to /dev/zero", Path("zero-link"), InputFileFault::Device, "is a device, not a plain file"},
      {"a device", "/dev/null", InputFileFault::Device, "is a device, not a plain file"},
      {"folder", Path("folder"), InputFileFault::Folder, "is a folder, not a plain file"},
      {"socket", socket, InputFileFault::Socket, "is a socket, not a plain file"},
      {"link loop", Path("loop-a"), InputFileFault::LinkLoop, "is a loop of symbolic links"},
      {"missing", Path("none"), InputFileFault::Missing, "does not exist"},
      {"dangling link", Path("dangling"), InputFileFault::Missing, "does not exist"},
      {"under a plain file", plain + "/x", InputFileFault::Missing, "does not exist"},
      {"one byte over the bound", Path("over-bound"), InputFileFault::TooLarge, "is too large (over 100 bytes)"},
      {"1 GiB sparse file", sparse, InputFileFault::TooLarge, "is too large (over 100 bytes)"},
      // Its size says 0; the read stops one byte over the bound.
      {"a file of /proc", "/proc/self/maps", InputFileFault::TooLarge, "is too large (over 100 bytes)"},
      {"a zero byte in the name", std::string("plain\0x", 7), InputFileFault::Unreadable,
       "cannot be read: Invalid argument"},
      {"link where links are refused", Path("plain-link"), InputFileFault::SymbolicLink,
       "is a symbolic link, which is not followed", InputFileLinks::Refuse},
      {"plain file where links are refused", plain, InputFileFault::None, "[HostInfo]\nHost=h\n",
       InputFileLinks::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::HangGuard guard(c.what, 5);
    const auto start = Clock::now();
    const InputFileRead read = ReadInputFile(c.path, kBound, c.links);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(read.Fault, c.fault);
    EXPECT_EQ(read.MaxBytes, kBound);
    if (c.fault == InputFileFault::None) {
      EXPECT_TRUE(read.Ok());
      EXPECT_EQ(read.Text, c.text);
      EXPECT_EQ(InputFileFaultText(read), "");
      EXPECT_TRUE(S_ISREG(read.State.st_mode));
    } else {
      EXPECT_FALSE(read.Ok());
      EXPECT_EQ(InputFileFaultText(read), c.text);
      EXPECT_TRUE(read.Text.empty());
    }
  }
  // Nothing of what was refused has changed.
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));
  EXPECT_EQ(fs::file_size(sparse), std::uintmax_t{1} << 30);
}

TEST_F(InputFileTest, AFileUnreadableByItsModeIsSaidSo) {
  const std::string locked = Write("locked", "secret");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  if (::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "running with the right to read any file";
  const InputFileRead read = ReadInputFile(locked, 100);
  EXPECT_EQ(read.Fault, InputFileFault::NoAccess);
  EXPECT_EQ(InputFileFaultText(read), "cannot be read: Permission denied");
  EXPECT_EQ(InputFileFaultReason(read), "Permission denied");
}

TEST_F(InputFileTest, TheCallersCheckSeesTheOpenedFileBeforeAnythingIsRead) {
  const std::string file = Write("cache", "text");
  off_t seen = -1;
  const InputFileRead declined = ReadInputFile(file, 100, InputFileLinks::Follow, [&](const struct stat& st) {
    seen = st.st_size;
    return false;
  });
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(declined.Fault, InputFileFault::Declined);
  EXPECT_TRUE(declined.Text.empty());
  const InputFileRead taken = ReadInputFile(file, 100, InputFileLinks::Follow, [](const struct stat&) { return true; });
  EXPECT_EQ(taken.Text, "text");
  // A file refused by its kind never reaches the check.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  bool asked = false;
  testsupport::HangGuard guard("a FIFO with a check", 5);
  EXPECT_EQ(ReadInputFile(Path("fifo"), 100, InputFileLinks::Follow, [&](const struct stat&) { return asked = true; })
                .Fault,
            InputFileFault::Pipe);
  EXPECT_FALSE(asked);
}

TEST_F(InputFileTest, ReasonsForMessagesAndByteCounts) {
  InputFileRead read;
  read.Fault = InputFileFault::TooLarge;
  read.MaxBytes = std::int64_t{1} << 20;
  EXPECT_EQ(InputFileFaultText(read), "is too large (over 1 MiB)");
  EXPECT_EQ(InputFileFaultReason(read), "it is too large (over 1 MiB)");
  read.Fault = InputFileFault::Unreadable;
  read.Error = EIO;
  EXPECT_EQ(InputFileFaultReason(read), "Input/output error");

  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const Case cases[] = {{0, "0 bytes"},       {1, "1 byte"},         {1000, "1000 bytes"},
                        {1024, "1 KiB"},      {1536, "1536 bytes"},  {512 * 1024, "512 KiB"},
                        {1 << 20, "1 MiB"},   {16 << 20, "16 MiB"},  {std::int64_t{256} << 20, "256 MiB"}};
  for (const Case& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace plat
