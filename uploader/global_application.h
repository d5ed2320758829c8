#pragma once
// The application object: the uploader's folder layout beside the program
// (the application folder, see platform/app_folder.h) and the well-known
// paths of the installation. The main window creates it when it is first
// shown and frees it when it closes; creating it makes the folders "Temp",
// "Scripts" and "Data" when they are missing. The folders stay on disk.
#include <memory>
#include <string>
#include <vector>

// True when Path names an existing folder (a link to a folder counts).
bool FolderExists(const std::string& Path);

// The paths of an installation whose application folder is AppFolder
// (no trailing "/", the root is "/") and whose program file is called
// ProgramFileName. Joining leaves exactly one "/" between the parts.
struct TAppPaths {
  std::string AppFolder;
  std::string TempFolder;     // AppFolder/Temp
  std::string ScriptsFolder;  // AppFolder/Scripts
  std::string DataFolder;     // AppFolder/Data
  std::string IniFileName;    // DataFolder/<program name, extension ".ini">
  std::string SchedulerPath;  // AppFolder/Tollivar.exe, in double quotes when it holds a blank
};
TAppPaths AppPathsFor(const std::string& AppFolder, const std::string& ProgramFileName);

class TGlobalApplication {
 public:
  // Turns the tooltips on, works out the paths, makes each missing folder
  // (Temp, Scripts, Data, in that order, mode 0700) and sets SchedulerPath.
  // Each folder is this user's own (plat::OwnFolder): in a program folder
  // shared with another user whose folder of that name is there, it lives in
  // this user's data folder instead.
  // A folder that can't be made raises plat::EInOutError; the folders
  // after it are not made.
  TGlobalApplication();
  ~TGlobalApplication() = default;
  TGlobalApplication(const TGlobalApplication&) = delete;
  TGlobalApplication& operator=(const TGlobalApplication&) = delete;

  std::string AppFolder;
  std::string TempFolder;
  std::string ScriptsFolder;
  std::string DataFolder;
  std::string IniFileName;
};

// The one application object, or none.
extern std::unique_ptr<TGlobalApplication> GlobalApplication;
// The product's scheduler program; set by the TGlobalApplication constructor.
extern std::string SchedulerPath;
// The application folder + "/Profiles"; set at start-up (see
// uploader_units.h), cleared with SchedulerPath at the end.
extern std::string AppProfilesFolder;

// GlobalApplication := a new object. An error of the constructor passes on,
// and GlobalApplication stays empty.
void CreateGlobalApplication();
// Frees GlobalApplication; nothing happens when there is none.
void FreeGlobalApplication();

// A list of favourite objects that it owns. Nothing in this program adds to
// it; it lives from start-up to the end of the run.
class TFavoritesClass {
 public:
  class TFavorite {
   public:
    virtual ~TFavorite() = default;
  };

  TFavoritesClass() = default;
  ~TFavoritesClass() { Clear(); }
  TFavoritesClass(const TFavoritesClass&) = delete;
  TFavoritesClass& operator=(const TFavoritesClass&) = delete;

  // Frees and removes every object, from the last to the first.
  void Clear();
  std::vector<std::unique_ptr<TFavorite>>& Items() { return items_; }

 private:
  std::vector<std::unique_ptr<TFavorite>> items_;
};

extern std::unique_ptr<TFavoritesClass> FavoritesList;
