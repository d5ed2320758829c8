#include "platform/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace plat {

namespace {

InputFileFault KindOf(mode_t Mode) {
  if (S_ISREG(Mode)) return InputFileFault::None;
  if (S_ISDIR(Mode)) return InputFileFault::Folder;
  if (S_ISFIFO(Mode)) return InputFileFault::Pipe;
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return InputFileFault::Device;
  if (S_ISSOCK(Mode)) return InputFileFault::Socket;
  if (S_ISLNK(Mode)) return InputFileFault::SymbolicLink;
  return InputFileFault::OtherKind;
}

InputFileFault FaultOfError(int Error, InputFileLinks Links) {
  switch (Error) {
    case ENOENT:
    case ENOTDIR: return InputFileFault::Missing;
    // With links refused, a link at the name itself makes the open fail so.
    case ELOOP: return Links == InputFileLinks::Refuse ? InputFileFault::SymbolicLink : InputFileFault::LinkLoop;
    case EACCES:
    case EPERM: return InputFileFault::NoAccess;
    case ENXIO: return InputFileFault::Socket;  // opening a socket by name
    default: return InputFileFault::Unreadable;
  }
}

// The kind and size rules on a file's state; true when it may be read.
bool Admit(InputFileRead& R, const struct stat& St) {
  R.Fault = KindOf(St.st_mode);
  if (R.Fault != InputFileFault::None) return false;
  if (St.st_size > R.MaxBytes) {
    R.Fault = InputFileFault::TooLarge;
    return false;
  }
  return true;
}

void Fail(InputFileRead& R, int Error, InputFileLinks Links) {
  R.Error = Error;
  R.Fault = FaultOfError(Error, Links);
}

// Reads at most MaxBytes + 1 bytes: one more than allowed tells a file that
// is too large, whatever its size said.
void ReadAll(int Fd, InputFileRead& R) {
  try {
    R.Text.reserve(static_cast<std::size_t>(std::min<std::int64_t>(R.State.st_size, R.MaxBytes)));
    char chunk[65536];
    for (;;) {
      const std::int64_t room = R.MaxBytes + 1 - static_cast<std::int64_t>(R.Text.size());
      const ssize_t n = ::read(Fd, chunk, static_cast<std::size_t>(std::min<std::int64_t>(sizeof chunk, room)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        R.Error = errno;
        R.Fault = InputFileFault::Unreadable;
        break;
      }
      if (n == 0) break;
      R.Text.append(chunk, static_cast<std::size_t>(n));
      if (static_cast<std::int64_t>(R.Text.size()) > R.MaxBytes) {
        R.Fault = InputFileFault::TooLarge;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    R.Error = ENOMEM;
    R.Fault = InputFileFault::Unreadable;
  }
  if (!R.Ok()) std::string().swap(R.Text);
}

}  // namespace

InputFileRead ReadInputFile(const std::string& Path, std::int64_t MaxBytes, InputFileLinks Links,
                            const std::function<bool(const struct stat&)>& Accept) {
  InputFileRead r;
  r.MaxBytes = std::max<std::int64_t>(MaxBytes, 0);
  if (Path.find('\0') != std::string::npos) {
    r.Error = EINVAL;
    r.Fault = InputFileFault::Unreadable;
    return r;
  }
  // Looked at first: what is no plain file is never opened.
  struct stat named {};
  const int looked = Links == InputFileLinks::Follow ? ::stat(Path.c_str(), &named) : ::lstat(Path.c_str(), &named);
  if (looked != 0) {
    Fail(r, errno, InputFileLinks::Follow);
    return r;
  }
  r.State = named;
  if (!Admit(r, named)) return r;

  // Something else may stand at the name by now: the open must not wait,
  // and the opened file is checked again.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (Links == InputFileLinks::Refuse) flags |= O_NOFOLLOW;
  int fd;
  do fd = ::open(Path.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fail(r, errno, Links);
    return r;
  }
  if (::fstat(fd, &r.State) != 0) {
    Fail(r, errno, Links);
  } else if (Admit(r, r.State)) {
    if (Accept && !Accept(r.State))
      r.Fault = InputFileFault::Declined;
    else
      ReadAll(fd, r);
  }
  ::close(fd);
  return r;
}

std::string ByteCountText(std::int64_t Bytes) {
  constexpr std::int64_t KiB = 1024;
  constexpr std::int64_t MiB = KiB * 1024;
  if (Bytes >= MiB && Bytes % MiB == 0) return std::to_string(Bytes / MiB) + " MiB";
  if (Bytes >= KiB && Bytes % KiB == 0) return std::to_string(Bytes / KiB) + " KiB";
  return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
}

std::string InputFileFaultText(const InputFileRead& Read) {
  switch (Read.Fault) {
    case InputFileFault::None: return std::string();
    case InputFileFault::Missing: return "does not exist";
    case InputFileFault::LinkLoop: return "is a loop of symbolic links";
    case InputFileFault::SymbolicLink: return "is a symbolic link, which is not followed";
    case InputFileFault::Folder: return "is a folder, not a plain file";
    case InputFileFault::Pipe: return "is a named pipe (FIFO), not a plain file";
    case InputFileFault::Device: return "is a device, not a plain file";
    case InputFileFault::Socket: return "is a socket, not a plain file";
    case InputFileFault::OtherKind: return "is not a plain file";
    case InputFileFault::TooLarge: return "is too large (over " + ByteCountText(Read.MaxBytes) + ")";
    case InputFileFault::Declined: return "was passed over";
    case InputFileFault::NoAccess:
    case InputFileFault::Unreadable: break;
  }
  return Read.Error != 0 ? std::string("cannot be read: ") + std::strerror(Read.Error) : std::string("cannot be read");
}

std::string InputFileFaultReason(const InputFileRead& Read) {
  const bool systemError =
      Read.Error != 0 && (Read.Fault == InputFileFault::NoAccess || Read.Fault == InputFileFault::Unreadable);
  return systemError ? std::string(std::strerror(Read.Error)) : "it " + InputFileFaultText(Read);
}

}  // namespace plat
