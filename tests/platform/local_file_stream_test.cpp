// Opening a transfer's local file: what each kind of entry at the name
// gives for each way of opening, and that the open works in a process that
// has made itself non-dumpable, as the uploader does, under any user.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/local_file_stream.h"
#include "support/transfer_fixture.h"

namespace {

namespace fs = std::filesystem;
using plat::LocalFileAccess;

class LocalFileStreamTest : public LocalFolderTest {
 protected:
  LocalFileStreamTest() : LocalFolderTest("harbor-localfile") {}
  static std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(LocalFileStreamTest, EachEntryAndAccessGivesItsAnswer) {
  enum Entry { Missing, Plain, Pipe, Folder, DanglingLink, LinkToPlain };
  struct Case {
    const char* name;
    Entry entry;
    LocalFileAccess access;
    bool opens;
    std::string why;
  } cases[] = {
      {"read a plain file", Plain, LocalFileAccess::Read, true, ""},
      {"read through a link", LinkToPlain, LocalFileAccess::Read, true, ""},
      {"read a missing file", Missing, LocalFileAccess::Read, false, ""},
      {"read a pipe", Pipe, LocalFileAccess::Read, false, plat::kTextLocalNotPlainFile},
      {"read a folder", Folder, LocalFileAccess::Read, false, plat::kTextLocalNotPlainFile},
      {"update a plain file", Plain, LocalFileAccess::Update, true, ""},
      {"update through a link", LinkToPlain, LocalFileAccess::Update, false, plat::kTextLocalNameIsLink},
      {"update a folder", Folder, LocalFileAccess::Update, false, plat::kTextLocalNotPlainFile},
      {"replace a plain file", Plain, LocalFileAccess::Replace, true, ""},
      {"replace through a link", LinkToPlain, LocalFileAccess::Replace, false, plat::kTextLocalNameIsLink},
      {"create a new file", Missing, LocalFileAccess::CreateNew, true, ""},
      {"create over a dangling link", DanglingLink, LocalFileAccess::CreateNew, false, plat::kTextLocalNameIsLink},
      {"create over a plain file", Plain, LocalFileAccess::CreateNew, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path name = dir / "entry";
    const fs::path target = dir / "target";
    fs::remove_all(name);
    fs::remove_all(target);
    switch (c.entry) {
      case Missing: break;
      case Plain: std::ofstream(name, std::ios::binary) << "content"; break;
      case Pipe: ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); break;
      case Folder: fs::create_directory(name); break;
      case DanglingLink: fs::create_symlink(target, name); break;
      case LinkToPlain:
        std::ofstream(target, std::ios::binary) << "content";
        fs::create_symlink(target, name);
        break;
    }
    std::fstream stream;
    std::string why = "left over";
    EXPECT_EQ(plat::OpenLocalFileStream(name.string(), c.access, stream, why), c.opens);
    EXPECT_EQ(stream.is_open(), c.opens);
    EXPECT_EQ(why, c.why);
    if (c.opens) {
      const std::string expected = c.access == LocalFileAccess::Read || c.access == LocalFileAccess::Update ? "content" : "";
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), expected);
      if (c.access != LocalFileAccess::Read) {
        stream.clear();
        stream.seekp(0, std::ios::end);
        stream << "+more";
        stream.close();
        EXPECT_EQ(ReadText(name), expected + "+more");
      }
    }
    // A link's target is never made or changed by a refused open.
    if (c.entry == DanglingLink) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    } else if (c.entry == LinkToPlain) {
      EXPECT_EQ(ReadText(target), "content");
    }
  }
}

// The stream opens the checked file through the process's own handle to it;
// a non-dumpable process of an ordinary user may still do that.
TEST_F(LocalFileStreamTest, OpensInANonDumpableProcessOfAnyUser) {
  const uid_t uid = ::geteuid() == 0 ? 61604 : ::geteuid();
  ::chmod(dir.c_str(), 0777);
  const fs::path source = dir / "source";
  std::ofstream(source, std::ios::binary) << "content";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(10);
    if (::prctl(PR_SET_DUMPABLE, 0) != 0 || ::prctl(PR_GET_DUMPABLE) != 0) ::_exit(11);
    std::fstream read, created;
    std::string why;
    if (!plat::OpenLocalFileStream(source.string(), LocalFileAccess::Read, read, why)) ::_exit(12);
    if (!plat::OpenLocalFileStream((dir / "new").string(), LocalFileAccess::CreateNew, created, why)) ::_exit(13);
    created << std::string(std::istreambuf_iterator<char>(read), {});
    created.close();
    ::_exit(created.fail() ? 14 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(dir / "new"), "content");
}

}  // namespace
