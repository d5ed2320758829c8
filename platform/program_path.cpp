#include "platform/program_path.h"

#include <unistd.h>

#include <climits>
#include <mutex>

namespace plat {

namespace {

std::mutex& PathMutex() {
  static std::mutex m;
  return m;
}

std::string& OverridePath() {
  static std::string path;
  return path;
}

std::string RealProgramPath() {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string ProgramFilePath() {
  {
    std::lock_guard<std::mutex> lock(PathMutex());
    if (!OverridePath().empty()) return OverridePath();
  }
  return RealProgramPath();
}

std::string ProgramFileName() {
  std::string path = ProgramFilePath();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramFileFolder() {
  std::string path = ProgramFilePath();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetProgramFilePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(PathMutex());
  OverridePath() = path;
}

}  // namespace plat
