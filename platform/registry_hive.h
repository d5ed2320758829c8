#pragma once
// One registry hive in memory: a tree of keys, each with its values, and
// the text form in which a hive is kept on disk.
//
// Key and value names compare without regard to ASCII letter case and keep
// the case they were created with. Values keep the order in which they were
// first written; keys the order in which they were created.
//
// Hive files come from outside the program, so nothing here recurses over
// the nesting of keys, names are found through an index once a key holds
// many, and reading and writing take time in proportion to the text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The deepest a key may be nested below its root key. A hive file with a
// deeper key counts as damaged, and no deeper key can be made.
inline constexpr std::size_t kMaxRegKeyDepth = 250000;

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

// Where each name of a list stands, by its name without letter case. A short
// list is searched from the front; the table is made once the list grows.
class RegNameIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static constexpr std::size_t kShortList = 8;

  bool Built() const { return table_ != nullptr; }
  // Where the name stands, or npos; only while Built().
  std::size_t Find(std::string_view name) const;
  // Builds the table if need be.
  void Add(const std::string& name, std::size_t position);
  void Clear() { table_.reset(); }

 private:
  struct FoldedHash {
    std::size_t operator()(const std::string& s) const;
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const { return RegNamesEqual(a, b); }
  };
  std::unique_ptr<std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual>> table_;
};

class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(std::string name) : name_(std::move(name)) {}
  // Frees the keys below without recursing, however deep they go.
  ~RegKey();
  RegKey(RegKey&&) = default;
  RegKey& operator=(RegKey&&) = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  const std::string& Name() const { return name_; }
  const std::vector<RegValue>& Values() const { return values_; }
  const std::vector<std::unique_ptr<RegKey>>& SubKeys() const { return subKeys_; }

  RegKey* FindSubKey(std::string_view name) const;
  // The sub key of that name, made when missing (*created then set).
  RegKey* FindOrAddSubKey(std::string_view name, bool* created);
  const RegValue* FindValue(std::string_view name) const;
  RegValue* FindValue(std::string_view name);
  // Replaces the data and kind of an existing value (keeping the case of
  // its name and its place) or appends a new one.
  void SetValue(std::string_view name, TRegDataType kind, std::string data);
  bool DeleteValue(std::string_view name);
  bool DeleteSubKey(std::string_view name);

 private:
  void ReindexValues();
  void ReindexSubKeys();

  std::string name_;
  std::vector<RegValue> values_;
  std::vector<std::unique_ptr<RegKey>> subKeys_;
  RegNameIndex valueIndex_;
  RegNameIndex subKeyIndex_;
};

// A key path split into its names; empty names (from doubled, leading or
// trailing backslashes) are dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);

class RegHive {
 public:
  RegHive() = default;

  RegKey& Root() { return root_; }
  const RegKey& Root() const { return root_; }

  // The key at the path, or nullptr. Empty names in the path are skipped.
  RegKey* Find(const std::vector<std::string>& path) const;
  // The key at the path, created with every missing parent. *created tells
  // whether anything was added. Raises ERegistryException when the path is
  // deeper than kMaxRegKeyDepth.
  RegKey* FindOrCreate(const std::vector<std::string>& path, bool* created);

  // The text form; Parse(ToText()) gives the same hive back.
  std::string ToText(std::string_view title) const;
  // Raises ERegistryException naming the line when the text is damaged or
  // nests a key deeper than kMaxRegKeyDepth.
  static RegHive Parse(std::string_view text, std::string_view fileName);

 private:
  RegKey root_;
};

// DWORD values as stored bytes and back.
std::string DwordBytes(std::uint32_t value);
std::uint32_t BytesToDword(std::string_view bytes);

}  // namespace plat
