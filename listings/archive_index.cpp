#include "listings/archive_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "listings/archive_index_layouts.h"

bool LoadIndexFileText(const std::string& FileName, std::string& Text, std::int64_t MaxSize) {
  Text.clear();
  if (FileName.empty() || FileName.find('\0') != std::string::npos || MaxSize < 0) return false;
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxSize;
  if (ok) {
    try {
      Text.reserve(static_cast<std::size_t>(st.st_size));
      // The limit is checked again while reading: a file that grew after
      // fstat is refused, never cut.
      char buffer[65536];
      for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          ok = false;
          break;
        }
        if (got == 0) break;
        if (static_cast<std::int64_t>(Text.size()) + got > MaxSize) {
          ok = false;
          break;
        }
        Text.append(buffer, static_cast<std::size_t>(got));
      }
    } catch (...) {
      ok = false;
    }
  }
  ::close(fd);
  if (!ok) std::string().swap(Text);
  return ok;
}

bool ReadIndexText(std::string Text, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files) {
  try {
    const TIndexLines lines(std::move(Text));
    TIndexDescriptions found(Folders, Files);
    ApplyIndexLayout(RecognizeIndexLayout(lines), lines, found);
    found.Commit();
    return true;
  } catch (...) {
    // Nothing is committed before the whole file has been applied.
    return false;
  }
}

bool ReadIndexFile(const std::string& FileName, TOrvexFileInfoList& Folders, TOrvexFileInfoList& Files) {
  std::string text;
  if (!LoadIndexFileText(FileName, text)) return false;
  return ReadIndexText(std::move(text), Folders, Files);
}
