// Site profiles written by the profile maker (components/site_profile_file
// and the program harbor-make-profile): the uploader's own profile reading
// gets every value back exactly, and values it could not read back are
// refused with nothing written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/site_profile.h"
#include "components/site_profile_file.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::RunTool;
using testsupport::TreeBelow;

class ProfileMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "harbor-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static TSiteProfile Sample() {
    TSiteProfile p;
    p.Host = "ftp.example.org";
    p.Port = 2121;
    p.Username = "ann";
    p.Password = "s3cret";
    p.DefaultDirectory = "/pub/in";
    p.EIP = true;
    p.ServerType = ftpstUNIX;
    return p;
  }

  static void ExpectSameValues(const TSiteProfile& got, const TSiteProfile& want) {
    EXPECT_EQ(got.Host, want.Host);
    EXPECT_EQ(got.Port, want.Port);
    EXPECT_EQ(got.Username, want.Username);
    EXPECT_EQ(got.Password, want.Password);
    EXPECT_FALSE(got.PasswordUnreadable);
    EXPECT_EQ(got.DefaultDirectory, want.DefaultDirectory);
    EXPECT_EQ(got.EIP, want.EIP);
    EXPECT_EQ(got.ServerType, want.ServerType);
  }

  fs::path dir_;
};

TEST_F(ProfileMakerTest, EveryValueReadsBackAsWritten) {
  struct Case {
    const char* what;
    void (*change)(TSiteProfile&);
  };
  const Case cases[] = {
      {"plain values", [](TSiteProfile&) {}},
      {"blanks at the ends of user and password",
       [](TSiteProfile& p) {
         p.Username = " ann\t";
         p.Password = "  two words  ";
       }},
      {"values in quotes of their own",
       [](TSiteProfile& p) {
         p.Host = "\"ftp.example.org\"";
         p.Username = "'ann'";
         p.Password = "\"";
       }},
      {"characters an INI file means something by",
       [](TSiteProfile& p) {
         p.Password = "=;[HostInfo]#\\%\"'";
         p.Username = ";ann=b";
         p.DefaultDirectory = "/My Files/[x]=y;z";
       }},
      {"bytes beyond ASCII", [](TSiteProfile& p) { p.Password = "p\xc3\xa4ss\xff\x01"; }},
      {"the longest values a reader takes",
       [](TSiteProfile& p) {
         p.Host = std::string(2047, 'h');
         p.Password = std::string(1023, 'w');
       }},
      {"no password, keep-alive by listing, last port and server type",
       [](TSiteProfile& p) {
         p.Password.clear();
         p.EIP = false;
         p.Port = 65535;
         p.ServerType = OrvexServerTypeCount - 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSiteProfile want = Sample();
    c.change(want);
    const fs::path file = dir_ / "site.j4m";
    ASSERT_EQ(WriteSiteProfile(file, want, true), "");
    ExpectSameValues(ReadSiteProfile(file), want);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    if (want.Password.size() >= 4) {
      EXPECT_EQ(ReadWholeFile(file).find(want.Password), std::string::npos) << "the password stands in the clear";
    }
  }
  EXPECT_EQ(TreeBelow(dir_), std::vector<std::string>{"site.j4m"}) << "no temporary file is left";
}

TEST_F(ProfileMakerTest, ValuesTheUploaderCouldNotReadBackAreRefused) {
  struct Case {
    const char* what;
    void (*change)(TSiteProfile&);
    const char* message;
  };
  const Case cases[] = {
      {"line break in the server", [](TSiteProfile& p) { p.Host = "a\nb"; }, "The server holds a line break"},
      {"carriage return in the user", [](TSiteProfile& p) { p.Username = "ann\r"; }, "The user name holds a line break"},
      {"zero byte in the password", [](TSiteProfile& p) { p.Password = std::string("a\0b", 3); },
       "The password holds a line break"},
      {"line break in the folder", [](TSiteProfile& p) { p.DefaultDirectory = "/a\n/b"; },
       "The default folder holds a line break"},
      {"server over the reader's length", [](TSiteProfile& p) { p.Host = std::string(2048, 'h'); },
       "The server is 2048 bytes long; a profile keeps at most 2047."},
      {"password whose scrambled text is over it", [](TSiteProfile& p) { p.Password = std::string(1024, 'w'); },
       "The password is 1024 bytes long; a profile keeps at most 1023."},
      {"no server", [](TSiteProfile& p) { p.Host.clear(); }, "The server is empty."},
      {"server of blanks only", [](TSiteProfile& p) { p.Host = "   "; }, "The server is empty."},
      {"server of a control character only", [](TSiteProfile& p) { p.Host = "\x01"; }, "The server is empty."},
      {"server of a tab and blanks", [](TSiteProfile& p) { p.Host = " \t "; }, "The server is empty."},
      {"folder with blanks at its ends", [](TSiteProfile& p) { p.DefaultDirectory = " /in "; },
       "The default folder begins or ends with blanks"},
      {"unknown server type", [](TSiteProfile& p) { p.ServerType = OrvexServerTypeCount; },
       "The server type 25 is not one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSiteProfile p = Sample();
    c.change(p);
    const std::string problem = WriteSiteProfile(dir_ / "site.j4m", p, true);
    EXPECT_EQ(problem.rfind(c.message, 0), 0u) << problem;
    EXPECT_TRUE(TreeBelow(dir_).empty()) << "a file was written";
  }
  EXPECT_EQ(WriteSiteProfile((dir_ / "a\nb.j4m").string(), Sample(), true),
            "The profile's path holds a line break or another control character.");
  EXPECT_TRUE(TreeBelow(dir_).empty());
}

TEST_F(ProfileMakerTest, AnExistingFileIsReplacedOnlyWhenAskedTo) {
  const fs::path file = dir_ / "site.j4m";
  std::ofstream(file) << "[HostInfo]\nHost=old.example.org\n";
  EXPECT_EQ(WriteSiteProfile(file, Sample(), false), file.string() + " exists already (--force replaces it).");
  EXPECT_EQ(ReadSiteProfile(file).Host, "old.example.org");
  EXPECT_EQ(WriteSiteProfile(file, Sample(), true), "");
  ExpectSameValues(ReadSiteProfile(file), Sample());
}

TEST_F(ProfileMakerTest, ProgramWritesTheProfileFromItsOptions) {
  const fs::path file = dir_ / "My site.j4m";
  testsupport::ToolRun run = RunTool(MAKE_PROFILE_PROGRAM,
                                     {"--server", "127.0.0.1", "--port", "2121", "--user", "ann", "--folder",
                                      "/pub/in", "--server-type", "unix", "--keep-alive", "noop", file.string()},
                                     "s3cret\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(run.Out.find("s3cret"), std::string::npos);
  TSiteProfile want = Sample();
  want.Host = "127.0.0.1";
  ExpectSameValues(ReadSiteProfile(file), want);

  // Defaults, the password's CR LF line end, a type by number, list keep-alive.
  run = RunTool(MAKE_PROFILE_PROGRAM,
                {"--server", "h", "--server-type", "15", "--keep-alive", "list", "--force", file.string()},
                "pw\r\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  const TSiteProfile got = ReadSiteProfile(file);
  EXPECT_EQ(got.Port, 21);
  EXPECT_EQ(got.Username, "anonymous");
  EXPECT_EQ(got.Password, "pw");
  EXPECT_EQ(got.DefaultDirectory, "");
  EXPECT_EQ(got.ServerType, ftpstMSFTP);
  EXPECT_FALSE(got.EIP);
}

TEST_F(ProfileMakerTest, ProgramRefusesWhatItCanNotWrite) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string message;
  };
  const std::string file = (dir_ / "site.j4m").string();
  const Case cases[] = {
      {"no server", {file}, "pw\n", 1, "harbor-make-profile: no server given"},
      {"a server of blanks", {"--server", "   ", file}, "pw\n", 1, "harbor-make-profile: no server given"},
      {"a server of a control character", {"--server", "\x01", file}, "pw\n", 1,
       "harbor-make-profile: no server given"},
      {"port out of range", {"--server", "h", "--port", "65536", file}, "pw\n", 1,
       "harbor-make-profile: the port must be a number from 1 to 65535"},
      {"unknown server type", {"--server", "h", "--server-type", "vax", file}, "pw\n", 1,
       "harbor-make-profile: unknown server type \"vax\""},
      {"unknown keep-alive", {"--server", "h", "--keep-alive", "ping", file}, "pw\n", 1,
       "harbor-make-profile: the keep-alive style is noop"},
      {"no password on standard input", {"--server", "h", file}, "", 1, "harbor-make-profile: no password given"},
      {"too long a user", {"--server", "h", "--user", std::string(2048, 'u'), file}, "pw\n", 1,
       "harbor-make-profile: The user name is 2048 bytes long"},
      {"a password on the command line", {"--server", "h", "--password", "pw", file}, "", 2,
       "harbor-make-profile: a password is never taken on the command line"},
      {"no file", {"--server", "h"}, "pw\n", 2, "harbor-make-profile: no profile file named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ToolRun run = RunTool(MAKE_PROFILE_PROGRAM, c.args, c.input);
    EXPECT_EQ(run.ExitCode, c.exitCode);
    EXPECT_EQ(run.Errors.rfind(c.message, 0), 0u) << run.Errors;
    EXPECT_TRUE(TreeBelow(dir_).empty()) << "a file was written";
  }
}

}  // namespace
