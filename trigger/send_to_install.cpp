#include "trigger/send_to_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/registry.h"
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

// Lines "word path" of a manifest; a missing file has none.
std::vector<std::pair<std::string, std::string>> ReadManifest(const std::string& Path) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::ifstream in(Path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
    lines.emplace_back(line.substr(0, blank), line.substr(blank + 1));
  }
  return lines;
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

// With the last entry gone: the association and the folders that the
// installations made.
void RemoveShared(const std::string& DataHome, std::ostream& Report) {
  const std::string shared = SharedManifestPath(DataHome);
  const auto lines = ReadManifest(shared);
  ::unlink(shared.c_str());
  for (const auto& [word, value] : lines)
    if (word == "association") RemoveAssociation(value, Report);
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

std::vector<TSendToFile> SendToEntryFiles(const TSendToSetup& Setup, const std::string& Copy) {
  const std::string id = SendToId(Setup.Name);
  const std::string home = Setup.DataHome;
  const std::string label = DesktopText("Send to " + Setup.Name);
  const std::string comment = DesktopText("Upload the files to " + Setup.Name + " by FTP");
  const std::string exec = "Exec=" + DesktopExecProgram(Copy) + " %F\n";
  const std::string desktop = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + label +
                              "\nComment=" + comment + "\n" + exec +
                              "Terminal=false\nNoDisplay=true\nMimeType=application/octet-stream;\n"
                              "Categories=Network;FileTransfer;\n";
  const std::string thunar = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + DesktopText(Setup.Name) +
                             "\nComment=" + comment + "\n" + exec;
  const std::string dolphin = "[Desktop Entry]\nType=Service\nMimeType=all/allfiles;\nActions=send;\n"
                              "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n[Desktop Action send]\nName=" +
                              label + "\n" + exec;
  const std::string nemo = "[Nemo Action]\nName=" + label + "\nComment=" + comment + "\n" + exec +
                           "Selection=notnone\nExtensions=nodirs;\n";
  const std::string caja = "[Desktop Entry]\nType=Action\nName=" + label + "\nTooltip=" + comment +
                           "\nProfiles=files;\n\n[X-Action-Profile files]\nName=" + label + "\n" + exec +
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
  if (problem.empty() && RegisteredProfileProgram() != Setup.Uploader) {
    const std::string before = RegisteredProfileProgram();
    problem = WriteAssociation(Setup.Uploader);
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
  if (!made.empty() || shared.find("association") != std::string::npos) {
    std::ifstream in(SharedManifestPath(Setup.DataHome));
    std::ostringstream old;
    old << in.rdbuf();
    listed = WriteFileWhole(SharedManifestPath(Setup.DataHome), old.str() + shared, 0644);
  }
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
  if (EntryManifests(DataHome).empty()) RemoveShared(DataHome, Report);
  return std::string();
}
