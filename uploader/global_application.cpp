#include "uploader/global_application.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/app_folder.h"
#include "platform/in_out_error.h"
#include "platform/program_path.h"
#include "platform/qt/app_window.h"

std::unique_ptr<TGlobalApplication> GlobalApplication;
std::string SchedulerPath;
std::string AppProfilesFolder;
std::unique_ptr<TFavoritesClass> FavoritesList;

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithExtension(const std::string& fileName, const std::string& extension) {
  std::size_t dot = fileName.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) return fileName + extension;
  return fileName.substr(0, dot) + extension;
}

// One folder; its parent is the application folder, which exists. The
// folder is the user's own: nobody else reads or writes in it.
void CreateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return;
  int error = errno;
  throw plat::EInOutError("Cannot create the folder " + path + ": " + std::strerror(error), error);
}

void MakeFolderIfMissing(const std::string& path) {
  if (!FolderExists(path)) CreateFolder(path);
}

}  // namespace

bool FolderExists(const std::string& Path) {
  struct stat st {};
  return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TAppPaths AppPathsFor(const std::string& AppFolder, const std::string& ProgramFileName) {
  TAppPaths paths;
  paths.AppFolder = AppFolder;
  paths.TempFolder = Join(AppFolder, "Temp");
  paths.ScriptsFolder = Join(AppFolder, "Scripts");
  paths.DataFolder = Join(AppFolder, "Data");
  paths.IniFileName = Join(paths.DataFolder, WithExtension(ProgramFileName, ".ini"));
  paths.SchedulerPath = Join(AppFolder, "Tollivar.exe");
  if (paths.SchedulerPath.find(' ') != std::string::npos)
    paths.SchedulerPath = "\"" + paths.SchedulerPath + "\"";
  return paths;
}

TGlobalApplication::TGlobalApplication() {
  plat::SetShowHint(true);
  TAppPaths paths = AppPathsFor(plat::AppFolder(), plat::ProgramFileName());
  AppFolder = paths.AppFolder;
  // Each folder is this user's own; in a program folder shared with other
  // users whose folders are there already, it lives in the user's data
  // folder instead.
  TempFolder = plat::OwnFolder(AppFolder, "Temp");
  MakeFolderIfMissing(TempFolder);
  ScriptsFolder = plat::OwnFolder(AppFolder, "Scripts");
  MakeFolderIfMissing(ScriptsFolder);
  DataFolder = plat::OwnFolder(AppFolder, "Data");
  MakeFolderIfMissing(DataFolder);
  SchedulerPath = paths.SchedulerPath;
  IniFileName = Join(DataFolder, WithExtension(plat::ProgramFileName(), ".ini"));
}

void CreateGlobalApplication() { GlobalApplication = std::make_unique<TGlobalApplication>(); }

void FreeGlobalApplication() { GlobalApplication.reset(); }

void TFavoritesClass::Clear() {
  while (!items_.empty()) items_.pop_back();
}
