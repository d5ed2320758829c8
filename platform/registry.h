#pragma once
// The registry as the program sees it: a registry object with a root key and
// one current key, reading and writing values of that key. The hives behind
// it are text files (platform/registry_store.h).
//
// Rules the callers rely on:
// - key paths are separated by "\"; a path that begins with "\" is taken
//   from the root, any other from the current key (from the root when no key
//   is open);
// - opening with write access fails (returns false) when the hive can't be
//   written, so a caller can fall back to another root key; opening with
//   creation allowed creates the missing keys;
// - a missing string value reads as an empty text; a missing value of any
//   other kind, or a value of another kind than asked for, raises
//   ERegistryException; an expandable string reads as a string, unexpanded;
// - string values keep every byte, zero bytes included;
// - every write goes to disk at once, under the hive's lock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_hive.h"
#include "platform/registry_store.h"

namespace plat {

// Access rights, as far as the registry object tells them apart: any of the
// set-value or create-subkey bits asks for write access.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

class TRegistry {
 public:
  // Root HKEY_CURRENT_USER, full access, no key open.
  TRegistry();
  explicit TRegistry(std::uint32_t access);
  ~TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  // Closes the current key.
  void SetRootKey(HKEY root);
  std::uint32_t Access() const { return access_; }
  void SetAccess(std::uint32_t access) { access_ = access; }

  // Makes the key current. False when it does not exist and may not or can
  // not be created, or when write access is asked for and the hive can't be
  // written; the key that was current stays current then. Raises
  // ERegistryException when the hive file is damaged.
  bool OpenKey(std::string_view key, bool canCreate);
  // Opens with read access only (and keeps that access for later opens).
  bool OpenKeyReadOnly(std::string_view key);
  // Creates the key (and its parents) without making it current.
  bool CreateKey(std::string_view key);
  void CloseKey();
  bool HasCurrentKey() const { return open_; }
  // The current key's path from the root, without a leading "\".
  std::string CurrentPath() const;

  bool KeyExists(std::string_view key) const;
  bool DeleteKey(std::string_view key);
  std::vector<std::string> GetKeyNames() const;

  bool ValueExists(std::string_view name) const;
  // rdUnknown when the value is missing.
  TRegDataType GetDataType(std::string_view name) const;
  std::vector<std::string> GetValueNames() const;
  bool DeleteValue(std::string_view name);

  std::string ReadString(std::string_view name) const;
  std::int32_t ReadInteger(std::string_view name) const;
  // Any non-zero number is True.
  bool ReadBool(std::string_view name) const;
  std::string ReadBinaryData(std::string_view name) const;
  // A binary value of exactly 8 bytes: the little-endian 64-bit floating
  // point date-time (days since 1899-12-30, the time as the fraction).
  double ReadDateTime(std::string_view name) const;

  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  void WriteBool(std::string_view name, bool value);
  void WriteBinaryData(std::string_view name, std::string_view data);
  void WriteDateTime(std::string_view name, double value);

  // Between BeginUpdate and the matching EndUpdate the writes above are
  // collected and reach the hive together, in one change under its lock, so
  // that a reader sees all of them or none. Reads of this object see them
  // at once. EndUpdate raises ERegistryException when they can't be written;
  // they are dropped then and the hive stays as it was.
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();

 private:
  struct PendingWrite {
    std::vector<std::string> path;
    RegValue value;
  };

  bool WriteAccess() const { return (access_ & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0; }
  std::vector<std::string> Resolve(std::string_view key) const;
  // The value of the current key as the hive holds it now, or false.
  bool LookUp(std::string_view name, RegValue& out) const;
  void WriteValue(std::string_view name, TRegDataType kind, std::string data);

  HKEY root_ = HKEY_CURRENT_USER;
  std::uint32_t access_ = KEY_ALL_ACCESS;
  bool open_ = false;
  // The open key's path; empty while no key is open (the root then stands in).
  std::vector<std::string> current_;
  int updateDepth_ = 0;
  std::vector<PendingWrite> pending_;
};

}  // namespace plat
