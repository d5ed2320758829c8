#include "platform/app_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/program_path.h"

namespace plat {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; failures are left to whoever writes into the folder later.
void CreateFolders(const std::string& path) {
  if (path.empty() || IsFolder(path)) return;
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (!IsFolder(part) && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string UserDataFolder() {
  std::string base = UserDataHome();
  if (base != "/") base += '/';
  return base + kProductFolderName;
}

}  // namespace

std::string UserDataHome() {
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return WithoutTrailingSlashes(xdg);
  std::string home = HomeFolder();
  if (home.empty()) home = "/tmp";
  return WithoutTrailingSlashes(home) + "/.local/share";
}

std::string AppFolder() { return AppFolderFor(ProgramFileFolder()); }

std::string AppFolderFor(const std::string& ProgramFolder) {
  if (const char* forced = std::getenv("HARBORLINE_APP_FOLDER"); forced != nullptr && *forced != '\0') {
    std::string folder = WithoutTrailingSlashes(forced);
    CreateFolders(folder);
    return folder;
  }
  if (!ProgramFolder.empty() && IsFolder(ProgramFolder) && access(ProgramFolder.c_str(), W_OK | X_OK) == 0)
    return WithoutTrailingSlashes(ProgramFolder);
  std::string data = UserDataFolder();
  CreateFolders(data);
  return data;
}

}  // namespace plat
