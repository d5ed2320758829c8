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

std::string UserDataFolderPath() {
  std::string base = UserDataHome();
  if (base != "/") base += '/';
  return base + kProductFolderName;
}

std::string Joined(const std::string& Folder, const std::string& Name) {
  if (Folder.empty()) return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

// A folder this user may keep things in: theirs, writable and searchable.
bool IsOwnWritableFolder(const std::string& Path) {
  struct stat st{};
  return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         access(Path.c_str(), W_OK | X_OK) == 0;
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

std::string UserDataFolder() {
  std::string data = UserDataFolderPath();
  CreateFolders(data);
  return data;
}

bool IsOwnFolder(const std::string& Base, const std::string& Relative) {
  std::string path = WithoutTrailingSlashes(Base);
  std::size_t at = 0;
  while (at < Relative.size()) {
    std::size_t end = Relative.find('/', at);
    if (end == std::string::npos) end = Relative.size();
    if (end > at) {
      const std::string next = Joined(path, Relative.substr(at, end - at));
      struct stat st{};
      if (stat(next.c_str(), &st) != 0) {
        // The first missing part: made in a folder this user may write in.
        return errno == ENOENT && access(path.c_str(), W_OK | X_OK) == 0;
      }
      if (!S_ISDIR(st.st_mode)) return true;
      if (!IsOwnWritableFolder(next)) return false;
      path = next;
    }
    at = end + 1;
  }
  return true;
}

std::string OwnFolder(const std::string& Base, const std::string& Relative) {
  if (IsOwnFolder(Base, Relative)) return Joined(WithoutTrailingSlashes(Base), Relative);
  return Joined(UserDataFolder(), Relative);
}

std::string OwnAppFolder(const std::string& Relative) { return OwnFolder(AppFolder(), Relative); }

std::string AppFolderFor(const std::string& ProgramFolder) {
  if (const char* forced = std::getenv("HARBORLINE_APP_FOLDER"); forced != nullptr && *forced != '\0') {
    std::string folder = WithoutTrailingSlashes(forced);
    CreateFolders(folder);
    return folder;
  }
  if (!ProgramFolder.empty() && IsFolder(ProgramFolder) && access(ProgramFolder.c_str(), W_OK | X_OK) == 0)
    return WithoutTrailingSlashes(ProgramFolder);
  return UserDataFolder();
}

}  // namespace plat
