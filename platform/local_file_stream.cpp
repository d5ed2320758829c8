#include "platform/local_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

const char* const kTextLocalNotPlainFile = "The local file is not a plain file (a folder, a pipe or a device)";
const char* const kTextLocalNameIsLink = "The local file name is a link; no file is written through a link";

namespace {

int OpenFlags(LocalFileAccess Access) {
  // O_NONBLOCK: a pipe's open would otherwise wait for a writer. It does
  // not change how a plain file is read or written.
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (Access) {
    case LocalFileAccess::Read: return common | O_RDONLY;
    case LocalFileAccess::Update: return common | O_RDWR | O_NOFOLLOW;
    case LocalFileAccess::Replace: return common | O_RDWR | O_NOFOLLOW | O_TRUNC;
    case LocalFileAccess::CreateNew: return common | O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  return common | O_RDONLY;
}

bool IsLink(const std::string& Path) {
  struct stat st{};
  return ::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Why an open failed, when the reason is one the owner should read.
std::string RefusalText(int Error, const std::string& Path, LocalFileAccess Access) {
  if (Error == EISDIR || Error == ENXIO) return kTextLocalNotPlainFile;
  const bool writes = Access != LocalFileAccess::Read;
  if (writes && (Error == ELOOP || Error == EEXIST) && IsLink(Path)) return kTextLocalNameIsLink;
  return "";
}

}  // namespace

bool OpenLocalFileStream(const std::string& Path, LocalFileAccess Access, std::fstream& Stream, std::string& Why) {
  Why.clear();
  const int fd = ::open(Path.c_str(), OpenFlags(Access), 0666);
  if (fd < 0) {
    Why = RefusalText(errno, Path, Access);
    return false;
  }
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && Access == LocalFileAccess::Read && !S_ISREG(st.st_mode)) {
    Why = kTextLocalNotPlainFile;
    ok = false;
  }
  if (ok) {
    // The stream opens the very file checked above through the process's
    // own handle to it, not by its name again: whatever is put at the name
    // meanwhile is never opened.
    std::ios::openmode mode = std::ios::in | std::ios::binary;
    if (Access != LocalFileAccess::Read) mode |= std::ios::out;
    Stream.open("/proc/self/fd/" + std::to_string(fd), mode);
    ok = Stream.is_open();
  }
  ::close(fd);
  return ok;
}

}  // namespace plat
