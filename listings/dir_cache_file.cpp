#include "listings/dir_cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <istream>

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kGroupLines = 6;

// One line without its line end (LF or CR LF). False when the file has
// ended before the line began.
bool ReadCacheLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// A plain scan: find_first_of calls memchr once per character here.
bool HoldsLineBreak(const std::string& text) {
  for (char c : text)
    if (c == '\r' || c == '\n') return true;
  return false;
}

// The count of the first line: leading blanks and line ends are skipped, the
// number ends at a blank or a line end, the rest of the line is skipped. An
// empty file counts 0. False for anything that is no count of 0 to
// 2,147,483,647.
bool ReadCount(std::istream& in, long long& count) {
  count = 0;
  int c = in.get();
  while (c != EOF && static_cast<unsigned char>(c) <= 32) c = in.get();
  if (c == EOF) return true;
  int digits = 0;
  while (c != EOF && c >= '0' && c <= '9') {
    count = count * 10 + (c - '0');
    if (count > 0x7FFFFFFF) return false;
    ++digits;
    c = in.get();
  }
  if (digits == 0) return false;
  if (c != EOF && c != ' ' && c != '\r' && c != '\n' && c != '\t') return false;
  if (c != EOF && c != '\n') {
    std::string rest;
    std::getline(in, rest);
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A name for the temporary file that no other writer of this or another
// process picks at the same time. It does not grow with the final name, so
// any name that fits the file system can be written.
std::string TemporaryName() {
  static std::atomic<unsigned> counter{0};
  return ".dircache-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

}  // namespace

// The six texts of an entry in the file's order: name, attributes, date,
// size, link, description (list column numbers, file_info_list.h).
constexpr int kFileOrder[kGroupLines] = {5, 0, 1, 2, 3, 4};
constexpr int kSizeColumn = 2;

std::string FormatDirCacheText(const TOrvexFileInfoList& List) {
  // Sized first: a listing of many entries is written in one allocation,
  // its texts read in place rather than copied out entry by entry.
  std::size_t total = 16;
  for (std::int32_t i = 0; i < List.Count(); ++i)
    for (int column : kFileOrder) total += List.Field(i, column).size() + 2;
  std::string text;
  text.reserve(total);
  text += std::to_string(List.Count());
  text += kLineEnd;
  for (std::int32_t i = 0; i < List.Count(); ++i) {
    for (int column : kFileOrder) {
      const std::string& field = List.Field(i, column);
      if (column == kSizeColumn) {
        // The size as Get reads it: its digits only.
        for (char c : field)
          if (c >= '0' && c <= '9') text += c;
      } else {
        text += field;
      }
      text += kLineEnd;
    }
  }
  return text;
}

bool CanStoreInDirCache(const TOrvexFileInfoList& List) {
  for (std::int32_t i = 0; i < List.Count(); ++i)
    for (int column : kFileOrder)
      if (HoldsLineBreak(List.Field(i, column))) return false;
  return true;
}

bool ReadDirCacheText(std::istream& In, TOrvexFileInfoList& List) {
  List.Clear();
  long long count = 0;
  if (!ReadCount(In, count)) return false;
  std::string fields[kGroupLines];
  for (long long entry = 0; entry < count; ++entry) {
    for (auto& field : fields)
      if (!ReadCacheLine(In, field)) return false;  // the file ends early
    // A name that no listing line can give (a NUL, a CR left inside the
    // line) marks a damaged file, read no further: such a name would end a
    // command line early.
    if (HoldsLineBreak(fields[0]) || fields[0].find('\0') != std::string::npos) return false;
    // name, attributes, date, size, link, description
    List.Add(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& FileName, const std::string& Text) {
  const std::size_t slash = FileName.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : FileName.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || FileName.find('\0') != std::string::npos) return false;

  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const std::string temporary = TemporaryName();
  // O_EXCL together with O_NOFOLLOW: a planted file or link at the
  // temporary name makes the write fail instead of writing through it.
  const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    ::close(dir);
    return false;
  }
  bool ok = WriteAll(fd, Text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // rename replaces whatever stands at the name, a link included, without
  // following it.
  ok = ok && ::renameat(dir, temporary.c_str(), dir, base.c_str()) == 0;
  if (!ok) ::unlinkat(dir, temporary.c_str(), 0);
  ::close(dir);
  return ok;
}
