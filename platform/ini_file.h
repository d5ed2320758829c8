#pragma once
// Reading initialisation files (sections in square brackets, then lines of
// key=value), with the private-profile rules that site profiles are written
// against:
// - section and key names compare without regard to ASCII letter case;
// - blanks (spaces and tabs) around names and values are removed, and then
//   one pair of enclosing quotes (both ' or both ") around a value;
// - at most 2047 characters of a value count;
// - the first section of a name is the one searched, and in it the first
//   line of the key;
// - lines starting with ';' and lines without '=' hold nothing;
// - a missing file, section or key gives the default; so does a file that
//   is no plain file or is larger than the reader's bound (see
//   input_file.h), and the reader can tell why.
// The file is read once, when the object is made. Nothing here writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_file.h"

namespace plat {

// The longest value text a reader gets: the service's 2048-byte buffer less
// its terminating zero.
inline constexpr std::size_t kMaxProfileValueLength = 2047;

// The largest initialisation file read unless the reader sets its own bound.
inline constexpr std::int64_t kMaxIniFileBytes = std::int64_t{1} << 20;

class TIniFile {
 public:
  // A path without a folder is taken from the current folder. A file of
  // more than maxBytes bytes is not read.
  explicit TIniFile(std::string fileName, std::int64_t maxBytes = kMaxIniFileBytes);

  const std::string& FileName() const { return fileName_; }

  // Whether the file was read, and when not, why (InputFileFaultText).
  bool FileRead() const { return fault_ == InputFileFault::None; }
  InputFileFault Fault() const { return fault_; }
  const std::string& FaultText() const { return faultText_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // A text of more than two characters beginning with 0x or 0X is read as
  // hexadecimal (at most 32 bits), any other as a signed decimal 32-bit
  // number; anything else, or a missing key, gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  // ReadInteger with 0 or 1 as the default; any non-zero number is True.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string Key;
    std::string Value;
  };
  struct Section {
    std::string Name;
    std::vector<Entry> Entries;
  };

  const Section* FindSection(std::string_view name) const;
  const Entry* FindEntry(std::string_view section, std::string_view key) const;

  std::string fileName_;
  InputFileFault fault_ = InputFileFault::None;
  std::string faultText_;
  std::vector<Section> sections_;
};

// One value, as the private-profile service gives it.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName);

// The integer rule of TIniFile::ReadInteger on a text already read.
std::int32_t ProfileTextToInt(std::string_view text, std::int32_t defaultValue);

}  // namespace plat
