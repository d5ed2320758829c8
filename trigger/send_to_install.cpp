#include "trigger/send_to_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "platform/input_file.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/whole_file.h"
#include "trigger/kestrin.h"
#include "trigger/shell_ext.h"
#include "trigger/trigger_copy.h"

namespace {

constexpr const char* kIdPrefix = "harborline-sendto-";
constexpr const char* kManifestEnd = ".installed";
// What all entries share: the folders the installations made and whether
// they registered the association.
constexpr const char* kSharedManifest = "shared.installed";
constexpr std::size_t kMaxName = 100;
// The classes hive as it was before the first installation changed it, and
// as the last one left it.
constexpr const char* kHiveBefore = "classes-hive.before";
constexpr const char* kHiveAfter = "classes-hive.after";
constexpr const char* kMimeCache = "mimeinfo.cache";

bool HasControl(const std::string& Text) {
  return std::any_of(Text.begin(), Text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
  });
}

std::string SendToFolder(const std::string& DataHome) { return DataHome + "/Harborline/SendTo"; }
std::string ManifestPath(const std::string& DataHome, const std::string& Name) {
  return SendToFolder(DataHome) + "/" + SendToId(Name) + kManifestEnd;
}
std::string SharedManifestPath(const std::string& DataHome) { return SendToFolder(DataHome) + "/" + kSharedManifest; }

bool Exists(const std::string& Path) {
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0;
}

std::string SystemError(const std::string& What) { return What + ": " + std::strerror(errno); }

// The files an installation reads back: its own lists, the classes hive and
// the notes of it, the desktop's type lists. Each is far smaller than this;
// a larger one, or one that is no plain file, counts as unreadable and is
// never written over unseen.
constexpr std::int64_t kMaxReadBackBytes = plat::kMaxHiveFileBytes;

plat::InputFileRead ReadBack(const std::string& Path) { return plat::ReadInputFile(Path, kMaxReadBackBytes); }

bool ReadText(const std::string& Path, std::string& Text) {
  plat::InputFileRead read = ReadBack(Path);
  if (!read.Ok()) return false;
  Text = std::move(read.Text);
  return true;
}

using TManifestLines = std::vector<std::pair<std::string, std::string>>;

// Lines "word path" of a manifest's text.
TManifestLines ManifestLines(const std::string& Text) {
  TManifestLines lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
    lines.emplace_back(line.substr(0, blank), line.substr(blank + 1));
  }
  return lines;
}

// The lines of the manifest Path; a missing file has none.
TManifestLines ReadManifest(const std::string& Path) {
  std::string text;
  ReadText(Path, text);
  return ManifestLines(text);
}

std::string WriteFileWhole(const std::string& Path, const std::string& Text, unsigned Mode) {
  return plat::WriteWholeFile(Path, Text, Mode).Error;
}

// mkdir -p, noting each folder it made.
std::string MakeFolders(const std::string& Folder, std::vector<std::string>& Made) {
  for (std::size_t at = 1; at <= Folder.size(); ++at) {
    if (at < Folder.size() && Folder[at] != '/') continue;
    const std::string part = Folder.substr(0, at);
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return part + " is not a folder.";
      continue;
    }
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return SystemError("Cannot make the folder " + part);
    Made.push_back(part);
  }
  return std::string();
}

std::string FolderOf(const std::string& Path) { return Path.substr(0, Path.rfind('/')); }

// The entry manifests in the SendTo folder, the shared one left out.
std::vector<std::string> EntryManifests(const std::string& DataHome) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(SendToFolder(DataHome).c_str());
  if (!dir) return found;
  const std::string end = kManifestEnd;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind(kIdPrefix, 0) == 0 && name.size() > end.size() &&
        name.compare(name.size() - end.size(), end.size(), end) == 0)
      found.push_back(name);
  }
  ::closedir(dir);
  return found;
}

// The default value of a key, read without creating anything.
std::optional<std::string> ReadDefault(const std::string& Key) {
  plat::TRegistry reg(plat::KEY_READ);
  reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(Key)) return std::nullopt;
  return reg.ReadString("");
}

std::string OpenCommandFor(const std::string& Uploader) { return "\"" + Uploader + "\" \"%1\""; }

std::string WriteAssociation(const std::string& Uploader) {
  try {
    plat::TRegistry reg;
    reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
    const std::string type = std::string("\\") + kProfileTypeName;
    const std::pair<std::string, std::string> values[] = {
        {std::string("\\") + ProfileFileType, kProfileTypeName},
        {type, kProfileTypeDescription},
        {type + "\\DefaultIcon", Uploader + ",0"},
        {type + "\\Shell\\Open\\Command", OpenCommandFor(Uploader)},
    };
    for (const auto& [key, value] : values) {
      if (!reg.OpenKey(key, true)) return "Cannot write the key " + key + " of the classes hive.";
      reg.WriteString("", value);
    }
  } catch (const std::exception& e) {
    return std::string("Cannot write the classes hive: ") + e.what();
  }
  return std::string();
}

void RemoveAssociation(const std::string& Uploader, std::ostream& Report) {
  if (RegisteredProfileProgram() != Uploader) {
    Report << "left the \"" << ProfileFileType << "\" association: it names another program now\n";
    return;
  }
  plat::TRegistry reg;
  reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
  reg.DeleteKey(std::string("\\") + ProfileFileType);
  reg.DeleteKey(std::string("\\") + kProfileTypeName);
  Report << "removed the \"" << ProfileFileType << "\" association\n";
}

std::string DesktopText(const std::string& Text) {
  std::string out;
  for (char c : Text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

std::string ShellQuoted(const std::string& Text) {
  std::string out = "'";
  for (char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Removes the files of one entry's manifest, then the manifest.
void RemoveEntryFiles(const std::string& Manifest, std::ostream& Report) {
  for (const auto& [word, path] : ReadManifest(Manifest)) {
    if (word != "file") continue;
    if (::unlink(path.c_str()) == 0) Report << "removed " << path << '\n';
  }
  ::unlink(Manifest.c_str());
}

// Lines of the shared manifest with that word.
std::vector<std::string> SharedValues(const TManifestLines& Lines, const std::string& Word) {
  std::vector<std::string> values;
  for (const auto& [word, value] : Lines)
    if (word == Word) values.push_back(value);
  return values;
}

// ----- The desktop database of the applications folder -----

std::string ApplicationsFolder(const std::string& DataHome) { return DataHome + "/applications"; }

// Runs update-desktop-database on Folder; false when it is not installed or
// fails.
bool UpdateDesktopDatabase(const std::string& Folder) {
  const plat::ProgramStart start = plat::StartProgram("update-desktop-database", {Folder});
  if (!start.Started) return false;
  int status = 0;
  while (::waitpid(start.Pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HasDesktopEntries(const std::string& Folder) {
  DIR* dir = ::opendir(Folder.c_str());
  if (!dir) return false;
  bool found = false;
  const std::string end = ".desktop";
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) found = true;
  }
  ::closedir(dir);
  return found;
}

// After writing the entry: GIO and KDE find an application for a MIME type
// through the cache of its folder, so the entry is offered only once the
// cache lists it. A cache made here is noted in Shared.
void ListInDesktopDatabase(const std::string& DataHome, std::string& Shared, std::ostream& Report) {
  const std::string folder = ApplicationsFolder(DataHome);
  const std::string cache = folder + "/" + kMimeCache;
  const bool had = Exists(cache);
  if (!UpdateDesktopDatabase(folder)) {
    Report << "could not run update-desktop-database on " << folder
           << " (package desktop-file-utils): \"Open With\" offers the entry once the desktop database is updated\n";
    return;
  }
  if (!had && Exists(cache)) Shared += "mimecache " + cache + "\n";
  Report << "updated the desktop database " << cache << '\n';
}

// After removing an entry: a cache made by the installations goes when no
// other entry is left in the folder; otherwise it is written again without
// the entry.
void UnlistFromDesktopDatabase(const std::string& DataHome, std::ostream& Report) {
  const std::string folder = ApplicationsFolder(DataHome);
  const std::string cache = folder + "/" + kMimeCache;
  if (!Exists(cache)) return;
  const auto madeBy = SharedValues(ReadManifest(SharedManifestPath(DataHome)), "mimecache");
  const bool made = std::find(madeBy.begin(), madeBy.end(), cache) != madeBy.end();
  const bool updated = HasDesktopEntries(folder) && UpdateDesktopDatabase(folder);
  // A cache of ours that would now list no type at all goes.
  std::string text;
  if (made && (!updated || (ReadText(cache, text) && text.find('=') == std::string::npos))) {
    if (::unlink(cache.c_str()) == 0) Report << "removed " << cache << '\n';
    return;
  }
  if (updated) Report << "updated the desktop database " << cache << '\n';
}

// ----- The classes hive as it was -----

std::string HiveNotePath(const std::string& DataHome, const char* Name) { return SendToFolder(DataHome) + "/" + Name; }

// What the classes hive, its lock and its folders are before the first
// change of the installations, as lines of the shared manifest; nothing
// when an earlier installation noted it already.
std::string NoteHiveBefore(const std::string& DataHome, const std::string& SharedText, std::string& Problem) {
  const TManifestLines lines = ManifestLines(SharedText);
  if (!SharedValues(lines, "hive-new").empty() || !SharedValues(lines, "hive-old").empty()) return std::string();
  const plat::HiveFile hive(plat::HKEY_CLASSES_ROOT);
  if (!hive.Known()) return std::string();
  const std::string path = hive.Path();
  std::string noted;
  const std::string folder = FolderOf(path);
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    if (!Exists(folder.substr(0, at))) noted += "hive-folder " + folder.substr(0, at) + "\n";
  }
  if (!Exists(path + ".lock")) noted += "hive-lock " + path + ".lock\n";
  if (!Exists(path)) return noted + "hive-new " + path + "\n";
  const plat::InputFileRead read = ReadBack(path);
  if (!read.Ok()) {
    Problem = "Cannot read the classes hive " + path + ": " + plat::InputFileFaultReason(read);
    return std::string();
  }
  Problem = WriteFileWhole(HiveNotePath(DataHome, kHiveBefore), read.Text, 0600);
  return Problem.empty() ? noted + "hive-old " + path + "\n" : std::string();
}

// The hive as this installation leaves it, to know at the uninstallation
// whether anyone changed it since.
void NoteHiveAfter(const std::string& DataHome) {
  std::string text;
  if (ReadText(plat::HiveFile(plat::HKEY_CLASSES_ROOT).Path(), text))
    WriteFileWhole(HiveNotePath(DataHome, kHiveAfter), text, 0600);
}

bool SameHive(const std::string& A, const std::string& B) {
  try {
    return plat::RegHive::Parse(A, "a").ToText("") == plat::RegHive::Parse(B, "b").ToText("");
  } catch (const std::exception&) {
    return false;
  }
}

bool EmptyHive(const std::string& Text) {
  try {
    const plat::RegHive hive = plat::RegHive::Parse(Text, "hive");
    return hive.Root().SubKeys().empty() && hive.Root().Values().empty();
  } catch (const std::exception&) {
    return false;
  }
}

// Under the hive's lock, as its writers take it: Change gets the hive's text
// (false when there is no file) and returns what to do with the file.
enum class THiveStep { keep, remove, write };
bool ChangeHiveFile(const std::string& Path,
                    const std::function<THiveStep(bool Exists, const std::string& Text, std::string& NewText)>& Change,
                    THiveStep& Done) {
  Done = THiveStep::keep;
  const int lock = ::open((Path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (lock < 0) return false;
  struct stat lockStat {};
  if (::fstat(lock, &lockStat) != 0 || !S_ISREG(lockStat.st_mode)) {
    ::close(lock);
    return false;
  }
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lock);
      return false;
    }
  }
  const plat::InputFileRead read = ReadBack(Path);
  const bool exists = read.Ok();
  std::string newText;
  bool ok = true;
  Done = Change(exists, read.Text, newText);
  if (Done == THiveStep::remove) {
    ok = ::unlink(Path.c_str()) == 0;
  } else if (Done == THiveStep::write) {
    // Whole or not at all, as the hive's writers write it, with the file's
    // former mode.
    ok = WriteFileWhole(Path, newText, exists ? (read.State.st_mode & 07777) : 0644).empty();
  }
  ::close(lock);
  if (!ok) Done = THiveStep::keep;
  return ok;
}

// With the last entry gone: the classes hive as it was before the first
// installation, when no one else has changed it since; otherwise the
// association alone goes (when it names the installations' uploader).
void RestoreHive(const std::string& DataHome, const TManifestLines& Lines, std::ostream& Report) {
  const auto made = SharedValues(Lines, "hive-new");
  const auto had = SharedValues(Lines, "hive-old");
  const auto associations = SharedValues(Lines, "association");
  const std::string path = !made.empty() ? made.front() : !had.empty() ? had.front() : std::string();
  std::string before, after;
  ReadText(HiveNotePath(DataHome, kHiveAfter), after);
  const bool haveBefore = ReadText(HiveNotePath(DataHome, kHiveBefore), before);
  ::unlink(HiveNotePath(DataHome, kHiveAfter).c_str());
  ::unlink(HiveNotePath(DataHome, kHiveBefore).c_str());
  THiveStep done = THiveStep::keep;
  if (!path.empty() && !after.empty() && (!made.empty() || haveBefore)) {
    ChangeHiveFile(path, [&](bool Exists, const std::string& Text, std::string& NewText) {
      if (!Exists || !SameHive(Text, after)) return THiveStep::keep;
      if (!made.empty()) return THiveStep::remove;
      NewText = before;
      return THiveStep::write;
    }, done);
  }
  if (done == THiveStep::remove) Report << "removed " << path << " (the classes hive it made)\n";
  if (done == THiveStep::write) Report << "restored " << path << " as it was before the installation\n";
  if (done == THiveStep::keep) {
    if (!path.empty() && !after.empty()) Report << "the classes hive changed since the installation: only the association is taken back\n";
    for (const std::string& uploader : associations) RemoveAssociation(uploader, Report);
    if (!made.empty()) {
      ChangeHiveFile(path, [](bool Exists, const std::string& Text, std::string&) {
        return Exists && EmptyHive(Text) ? THiveStep::remove : THiveStep::keep;
      }, done);
      if (done == THiveStep::remove) Report << "removed " << path << " (left empty)\n";
    }
  }
  // The lock and the folders it needed go when the hive they served is gone
  // or back as it was.
  if (done == THiveStep::keep) return;
  for (const std::string& lock : SharedValues(Lines, "hive-lock"))
    if (::unlink(lock.c_str()) == 0) Report << "removed " << lock << '\n';
  const auto folders = SharedValues(Lines, "hive-folder");
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    if (::rmdir(it->c_str()) == 0) Report << "removed " << *it << "/\n";
}

// With the last entry gone: the classes hive as it was and the folders
// that the installations made.
void RemoveShared(const std::string& DataHome, std::ostream& Report) {
  const std::string shared = SharedManifestPath(DataHome);
  TManifestLines lines;
  if (Exists(shared)) {
    const plat::InputFileRead read = ReadBack(shared);
    if (!read.Ok()) {
      // Not this program's list, or not one it can read: what it would
      // take back is unknown, and the file stays.
      Report << "left " << shared << ": " << plat::InputFileFaultReason(read) << '\n';
      return;
    }
    lines = ManifestLines(read.Text);
  }
  RestoreHive(DataHome, lines, Report);
  ::unlink(shared.c_str());
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->first == "folder" && ::rmdir(it->second.c_str()) == 0) Report << "removed " << it->second << "/\n";
}

}  // namespace

std::string SendToNameProblem(const std::string& Name) {
  if (Name.empty()) return "The entry's name is empty.";
  if (Name.size() > kMaxName) return "The entry's name is longer than " + std::to_string(kMaxName) + " bytes.";
  if (HasControl(Name)) return "The entry's name holds a control character.";
  if (Name.find('/') != std::string::npos) return "The entry's name holds a \"/\".";
  return std::string();
}

std::string SendToId(const std::string& Name) {
  std::string id;
  for (unsigned char c : Name) {
    if (std::isalnum(c) && c < 128) {
      id += static_cast<char>(std::tolower(c));
    } else if (!id.empty() && id.back() != '-') {
      id += '-';
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return kIdPrefix + (id.empty() ? std::string("site") : id);
}

std::string SendToCopyPath(const std::string& DataHome, const std::string& Name) {
  return SendToFolder(DataHome) + "/" + SendToId(Name);
}

std::string DesktopExecProgram(const std::string& Program) {
  std::string quoted = "\"";
  for (char c : Program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) value += c == '%' ? std::string("%%") : std::string(1, c);
  return DesktopText(value);
}

std::vector<std::string> SendToMimeTypes(const std::string& DataHome, const std::string& DataDirs) {
  // Folders, devices and the like are not uploaded; "message" and
  // "multipart" name no files.
  static const char* const kFileMediaTypes[] = {"application", "audio", "font", "image", "model", "text", "video"};
  std::vector<std::string> types{"application/octet-stream"};
  std::set<std::string> seen(types.begin(), types.end());
  auto add = [&](const std::string& Type) {
    const std::size_t slash = Type.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == Type.size()) return;
    for (unsigned char c : Type)
      if (!(std::isalnum(c) || c == '/' || c == '.' || c == '+' || c == '-' || c == '_') || c >= 128) return;
    const std::string media = Type.substr(0, slash);
    if (std::none_of(std::begin(kFileMediaTypes), std::end(kFileMediaTypes),
                     [&](const char* m) { return media == m; }))
      return;
    if (seen.insert(Type).second) types.push_back(Type);
  };
  for (const char* common : {"text/plain", "image/jpeg", "image/png", "application/pdf", "application/zip"}) add(common);
  std::vector<std::string> folders{DataHome};
  std::string dirs = DataDirs.empty() ? std::string("/usr/local/share:/usr/share") : DataDirs;
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t colon = dirs.find(':', from);
    if (colon == std::string::npos) colon = dirs.size();
    if (colon > from) folders.push_back(dirs.substr(from, colon - from));
    from = colon + 1;
  }
  for (const std::string& folder : folders) {
    if (folder.empty() || folder[0] != '/') continue;
    std::string text;
    ReadText(folder + "/mime/types", text);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) add(line);
  }
  return types;
}

std::vector<TSendToFile> SendToEntryFiles(const TSendToSetup& Setup, const std::string& Copy) {
  const std::string id = SendToId(Setup.Name);
  const std::string home = Setup.DataHome;
  const std::string label = DesktopText("Send to " + Setup.Name);
  const std::string comment = DesktopText("Upload the files to " + Setup.Name + " by FTP");
  const std::string exec = "Exec=" + DesktopExecProgram(Copy) + " %F\n";
  // An absolute icon path serves every file manager without an icon theme.
  const std::string icon = Setup.Icon.empty() ? std::string() : "Icon=" + DesktopText(Setup.Icon) + "\n";
  const char* xdgDirs = ::getenv("XDG_DATA_DIRS");
  std::string mimeTypes;
  for (const std::string& type : SendToMimeTypes(home, xdgDirs ? xdgDirs : "")) mimeTypes += type + ";";
  // NoDisplay keeps it out of the application menus; "Open With" lists it
  // all the same.
  const std::string desktop = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + label +
                              "\nComment=" + comment + "\n" + exec + icon +
                              "Terminal=false\nNoDisplay=true\nMimeType=" + mimeTypes + "\n"
                              "Categories=Network;FileTransfer;\n";
  const std::string thunar = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + DesktopText(Setup.Name) +
                             "\nComment=" + comment + "\n" + exec + icon;
  // KDE counts every file as application/octet-stream; an application
  // entry with actions is what the service menus are read as.
  const std::string dolphin = "[Desktop Entry]\nType=Application\nName=" + label + "\n" + exec + icon +
                              "MimeType=application/octet-stream;\nActions=send;\n"
                              "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n[Desktop Action send]\nName=" +
                              label + "\n" + exec + icon;
  const std::string nemo = "[Nemo Action]\nName=" + label + "\nComment=" + comment + "\n" + exec +
                           (Setup.Icon.empty() ? std::string() : "Icon-Name=" + DesktopText(Setup.Icon) + "\n") +
                           "Selection=notnone\nExtensions=nodirs;\n";
  const std::string caja = "[Desktop Entry]\nType=Action\nName=" + label + "\nTooltip=" + comment + "\n" + icon +
                           "Profiles=files;\n\n[X-Action-Profile files]\nName=" + label + "\n" + exec +
                           "MimeTypes=all/allfiles;\nSelectionCount=>0\n";
  // Nautilus names the selected files relative to the folder it shows and
  // runs the script in that folder.
  const std::string script = "#!/bin/sh\n# Harborline Send-To entry for the site profile " + Setup.Profile +
                             "\nfor f do\n  case $f in\n    /*) ;;\n    *) f=$PWD/$f ;;\n  esac\n"
                             "  set -- \"$@\" \"$f\"\n  shift\ndone\nexec " +
                             ShellQuoted(Copy) + " \"$@\"\n";
  return {
      {home + "/applications/" + id + ".desktop", desktop, 0644},
      {home + "/Thunar/sendto/" + id + ".desktop", thunar, 0644},
      {home + "/nautilus/scripts/Send to " + Setup.Name, script, 0755},
      // Dolphin takes service menus of the user's folder only when executable.
      {home + "/kio/servicemenus/" + id + ".desktop", dolphin, 0755},
      {home + "/nemo/actions/" + id + ".nemo_action", nemo, 0644},
      {home + "/file-manager/actions/" + id + ".desktop", caja, 0644},
  };
}

std::string RegisteredProfileProgram() {
  try {
    std::optional<std::string> type = ReadDefault(std::string("\\") + ProfileFileType);
    if (!type || type->empty()) return std::string();
    const std::string key = "\\" + *type;
    std::optional<std::string> icon = ReadDefault(key + "\\DefaultIcon");
    ParseDefaultIcon(icon.value_or(""));  // raises when the trigger would stop here
    std::optional<std::string> command = ReadDefault(key + "\\Shell\\Open\\Command");
    std::string program, params;
    SplitOpenCommand(command.value_or(""), program, params);
    return program;
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string InstallSendTo(const TSendToSetup& Setup, std::ostream& Report) {
  std::string problem = SendToNameProblem(Setup.Name);
  if (!problem.empty()) return problem;
  if (Setup.DataHome.empty() || Setup.DataHome[0] != '/' || HasControl(Setup.DataHome))
    return "The data folder \"" + Setup.DataHome + "\" is not an absolute path without control characters.";
  if (Setup.Uploader.empty() || Setup.Uploader[0] != '/' || HasControl(Setup.Uploader) ||
      Setup.Uploader.find('"') != std::string::npos)
    return "The uploader \"" + Setup.Uploader + "\" is not an absolute path without double quotes or control characters.";
  if (::access(Setup.Uploader.c_str(), X_OK) != 0) return SystemError("The uploader " + Setup.Uploader + " can't be run");
  if (!Setup.Icon.empty()) {
    struct stat iconStat {};
    if (Setup.Icon[0] != '/' || HasControl(Setup.Icon) || ::stat(Setup.Icon.c_str(), &iconStat) != 0 ||
        !S_ISREG(iconStat.st_mode))
      return "The icon \"" + Setup.Icon + "\" is not a file named by an absolute path without control characters.";
  }
  problem = ProfileFieldProblem(Setup.Profile);
  if (!problem.empty()) return problem;
  struct stat st {};
  if (::stat(Setup.Profile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "The profile " + Setup.Profile + " is not a file (harbor-make-profile makes one).";

  const std::string copy = SendToCopyPath(Setup.DataHome, Setup.Name);
  const std::string manifest = ManifestPath(Setup.DataHome, Setup.Name);
  std::vector<TSendToFile> files = SendToEntryFiles(Setup, copy);
  files.insert(files.begin(), TSendToFile{copy, std::string(), 0755});

  // A file of the same name that an earlier installation of this entry did
  // not write is someone else's: nothing is written then.
  std::vector<std::string> ours;
  for (const auto& [word, path] : ReadManifest(manifest))
    if (word == "file") ours.push_back(path);
  for (const TSendToFile& f : files) {
    if (Exists(f.Path) && std::find(ours.begin(), ours.end(), f.Path) == ours.end())
      return f.Path + " exists already and was not written by this installer; nothing was installed.";
  }

  // What the earlier installation wrote and this one does not (a script
  // under another name) goes now.
  for (const std::string& path : ours) {
    if (std::none_of(files.begin(), files.end(), [&](const TSendToFile& f) { return f.Path == path; }))
      ::unlink(path.c_str());
  }

  std::vector<std::string> made;
  std::string shared;
  for (const TSendToFile& f : files) {
    problem = MakeFolders(FolderOf(f.Path), made);
    if (!problem.empty()) break;
  }
  for (const std::string& folder : made) shared += "folder " + folder + "\n";
  std::string list = "# Harborline Send-To entry \"" + Setup.Name + "\" for " + Setup.Profile + "\n";
  if (problem.empty()) problem = MakeTriggerCopy(Setup.Trigger, copy, Setup.Profile);
  if (problem.empty()) {
    Report << "wrote " << copy << " (trigger copy for " << Setup.Profile << ")\n";
    list += "file " + copy + "\n";
    for (std::size_t i = 1; i < files.size() && problem.empty(); ++i) {
      problem = WriteFileWhole(files[i].Path, files[i].Text, files[i].Mode);
      if (problem.empty()) {
        list += "file " + files[i].Path + "\n";
        Report << "wrote " << files[i].Path << '\n';
      }
    }
  }
  // The shared list is written again with this entry's lines added: one
  // that is there and can't be read would lose the others' lines.
  std::string sharedBefore;
  bool sharedKnown = true;
  if (Exists(SharedManifestPath(Setup.DataHome))) {
    plat::InputFileRead read = ReadBack(SharedManifestPath(Setup.DataHome));
    sharedKnown = read.Ok();
    sharedBefore = std::move(read.Text);
    if (!sharedKnown && problem.empty())
      problem = "Cannot read the list " + SharedManifestPath(Setup.DataHome) + ": " + plat::InputFileFaultReason(read);
  }
  if (problem.empty()) ListInDesktopDatabase(Setup.DataHome, shared, Report);
  if (problem.empty() && RegisteredProfileProgram() != Setup.Uploader) {
    const std::string before = RegisteredProfileProgram();
    shared += NoteHiveBefore(Setup.DataHome, sharedBefore + shared, problem);
    if (problem.empty()) problem = WriteAssociation(Setup.Uploader);
    if (problem.empty()) NoteHiveAfter(Setup.DataHome);
    if (problem.empty()) {
      if (before.empty()) {
        shared += "association " + Setup.Uploader + "\n";
      } else {
        Report << "replaced the \"" << ProfileFileType << "\" association, which named " << before << '\n';
      }
      Report << "registered \"" << ProfileFileType << "\" files to open with " << Setup.Uploader << '\n';
    }
  }
  // The lists are kept even after a failure, so that --uninstall can take
  // back what was written.
  std::string listed;
  if (!shared.empty() && sharedKnown)
    listed = WriteFileWhole(SharedManifestPath(Setup.DataHome), sharedBefore + shared, 0644);
  if (listed.empty()) listed = WriteFileWhole(manifest, list, 0644);
  if (problem.empty()) problem = listed;
  return problem;
}

std::string UninstallSendTo(const std::string& DataHome, const std::string& Name, std::ostream& Report) {
  std::string problem = SendToNameProblem(Name);
  if (!problem.empty()) return problem;
  const std::string manifest = ManifestPath(DataHome, Name);
  if (!Exists(manifest)) return "No Send-To entry \"" + Name + "\" is installed (no " + manifest + ").";
  RemoveEntryFiles(manifest, Report);
  UnlistFromDesktopDatabase(DataHome, Report);
  if (EntryManifests(DataHome).empty()) RemoveShared(DataHome, Report);
  return std::string();
}
