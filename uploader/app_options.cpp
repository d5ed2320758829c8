#include "uploader/app_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <variant>

#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "engine/shared_settings.h"
#include "platform/app_folder.h"
#include "platform/exception.h"
#include "platform/program_path.h"
#include "platform/registry.h"

std::string ProfilesDir = plat::AppFolder() + "/Profiles";
std::string UserProfileDir;
std::unique_ptr<TAppOptions> AppOptions;

namespace {

bool FolderExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One level only: the parent is expected to exist.
void CreateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    throw plat::Exception("Cannot create the folder " + path + ": " + std::strerror(errno));
  }
}

// The folder that holds a path: up to its last "/", without that "/"
// unless it is the root. Empty when the path names no folder.
std::string HoldingFolder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Nothing but blanks and control characters (what trimming removes).
bool IsBlank(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

std::string LastName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InAppFolder(const std::string& name) {
  std::string folder = plat::AppFolder();
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string DefaultLogFilename() {
  std::string name = plat::ProgramFileName();
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return plat::OwnAppFolder("Data") + "/" + name + ".ftp.log";
}

// The local date and time as days since 1899-12-30 with the time of day as
// the fraction.
double NowAsDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&t, &local);
  // Days from 1899-12-30 to the local civil date (proleptic Gregorian).
  auto daysFromCivil = [](int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;  // days since 1970-01-01
  };
  int days = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                           static_cast<unsigned>(local.tm_mday)) +
             25569;
  return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// A list is kept as its entries, each followed by CR LF. Reading splits at
// CR, LF and CR LF; a last line break makes no empty entry.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

// The kinds of stored value, and where each one lives in memory.
struct Flag {
  bool* place;
};
struct Number {
  std::int32_t* place;
};
struct Choice {  // a number of 0 to 2
  std::uint8_t* place;
};
struct Text {
  std::string* place;
};
struct Scrambled {
  std::string* place;
};
struct DateTime {
  double* place;
};
struct List {
  std::vector<std::string>* place;
};
using Place = std::variant<Flag, Number, Choice, Text, Scrambled, DateTime, List>;

struct Slot {
  const char* name;
  Place place;
};

// Every value of a set, in the order of reading.
std::vector<Slot> SlotsOf(TAppOptions& o) {
  return {
      {"Passive", Flag{&GlobalUsePassive}},
      {"Proxy", Flag{&GlobalUseProxy}},
      {"ProxyHost", Text{&GlobalProxyHost}},
      {"ProxyPort", Number{&GlobalProxyPort}},
      {"ProxyType", Choice{&GlobalProxyType}},
      {"ProxyAuth", Flag{&GlobalProxyAuth}},
      {"ProxyUser", Scrambled{&GlobalProxyUser}},
      {"ProxyPass", Scrambled{&GlobalProxyPass}},
      {"TimeOutValue", Number{&o.TimeOutValue}},
      {"AutoDial", Flag{&GlobalAutoDial}},
      {"DialEntry", Text{&GlobalDialEntry}},
      {"DialUser", Text{&GlobalDialUser}},
      {"DialPass", Scrambled{&GlobalDialPassword}},
      {"SynchColors", Flag{&o.SynchColors}},
      {"MultiUser", Flag{&o.MultiUser}},
      {"Installed", Flag{&o.Installed}},
      {"AutoExpand", Flag{&o.AutoExpand}},
      {"DisplayFTPMessage", Flag{&o.DisplayFTPMessage}},
      {"MaxLogSize", Number{&o.MaxLogSize}},
      {"EmailAddress", Text{&o.EmailAddress}},
      {"AutoReconnect", Flag{&o.AutoReconnect}},
      {"AutoResume", Flag{&o.AutoResume}},
      {"CheckForUpgrades", Flag{&o.CheckForUpgrades}},
      {"LastUpgradeCheck", DateTime{&o.LastUpgradeCheck}},
      {"ConfirmOverwrites", Flag{&GlobalConfirmOverwrites}},
      {"Cache Directories", Flag{&o.CacheDirectories}},
      {"Skip SplashScreen", Flag{&o.SkipSplashScreen}},
      {"DblClick Transfers", Flag{&o.DblClickTransfers}},
      {"ASCII filetypes", List{&AsciiFileTypes}},
      {"File Renaming", List{&o.FileRenaming}},
      {"Keep Connections", Flag{&o.KeepConnections}},
      {"CaseAdjustment", Choice{&o.CaseAdjustment}},
      {"Default Viewer", Text{&o.DefaultViewer}},
      {"Profile Path", Text{&GlobalProfilePath}},
      {"LogFilename", Text{&o.LogFilename}},
  };
}

// The order in which Save writes them.
const char* const kSaveOrder[] = {
    "Passive",           "Proxy",          "ProxyHost",         "ProxyPort",          "ProxyType",
    "ProxyAuth",         "ProxyUser",      "ProxyPass",         "TimeOutValue",       "AutoDial",
    "DialEntry",         "DialUser",       "DialPass",          "SynchColors",        "MultiUser",
    "Installed",         "AutoExpand",     "DisplayFTPMessage", "LogFilename",        "MaxLogSize",
    "EmailAddress",      "AutoReconnect",  "AutoResume",        "CheckForUpgrades",   "LastUpgradeCheck",
    "ConfirmOverwrites", "Cache Directories", "Skip SplashScreen", "DblClick Transfers", "ASCII filetypes",
    "File Renaming",     "Keep Connections", "CaseAdjustment",  "Default Viewer",     "Profile Path",
};

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Reads one value into its place; false (the place unchanged) when it is
// missing or of another kind. A missing text, too, keeps its default: read
// as empty it would turn "Default Viewer" of a new set into an empty text.
bool ReadSlot(const plat::TRegistry& reg, const Slot& slot) {
  try {
    if (!reg.ValueExists(slot.name)) return false;
    std::visit(Overloaded{
                   [&](Flag f) { *f.place = reg.ReadBool(slot.name); },
                   [&](Number n) { *n.place = reg.ReadInteger(slot.name); },
                   [&](Choice c) {
                     std::int32_t v = reg.ReadInteger(slot.name);
                     if (v >= 0 && v <= 2) *c.place = static_cast<std::uint8_t>(v);
                   },
                   [&](Text t) { *t.place = reg.ReadString(slot.name); },
                   [&](Scrambled s) { *s.place = ScrambleDecode(reg.ReadString(slot.name), ScrambleKey()); },
                   [&](DateTime d) { *d.place = reg.ReadDateTime(slot.name); },
                   [&](List l) { *l.place = SplitLines(reg.ReadString(slot.name)); },
               },
               slot.place);
  } catch (const plat::ERegistryException&) {
    return false;
  }
  return true;
}

void WriteSlot(plat::TRegistry& reg, const Slot& slot) {
  std::visit(Overloaded{
                 [&](Flag f) { reg.WriteBool(slot.name, *f.place); },
                 [&](Number n) { reg.WriteInteger(slot.name, *n.place); },
                 [&](Choice c) {
                   if (*c.place <= 2) reg.WriteInteger(slot.name, *c.place);
                 },
                 [&](Text t) { reg.WriteString(slot.name, *t.place); },
                 [&](Scrambled s) { reg.WriteString(slot.name, ScrambleEncode(*s.place, ScrambleKey())); },
                 [&](DateTime d) { reg.WriteDateTime(slot.name, *d.place); },
                 [&](List l) { reg.WriteString(slot.name, JoinLines(*l.place)); },
             },
             slot.place);
}

// Opens the set's key for reading and writing, creating it when missing:
// under HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER.
void OpenOptionsKey(plat::TRegistry& reg, const std::string& userName) {
  const std::string key = std::string(OptionsBaseKey) + "\\" + userName;
  reg.SetAccess(plat::KEY_ALL_ACCESS);
  for (plat::HKEY root : {plat::HKEY_LOCAL_MACHINE, plat::HKEY_CURRENT_USER}) {
    reg.SetRootKey(root);
    if (reg.OpenKey(key, true)) return;
  }
  // Reading on would take values from, and write the set into, the root.
  throw plat::ERegistryException("Cannot open or create the options key " + key);
}

}  // namespace

TAppOptions::TAppOptions(const std::string& AUserName) {
  UserName = AUserName.empty() ? "Default" : AUserName;
  // The user's profile folder is private to them. When the profiles
  // folder, or this name in it, is another user's (a program folder that
  // several users share), it lives in the user's own data folder instead.
  std::string profiles = ProfilesDir;
  if (!plat::IsOwnFolder(HoldingFolder(ProfilesDir), LastName(ProfilesDir) + "/" + UserName))
    profiles = plat::UserDataFolder() + "/" + LastName(ProfilesDir);
  if (!FolderExists(profiles)) CreateFolder(profiles);
  UserProfileDir = profiles + "/" + UserName;
  if (!FolderExists(UserProfileDir)) CreateFolder(UserProfileDir);
  GlobalProfilePath = UserProfileDir;
  SetDefaults();

  plat::TRegistry reg;
  OpenOptionsKey(reg, UserName);

  // Each value stands on its own: one that is missing or can't be read
  // keeps its default and the others are still read, so that the write-back
  // below stores what was read and completes the set.
  bool anyFailed = false;
  for (const Slot& slot : SlotsOf(*this)) {
    if (!ReadSlot(reg, slot)) anyFailed = true;
  }
  // A log file name that is missing or empty gets its default name, not
  // the program's folder.
  if (LogFilename.empty()) LogFilename = DefaultLogFilename();

  if (IsBlank(GlobalProfilePath)) {
    reg.WriteString("Profile Path", UserProfileDir);
    GlobalProfilePath = UserProfileDir;
  }
  if (anyFailed) Save();

  // Paths whose folder is gone move under the application folder, keeping
  // their last name; nothing is created and nothing is stored here.
  if (!FolderExists(HoldingFolder(GlobalProfilePath))) GlobalProfilePath = InAppFolder(LastName(GlobalProfilePath));
  if (!FolderExists(HoldingFolder(LogFilename))) {
    std::string name = LastName(LogFilename);
    LogFilename = name.empty() ? DefaultLogFilename() : InAppFolder(name);
  }
}

void TAppOptions::SetDefaults() {
  GlobalUsePassive = true;
  GlobalUseProxy = false;
  GlobalProxyHost.clear();
  GlobalProxyPort = 21;
  GlobalProxyType = 0;
  GlobalProxyAuth = false;
  GlobalProxyUser.clear();
  GlobalProxyPass.clear();
  TimeOutValue = 60;
  GlobalAutoDial = false;
  GlobalDialEntry.clear();
  GlobalDialUser.clear();
  GlobalDialPassword.clear();
  SynchColors = true;
  MultiUser = false;
  Installed = false;
  AutoExpand = true;
  DisplayFTPMessage = true;
  MaxLogSize = 100;
  EmailAddress.clear();
  AutoReconnect = true;
  AutoResume = true;
  CheckForUpgrades = true;
  LastUpgradeCheck = NowAsDateTime();
  // "ConfirmOverwrites" and "ASCII filetypes" have no default of their own:
  // the settings keep what they hold.
  CacheDirectories = true;
  SkipSplashScreen = false;
  DblClickTransfers = true;
  FileRenaming.clear();
  KeepConnections = true;
  CaseAdjustment = 0;
  DefaultViewer = "NotePad.exe";
  GlobalProfilePath = UserProfileDir;
  LogFilename = DefaultLogFilename();
}

void TAppOptions::Save() {
  plat::TRegistry reg;
  OpenOptionsKey(reg, UserName);
  std::vector<Slot> slots = SlotsOf(*this);
  // One change of the hive: a reader never finds half a set.
  reg.BeginUpdate();
  for (const char* name : kSaveOrder) {
    for (const Slot& slot : slots) {
      if (std::strcmp(slot.name, name) == 0) WriteSlot(reg, slot);
    }
  }
  reg.EndUpdate();
}

void OpenOptions(const std::string& AUserName) {
  if (AppOptions) return;
  AppOptions = std::make_unique<TAppOptions>(AUserName);
}

void CloseOptions() {
  // The options go even when hanging up fails.
  struct Free {
    ~Free() { AppOptions.reset(); }
  } free;
  HangUpIfDialed(false);
}
