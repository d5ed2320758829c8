/*
 * Gives access to the keys and values of the hive that root_ selects, through a HiveFile made anew
 * for each operation. OpenKey sets current_, the path that value calls work on and that relative
 * key names are resolved against. While updateDepth_ is above zero, writes collect in pending_
 * with their own paths; the outermost EndUpdate applies them in one hive update, and LookUp
 * searches them first so that they can be read back before that. Opening, creating and deleting
 * report a refused or failed change as false, while a failed value write throws
 * ERegistryException.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace plat {

namespace {

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

[[noreturn]] void InvalidType(std::string_view name) {
  throw ERegistryException("Invalid data type for " + Quoted(name));
}

[[noreturn]] void NoData(std::string_view name) {
  throw ERegistryException("Failed to get data for " + Quoted(name));
}

// Changes the hive; a hive that can't be locked, read or written counts as
// the change not made.
bool TryUpdate(const HiveFile& hive, const std::function<bool(RegHive&)>& change) {
  try {
    hive.Update(change);
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}

bool MakeKey(const HiveFile& hive, const std::vector<std::string>& path) {
  // The result is true whenever Update doesn't throw, even if the key was there already; created
  // only tells Update whether the hive was changed.
  return TryUpdate(hive, [&](RegHive& h) {
    bool created = false;
    h.FindOrCreate(path, &created);
    return created;
  });
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(std::uint32_t access) : access_(access) {}

void TRegistry::SetRootKey(HKEY root) {
  // Collected writes belong to the hive they were made for.
  if (!pending_.empty()) throw ERegistryException("The root key can't change while writes are collected");
  // The current path was opened in the old hive and means nothing in the new one.
  CloseKey();
  root_ = root;
}

std::vector<std::string> TRegistry::Resolve(std::string_view key) const {
  std::vector<std::string> path;
  // A leading backslash makes the key start at the hive's root; otherwise its names are appended
  // to the current path.
  if (key.empty() || key.front() != '\\') path = current_;
  for (std::string& name : SplitKeyPath(key)) path.push_back(std::move(name));
  return path;
}

std::string TRegistry::CurrentPath() const {
  std::string out;
  for (const std::string& name : current_) {
    if (!out.empty()) out += '\\';
    out += name;
  }
  return out;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  HiveFile hive(root_);
  if (!hive.Known()) return false;
  // With write access, even an existing key opens only if its hive can be written.
  if (WriteAccess() && !hive.CanWrite()) return false;
  std::vector<std::string> path = Resolve(key);
  const bool exists = hive.Load()->Find(path) != nullptr;
  if (!exists && (!canCreate || !hive.CanWrite() || !MakeKey(hive, path))) return false;
  // The state changes only after every check has passed, so a failed call leaves the former key
  // current.
  open_ = true;
  current_ = std::move(path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  // The read-only access stays in force after this call, also when opening the key fails.
  access_ = KEY_READ;
  return OpenKey(key, false);
}

bool TRegistry::CreateKey(std::string_view key) {
  HiveFile hive(root_);
  if (!hive.Known() || !hive.CanWrite()) return false;
  return MakeKey(hive, Resolve(key));
}

void TRegistry::CloseKey() {
  open_ = false;
  current_.clear();
}

bool TRegistry::KeyExists(std::string_view key) const {
  HiveFile hive(root_);
  if (!hive.Known()) return false;
  return hive.Load()->Find(Resolve(key)) != nullptr;
}

bool TRegistry::DeleteKey(std::string_view key) {
  HiveFile hive(root_);
  std::vector<std::string> path = Resolve(key);
  // An empty path means the hive's root, which has no parent to be deleted from; this check also
  // has to come before path.back().
  if (!hive.Known() || !WriteAccess() || path.empty()) return false;
  bool deleted = false;
  std::string last = path.back();
  path.pop_back();
  auto change = [&](RegHive& h) {
    RegKey* parent = h.Find(path);
    deleted = parent && parent->DeleteSubKey(last);
    return deleted;
  };
  // Both parts are needed: the change may have set deleted before Update fails, and Update may
  // succeed with nothing found to delete.
  return TryUpdate(hive, change) && deleted;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  HiveFile hive(root_);
  if (!hive.Known()) return names;
  // The shared pointer keeps the loaded hive alive while key points into it.
  std::shared_ptr<const RegHive> loaded = hive.Load();
  if (const RegKey* key = loaded->Find(current_)) {
    for (const auto& sub : key->SubKeys()) names.push_back(sub->Name());
  }
  return names;
}

bool TRegistry::LookUp(std::string_view name, RegValue& out) const {
  // Newest first, so the last collected write of a name wins: after 1 and then 2 are written to
  // the same value, 2 is read. The sizes are compared before std::equal, which would otherwise run
  // past the end of a shorter path.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
    if (RegNamesEqual(it->value.Name, name) && it->path.size() == current_.size() &&
        std::equal(current_.begin(), current_.end(), it->path.begin(), RegNamesEqual)) {
      out = it->value;
      return true;
    }
  }
  HiveFile hive(root_);
  if (!hive.Known()) return false;
  std::shared_ptr<const RegHive> loaded = hive.Load();
  const RegKey* key = loaded->Find(current_);
  if (!key) return false;
  const RegValue* value = key->FindValue(name);
  if (!value) return false;
  out = *value;
  return true;
}

bool TRegistry::ValueExists(std::string_view name) const {
  RegValue v;
  return LookUp(name, v);
}

TRegDataType TRegistry::GetDataType(std::string_view name) const {
  RegValue v;
  return LookUp(name, v) ? v.Kind : rdUnknown;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  HiveFile hive(root_);
  if (!hive.Known()) return names;
  std::shared_ptr<const RegHive> loaded = hive.Load();
  if (const RegKey* key = loaded->Find(current_)) {
    for (const RegValue& v : key->Values()) names.push_back(v.Name);
  }
  return names;
}

bool TRegistry::DeleteValue(std::string_view name) {
  HiveFile hive(root_);
  if (!hive.Known() || !WriteAccess()) return false;
  bool deleted = false;
  auto change = [&](RegHive& h) {
    RegKey* key = h.Find(current_);
    deleted = key && key->DeleteValue(name);
    return deleted;
  };
  return TryUpdate(hive, change) && deleted;
}

std::string TRegistry::ReadString(std::string_view name) const {
  RegValue v;
  // A missing value reads as an empty string here, while the integer and binary readers throw for
  // it.
  if (!LookUp(name, v)) return std::string();
  if (v.Kind != rdString && v.Kind != rdExpandString) InvalidType(name);
  return v.Data;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) const {
  RegValue v;
  if (!LookUp(name, v)) NoData(name);
  if (v.Kind != rdInteger) InvalidType(name);
  // The stored 32 bits are taken as signed, so 0xFFFFFFFF reads as -1.
  return static_cast<std::int32_t>(BytesToDword(v.Data));
}

bool TRegistry::ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }

std::string TRegistry::ReadBinaryData(std::string_view name) const {
  RegValue v;
  if (!LookUp(name, v)) NoData(name);
  if (v.Kind != rdBinary) InvalidType(name);
  return v.Data;
}

double TRegistry::ReadDateTime(std::string_view name) const {
  std::string bytes = ReadBinaryData(name);
  if (bytes.size() != sizeof(double)) InvalidType(name);
  std::uint64_t bits = 0;
  // The lowest byte comes first, whatever the machine's byte order, matching WriteDateTime. The
  // cast to unsigned char stops bytes from 0x80 up from being sign-extended over the higher bits.
  for (std::size_t i = 0; i < 8; ++i) bits |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void TRegistry::WriteValue(std::string_view name, TRegDataType kind, std::string data) {
  HiveFile hive(root_);
  if (!hive.Known() || !WriteAccess()) throw ERegistryException("Failed to set data for " + Quoted(name));
  // The path is copied so that a collected write still goes to this key if another one is opened
  // before EndUpdate.
  std::vector<std::string> path = current_;
  if (updateDepth_ > 0) {
    pending_.push_back(PendingWrite{std::move(path), RegValue{std::string(name), kind, std::move(data)}});
    return;
  }
  try {
    hive.Update([&](RegHive& h) {
      h.FindOrCreate(path, nullptr)->SetValue(name, kind, std::move(data));
      return true;
    });
  } catch (const ERegistryException& e) {
    throw ERegistryException("Failed to set data for " + Quoted(name) + ": " + e.what());
  }
}

void TRegistry::EndUpdate() {
  // Only the call that brings the depth from 1 to 0 goes on; an inner or unmatched call does
  // nothing.
  if (updateDepth_ == 0 || --updateDepth_ > 0 || pending_.empty()) return;
  // The writes leave pending_ before the update runs. If it fails they are dropped, not retried by
  // a later EndUpdate, and SetRootKey is no longer blocked by them.
  std::vector<PendingWrite> writes = std::move(pending_);
  pending_.clear();
  HiveFile hive(root_);
  try {
    hive.Update([&](RegHive& h) {
      // Writes are applied in the order they were made, so a later one to the same value replaces
      // the earlier.
      for (PendingWrite& w : writes) {
        h.FindOrCreate(w.path, nullptr)->SetValue(w.value.Name, w.value.Kind, std::move(w.value.Data));
      }
      return true;
    });
  } catch (const ERegistryException& e) {
    // The message names the first collected value, whichever write caused the failure.
    throw ERegistryException("Failed to set data for " + Quoted(writes.front().value.Name) + ": " + e.what());
  }
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  WriteValue(name, rdString, std::string(value));
}

void TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
  WriteValue(name, rdExpandString, std::string(value));
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF, which ReadInteger turns
  // back into -1.
  WriteValue(name, rdInteger, DwordBytes(static_cast<std::uint32_t>(value)));
}

void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(std::string_view name, std::string_view data) {
  WriteValue(name, rdBinary, std::string(data));
}

void TRegistry::WriteDateTime(std::string_view name, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::string bytes(8, '\0');
  // Stores the double's bits lowest byte first: 1.0 is 0x3FF0000000000000, giving six zero bytes,
  // then F0 and 3F.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  WriteValue(name, rdBinary, std::move(bytes));
}

}  // namespace plat
