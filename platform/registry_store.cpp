#include "platform/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef HARBOR_SYSTEM_REGISTRY_DIR
#define HARBOR_SYSTEM_REGISTRY_DIR "/etc/xdg/Harborline"
#endif

namespace plat {

namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string UserFolder() {
  std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  // The XDG base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (config.empty() || config[0] != '/') {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    config = home + "/.config";
  }
  return config + "/Harborline";
}

std::string ErrorText(int err) { return std::strerror(err); }

enum class ReadOutcome { Read, Missing, Unreadable };

ReadOutcome ReadWholeFile(const std::string& path, std::string& text, int& err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return (err == ENOENT) ? ReadOutcome::Missing : ReadOutcome::Unreadable;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = EINVAL;
    ::close(fd);
    return ReadOutcome::Unreadable;
  }
  text.clear();
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      return ReadOutcome::Unreadable;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadOutcome::Read;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Creates the folder and its missing parents.
bool MakeFolders(const std::string& folder, unsigned mode) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), mode)) return false;
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  return errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HiveFile::HiveFile(HKEY root) {
  const char* envName = nullptr;
  switch (root) {
    case HKEY_LOCAL_MACHINE:
      envName = "HARBOR_HKLM_DIR";
      title_ = "HKEY_LOCAL_MACHINE";
      folder_ = HARBOR_SYSTEM_REGISTRY_DIR;
      folderMode_ = 0755;
      fileMode_ = 0600;  // the options in it hold scrambled passwords
      break;
    case HKEY_CURRENT_USER:
      envName = "HARBOR_HKCU_DIR";
      title_ = "HKEY_CURRENT_USER";
      folder_ = UserFolder();
      fileMode_ = 0600;
      break;
    case HKEY_CLASSES_ROOT:
      envName = "HARBOR_HKCR_DIR";
      title_ = "HKEY_CLASSES_ROOT";
      folder_ = UserFolder();
      fileMode_ = 0644;  // file types only, nothing secret
      break;
    default:
      return;
  }
  known_ = true;
  std::string overrideFolder = EnvOrEmpty(envName);
  if (!overrideFolder.empty()) folder_ = overrideFolder;
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  path_ = folder_ + "/" + title_ + ".hive";
}

RegHive HiveFile::Load() const {
  if (!known_) return RegHive();
  std::string text;
  int err = 0;
  if (ReadWholeFile(path_, text, err) != ReadOutcome::Read) return RegHive();
  return RegHive::Parse(text, path_);
}

bool HiveFile::EnsureFolder() const { return MakeFolders(folder_, folderMode_); }

int HiveFile::OpenLock() const {
  std::string lockPath = path_ + ".lock";
  return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode_);
}

bool HiveFile::CanWrite() const {
  if (!known_ || !EnsureFolder()) return false;
  int fd = OpenLock();
  if (fd < 0) return false;
  ::close(fd);
  if (::access(folder_.c_str(), W_OK) != 0) return false;
  struct stat st{};
  if (::stat(path_.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode) && ::access(path_.c_str(), R_OK | W_OK) == 0;
  }
  return errno == ENOENT;
}

void HiveFile::Update(const std::function<bool(RegHive&)>& change) const {
  if (!known_) throw ERegistryException("There is no registry hive for this root key");
  if (!EnsureFolder()) {
    throw ERegistryException("Cannot create the registry folder " + folder_ + ": " + ErrorText(errno));
  }
  int lockFd = OpenLock();
  if (lockFd < 0) throw ERegistryException("Cannot lock the registry file " + path_ + ": " + ErrorText(errno));
  struct LockGuard {
    int fd;
    ~LockGuard() { ::close(fd); }  // closing drops the lock
  } guard{lockFd};
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) throw ERegistryException("Cannot lock the registry file " + path_ + ": " + ErrorText(errno));
  }

  // Read afresh under the lock: another program may have written meanwhile.
  std::string text;
  int err = 0;
  RegHive hive;
  switch (ReadWholeFile(path_, text, err)) {
    case ReadOutcome::Read:
      hive = RegHive::Parse(text, path_);
      break;
    case ReadOutcome::Missing:
      break;
    case ReadOutcome::Unreadable:
      // Writing now would drop whatever the file holds.
      throw ERegistryException("Cannot read the registry file " + path_ + ": " + ErrorText(err));
  }
  if (!change(hive)) return;

  std::string out = hive.ToText(title_);
  std::string tmpPath = folder_ + "/." + title_ + ".hive.XXXXXX";
  int fd = ::mkstemp(tmpPath.data());
  if (fd < 0) throw ERegistryException("Cannot write the registry file " + path_ + ": " + ErrorText(errno));
  bool ok = ::fchmod(fd, fileMode_) == 0 && WriteAll(fd, out) && ::fsync(fd) == 0;
  int writeErr = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    writeErr = errno;
  }
  if (ok && ::rename(tmpPath.c_str(), path_.c_str()) != 0) {
    ok = false;
    writeErr = errno;
  }
  if (!ok) {
    ::unlink(tmpPath.c_str());
    throw ERegistryException("Cannot write the registry file " + path_ + ": " + ErrorText(writeErr));
  }
  int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace plat
