#include "uploader/local_file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

std::string ArgumentDirectoryPart(const std::string& Argument) {
  std::size_t slash = Argument.rfind('/');
  return slash == std::string::npos ? std::string() : Argument.substr(0, slash + 1);
}

bool WildcardMatches(const std::string& Pattern, const std::string& Name) {
  // Iterative match with one back-track point (the last "*"): linear in
  // practice and never recursive, whatever the pattern.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < Name.size()) {
    if (p < Pattern.size() && (Pattern[p] == '?' || (Pattern[p] != '*' && Pattern[p] == Name[n]))) {
      ++p;
      ++n;
    } else if (p < Pattern.size() && Pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < Pattern.size() && Pattern[p] == '*') ++p;
  return p == Pattern.size();
}

std::optional<std::string> FirstMatch(const std::string& Argument) {
  const std::string directory = ArgumentDirectoryPart(Argument);
  const std::string namePattern = Argument.substr(directory.size());
  if (namePattern.empty()) return std::nullopt;
  if (namePattern.find_first_of("*?") == std::string::npos) {
    // No wildcard: the entry itself, as named. A dangling link still counts
    // as an entry of the folder.
    struct stat st {};
    if (namePattern == "." || namePattern == "..") return std::nullopt;
    if (::lstat(Argument.c_str(), &st) != 0) return std::nullopt;
    return Argument;
  }
  const std::string folder = directory.empty() ? std::string(".") : directory;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return std::nullopt;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (WildcardMatches(namePattern, name)) return directory + name;
  }
  return std::nullopt;
}

std::int64_t LocalFileSize(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::int64_t>(st.st_size);
}
