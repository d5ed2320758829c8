#include "listings/dir_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "ftpbasics/orvex_dates.h"
#include "ftpbasics/orvex_paths.h"
#include "listings/dir_cache_file.h"
#include "platform/app_folder.h"
#include "platform/input_file.h"

namespace {

struct DirCacheState {
  bool created = false;
  std::string folder;
  std::int32_t today = 0;
};

DirCacheState& State() {
  static DirCacheState state;
  return state;
}

void EnsureCreated() {
  if (!State().created) CreateDirCacheFolder();
}

bool IsAnonymousUser(const std::string& user) {
  std::string lower = user;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "ftp" || lower == "anonymous";
}

// The date stamp of a file's last change, in local time.
bool FileDateStamp(const struct stat& st, std::int32_t& stamp) {
  struct tm local{};
  const time_t mtime = st.st_mtime;
  if (localtime_r(&mtime, &local) == nullptr) return false;
  stamp = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
  return true;
}

}  // namespace

void CreateDirCacheFolder() {
  DirCacheState& state = State();
  // The cache is this user's: in a shared program folder another user's
  // cache folder would be neither writable nor trustworthy.
  state.folder = plat::OwnAppFolder("DirCache") + "/";
  // It may exist already; any other failure shows at the next write.
  ::mkdir(state.folder.c_str(), 0700);
  // Hidden and system attributes have no counterpart here; the folder is
  // kept private to the user instead.
  state.today = DateStamp(TodayDate());
  state.created = true;
}

std::string DirCacheFolder() {
  EnsureCreated();
  return State().folder;
}

std::int32_t DirCacheToday() {
  EnsureCreated();
  return State().today;
}

std::string DirCacheFileName(const std::string& Server, const std::string& User, const std::string& Path,
                             std::uint16_t Port, bool IsFolders) {
  const std::string userPart = IsAnonymousUser(User) ? std::string() : "(" + User + ")-";
  const std::string key = Server + "[" + std::to_string(Port) + "]-" + userPart + Path;
  return DirCacheFolder() + SanitizeFileName(key, '~') + ".cache" + (IsFolders ? "d" : "f");
}

std::int32_t DateStamp(plat::TDateTime Date) {
  std::uint16_t year = 0, month = 0, day = 0;
  DecodeDateParts(Date, year, month, day);
  return year * 10000 + month * 100 + day;
}

bool IsDirCacheStale(std::int32_t FileStamp, std::int32_t Expire, std::int32_t Today) {
  if (Expire <= 0) return false;  // any age is accepted
  return static_cast<std::int64_t>(FileStamp) + Expire <= Today;
}

bool ReadDirCache(const std::string& FileName, TOrvexFileInfoList& List, std::int32_t Expire) {
  const std::int32_t today = DirCacheToday();
  // Only a plain file is read, never one that a planted link leads to, and
  // a stale one not at all.
  plat::InputFileRead read =
      plat::ReadInputFile(FileName, kMaxDirCacheFileBytes, plat::InputFileLinks::Refuse, [&](const struct stat& st) {
        std::int32_t stamp = 0;
        if (Expire >= 1 && !FileDateStamp(st, stamp)) return false;
        return !IsDirCacheStale(stamp, Expire, today);
      });
  if (!read.Ok()) return false;
  std::istringstream in(std::move(read.Text));
  return ReadDirCacheText(in, List);
}

void WriteDirCache(const std::string& FileName, const TOrvexFileInfoList& List) noexcept {
  try {
    if (CanStoreInDirCache(List)) {
      const std::string text = FormatDirCacheText(List);
      // A file the reader would refuse is not kept: it would only take room.
      if (static_cast<std::int64_t>(text.size()) <= kMaxDirCacheFileBytes && ReplaceFileAtomically(FileName, text))
        return;
    }
    ::unlink(FileName.c_str());
    CreateDirCacheFolder();
  } catch (...) {
    // The cache is an aid only: nothing of a failed write may reach the
    // caller.
  }
}
