// The built trigger, run as the desktop runs a trigger copy: its profile
// field as it stands in the program file, a copy with the field filled in,
// and the exact arguments that a stand-in for the uploader receives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "association_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// 9 characters and 191 blanks make the 200 of the whole field.
const std::string kBuiltField = "[Profile]" + std::string(191, ' ');

// A file that can't be opened reads as an empty string, in which FieldOffset then finds nothing.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The unnamed stream is closed before the permissions are set and before anyone starts the file;
// Linux refuses to run a program that is still open for writing.
void WriteProgram(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Where the stored field's 200 characters begin in a program image.
std::size_t FieldOffset(const std::string& image) { return image.find("[Profile]"); }

// Each test gets its own hive, a copy of the argument recorder posing as the uploader, and a
// record file. The usual path is to register the uploader, run a trigger copy with Run, and
// compare what Received reads from the record with the profile and files given.
class KestrinProgramTest : public AssociationFixture {
 protected:
  void SetUp() override {
    // Has to come first: it creates dir_, under which the record and the uploader are placed.
    AssociationFixture::SetUp();
    record_ = dir_ / "record";
    ::setenv("TRIGGER_RECORD_FILE", record_.c_str(), 1);
    // The uploader's stand-in, in a folder whose name has a blank.
    fs::create_directories(dir_ / "Harbor Line");
    uploader_ = dir_ / "Harbor Line" / "Ferrimo";
    WriteProgram(uploader_, ReadFile(ARGV_RECORDER_PROGRAM));
  }
  void TearDown() override {
    ::unsetenv("TRIGGER_RECORD_FILE");
    AssociationFixture::TearDown();
  }

  // A trigger copy: the built program with its field holding the path.
  fs::path MakeCopy(const std::string& profile) {
    std::string image = ReadFile(KESTRIN_PROGRAM);
    std::size_t at = FieldOffset(image);
    EXPECT_NE(at, std::string::npos);
    // Replaces 200 characters by 200, so the image keeps its size and everything behind the field
    // stays in place: "/srv/s.j4m" has 10 characters and gets 190 blanks. A profile may have at
    // most 200, or the subtraction wraps around.
    image.replace(at, 200, profile + std::string(200 - profile.size(), ' '));
    fs::path copy = dir_ / "Send to my site";
    WriteProgram(copy, image);
    return copy;
  }

  // The exit code stays -1 when the program did not start or was ended by a signal.
  struct Outcome {
    int exitCode = -1;
    std::string errors;
  };

  // Waits for the trigger itself, not for the uploader it starts. The child inherits the
  // environment, and through it the hive folder and the record file set in SetUp.
  Outcome Run(const fs::path& program, const Args& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path errorFile = dir_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome out;
    if (rc != 0) {
      // posix_spawn returns the error number instead of setting errno.
      ADD_FAILURE() << "cannot run " << program << ": " << std::strerror(rc);
      return out;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    out.errors = ReadFile(errorFile);
    return out;
  }

  // The arguments the stand-in received, once its record is there.
  std::optional<Args> Received() {
    // The trigger can be gone before the uploader has written its record, so this waits up to 2000
    // times 5 ms, about 10 seconds. The recorder renames a finished file into place, so a record
    // that exists is complete.
    for (int i = 0; i < 2000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!fs::exists(record_)) return std::nullopt;
    Args got;
    std::string text = ReadFile(record_);
    std::size_t from = 0;
    // Each argument ends with a zero byte, so empty ones survive: "a", zero, zero, "b", zero gives
    // "a", "" and "b".
    for (std::size_t zero; (zero = text.find('\0', from)) != std::string::npos; from = zero + 1) {
      got.push_back(text.substr(from, zero - from));
    }
    return got;
  }

  // The program path is quoted in the command because its folder name holds a blank.
  void RegisterUploader() { RegisterProfileType("/usr/share/icons/harbor.png,0", "\"" + uploader_.string() + "\" \"%1\""); }

  fs::path record_;
  fs::path uploader_;
};

TEST_F(KestrinProgramTest, BuiltFieldIsOneStoredConstant) {
  const std::string image = ReadFile(KESTRIN_PROGRAM);
  const std::size_t at = FieldOffset(image);
  ASSERT_NE(at, std::string::npos);
  // FieldOffset takes the first match, so a second one in the image could make MakeCopy fill in
  // the wrong place.
  EXPECT_EQ(image.find("[Profile]", at + 1), std::string::npos) << "the built text stands only once";
  // Keeps at - 8 below from wrapping around.
  ASSERT_GE(at, 8u);
  // The last four bytes before the text are the length, 200 as a little-endian word (c8 00 00 00).
  // The explicit size 8 is needed because the literal holds zero bytes, at which the string would
  // otherwise end.
  EXPECT_EQ(image.substr(at - 8, 8), std::string("\xff\xff\xff\xff\xc8\x00\x00\x00", 8));
  EXPECT_EQ(image.substr(at, 200), kBuiltField);
  EXPECT_EQ(image.at(at + 200), '\0');
}

TEST_F(KestrinProgramTest, CopyStartsTheUploaderWithProfileAndFiles) {
  RegisterUploader();
  const std::string profile = "/srv/My Sites/Site \"one\" \xc3\xa9.j4m";
  // Names that a shell or a careless split would change: blanks, quotes, UTF-8, a command
  // substitution, separators, a backslash at the end, an empty argument and a leading blank. Each
  // has to arrive as one argument, byte for byte.
  const Args files = {"/home/ann/My files/a.txt", "/home/ann/say \"hi\".txt", "/home/ann/\xe6\x97\xa5\xe6\x9c\xac.txt",
                      "$(touch " + (dir_ / "ran").string() + ")", "a;b|c&`d`", "/home/ann/dir\\", "", " lead"};
  Outcome out = Run(MakeCopy(profile), files);
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.errors, "");
  std::optional<Args> got = Received();
  ASSERT_TRUE(got.has_value()) << "the uploader was not started";
  Args want{profile};
  want.insert(want.end(), files.begin(), files.end());
  EXPECT_EQ(*got, want);
  EXPECT_FALSE(fs::exists(dir_ / "ran")) << "an argument was run as a command";
}

TEST_F(KestrinProgramTest, ProfilePathOfTheWholeField) {
  RegisterUploader();
  // 1 + 199 characters fill the field to its end, so no blank is left to mark where the path
  // stops.
  const std::string profile = "/" + std::string(199, 'p');
  Outcome out = Run(MakeCopy(profile), {"/h/a.txt"});
  EXPECT_EQ(out.exitCode, 0);
  std::optional<Args> got = Received();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Args{profile, "/h/a.txt"}));
}

TEST_F(KestrinProgramTest, FieldNeverFilledInPassesItsBuiltText) {
  RegisterUploader();
  // Runs the built program itself, not a copy; the 191 blanks behind the text must not reach the
  // uploader.
  Outcome out = Run(KESTRIN_PROGRAM, {"/h/a.txt"});
  EXPECT_EQ(out.exitCode, 0);
  std::optional<Args> got = Received();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Args{"[Profile]", "/h/a.txt"}));
}

TEST_F(KestrinProgramTest, DamagedLengthWordReadsNoMoreThanTheField) {
  RegisterUploader();
  std::string image = ReadFile(MakeCopy("/srv/s.j4m"));
  // The offset comes from the built program, since the copy no longer holds the text that
  // FieldOffset looks for; both images have the same layout.
  const std::size_t at = FieldOffset(ReadFile(KESTRIN_PROGRAM));
  // Overwrites the length word just before the text with all bits set; the path must still arrive
  // without anything from behind the field.
  image.replace(at - 4, 4, std::string(4, '\xff'));
  WriteProgram(dir_ / "damaged", image);
  Outcome out = Run(dir_ / "damaged", {"/h/a.txt"});
  EXPECT_EQ(out.exitCode, 0);
  std::optional<Args> got = Received();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Args{"/srv/s.j4m", "/h/a.txt"}));
}

TEST_F(KestrinProgramTest, NoArgumentsReadsNothing) {
  // No type is registered here, and the fixture only names the hive folder without creating it, so
  // the folder must still be absent after the run.
  Outcome out = Run(MakeCopy("/srv/s.j4m"), {});
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.errors, "");
  EXPECT_FALSE(fs::exists(dir_ / "classes")) << "the association was read";
}

TEST_F(KestrinProgramTest, IncompleteAssociationEndsQuietly) {
  // Differs from RegisterUploader only in the icon, which lacks the ",0" at its end. The command
  // is complete, yet the run has to end with code 0 and no message.
  RegisterProfileType("/usr/share/icons/harbor.png", "\"" + uploader_.string() + "\" \"%1\"");
  Outcome out = Run(MakeCopy("/srv/s.j4m"), {"/h/a.txt"});
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(out.errors, "");
}

TEST_F(KestrinProgramTest, FailedStartIsReported) {
  // The errors are the whole text expected on standard error, not a part of it.
  struct Case {
    const char* what;
    std::string command;
    std::string errors;
  };
  const fs::path plain = dir_ / "not a program";
  std::ofstream(plain) << "text\n";
  // With no execute bit set at all, even root is refused, so the case holds whoever runs the
  // tests.
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  const Case cases[] = {
      {"missing program", "\"/nonexistent/Ferrimo\" \"%1\"",
       "Kestrin: Cannot start \"/nonexistent/Ferrimo\": No such file or directory\n"},
      {"file that may not be run", "\"" + plain.string() + "\" \"%1\"",
       "Kestrin: Cannot start \"" + plain.string() + "\": Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round writes the same keys again, so the command of the case before is replaced.
    RegisterProfileType("/usr/share/icons/harbor.png,0", c.command);
    Outcome out = Run(MakeCopy("/srv/s.j4m"), {"/h/a.txt"});
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.errors, c.errors);
  }
}

}  // namespace
