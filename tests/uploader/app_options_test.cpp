// The options store: the 35 values with their kinds and defaults, the
// write-back of a damaged set that keeps what was read, the fallback from
// the system hive to the user's, lists, scrambled values and paths.
#include "uploader/app_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "engine/shared_settings.h"
#include "platform/exception.h"
#include "platform/program_path.h"
#include "platform/registry.h"
#include "tests/dialup/fake_ras_fixture.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;
using plat::TRegistry;

const std::string kSetKey = std::string(OptionsBaseKey) + "\\Default";

enum class Kind { Bool, Int, Choice, Text, Scrambled, DateTime, List };

std::vector<std::string> SplitBars(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::size_t pos = 0;
  while (true) {
    std::size_t bar = s.find('|', pos);
    out.push_back(s.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
    if (bar == std::string::npos) return out;
    pos = bar + 1;
  }
}

std::string JoinBars(const std::vector<std::string>& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "|" : "") + v[i];
  return out;
}

std::string B(bool b) { return b ? "1" : "0"; }
std::string D(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", d);
  return buf;
}

// One value of the set: how it is stored, its default, a stored value
// unlike the default, and where the program holds it (as a text).
struct OptionCase {
  const char* name;
  Kind kind;
  std::function<std::string()> defaultValue;
  std::function<std::string()> storedValue;
  std::function<std::string(const TAppOptions&)> held;
};

class AppOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "harbor-opt-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    app_ = (dir_ / "app").string();
    // The application object makes Data before the options are read.
    fs::create_directories(app_ + "/Data");
    ::setenv("HARBOR_HKLM_DIR", (dir_ / "system").c_str(), 1);
    ::setenv("HARBOR_HKCU_DIR", (dir_ / "user").c_str(), 1);
    ::setenv("HARBOR_HKCR_DIR", (dir_ / "classes").c_str(), 1);
    ::setenv("HARBORLINE_APP_FOLDER", app_.c_str(), 1);
    plat::SetProgramFilePath(app_ + "/Ferrimo");
    ProfilesDir = app_ + "/Profiles";
    ResetSettings();
  }
  void TearDown() override {
    AppOptions.reset();
    ResetSettings();
    plat::SetProgramFilePath("");
    for (const char* v : {"HARBOR_HKLM_DIR", "HARBOR_HKCU_DIR", "HARBOR_HKCR_DIR", "HARBORLINE_APP_FOLDER"}) {
      ::unsetenv(v);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The settings as the program starts.
  static void ResetSettings() {
    AsciiFileTypes.clear();
    GlobalAutoDial = false;
    GlobalDialEntry.clear();
    GlobalDialUser.clear();
    GlobalDialPassword.clear();
    GlobalUsePassive = false;
    GlobalConfirmOverwrites = false;
    GlobalUseProxy = false;
    GlobalProfilePath.clear();
    GlobalProxyUser.clear();
    GlobalProxyPass.clear();
    GlobalProxyHost.clear();
    GlobalProxyPort = 0;
    GlobalProxyType = 0;
    GlobalProxyAuth = false;
  }

  void Fresh() {
    TearDown();
    SetUp();
  }

  void BlockSystemHive() {
    std::ofstream(dir_ / "blocker") << "not a folder";
    ::setenv("HARBOR_HKLM_DIR", (dir_ / "blocker" / "system").c_str(), 1);
  }

  std::vector<OptionCase> Cases() const {
    const std::string app = app_;
    const std::string tmp = dir_.string();
    auto c = [](const char* v) { return [v] { return std::string(v); }; };
    return {
        {"Passive", Kind::Bool, c("1"), c("0"), [](auto&) { return B(GlobalUsePassive); }},
        {"Proxy", Kind::Bool, c("0"), c("1"), [](auto&) { return B(GlobalUseProxy); }},
        {"ProxyHost", Kind::Text, c(""), c("fw.example.com"), [](auto&) { return GlobalProxyHost; }},
        {"ProxyPort", Kind::Int, c("21"), c("8021"), [](auto&) { return std::to_string(GlobalProxyPort); }},
        {"ProxyType", Kind::Choice, c("0"), c("2"), [](auto&) { return std::to_string(GlobalProxyType); }},
        {"ProxyAuth", Kind::Bool, c("0"), c("1"), [](auto&) { return B(GlobalProxyAuth); }},
        {"ProxyUser", Kind::Scrambled, c(""), c("fwuser"), [](auto&) { return GlobalProxyUser; }},
        {"ProxyPass", Kind::Scrambled, c(""), c("fw\xe9pass"), [](auto&) { return GlobalProxyPass; }},
        {"TimeOutValue", Kind::Int, c("60"), c("-3"), [](auto& o) { return std::to_string(o.TimeOutValue); }},
        {"AutoDial", Kind::Bool, c("0"), c("1"), [](auto&) { return B(GlobalAutoDial); }},
        {"DialEntry", Kind::Text, c(""), c("My ISP"), [](auto&) { return GlobalDialEntry; }},
        {"DialUser", Kind::Text, c(""), c("dialer"), [](auto&) { return GlobalDialUser; }},
        {"DialPass", Kind::Scrambled, c(""), c("d1al"), [](auto&) { return GlobalDialPassword; }},
        {"SynchColors", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.SynchColors); }},
        {"MultiUser", Kind::Bool, c("0"), c("1"), [](auto& o) { return B(o.MultiUser); }},
        {"Installed", Kind::Bool, c("0"), c("1"), [](auto& o) { return B(o.Installed); }},
        {"AutoExpand", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.AutoExpand); }},
        {"DisplayFTPMessage", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.DisplayFTPMessage); }},
        {"MaxLogSize", Kind::Int, c("100"), c("250"), [](auto& o) { return std::to_string(o.MaxLogSize); }},
        {"EmailAddress", Kind::Text, c(""), c("me@example.com"), [](auto& o) { return o.EmailAddress; }},
        {"AutoReconnect", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.AutoReconnect); }},
        {"AutoResume", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.AutoResume); }},
        {"CheckForUpgrades", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.CheckForUpgrades); }},
        // The default is the moment of creation: checked apart.
        {"LastUpgradeCheck", Kind::DateTime, c("now"), c("36526.500000"), [](auto& o) { return D(o.LastUpgradeCheck); }},
        {"ConfirmOverwrites", Kind::Bool, c("0"), c("1"), [](auto&) { return B(GlobalConfirmOverwrites); }},
        {"Cache Directories", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.CacheDirectories); }},
        {"Skip SplashScreen", Kind::Bool, c("0"), c("1"), [](auto& o) { return B(o.SkipSplashScreen); }},
        {"DblClick Transfers", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.DblClickTransfers); }},
        {"ASCII filetypes", Kind::List, c(""), c(".txt|.htm|.html"), [](auto&) { return JoinBars(AsciiFileTypes); }},
        {"File Renaming", Kind::List, c(""), c("a=b|c=d"), [](auto& o) { return JoinBars(o.FileRenaming); }},
        {"Keep Connections", Kind::Bool, c("1"), c("0"), [](auto& o) { return B(o.KeepConnections); }},
        {"CaseAdjustment", Kind::Choice, c("0"), c("1"), [](auto& o) { return std::to_string(o.CaseAdjustment); }},
        {"Default Viewer", Kind::Text, c("NotePad.exe"), c("less"), [](auto& o) { return o.DefaultViewer; }},
        {"Profile Path", Kind::Text, [app] { return app + "/Profiles/Default"; },
         [app] { return app + "/Profiles/Other"; }, [](auto&) { return GlobalProfilePath; }},
        {"LogFilename", Kind::Text, [app] { return app + "/Data/Ferrimo.ftp.log"; },
         [tmp] { return tmp + "/my.log"; }, [](auto& o) { return o.LogFilename; }},
    };
  }

  static void Store(TRegistry& reg, const OptionCase& c, const std::string& value) {
    switch (c.kind) {
      case Kind::Bool:
      case Kind::Int:
      case Kind::Choice: reg.WriteInteger(c.name, std::stoi(value)); break;
      case Kind::Text: reg.WriteString(c.name, value); break;
      case Kind::Scrambled: reg.WriteString(c.name, ScrambleEncode(value, ScrambleKey())); break;
      case Kind::DateTime: reg.WriteDateTime(c.name, std::stod(value)); break;
      case Kind::List: {
        std::string text;
        for (const std::string& line : SplitBars(value)) text += line + "\r\n";
        reg.WriteString(c.name, text);
        break;
      }
    }
  }

  static void StoreWrongKind(TRegistry& reg, const OptionCase& c) {
    switch (c.kind) {
      case Kind::Bool:
      case Kind::Int:
      case Kind::Choice: reg.WriteString(c.name, "1"); break;
      case Kind::DateTime: reg.WriteBinaryData(c.name, "1234"); break;  // 4 bytes, not 8
      case Kind::Text:
      case Kind::Scrambled:
      case Kind::List: reg.WriteInteger(c.name, 1); break;
    }
  }

  // Writes the set straight into a hive, every value but `skip`, which is
  // stored with the wrong kind when wrongKind is set.
  void StoreSet(plat::HKEY root, const std::string& skip = "", bool wrongKind = false) {
    TRegistry reg;
    reg.SetRootKey(root);
    ASSERT_TRUE(reg.OpenKey(kSetKey, true));
    reg.BeginUpdate();
    for (const OptionCase& c : Cases()) {
      if (c.name != skip) {
        Store(reg, c, c.storedValue());
      } else if (wrongKind) {
        StoreWrongKind(reg, c);
      }
    }
    reg.EndUpdate();
  }

  static bool NearNow(const std::string& text) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Compare the time of day only (minutes), which needs no calendar.
    double v = std::stod(text);
    double minutes = (v - std::floor(v)) * 24 * 60;
    double expected = local.tm_hour * 60 + local.tm_min + local.tm_sec / 60.0;
    double diff = std::fabs(minutes - expected);
    return v > 40000 && (diff < 2 || diff > 24 * 60 - 2);
  }

  void ExpectHeld(const TAppOptions& o, const std::string& defaulted) {
    for (const OptionCase& c : Cases()) {
      std::string expected = c.name == defaulted ? c.defaultValue() : c.storedValue();
      if (expected == "now") {
        EXPECT_TRUE(NearNow(c.held(o))) << c.name << " = " << c.held(o);
      } else {
        EXPECT_EQ(c.held(o), expected) << c.name;
      }
    }
  }

  fs::path dir_;
  std::string app_;
};

TEST_F(AppOptionsTest, ANewSetIsCreatedWithItsDefaults) {
  TAppOptions o("");
  EXPECT_EQ(o.UserName, "Default");
  for (const OptionCase& c : Cases()) {
    if (c.defaultValue() == "now") {
      EXPECT_TRUE(NearNow(c.held(o))) << c.name;
    } else {
      EXPECT_EQ(c.held(o), c.defaultValue()) << c.name;
    }
  }
  EXPECT_TRUE(fs::is_directory(app_ + "/Profiles"));
  EXPECT_TRUE(fs::is_directory(app_ + "/Profiles/Default"));
  EXPECT_EQ(UserProfileDir, app_ + "/Profiles/Default");

  TRegistry reg;
  reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kSetKey, false));
  EXPECT_EQ(reg.GetValueNames().size(), 35u);
  EXPECT_EQ(reg.ReadString("Profile Path"), app_ + "/Profiles/Default");
  EXPECT_EQ(reg.ReadString("Default Viewer"), "NotePad.exe");
  EXPECT_EQ(reg.ReadString("LogFilename"), app_ + "/Data/Ferrimo.ftp.log");
  EXPECT_EQ(reg.GetDataType("Passive"), plat::rdInteger);
  EXPECT_EQ(reg.GetDataType("LastUpgradeCheck"), plat::rdBinary);
  EXPECT_EQ(reg.GetDataType("ASCII filetypes"), plat::rdString);
}

TEST_F(AppOptionsTest, AStoredSetIsReadWhole) {
  StoreSet(plat::HKEY_LOCAL_MACHINE);
  TAppOptions o("Default");
  ExpectHeld(o, "");
}

// Mended: one missing value keeps its default alone; the values after it
// are still read, and the write-back keeps them.
TEST_F(AppOptionsTest, EveryValueMissing) {
  for (const OptionCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Fresh();
    StoreSet(plat::HKEY_LOCAL_MACHINE, c.name);
    {
      TAppOptions o("Default");
      ExpectHeld(o, c.name);
    }
    TRegistry reg;
    reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kSetKey, false));
    EXPECT_TRUE(reg.ValueExists(c.name)) << "the set is written back whole";
    ResetSettings();
    TAppOptions again("Default");
    if (c.defaultValue() != "now") {
      ExpectHeld(again, c.name);
    }
  }
}

TEST_F(AppOptionsTest, EveryValueOfTheWrongKind) {
  for (const OptionCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Fresh();
    StoreSet(plat::HKEY_LOCAL_MACHINE, c.name, true);
    {
      TAppOptions o("Default");
      ExpectHeld(o, c.name);
    }
    ResetSettings();
    TAppOptions again("Default");
    if (c.defaultValue() != "now") {
      ExpectHeld(again, c.name);
    }
  }
}

TEST_F(AppOptionsTest, AllValuesGoThroughSaveAndBack) {
  StoreSet(plat::HKEY_LOCAL_MACHINE);
  TAppOptions first("Default");
  {
    TRegistry reg;
    reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.DeleteKey(kSetKey));
  }
  first.Save();
  TRegistry reg;
  reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(kSetKey, false));
  const std::vector<std::string> saveOrder = {
      "Passive",          "Proxy",             "ProxyHost",         "ProxyPort",          "ProxyType",
      "ProxyAuth",        "ProxyUser",         "ProxyPass",         "TimeOutValue",       "AutoDial",
      "DialEntry",        "DialUser",          "DialPass",          "SynchColors",        "MultiUser",
      "Installed",        "AutoExpand",        "DisplayFTPMessage", "LogFilename",        "MaxLogSize",
      "EmailAddress",     "AutoReconnect",     "AutoResume",        "CheckForUpgrades",   "LastUpgradeCheck",
      "ConfirmOverwrites", "Cache Directories", "Skip SplashScreen", "DblClick Transfers", "ASCII filetypes",
      "File Renaming",    "Keep Connections",  "CaseAdjustment",    "Default Viewer",     "Profile Path"};
  EXPECT_EQ(reg.GetValueNames(), saveOrder);
  EXPECT_EQ(reg.ReadString("ASCII filetypes"), ".txt\r\n.htm\r\n.html\r\n");
  EXPECT_EQ(reg.ReadString("DialUser"), "dialer") << "stored plain";
  EXPECT_EQ(reg.ReadString("ProxyUser"), ScrambleEncode("fwuser", ScrambleKey()));
  ResetSettings();
  TAppOptions second("Default");
  ExpectHeld(second, "");
}

TEST_F(AppOptionsTest, TheSystemHiveIsUsedWhenWritableElseTheUsers) {
  struct Case {
    bool systemBlocked;
    plat::HKEY expected;
  };
  for (const Case& c : {Case{false, plat::HKEY_LOCAL_MACHINE}, Case{true, plat::HKEY_CURRENT_USER}}) {
    Fresh();
    if (c.systemBlocked) BlockSystemHive();
    TAppOptions o("Default");
    o.EmailAddress = "saved@example.com";
    o.Save();
    for (plat::HKEY root : {plat::HKEY_LOCAL_MACHINE, plat::HKEY_CURRENT_USER}) {
      TRegistry reg(plat::KEY_READ);
      reg.SetRootKey(root);
      EXPECT_EQ(reg.OpenKey(kSetKey, false), root == c.expected) << root;
      if (root == c.expected) {
        EXPECT_EQ(reg.ReadString("EmailAddress"), "saved@example.com");
      }
    }
  }
}

// A system hive that is no plain file or is far too large is neither
// waited on nor written over: the options go to the user's hive at once.
TEST_F(AppOptionsTest, ASystemHiveThatIsNoHiveFileIsLeftAndTheUsersIsUsed) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"link loop",
       [](const fs::path& p) {
         fs::create_symlink(p.string() + ".2", p);
         fs::create_symlink(p, p.string() + ".2");
       }},
      {"1 GiB", [](const fs::path& p) {
         std::ofstream(p) << "x";
         fs::resize_file(p, std::uintmax_t{1} << 30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    fs::create_directories(dir_ / "system");
    const fs::path hive = dir_ / "system" / "HKEY_LOCAL_MACHINE.hive";
    c.make(hive);
    const auto type = fs::symlink_status(hive).type();
    const auto start = std::chrono::steady_clock::now();
    {
      TAppOptions o("Default");
      o.EmailAddress = "saved@example.com";
      o.Save();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    TRegistry reg(plat::KEY_READ);
    reg.SetRootKey(plat::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kSetKey, false));
    EXPECT_EQ(reg.ReadString("EmailAddress"), "saved@example.com");
    EXPECT_EQ(fs::symlink_status(hive).type(), type);
    if (type == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(hive), std::uintmax_t{1} << 30);
    }
  }
}

TEST_F(AppOptionsTest, AStoredUserSetIsReadWhenTheSystemHiveIsBlocked) {
  StoreSet(plat::HKEY_CURRENT_USER);
  BlockSystemHive();
  TAppOptions o("Default");
  ExpectHeld(o, "");
}

TEST_F(AppOptionsTest, NoHiveWritableRaisesAndMakesNoOptions) {
  BlockSystemHive();
  std::ofstream(dir_ / "blocker2") << "x";
  ::setenv("HARBOR_HKCU_DIR", (dir_ / "blocker2" / "user").c_str(), 1);
  EXPECT_THROW(OpenOptions("Default"), plat::ERegistryException);
  EXPECT_EQ(AppOptions, nullptr);
}

TEST_F(AppOptionsTest, ListValuesSplitAtEveryLineBreak) {
  struct Case {
    std::string stored;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {".txt", {".txt"}},
      {".txt\r\n.htm|.html\r\n", {".txt", ".htm|.html"}},
      {".txt\n.htm\n", {".txt", ".htm"}},
      {".txt\r.htm\r", {".txt", ".htm"}},
      {".txt\r\n\r\n.htm", {".txt", "", ".htm"}},
      {".txt\n\r.htm", {".txt", "", ".htm"}},
      {"\r\n", {""}},
      {"a\0b\r\nc"s, {"a\0b"s, "c"}},
  };
  for (const Case& c : cases) {
    Fresh();
    StoreSet(plat::HKEY_LOCAL_MACHINE);
    {
      TRegistry reg;
      reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(reg.OpenKey(kSetKey, false));
      reg.WriteString("ASCII filetypes", c.stored);
      reg.WriteString("File Renaming", c.stored);
    }
    TAppOptions o("Default");
    EXPECT_EQ(AsciiFileTypes, c.lines) << testing::PrintToString(c.stored);
    EXPECT_EQ(o.FileRenaming, c.lines) << testing::PrintToString(c.stored);
  }
}

TEST_F(AppOptionsTest, AsciiFileTypesKeepTheirEntriesWhenTheValueIsMissing) {
  StoreSet(plat::HKEY_LOCAL_MACHINE, "ASCII filetypes");
  AsciiFileTypes = {".log"};
  GlobalConfirmOverwrites = true;
  {
    TRegistry reg;
    reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kSetKey, false));
    reg.DeleteValue("ConfirmOverwrites");
  }
  TAppOptions o("Default");
  EXPECT_EQ(AsciiFileTypes, std::vector<std::string>{".log"});
  EXPECT_TRUE(GlobalConfirmOverwrites) << "no default of its own";
}

TEST_F(AppOptionsTest, NumbersOutOfRangeAndBooleans) {
  struct Case {
    const char* name;
    std::int32_t stored;
    std::function<std::string(const TAppOptions&)> held;
    std::string expected;
  };
  const Case cases[] = {
      {"ProxyType", 3, [](auto&) { return std::to_string(GlobalProxyType); }, "0"},
      {"ProxyType", -1, [](auto&) { return std::to_string(GlobalProxyType); }, "0"},
      {"ProxyType", 1, [](auto&) { return std::to_string(GlobalProxyType); }, "1"},
      {"CaseAdjustment", 5, [](auto& o) { return std::to_string(o.CaseAdjustment); }, "0"},
      {"CaseAdjustment", 2, [](auto& o) { return std::to_string(o.CaseAdjustment); }, "2"},
      {"Proxy", 7, [](auto&) { return B(GlobalUseProxy); }, "1"},
      {"Proxy", -1, [](auto&) { return B(GlobalUseProxy); }, "1"},
      {"Passive", 0, [](auto&) { return B(GlobalUsePassive); }, "0"},
  };
  for (const Case& c : cases) {
    Fresh();
    StoreSet(plat::HKEY_LOCAL_MACHINE);
    {
      TRegistry reg;
      reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(reg.OpenKey(kSetKey, false));
      reg.WriteInteger(c.name, c.stored);
    }
    TAppOptions o("Default");
    EXPECT_EQ(c.held(o), c.expected) << c.name << " " << c.stored;
  }
}

TEST_F(AppOptionsTest, ProfilePathAndLogFilename) {
  struct Case {
    const char* what;
    const char* name;
    std::string stored;
    std::string held;
    std::string storedAfter;
  };
  auto cases = [](const std::string& app, const std::string& tmp) -> std::vector<Case> {
    return {
      {"blank profile path", "Profile Path", "   ", app + "/Profiles/Default", app + "/Profiles/Default"},
      {"profile path of tabs", "Profile Path", "\t \t", app + "/Profiles/Default", app + "/Profiles/Default"},
      {"empty profile path", "Profile Path", "", app + "/Profiles/Default", app + "/Profiles/Default"},
      {"profile path in a gone folder", "Profile Path", "/gone/away/Mine", app + "/Mine", "/gone/away/Mine"},
      {"profile path at the root", "Profile Path", "/Mine", "/Mine", "/Mine"},
      {"empty log file name", "LogFilename", "", app + "/Data/Ferrimo.ftp.log", ""},
      {"log file in a gone folder", "LogFilename", "/gone/x.log", app + "/x.log", "/gone/x.log"},
      {"log folder gone, no name", "LogFilename", "/gone/", app + "/Data/Ferrimo.ftp.log", "/gone/"},
      {"log file without a folder", "LogFilename", "x.log", app + "/x.log", "x.log"},
      {"log file in an existing folder", "LogFilename", tmp + "/y.log", tmp + "/y.log", tmp + "/y.log"},
    };
  };
  for (std::size_t i = 0; i < cases("", "").size(); ++i) {
    Fresh();
    const Case c = cases(app_, dir_.string())[i];
    SCOPED_TRACE(c.what);
    StoreSet(plat::HKEY_LOCAL_MACHINE);
    {
      TRegistry reg;
      reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
      ASSERT_TRUE(reg.OpenKey(kSetKey, false));
      reg.WriteString(c.name, c.stored);
    }
    TAppOptions o("Default");
    EXPECT_EQ(std::string(c.name) == "LogFilename" ? o.LogFilename : GlobalProfilePath, c.held);
    TRegistry reg;
    reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kSetKey, false));
    EXPECT_EQ(reg.ReadString(c.name), c.storedAfter) << "moved paths are not stored";
    EXPECT_FALSE(fs::exists("/gone"));
  }
}

// Mended: a scrambled value holding a zero byte comes back whole.
TEST_F(AppOptionsTest, ScrambledValuesKeepZeroBytes) {
  const std::string key = ScrambleKey();
  // The first byte that scrambles to zero is the high byte of the seed.
  const char zeroMaker = static_cast<char>(ScrambleSeed(KeyToHex(key)) >> 8);
  const std::vector<std::string> passwords = {std::string(1, zeroMaker) + "rest", "a\0b"s, "\xff\x80\x01"};
  for (const std::string& password : passwords) {
    Fresh();
    TAppOptions o("Default");
    GlobalProxyUser = password;
    GlobalProxyPass = password;
    GlobalDialPassword = password;
    o.Save();
    TRegistry reg(plat::KEY_READ);
    reg.SetRootKey(plat::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kSetKey, false));
    EXPECT_EQ(reg.ReadString("ProxyPass"), ScrambleEncode(password, key)) << "scrambled bytes, not hexadecimal";
    EXPECT_EQ(reg.ReadString("ProxyPass").size(), password.size());
    ResetSettings();
    TAppOptions again("Default");
    EXPECT_EQ(GlobalProxyUser, password);
    EXPECT_EQ(GlobalProxyPass, password);
    EXPECT_EQ(GlobalDialPassword, password);
  }
  EXPECT_EQ(ScrambleEncode(passwords[0], key)[0], '\0');
}

TEST_F(AppOptionsTest, OpenOptionsMakesOneObject) {
  OpenOptions("");
  ASSERT_NE(AppOptions, nullptr);
  EXPECT_EQ(AppOptions->UserName, "Default");
  TAppOptions* first = AppOptions.get();
  OpenOptions("Someone");
  EXPECT_EQ(AppOptions.get(), first);
  EXPECT_FALSE(fs::exists(app_ + "/Profiles/Someone"));
}

TEST_F(AppOptionsTest, AProfileFolderThatCannotBeMadeRaises) {
  std::ofstream(app_ + "/Profiles") << "a file, not a folder";
  EXPECT_THROW(OpenOptions("Default"), plat::Exception);
  EXPECT_EQ(AppOptions, nullptr);
}

TEST_F(AppOptionsTest, CloseOptionsAsksToHangUpWhatWasDialledThenFrees) {
  struct Case {
    const char* what;
    bool answer;
    bool questionRaises;
    std::size_t connectionsLeft;
  };
  const Case cases[] = {
      {"answered Yes", true, false, 0},
      {"answered No", false, false, 1},
      {"the question fails", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    FakeRas ras;  // outlives the dial-up component
    ras.SetEntries({"Home"});
    SharedSettingsStartUp();
    OpenOptions("Default");
    ASSERT_NE(AppOptions, nullptr);
    GlobalAutoDial = true;
    GlobalDialEntry = "Home";
    std::vector<std::string> questions;
    GlobalConfirmQuestion = [&](const std::string& text) {
      questions.push_back(text);
      return true;
    };
    DialIfNeeded(nullptr, false);
    ASSERT_TRUE(GlobalDialedByUs);
    ASSERT_EQ(ras.ConnectionCount(), 1u);

    questions.clear();
    GlobalConfirmQuestion = [&](const std::string& text) {
      questions.push_back(text);
      EXPECT_NE(AppOptions, nullptr) << "asked before the options go";
      if (c.questionRaises) throw plat::Exception("no answer");
      return c.answer;
    };
    if (c.questionRaises) {
      EXPECT_THROW(CloseOptions(), plat::Exception);
    } else {
      EXPECT_NO_THROW(CloseOptions());
    }
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to close the connection to \"Home\" ?"});
    EXPECT_EQ(ras.ConnectionCount(), c.connectionsLeft);
    EXPECT_EQ(AppOptions, nullptr);

    GlobalConfirmQuestion = nullptr;
    GlobalDialedByUs = false;
    SharedSettingsShutDown();
  }
}

TEST_F(AppOptionsTest, CloseOptionsWithoutADialAsksNothing) {
  bool asked = false;
  GlobalConfirmQuestion = [&](const std::string&) { return asked = true; };
  OpenOptions("Default");
  CloseOptions();
  EXPECT_EQ(AppOptions, nullptr);
  CloseOptions();  // nothing open
  EXPECT_FALSE(asked);
  GlobalConfirmQuestion = nullptr;
}

}  // namespace
