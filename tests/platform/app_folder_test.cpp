#include "platform/app_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/program_path.h"

namespace {

namespace fs = std::filesystem;
using plat::AppFolder;
using plat::AppFolderFor;

// Sets or clears one environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/appfolder_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(AppFolderTest, TheVariableWinsAndItsFolderIsMade) {
  std::string forced = root_ + "/forced/app/";
  EnvVar v("HARBORLINE_APP_FOLDER", forced.c_str());
  EXPECT_EQ(AppFolder(), root_ + "/forced/app");
  EXPECT_TRUE(fs::is_directory(root_ + "/forced/app"));
}

TEST_F(AppFolderTest, AWritableProgramFolderIsTheAnswer) {
  EnvVar v("HARBORLINE_APP_FOLDER", nullptr);
  EXPECT_EQ(AppFolderFor(root_ + "/"), root_);
  // The test program's own folder (the build tree) is writable.
  EXPECT_EQ(AppFolder(), plat::ProgramFileFolder());
  EXPECT_TRUE(fs::is_directory(plat::ProgramFileFolder()));
}

TEST_F(AppFolderTest, AnUnusableProgramFolderFallsBackToTheUserDataFolder) {
  EnvVar v("HARBORLINE_APP_FOLDER", nullptr);
  struct Case {
    const char* xdg;   // nullptr: unset
    std::string expected;
  };
  std::string xdg = root_ + "/xdg";
  const Case cases[] = {
      {xdg.c_str(), xdg + "/Harborline"},
      {nullptr, root_ + "/home/.local/share/Harborline"},
      {"relative/ignored", root_ + "/home/.local/share/Harborline"},
  };
  std::string home = root_ + "/home";
  EnvVar h("HOME", home.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    EnvVar x("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(AppFolderFor(root_ + "/no/such/program/folder"), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST_F(AppFolderTest, AReadOnlyProgramFolderFallsBack) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write everywhere";
  EnvVar v("HARBORLINE_APP_FOLDER", nullptr);
  std::string program = root_ + "/ro";
  fs::create_directory(program);
  chmod(program.c_str(), 0555);
  std::string xdg = root_ + "/xdg";
  EnvVar x("XDG_DATA_HOME", xdg.c_str());
  EXPECT_EQ(AppFolderFor(program), xdg + "/Harborline");
  chmod(program.c_str(), 0755);
}

TEST(ProgramFileFolderTest, IsTheFolderOfTheProgramFileItFollows) {
  struct Case {
    const char* program;
    const char* folder;
  };
  for (const Case& c :
       {Case{"/opt/harborline/Ferrimo", "/opt/harborline"}, Case{"/Ferrimo", "/"}, Case{"Ferrimo", ""}}) {
    SCOPED_TRACE(c.program);
    plat::SetProgramFilePath(c.program);
    EXPECT_EQ(plat::ProgramFileFolder(), c.folder);
  }
  plat::SetProgramFilePath("");
  EXPECT_TRUE(fs::is_directory(plat::ProgramFileFolder()));
}

}  // namespace
