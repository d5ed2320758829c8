#pragma once
// Where the registry hives live on disk, and the only two ways to touch one:
// reading it as it stands, and changing it under its lock.
//
// Each hive is one text file (see RegHive::ToText for the form):
//   HKEY_LOCAL_MACHINE  <system folder>/HKEY_LOCAL_MACHINE.hive, mode 0600
//   HKEY_CURRENT_USER   <user folder>/HKEY_CURRENT_USER.hive,    mode 0600
//   HKEY_CLASSES_ROOT   <user folder>/HKEY_CLASSES_ROOT.hive,    mode 0644
// The system folder is HARBOR_SYSTEM_REGISTRY_DIR (a build setting,
// /etc/xdg/Harborline unless configured otherwise); the user folder is
// $XDG_CONFIG_HOME/Harborline, else ~/.config/Harborline. The environment
// variables HARBOR_HKLM_DIR, HARBOR_HKCU_DIR and HARBOR_HKCR_DIR, when set,
// name the folder of that one hive instead.
//
// A change takes an exclusive lock on "<hive file>.lock" beside the hive,
// reads the hive afresh, applies the change and replaces the file through a
// temporary file and a rename, so two programs that write at once both keep
// their changes and a reader never sees half a file. The lock file is never
// opened through a symbolic link: a link planted there is refused.
//
// A hive file that is no plain file, or is larger than kMaxHiveFileBytes,
// is not read: it counts as unreadable (an empty hive to read, and a change
// is refused rather than written over it).
//
// A program keeps each hive it has read, and reads the file again only when
// it has changed (another inode, size or modification time).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry_hive.h"

namespace plat {

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// The options of a few users and the file-type associations take a few
// kilobytes; a file this large is no hive of this program's.
inline constexpr std::int64_t kMaxHiveFileBytes = std::int64_t{16} << 20;

class HiveFile {
 public:
  explicit HiveFile(HKEY root);

  // False for a root key that has no hive here.
  bool Known() const { return known_; }
  const std::string& Path() const { return path_; }

  // The hive as it is on disk now: an empty hive when there is no file or
  // when it can't be read. Raises ERegistryException when the file is
  // damaged (or nests a key too deep).
  std::shared_ptr<const RegHive> Load() const;

  // True when this program can change the hive: its folder exists or can be
  // made, the lock can be taken there and an existing file may be replaced.
  bool CanWrite() const;

  // Reads the hive afresh under the lock and hands it to change; when change
  // returns true the result replaces the file. Raises ERegistryException when
  // the hive can't be locked, read or written; the file then stays as it was.
  void Update(const std::function<bool(RegHive&)>& change) const;

 private:
  bool EnsureFolder() const;
  int OpenLock() const;

  bool known_ = false;
  std::string folder_;
  std::string path_;
  std::string title_;
  unsigned fileMode_ = 0600;
  unsigned folderMode_ = 0700;
};

}  // namespace plat
