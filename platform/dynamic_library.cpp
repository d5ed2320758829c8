#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace plat {
namespace {

std::mutex g_pathMutex;
std::optional<std::string> g_searchPath;  // unset until first use

std::string CurrentSearchPath() {
  std::lock_guard lock(g_pathMutex);
  if (!g_searchPath) {
    const char* env = std::getenv(kLibraryPathVariable);
    g_searchPath = env ? std::string(env) : std::string();
  }
  return *g_searchPath;
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  std::string path = CurrentSearchPath();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') {
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      folders.push_back(folder);
    }
    start = end + 1;
  }
  return folders;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[text.size() - tail.size() + i]);
    if (std::tolower(a) != static_cast<unsigned char>(tail[i])) return false;
  }
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& file) {
  return folder == "/" ? folder + file : folder + "/" + file;
}

}  // namespace

std::string SharedObjectFileName(std::string_view libraryName) {
  if (libraryName.empty() || libraryName.find('/') != std::string_view::npos) return {};
  if (EndsWithNoCase(libraryName, ".so")) return std::string(libraryName);
  std::string_view base = libraryName;
  if (EndsWithNoCase(base, ".dll")) base.remove_suffix(4);
  if (base.empty()) return {};
  std::string file = "lib";
  for (char c : base) file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  file += ".so";
  return file;
}

void SetLibrarySearchPath(std::string_view folders) {
  std::lock_guard lock(g_pathMutex);
  g_searchPath = std::string(folders);
}

std::string LibrarySearchPath() { return CurrentSearchPath(); }

HMODULE LoadLibrary(std::string_view libraryName) {
  std::string file = SharedObjectFileName(libraryName);
  if (file.empty()) return nullptr;
  for (const std::string& folder : SearchFolders()) {
    std::string full = JoinPath(folder, file);
    if (access(full.c_str(), R_OK) != 0) continue;
    // A file that is there but does not load (not a shared object, missing
    // dependencies) does not hide one in a later folder.
    if (void* handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

void* GetProcAddress(HMODULE module, std::string_view symbolName) {
  if (!module || symbolName.empty()) return nullptr;
  std::string name(symbolName);
  return dlsym(module, name.c_str());
}

bool FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }

}  // namespace plat
