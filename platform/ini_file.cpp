#include "platform/ini_file.h"

namespace plat {

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripOneQuotePair(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    s.remove_prefix(1);
    s.remove_suffix(1);
  }
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t ProfileTextToInt(std::string_view text, std::int32_t defaultValue) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t v = 0;
    for (char c : text.substr(2)) {
      int d = HexDigit(c);
      if (d < 0) return defaultValue;
      v = v * 16 + static_cast<std::uint64_t>(d);
      if (v > 0xFFFFFFFFull) return defaultValue;
    }
    // Eight hexadecimal digits fill all 32 bits, the sign bit included.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size()) return defaultValue;
  std::int64_t v = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return defaultValue;
    v = v * 10 + (text[pos] - '0');
    if (v > 2147483648LL) return defaultValue;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return defaultValue;
  return static_cast<std::int32_t>(v);
}

TIniFile::TIniFile(std::string fileName, std::int64_t maxBytes) : fileName_(std::move(fileName)) {
  InputFileRead read = ReadInputFile(fileName_, maxBytes);
  fault_ = read.Fault;
  faultText_ = InputFileFaultText(read);
  // The private-profile service answers every value of a file it can't
  // read with its default.
  if (!read.Ok()) return;
  std::string text = std::move(read.Text);
  // A UTF-8 byte order mark would otherwise become part of the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  Section* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      std::size_t close = name.find(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      sections_.push_back(Section{std::string(TrimBlanks(name)), {}});
      current = &sections_.back();
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !current) continue;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    std::string_view value = TrimBlanks(line.substr(eq + 1));
    current->Entries.push_back(Entry{std::string(key), std::string(value)});
  }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_) {
    if (NamesEqual(s.Name, TrimBlanks(name))) return &s;
  }
  return nullptr;
}

const TIniFile::Entry* TIniFile::FindEntry(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  for (const Entry& e : s->Entries) {
    if (NamesEqual(e.Key, TrimBlanks(key))) return &e;
  }
  return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const Entry* e = FindEntry(section, key);
  if (!e) return std::string(defaultValue);
  std::string_view value = StripOneQuotePair(e->Value);
  if (value.size() > kMaxProfileValueLength) value = value.substr(0, kMaxProfileValueLength);
  return std::string(value);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
  if (!FindEntry(section, key)) return defaultValue;
  return ProfileTextToInt(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& fileName) {
  return TIniFile(fileName).ReadString(section, key, defaultValue);
}

}  // namespace plat
