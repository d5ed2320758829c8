#include "platform/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/input_file.h"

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

// What tells one state of a hive file from another. Every change this
// program makes renames a new file into place (a new inode); a change made
// in place by hand alters the size or the modification time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  explicit FileIdentity(const struct stat& st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim) {}
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

// The hives this program has read, by file path: the parsed hive, or the
// complaint about a damaged file, for the state of the file it came from.
struct CachedHive {
  FileIdentity identity;
  std::shared_ptr<RegHive> hive;
  std::string damage;
};

class HiveCache {
 public:
  // The hive or the damage kept for this state of the file, or false.
  bool Lookup(const std::string& path, const struct stat& st, CachedHive& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !(it->second.identity == FileIdentity(st))) return false;
    out = it->second;
    return true;
  }
  // The kept hive itself, taken out of the cache to be changed, when it is
  // the one for this state of the file and nobody else holds it.
  std::shared_ptr<RegHive> Take(const std::string& path, const struct stat& st) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !(it->second.identity == FileIdentity(st)) || !it->second.hive ||
        it->second.hive.use_count() != 1) {
      return nullptr;
    }
    std::shared_ptr<RegHive> hive = std::move(it->second.hive);
    entries_.erase(it);
    return hive;
  }
  void Store(const std::string& path, CachedHive entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert_or_assign(path, std::move(entry));
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, CachedHive> entries_;
};

HiveCache& Cache() {
  static HiveCache cache;
  return cache;
}

const std::shared_ptr<const RegHive>& EmptyHive() {
  static const std::shared_ptr<const RegHive> empty = std::make_shared<const RegHive>();
  return empty;
}

// The whole hive file and the state it was read in. A file that is no plain
// file or is over its bound counts as unreadable, never as missing: it is
// read as an empty hive, and no change is written over it.
InputFileRead ReadHiveFile(const std::string& path) { return ReadInputFile(path, kMaxHiveFileBytes); }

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

std::shared_ptr<const RegHive> HiveFile::Load() const {
  if (!known_) return EmptyHive();
  struct stat st{};
  CachedHive kept{FileIdentity(st), nullptr, {}};
  if (::stat(path_.c_str(), &st) == 0 && Cache().Lookup(path_, st, kept)) {
    if (!kept.damage.empty()) throw ERegistryException(kept.damage);
    return kept.hive;
  }
  const InputFileRead read = ReadHiveFile(path_);
  if (!read.Ok()) return EmptyHive();
  CachedHive entry{FileIdentity(read.State), nullptr, {}};
  try {
    entry.hive = std::make_shared<RegHive>(RegHive::Parse(read.Text, path_));
  } catch (const ERegistryException& e) {
    entry.damage = e.what();
    Cache().Store(path_, std::move(entry));
    throw;
  }
  Cache().Store(path_, entry);
  return entry.hive;
}

bool HiveFile::EnsureFolder() const { return MakeFolders(folder_, folderMode_); }

int HiveFile::OpenLock() const {
  std::string lockPath = path_ + ".lock";
  // Never through a link: one planted under the lock's name would have its
  // target created. O_NONBLOCK keeps a FIFO planted there from blocking.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, fileMode_);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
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
  if (lockFd < 0) {
    std::string why = errno == ELOOP ? "its lock file " + path_ + ".lock is a symbolic link"
                      : errno == EINVAL ? "its lock file " + path_ + ".lock is not a plain file"
                                        : ErrorText(errno);
    throw ERegistryException("Cannot lock the registry file " + path_ + ": " + why);
  }
  struct LockGuard {
    int fd;
    ~LockGuard() { ::close(fd); }  // closing drops the lock
  } guard{lockFd};
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) throw ERegistryException("Cannot lock the registry file " + path_ + ": " + ErrorText(errno));
  }

  // Read afresh under the lock: another program may have written meanwhile.
  // The hive kept from the file as it stands now serves when nobody else
  // holds it; it is out of the cache until the change is written.
  struct stat st{};
  std::shared_ptr<RegHive> hive;
  if (::stat(path_.c_str(), &st) == 0) hive = Cache().Take(path_, st);
  if (!hive) {
    const InputFileRead read = ReadHiveFile(path_);
    if (read.Ok()) {
      hive = std::make_shared<RegHive>(RegHive::Parse(read.Text, path_));
    } else if (read.Fault == InputFileFault::Missing) {
      hive = std::make_shared<RegHive>();
    } else {
      // Writing now would drop whatever the file holds.
      throw ERegistryException("Cannot read the registry file " + path_ + ": " + InputFileFaultReason(read));
    }
  }
  if (!change(*hive)) return;

  std::string out = hive->ToText(title_);
  // A hive written over the bound could not be read back: every value in it
  // would be lost at the next start.
  if (static_cast<std::int64_t>(out.size()) > kMaxHiveFileBytes)
    throw ERegistryException("Cannot write the registry file " + path_ + ": it would grow over " +
                             ByteCountText(kMaxHiveFileBytes));
  std::string tmpPath = folder_ + "/." + title_ + ".hive.XXXXXX";
  int fd = ::mkstemp(tmpPath.data());
  if (fd < 0) throw ERegistryException("Cannot write the registry file " + path_ + ": " + ErrorText(errno));
  bool ok = ::fchmod(fd, fileMode_) == 0 && WriteAll(fd, out) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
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
  // The rename keeps the inode, size and time the new file was written with,
  // so the next read here finds the hive just written without reading it.
  Cache().Store(path_, CachedHive{FileIdentity(st), std::move(hive), {}});
  int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace plat
