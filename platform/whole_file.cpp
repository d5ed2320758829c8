/*
 * Writes a text under a temporary name in the target's own folder, because rename and link work
 * only within one file system. The steps run in a fixed order: create, set the mode, write, flush,
 * let Check look, then take the name. Each failure after creation removes the temporary file and
 * returns with Error set.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

std::string FolderOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// write may take only part of the text, so the loop goes on from what is done; an interrupted call
// is repeated.
bool WriteAll(int Fd, const std::string& Text) {
  for (std::size_t done = 0; done < Text.size();) {
    ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

WholeFileWrite WriteWholeFile(const std::string& Path, const std::string& Text, unsigned Mode, bool Replace,
                              const std::function<std::string(const std::string& TempPath)>& Check) {
  WholeFileWrite result;
  std::string temp = FolderOf(Path) + "/." + NameOf(Path) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    result.Error = "Cannot write in the folder " + FolderOf(Path) + ": " + std::strerror(errno);
    return result;
  }
  // fsync comes before the name is taken, so that a crash can't leave the name on data that never
  // reached the disk.
  const bool written = ::fchmod(fd, static_cast<mode_t>(Mode)) == 0 && WriteAll(fd, Text) && ::fsync(fd) == 0;
  // Saved at once, because close and unlink may change errno.
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    result.Error = "Cannot write " + Path + ": " + std::strerror(writeError);
    return result;
  }
  if (Check) {
    result.Error = Check(temp);
    if (!result.Error.empty()) {
      ::unlink(temp.c_str());
      return result;
    }
  }
  // A hard link takes the name only while it is free; the temporary name
  // then goes.
  const bool placed = Replace ? ::rename(temp.c_str(), Path.c_str()) == 0 : ::link(temp.c_str(), Path.c_str()) == 0;
  const int placeError = errno;
  // After a successful rename the temporary name is already gone; a link leaves it in place.
  if (!Replace || !placed) ::unlink(temp.c_str());
  if (!placed) {
    result.NameTaken = placeError == EEXIST && !Replace;
    result.Error = "Cannot write " + Path + ": " + std::strerror(placeError);
    return result;
  }
  result.Written = true;
  return result;
}

}  // namespace plat
