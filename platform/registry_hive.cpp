#include "platform/registry_hive.h"

#include <algorithm>

namespace plat {

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHexByte(std::string& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0xF];
}

// Key names in a section header: a byte that would break the line, the
// brackets or the path (the "\" between names), or that is not plain ASCII,
// is written as %HH.
void AppendKeyName(std::string& out, std::string_view name) {
  for (char ch : name) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b >= 0x7F || ch == '%' || ch == '[' || ch == ']' || ch == '\\') {
      out += '%';
      AppendHexByte(out, b);
    } else {
      out += ch;
    }
  }
}

// Value names and string data: C-like escapes inside double quotes.
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b >= 0x7F) {
          out += "\\x";
          AppendHexByte(out, b);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

void AppendValue(std::string& out, const RegValue& v) {
  if (v.Name.empty()) {
    out += '@';
  } else {
    out += QuoteText(v.Name);
  }
  out += '=';
  switch (v.Kind) {
    case rdString:
      out += QuoteText(v.Data);
      break;
    case rdExpandString:
      out += "expand:";
      out += QuoteText(v.Data);
      break;
    case rdInteger: {
      std::uint32_t d = BytesToDword(v.Data);
      out += "dword:";
      for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(d >> shift) & 0xF];
      break;
    }
    case rdBinary:
    case rdUnknown:
      out += "hex:";
      for (std::size_t i = 0; i < v.Data.size(); ++i) {
        if (i) out += ',';
        AppendHexByte(out, static_cast<unsigned char>(v.Data[i]));
      }
      break;
  }
  out += '\n';
}

// A key gets a header when it holds values or has no sub keys; any other
// key is made again by the headers of the keys below it. So the text holds
// each path only where the hive needs it, not once per level above.
bool NeedsHeader(const RegKey& key, bool isRoot) {
  return !key.Values().empty() || (!isRoot && key.SubKeys().empty());
}

void AppendKey(std::string& out, const RegKey& key, const std::string& path, bool isRoot) {
  if (!NeedsHeader(key, isRoot)) return;
  out += "\n[";
  out += path;
  out += "]\n";
  for (const RegValue& v : key.Values()) AppendValue(out, v);
}

// Every key, parents before their sub keys and sub keys in their order,
// walked with a stack of its own: a hive may nest deeper than the call stack
// would allow.
void AppendTree(std::string& out, const RegKey& root) {
  struct Step {
    const RegKey* key;
    std::size_t nextSubKey;
    std::size_t parentPathLength;
  };
  std::string path;
  std::vector<Step> stack{{&root, 0, 0}};
  AppendKey(out, root, path, true);
  while (!stack.empty()) {
    Step& step = stack.back();
    if (step.nextSubKey == step.key->SubKeys().size()) {
      path.resize(step.parentPathLength);
      stack.pop_back();
      continue;
    }
    const RegKey& sub = *step.key->SubKeys()[step.nextSubKey++];
    std::size_t parentLength = path.size();
    if (stack.size() > 1) path += '\\';
    AppendKeyName(path, sub.Name());
    stack.push_back({&sub, 0, parentLength});
    AppendKey(out, sub, path, false);
  }
}

[[noreturn]] void TooDeep() {
  throw ERegistryException("A registry key can be nested at most " + std::to_string(kMaxRegKeyDepth) +
                           " levels deep");
}

// Reads the hive text line by line; every complaint names the line.
class HiveParser {
 public:
  HiveParser(std::string_view text, std::string_view fileName) : text_(text), fileName_(fileName) {}

  RegHive Run() {
    RegHive hive;
    RegKey* current = &hive.Root();
    std::size_t pos = 0;
    while (pos <= text_.size()) {
      std::size_t end = text_.find('\n', pos);
      if (end == std::string_view::npos) end = text_.size();
      ++lineNo_;
      std::string_view line = text_.substr(pos, end - pos);
      pos = end + 1;
      line = Trim(line);
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line[0] == '[') {
        if (line.back() != ']') Fail("a key header must end with ']'");
        current = OpenHeaderKey(hive, line.substr(1, line.size() - 2));
      } else {
        ParseValueLine(line, *current);
      }
    }
    return hive;
  }

 private:
  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw ERegistryException("The registry file " + std::string(fileName_) + " is damaged at line " +
                             std::to_string(lineNo_) + ": " + why);
  }

  // Walks from the root down the "\"-separated names of a header, making
  // the keys that are missing; empty names are skipped.
  RegKey* OpenHeaderKey(RegHive& hive, std::string_view path) const {
    RegKey* key = &hive.Root();
    std::size_t depth = 0;
    std::size_t pos = 0;
    while (pos <= path.size()) {
      std::size_t end = path.find('\\', pos);
      if (end == std::string_view::npos) end = path.size();
      if (end > pos) {
        if (++depth > kMaxRegKeyDepth) {
          Fail("a key is nested deeper than " + std::to_string(kMaxRegKeyDepth) + " levels");
        }
        key = key->FindOrAddSubKey(DecodeKeyName(path.substr(pos, end - pos)), nullptr);
      }
      pos = end + 1;
    }
    return key;
  }

  std::string DecodeKeyName(std::string_view raw) const {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        out += raw[i];
        continue;
      }
      if (i + 2 >= raw.size() || HexValue(raw[i + 1]) < 0 || HexValue(raw[i + 2]) < 0) {
        Fail("'%' in a key name must be followed by two hexadecimal digits");
      }
      out += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
      i += 2;
    }
    return out;
  }

  // Reads a quoted text at s[pos]; leaves pos after the closing quote.
  std::string ParseQuoted(std::string_view s, std::size_t& pos) const {
    if (pos >= s.size() || s[pos] != '"') Fail("a text must begin with '\"'");
    ++pos;
    std::string out;
    while (true) {
      if (pos >= s.size()) Fail("a text has no closing '\"'");
      char ch = s[pos++];
      if (ch == '"') return out;
      if (ch != '\\') {
        out += ch;
        continue;
      }
      if (pos >= s.size()) Fail("a text ends inside an escape");
      char e = s[pos++];
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'x': {
          if (pos + 1 >= s.size() || HexValue(s[pos]) < 0 || HexValue(s[pos + 1]) < 0) {
            Fail("'\\x' must be followed by two hexadecimal digits");
          }
          out += static_cast<char>(HexValue(s[pos]) * 16 + HexValue(s[pos + 1]));
          pos += 2;
          break;
        }
        default:
          Fail(std::string("unknown escape '\\") + e + "'");
      }
    }
  }

  void ParseValueLine(std::string_view line, RegKey& key) const {
    std::size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] == '"') {
      name = ParseQuoted(line, pos);
    } else {
      Fail("a line must be a key header, a value or a comment");
    }
    // Blanks around "=" are allowed for hand-edited files.
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') Fail("a value name must be followed by '='");
    std::string_view spec = Trim(line.substr(pos + 1));
    TRegDataType kind;
    std::string data;
    std::size_t after = 0;
    if (!spec.empty() && spec[0] == '"') {
      kind = rdString;
      data = ParseQuoted(spec, after);
    } else if (spec.substr(0, 7) == "expand:") {
      kind = rdExpandString;
      after = 7;
      data = ParseQuoted(spec, after);
    } else if (spec.substr(0, 6) == "dword:") {
      kind = rdInteger;
      after = 6;
      std::uint32_t d = 0;
      std::size_t digits = 0;
      while (after < spec.size() && HexValue(spec[after]) >= 0) {
        if (++digits > 8) Fail("a dword has at most 8 hexadecimal digits");
        d = d * 16 + static_cast<std::uint32_t>(HexValue(spec[after++]));
      }
      if (digits == 0) Fail("a dword needs hexadecimal digits");
      data = DwordBytes(d);
    } else if (spec.substr(0, 4) == "hex:") {
      kind = rdBinary;
      after = 4;
      while (after < spec.size() && HexValue(spec[after]) >= 0) {
        if (after + 1 >= spec.size() || HexValue(spec[after + 1]) < 0) Fail("a byte needs two hexadecimal digits");
        data += static_cast<char>(HexValue(spec[after]) * 16 + HexValue(spec[after + 1]));
        after += 2;
        if (after < spec.size() && spec[after] == ',') {
          ++after;
          if (after >= spec.size() || HexValue(spec[after]) < 0) Fail("a ',' must be followed by a byte");
        }
      }
    } else {
      Fail("unknown value kind");
    }
    if (!Trim(spec.substr(after)).empty()) Fail("unexpected text after the value");
    key.SetValue(name, kind, std::move(data));
  }

  std::string_view text_;
  std::string_view fileName_;
  int lineNo_ = 0;
};

}  // namespace

bool RegNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::size_t RegNameIndex::FoldedHash::operator()(const std::string& s) const {
  // FNV-1a over the names with A-Z folded.
  std::uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(FoldCase(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

std::size_t RegNameIndex::Find(std::string_view name) const {
  auto it = table_->find(std::string(name));
  return it == table_->end() ? npos : it->second;
}

void RegNameIndex::Add(const std::string& name, std::size_t position) {
  if (!table_) table_ = std::make_unique<std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual>>();
  table_->emplace(name, position);
}

namespace {

template <typename List, typename NameOf>
std::size_t PositionOf(const List& list, const RegNameIndex& index, std::string_view name, NameOf nameOf) {
  if (index.Built()) return index.Find(name);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (RegNamesEqual(nameOf(list[i]), name)) return i;
  }
  return RegNameIndex::npos;
}

template <typename List, typename NameOf>
void NoteAdded(const List& list, RegNameIndex& index, NameOf nameOf) {
  if (index.Built()) {
    index.Add(nameOf(list.back()), list.size() - 1);
  } else if (list.size() > RegNameIndex::kShortList) {
    for (std::size_t i = 0; i < list.size(); ++i) index.Add(nameOf(list[i]), i);
  }
}

template <typename List, typename NameOf>
void Reindex(const List& list, RegNameIndex& index, NameOf nameOf) {
  index.Clear();
  if (list.size() <= RegNameIndex::kShortList) return;
  for (std::size_t i = 0; i < list.size(); ++i) index.Add(nameOf(list[i]), i);
}

const std::string& ValueName(const RegValue& v) { return v.Name; }
const std::string& KeyName(const std::unique_ptr<RegKey>& k) { return k->Name(); }

}  // namespace

RegKey::~RegKey() {
  // Each key taken off the list hands its own sub keys over first, so it is
  // freed with none left below it.
  std::vector<std::unique_ptr<RegKey>> pending = std::move(subKeys_);
  while (!pending.empty()) {
    std::unique_ptr<RegKey> key = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : key->subKeys_) pending.push_back(std::move(sub));
    key->subKeys_.clear();
  }
}

RegKey* RegKey::FindSubKey(std::string_view name) const {
  std::size_t pos = PositionOf(subKeys_, subKeyIndex_, name, KeyName);
  return pos == RegNameIndex::npos ? nullptr : subKeys_[pos].get();
}

RegKey* RegKey::FindOrAddSubKey(std::string_view name, bool* created) {
  if (RegKey* existing = FindSubKey(name)) return existing;
  subKeys_.push_back(std::make_unique<RegKey>(std::string(name)));
  NoteAdded(subKeys_, subKeyIndex_, KeyName);
  if (created) *created = true;
  return subKeys_.back().get();
}

const RegValue* RegKey::FindValue(std::string_view name) const {
  std::size_t pos = PositionOf(values_, valueIndex_, name, ValueName);
  return pos == RegNameIndex::npos ? nullptr : &values_[pos];
}

RegValue* RegKey::FindValue(std::string_view name) {
  return const_cast<RegValue*>(static_cast<const RegKey*>(this)->FindValue(name));
}

void RegKey::SetValue(std::string_view name, TRegDataType kind, std::string data) {
  if (RegValue* v = FindValue(name)) {
    v->Kind = kind;
    v->Data = std::move(data);
    return;
  }
  values_.push_back(RegValue{std::string(name), kind, std::move(data)});
  NoteAdded(values_, valueIndex_, ValueName);
}

bool RegKey::DeleteValue(std::string_view name) {
  std::size_t pos = PositionOf(values_, valueIndex_, name, ValueName);
  if (pos == RegNameIndex::npos) return false;
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(pos));
  Reindex(values_, valueIndex_, ValueName);
  return true;
}

bool RegKey::DeleteSubKey(std::string_view name) {
  std::size_t pos = PositionOf(subKeys_, subKeyIndex_, name, KeyName);
  if (pos == RegNameIndex::npos) return false;
  subKeys_.erase(subKeys_.begin() + static_cast<std::ptrdiff_t>(pos));
  Reindex(subKeys_, subKeyIndex_, KeyName);
  return true;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) names.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

RegKey* RegHive::Find(const std::vector<std::string>& path) const {
  const RegKey* key = &root_;
  for (const std::string& name : path) {
    if (name.empty()) continue;
    key = key->FindSubKey(name);
    if (!key) return nullptr;
  }
  return const_cast<RegKey*>(key);
}

RegKey* RegHive::FindOrCreate(const std::vector<std::string>& path, bool* created) {
  std::size_t depth = 0;
  for (const std::string& name : path) depth += name.empty() ? 0 : 1;
  if (depth > kMaxRegKeyDepth) TooDeep();
  RegKey* key = &root_;
  for (const std::string& name : path) {
    if (!name.empty()) key = key->FindOrAddSubKey(name, created);
  }
  return key;
}

std::string RegHive::ToText(std::string_view title) const {
  std::string out = "; ";
  out += title;
  out +=
      "\n; [key\\path] starts a key; \"name\"=\"text\", \"name\"=expand:\"text\", \"name\"=dword:0000002a,\n"
      "; \"name\"=hex:01,02; @ is the key's default value. Texts escape \\\\ \\\" \\r \\n \\t and \\xHH.\n";
  AppendTree(out, root_);
  return out;
}

RegHive RegHive::Parse(std::string_view text, std::string_view fileName) {
  return HiveParser(text, fileName).Run();
}

std::string DwordBytes(std::uint32_t value) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return b;
}

std::uint32_t BytesToDword(std::string_view bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return v;
}

}  // namespace plat
