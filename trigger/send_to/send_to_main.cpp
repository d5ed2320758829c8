// harbor-send-to: installs a Send-To entry for one site profile (a trigger
// copy, the ".j4m" association and the file managers' entries), or with
// --uninstall removes what it installed.
#include <iostream>
#include <string>
#include <vector>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/app_folder.h"
#include "trigger/send_to_install.h"

namespace {

constexpr const char* kProgram = "harbor-send-to";

constexpr const char* kUsage =
    "usage: harbor-send-to [--name NAME] [--uploader PROGRAM] [--trigger PROGRAM] [--icon FILE] PROFILE.j4m\n"
    "       harbor-send-to --uninstall (--name NAME | PROFILE.j4m)\n"
    "  --name NAME          the name the file managers show (default: the profile's file name)\n"
    "  --uploader PROGRAM   the uploader \".j4m\" files open with (default: the one built here)\n"
    "  --trigger PROGRAM    the trigger program to copy (default: the one built here)\n"
    "  --icon FILE          the icon the entries show (default: the one beside the programs built here;\n"
    "                       an empty FILE: none)\n"
    "The entries go below $XDG_DATA_HOME (default ~/.local/share), the association into the\n"
    "user's classes hive ($HARBOR_HKCR_DIR, else $XDG_CONFIG_HOME/Harborline).\n";

int UsageError(const std::string& Message) {
  std::cerr << kProgram << ": " << Message << '\n' << kUsage;
  return 2;
}

std::string NameFromProfile(const std::string& Path) {
  std::string name = Path.substr(Path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The path made absolute against the current folder; symbolic links stay.
std::string Absolute(const std::string& Path) {
  if (Path.empty() || Path[0] == '/') return Path;
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return Path;
  std::string folder = here;
  std::string rest = Path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return (folder == "/" ? "" : folder) + "/" + rest;
}

}  // namespace

int main(int argc, char** argv) {
  TSendToSetup setup;
  setup.Uploader = HARBOR_UPLOADER_PROGRAM;
  setup.Trigger = HARBOR_TRIGGER_PROGRAM;
  setup.Icon = HARBOR_ICON_FILE;
  bool uninstall = false;
  std::string profile;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& slot) {
      if (i + 1 >= args.size()) return false;
      slot = args[++i];
      return true;
    };
    bool ok = true;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--name") ok = value(setup.Name);
    else if (a == "--uploader") ok = value(setup.Uploader);
    else if (a == "--trigger") ok = value(setup.Trigger);
    else if (a == "--icon") ok = value(setup.Icon);
    else if (a == "--uninstall") uninstall = true;
    else if (a.rfind("--", 0) == 0) return UsageError("unknown option " + a);
    else if (profile.empty()) profile = a;
    else return UsageError("more than one profile named: " + profile + " and " + a);
    if (!ok) return UsageError(a + " needs a value");
  }
  if (profile.empty() && (!uninstall || setup.Name.empty())) return UsageError("no profile named");
  if (setup.Name.empty()) setup.Name = NameFromProfile(profile);
  setup.Profile = Absolute(profile);
  setup.Uploader = Absolute(setup.Uploader);
  setup.Icon = Absolute(setup.Icon);
  setup.DataHome = plat::UserDataHome();

  const std::string problem =
      uninstall ? UninstallSendTo(setup.DataHome, setup.Name, std::cout) : InstallSendTo(setup, std::cout);
  if (!problem.empty()) {
    std::cerr << kProgram << ": " << problem << '\n';
    return 1;
  }
  if (!uninstall)
    std::cout << "installed \"Send to " << setup.Name << "\"; the file managers offer it for selected files\n";
  return 0;
}
