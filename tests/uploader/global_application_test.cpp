/*
 * Checks how the uploader derives its paths, makes its folders and sets up and clears its global
 * objects. The fixture names a fresh folder in HARBORLINE_APP_FOLDER and sets a program path;
 * CreateGlobalApplication works from both and fills GlobalApplication and SchedulerPath. Both
 * variables are shared by the whole process, so TearDown frees the object and resets the settings
 * after each test. The path and favourites tests need no folder and run without the fixture.
 */
#include "uploader/global_application.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/shared_settings.h"
#include "platform/in_out_error.h"
#include "platform/program_path.h"
#include "platform/qt/app_window.h"
#include "uploader/uploader_units.h"

namespace {

namespace fs = std::filesystem;

// A fresh application folder, named by HARBORLINE_APP_FOLDER while it lives.
class AppFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "harbor-app-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    UseAppFolder(root_);
    // Only the file name matters here: it gives "ferrimo.ini", while the folders come from the
    // environment variable.
    plat::SetProgramFilePath("/opt/harborline/ferrimo.exe");
  }
  void TearDown() override {
    // Does nothing when there is no object, so tests that freed it themselves or never made one
    // may end here too.
    FreeGlobalApplication();
    unsetenv("HARBORLINE_APP_FOLDER");
    plat::SetProgramFilePath("");
    std::error_code ignored;
    // Gives the owner full access again, without which the entries could not be deleted. The error
    // code overloads do not throw.
    fs::permissions(root_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  void UseAppFolder(const std::string& folder) { setenv("HARBORLINE_APP_FOLDER", folder.c_str(), 1); }
  // The order of a directory_iterator is unspecified, so the names are sorted before they are
  // compared. Files are listed as well as folders.
  std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string root_;
};

// AppPathsFor is checked here as work on text alone: the folders named in the rows need not exist.
TEST(AppPaths, JoinsEachFolderWithOneSlashAndQuotesTheSchedulerOnlyWhenItHoldsABlank) {
  struct Case {
    std::string appFolder, program;
    std::string temp, scripts, data, ini, scheduler;
  };
  const std::vector<Case> cases = {
      {"/opt/hl", "ferrimo", "/opt/hl/Temp", "/opt/hl/Scripts", "/opt/hl/Data", "/opt/hl/Data/ferrimo.ini",
       "/opt/hl/Tollivar.exe"},
      {"/opt/hl", "Ferrimo.exe", "/opt/hl/Temp", "/opt/hl/Scripts", "/opt/hl/Data",
       "/opt/hl/Data/Ferrimo.ini", "/opt/hl/Tollivar.exe"},
      // The root keeps its one "/".
      {"/", "ferrimo", "/Temp", "/Scripts", "/Data", "/Data/ferrimo.ini", "/Tollivar.exe"},
      // A blank quotes the scheduler path only.
      {"/home/a b/hl", "fe rrimo.bin", "/home/a b/hl/Temp", "/home/a b/hl/Scripts", "/home/a b/hl/Data",
       "/home/a b/hl/Data/fe rrimo.ini", "\"/home/a b/hl/Tollivar.exe\""},
      // Only the last extension goes; a leading dot is part of the name.
      {"/x", "a.b.c", "/x/Temp", "/x/Scripts", "/x/Data", "/x/Data/a.b.ini", "/x/Tollivar.exe"},
      {"/x", ".hidden", "/x/Temp", "/x/Scripts", "/x/Data", "/x/Data/.hidden.ini", "/x/Tollivar.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appFolder + " " + c.program);
    TAppPaths paths = AppPathsFor(c.appFolder, c.program);
    EXPECT_EQ(paths.AppFolder, c.appFolder);
    EXPECT_EQ(paths.TempFolder, c.temp);
    EXPECT_EQ(paths.ScriptsFolder, c.scripts);
    EXPECT_EQ(paths.DataFolder, c.data);
    EXPECT_EQ(paths.IniFileName, c.ini);
    EXPECT_EQ(paths.SchedulerPath, c.scheduler);
  }
}

TEST_F(AppFolderFixture, FolderExistsOnlyForFolders) {
  fs::create_directory(root_ + "/dir");
  std::ofstream(root_ + "/file") << "x";
  // A link to a folder counts as a folder, because the check looks at what the link leads to.
  fs::create_directory_symlink(root_ + "/dir", root_ + "/link");
  struct Case {
    std::string path;
    bool exists;
  };
  for (const Case& c : std::vector<Case>{{root_ + "/dir", true},
                                         {root_ + "/link", true},
                                         {root_ + "/file", false},
                                         {root_ + "/missing", false},
                                         {"", false}}) {
    EXPECT_EQ(FolderExists(c.path), c.exists) << c.path;
  }
}

TEST_F(AppFolderFixture, MakesOnlyTheMissingFoldersInOrderWithPrivateModes) {
  struct Case {
    std::vector<std::string> present;
    std::vector<std::string> made;
  };
  // Each row lists what is there beforehand and what has to be added; together they are the same
  // three folders every time.
  const std::vector<Case> cases = {
      {{}, {"Data", "Scripts", "Temp"}},
      {{"Temp", "Scripts"}, {"Data"}},
      {{"Temp", "Scripts", "Data"}, {}},
      {{"Data"}, {"Scripts", "Temp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.present));
    std::error_code ignored;
    // Empties the folder but keeps it, since the environment variable still names it.
    for (auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path(), ignored);
    for (const std::string& name : c.present) {
      fs::create_directory(root_ + "/" + name);
      // chmod is not subject to the umask, so the mode is exactly 0755. It differs from the 0700
      // of a new folder, which makes a changed mode visible.
      chmod((root_ + "/" + name).c_str(), 0755);
    }
    CreateGlobalApplication();
    ASSERT_NE(GlobalApplication, nullptr);
    EXPECT_EQ(Names(root_), (std::vector<std::string>{"Data", "Scripts", "Temp"}));
    for (std::string name : {"Temp", "Scripts", "Data"}) {
      struct stat st {};
      ASSERT_EQ(stat((root_ + "/" + name).c_str(), &st), 0);
      bool made = std::find(c.made.begin(), c.made.end(), name) != c.made.end();
      // Folders that were there keep their mode: nothing is changed.
      EXPECT_EQ(st.st_mode & 0777, made ? 0700u : 0755u) << name;
      // Creation only names the ini file; it does not write it, so Data is empty as well.
      EXPECT_TRUE(Names(root_ + "/" + name).empty()) << name;
    }
    EXPECT_EQ(GlobalApplication->AppFolder, root_);
    EXPECT_EQ(GlobalApplication->TempFolder, root_ + "/Temp");
    EXPECT_EQ(GlobalApplication->ScriptsFolder, root_ + "/Scripts");
    EXPECT_EQ(GlobalApplication->DataFolder, root_ + "/Data");
    EXPECT_EQ(GlobalApplication->IniFileName, root_ + "/Data/ferrimo.ini");
    // The scheduler path is a global of its own, not a member of GlobalApplication.
    EXPECT_EQ(SchedulerPath, root_ + "/Tollivar.exe");
    EXPECT_TRUE(plat::ShowHint());
    FreeGlobalApplication();
    EXPECT_EQ(GlobalApplication, nullptr);
    // The folders stay when the object goes.
    EXPECT_EQ(Names(root_), (std::vector<std::string>{"Data", "Scripts", "Temp"}));
  }
}

TEST_F(AppFolderFixture, AFileWhereAFolderBelongsRaisesAnInputOutputErrorAndMakesNothingAfterIt) {
  struct Case {
    std::string blocked;
    std::vector<std::string> after;  // what the folder holds afterwards
  };
  // The rows show the order Temp, Scripts, Data. With a file named Scripts, Temp is already made
  // when the error comes and Data is not; folders made before the error stay.
  const std::vector<Case> cases = {
      {"Temp", {"Temp"}},
      {"Scripts", {"Scripts", "Temp"}},
      {"Data", {"Data", "Scripts", "Temp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    std::error_code ignored;
    for (auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path(), ignored);
    std::ofstream(root_ + "/" + c.blocked) << "not a folder";
    EXPECT_THROW(CreateGlobalApplication(), plat::EInOutError);
    EXPECT_EQ(GlobalApplication, nullptr);
    EXPECT_EQ(Names(root_), c.after);
    // The file in the way is neither replaced nor removed.
    EXPECT_TRUE(fs::is_regular_file(root_ + "/" + c.blocked));
    FreeGlobalApplication();  // after a failed creation: nothing happens
    EXPECT_EQ(GlobalApplication, nullptr);
  }
}

TEST_F(AppFolderFixture, AnApplicationFolderWithABlankQuotesOnlyTheSchedulerPath) {
  std::string spaced = root_ + "/with blank";
  fs::create_directory(spaced);
  // Has to come before CreateGlobalApplication, which takes the folder from the variable.
  UseAppFolder(spaced);
  CreateGlobalApplication();
  ASSERT_NE(GlobalApplication, nullptr);
  EXPECT_EQ(SchedulerPath, "\"" + spaced + "/Tollivar.exe\"");
  EXPECT_EQ(GlobalApplication->DataFolder, spaced + "/Data");
  EXPECT_TRUE(FolderExists(spaced + "/Data"));
}

TEST_F(AppFolderFixture, StartUpNamesTheProfilesFolderAndMakesTheFavouritesAndShutDownClearsThem) {
  UploaderUnitsStartUp();
  EXPECT_EQ(AppProfilesFolder, root_ + "/Profiles");
  EXPECT_TRUE(fs::is_directory(root_ + "/DirCache"));
  EXPECT_TRUE(GlobalConfirmQuestion);  // dialling and hanging up ask the user
  ASSERT_NE(FavoritesList, nullptr);
  EXPECT_TRUE(FavoritesList->Items().empty());
  // Fills SchedulerPath, so that finding it empty after the shutdown means something.
  CreateGlobalApplication();
  EXPECT_FALSE(SchedulerPath.empty());
  UploaderUnitsShutDown();
  EXPECT_TRUE(AppProfilesFolder.empty());
  EXPECT_TRUE(SchedulerPath.empty());
  EXPECT_EQ(FavoritesList, nullptr);
  EXPECT_FALSE(GlobalConfirmQuestion);
}

// std::vector does not specify the order in which its own clear destroys elements, so the order 3,
// 2, 1 is something Clear has to bring about itself.
TEST(Favorites, ClearFreesFromTheLastToTheFirst) {
  std::vector<int> freed;
  // Writes its id to the log when destroyed. The list holds pointers to the base class, so this
  // relies on the virtual destructor there. The log is held by reference and has to outlive the
  // list, which is why freed is declared outside the block.
  struct Tracked : TFavoritesClass::TFavorite {
    Tracked(std::vector<int>& log, int id) : log_(log), id_(id) {}
    ~Tracked() override { log_.push_back(id_); }
    std::vector<int>& log_;
    int id_;
  };
  {
    TFavoritesClass list;
    for (int id = 1; id <= 3; ++id) list.Items().push_back(std::make_unique<Tracked>(freed, id));
    list.Clear();
    EXPECT_EQ(freed, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(list.Items().empty());
    // Shows that the list can be used again after Clear. Item 4 is freed when the list itself goes
    // at the end of the block, which adds the 4 expected below.
    list.Items().push_back(std::make_unique<Tracked>(freed, 4));
  }
  EXPECT_EQ(freed, (std::vector<int>{3, 2, 1, 4}));
}

}  // namespace
