#pragma once
// One registry hive in memory: a tree of keys, each with its values, and
// the text form in which a hive is kept on disk.
//
// Key and value names compare without regard to ASCII letter case and keep
// the case they were created with. Values keep the order in which they were
// first written; keys the order in which they were created.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"

namespace plat {

// The value kinds the registry keeps (the class library's names).
enum TRegDataType { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

// Every failure of the registry: a value of the wrong kind, a value that
// can't be read or written, a damaged hive file.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// Letter case ignored for A-Z only; other bytes compare as they are.
bool RegNamesEqual(std::string_view a, std::string_view b);

struct RegValue {
  std::string Name;  // empty for the key's default (unnamed) value
  TRegDataType Kind = rdString;
  // The bytes of the value: the text of a string value (every byte, zero
  // bytes included, no terminator), 4 little-endian bytes of a DWORD, the
  // raw bytes of a binary value.
  std::string Data;
};

struct RegKey {
  std::string Name;
  std::vector<RegValue> Values;
  std::vector<std::unique_ptr<RegKey>> SubKeys;

  RegKey* FindSubKey(std::string_view name) const;
  RegKey* AddSubKey(std::string_view name);
  const RegValue* FindValue(std::string_view name) const;
  RegValue* FindValue(std::string_view name);
  // Replaces the data and kind of an existing value (keeping the case of
  // its name and its place) or appends a new one.
  void SetValue(std::string_view name, TRegDataType kind, std::string data);
  bool DeleteValue(std::string_view name);
  bool DeleteSubKey(std::string_view name);
};

// A key path split into its names; empty names (from doubled, leading or
// trailing backslashes) are dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);

class RegHive {
 public:
  RegHive() = default;

  RegKey& Root() { return root_; }
  const RegKey& Root() const { return root_; }

  // The key at the path, or nullptr.
  RegKey* Find(const std::vector<std::string>& path) const;
  // The key at the path, created with every missing parent. *created tells
  // whether anything was added.
  RegKey* FindOrCreate(const std::vector<std::string>& path, bool* created);

  // The text form; Parse(ToText()) gives the same hive back.
  std::string ToText(std::string_view title) const;
  // Raises ERegistryException naming the line when the text is damaged.
  static RegHive Parse(std::string_view text, std::string_view fileName);

 private:
  RegKey root_;
};

// DWORD values as stored bytes and back.
std::string DwordBytes(std::uint32_t value);
std::uint32_t BytesToDword(std::string_view bytes);

}  // namespace plat
