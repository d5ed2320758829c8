/*
 * Checks where the program keeps its files: a folder forced through the environment comes first,
 * then the program's own folder if it can be written, then a folder below the user's data
 * directory. The fixture tests work in a fresh temporary root and change the environment through
 * scoped objects, so each change is undone when its test or loop round ends. The last test applies
 * a similar choice to single subfolders of a program folder.
 */
#include "platform/app_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/program_path.h"

namespace {

namespace fs = std::filesystem;
using plat::AppFolder;
using plat::AppFolderFor;

// Sets or clears one environment variable for the life of the object.
class EnvVar {
 public:
  // Keeps the name pointer itself, so the name must outlive the object; the old value is copied,
  // since a later setenv may invalidate what getenv returned.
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
  // Empty if the variable was not set, which is not the same as set to an empty text.
  std::optional<std::string> old_;
};

class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X characters, so this must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/appfolder_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(AppFolderTest, TheVariableWinsAndItsFolderIsMade) {
  // Neither level exists yet and the value ends in a slash; the answer comes back without the
  // slash and with both levels made.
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
  // The table keeps a raw pointer into this string, so it must stay alive and unchanged until the
  // loop ends.
  std::string xdg = root_ + "/xdg";
  const Case cases[] = {
      {xdg.c_str(), xdg + "/Harborline"},
      {nullptr, root_ + "/home/.local/share/Harborline"},
      {"relative/ignored", root_ + "/home/.local/share/Harborline"},
  };
  std::string home = root_ + "/home";
  // Points the home folder into the temporary root, so the fallback makes its folders there and
  // not in the real home.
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
  // The path is kept between calls, so without this the last case would still hold for whatever
  // runs next.
  plat::SetProgramFilePath("");
  EXPECT_TRUE(fs::is_directory(plat::ProgramFileFolder()));
}

}  // namespace

namespace {

// Which folders count as this user's own below a program folder, and where
// the others go instead.
TEST_F(AppFolderTest, OwnFoldersAreThoseThisUserMayKeepElseTheyMoveToTheDataFolder) {
  const std::string app = root_ + "/app";
  fs::create_directories(app + "/Mine/Sub");
  fs::create_directories(app + "/Shut");
  ::chmod((app + "/Shut").c_str(), 0500);
  std::ofstream(app + "/File") << "x";
  const bool root = ::geteuid() == 0;
  if (root) {
    fs::create_directories(app + "/Theirs/Default");
    // Only the outer folder changes owner; Default still belongs to root, yet the case expects
    // false, so the parent's owner counts too.
    EXPECT_EQ(::chown((app + "/Theirs").c_str(), 61603, 61603), 0);
  }
  struct Case {
    std::string relative;
    bool own;
  };
  std::vector<Case> cases = {
      {"Missing", true},           // made in a folder this user writes in
      {"Mine", true},              // this user's, writable
      {"Mine/Sub", true},
      {"Mine/New/Deeper", true},   // the first missing part can be made
      {"File", true},              // no folder: making it fails with its own error
  };
  if (root)
    cases.push_back({"Theirs/Default", false});  // in another user's folder
  else
    cases.push_back({"Shut/New", false});  // in a folder it may not write in (root may)
  EnvVar data("XDG_DATA_HOME", (root_ + "/data").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(plat::IsOwnFolder(app, c.relative), c.own);
    // Mine/Sub stays at app/Mine/Sub, while Shut/New becomes data, then the product folder, then
    // Shut/New: the relative part is kept whole.
    EXPECT_EQ(plat::OwnFolder(app, c.relative),
              (c.own ? app : root_ + "/data/" + plat::kProductFolderName) + "/" + c.relative);
  }
  ::chmod((app + "/Shut").c_str(), 0700);
}

}  // namespace
