#pragma once
// The directory cache: the last listing of each remote folder, kept on disk
// as one small text file for the folders and one for the plain files of each
// server, port, user and folder, in the folder "DirCache" of the application
// folder. The engine writes both files after each listing it received and,
// when its Cache property is set, reads them instead of asking the server.
// The file format is in dir_cache_file.h.
#include <cstdint>
#include <string>

#include "listings/file_info_list.h"
#include "platform/date_time.h"

// The largest cache file read or written: about what the largest listing
// the engine takes in (its MaxListingBytes) comes to in this format. A
// larger file is no cache file of this program's and is not read.
inline constexpr std::int64_t kMaxDirCacheFileBytes = std::int64_t{256} << 20;

// Sets the cache folder (the application folder + "/DirCache/"), creates it
// and takes today's date stamp. The program's start-up calls it once; every
// failed write calls it again. The other functions call it themselves when
// nobody has yet.
void CreateDirCacheFolder();

// The cache folder, ending in "/", and the date stamp of the day it was
// last created.
std::string DirCacheFolder();
std::int32_t DirCacheToday();

// Full path of the cache file of a server, user and remote folder; IsFolders
// picks the folders' file ("d") or the plain files' file ("f"). The user
// part is left out for "ftp" and "anonymous" in any case of letters. The
// name never holds a path separator or a zero byte, so no remote folder can
// move it out of the cache folder.
std::string DirCacheFileName(const std::string& Server, const std::string& User, const std::string& Path,
                             std::uint16_t Port, bool IsFolders);

// Fills List from the cache file. False, with List untouched, when the file
// is missing, no plain file, reached through a link, over
// kMaxDirCacheFileBytes or, for an Expire of 1 or more, stale (its date stamp plus
// Expire is not above DirCacheToday); False also, with the complete entries
// read so far in List, when the file is no cache file or ends before the
// entries it announces.
bool ReadDirCache(const std::string& FileName, TOrvexFileInfoList& List, std::int32_t Expire);

// Replaces the cache file by List, in one step: a reader sees the old file
// or the new one, never a part. Never raises and reports nothing. On a
// failure the earlier file is removed, so that no outdated listing is read
// later, and the cache folder is created again. A list holding a line break
// in one of its texts, or one that would make a file over
// kMaxDirCacheFileBytes, cannot be stored and fails so.
void WriteDirCache(const std::string& FileName, const TOrvexFileInfoList& List) noexcept;

// year * 10000 + month * 100 + day of the date (no year window): 20050615.
std::int32_t DateStamp(plat::TDateTime Date);

// The age rule on date stamps: a plain sum, not a count of days, so a file
// of 30 January with Expire 5 is stale from 1 February on.
bool IsDirCacheStale(std::int32_t FileStamp, std::int32_t Expire, std::int32_t Today);
