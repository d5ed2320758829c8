#include "engine/shared_settings.h"

#include "engine/orvex.h"
#include "platform/exception.h"
#include "platform/message_loop.h"
#include "platform/text_case.h"

namespace {

constexpr char kQuote = '"';

plat::HWND OwnerWindow(plat::TComponent* Owner) {
  auto* windowed = dynamic_cast<TWindowedControl*>(Owner);
  return windowed ? windowed->Handle() : 0;
}

bool AskedYes(const std::string& text) { return GlobalConfirmQuestion && GlobalConfirmQuestion(text); }

// Sends the end-of-dial message however the dial ends, so that an owner
// window that shows the dial in progress always hears the end of it.
struct DialingEndsGuard {
  plat::HWND window;
  ~DialingEndsGuard() {
    if (window) plat::SendMessage(window, DialingEndsMessage, 0, 0);
  }
};

// The folder part of a DOS path: up to and including the last '\' or ':',
// then a final '\' dropped unless it is the first character or follows
// another '\' or a ':'.
std::string DosFolderPart(const std::string& path) {
  std::size_t last = path.find_last_of("\\:");
  if (last == std::string::npos) return {};
  std::string folder = path.substr(0, last + 1);
  if (folder.size() > 1 && folder.back() == '\\') {
    char before = folder[folder.size() - 2];
    if (before != '\\' && before != ':') folder.pop_back();
  }
  return folder;
}

}  // namespace

void SharedSettingsStartUp() {
  DialingStartsMessage = plat::RegisterWindowMessage("Vell4_DialingStarts");
  DialingEndsMessage = plat::RegisterWindowMessage("Vell4_DialingEnds");
  ShowProgressMessage = plat::RegisterWindowMessage("Vell4_ShowProgress");
  HideProgressMessage = plat::RegisterWindowMessage("Vell4_HideProgress");
  AsciiFileTypes.clear();
  GlobalDialUp = std::make_unique<TDialUp>();
  GlobalDialUp->SetLanguage(English);
}

void SharedSettingsShutDown() {
  AsciiFileTypes.clear();
  GlobalDialUp.reset();
  for (std::string* value : {&GlobalDialEntry, &GlobalDialUser, &GlobalDialPassword, &GlobalProfilePath,
                             &GlobalProxyUser, &GlobalProxyPass, &GlobalProxyHost})
    value->clear();
}

void ApplyProxySettings(TOrvex* Engine) {
  Engine->ProxyType = proxyNone;
  if (!GlobalUseProxy) return;
  Engine->ProxyServer = GlobalProxyHost;
  Engine->ProxyPort = GlobalProxyPort;
  switch (GlobalProxyType) {
    case 0: Engine->ProxyType = proxyOpen; break;
    case 1: Engine->ProxyType = proxySite; break;
    case 2: Engine->ProxyType = proxyHost; break;
    case 3: Engine->ProxyType = proxyUserSite; break;
    case 4: Engine->ProxyType = proxyHostUser; break;
    default: break;
  }
  if (GlobalProxyAuth) {
    Engine->ProxyUsername = GlobalProxyUser;
    Engine->ProxyPassword = GlobalProxyPass;
  } else {
    Engine->ProxyUsername.clear();
    Engine->ProxyPassword.clear();
  }
}

void DialIfNeeded(plat::TComponent* Owner, bool Silent) {
  // Installed first: on a machine without the service nothing below may
  // raise, since every connect and reconnection comes through here.
  if (!GlobalDialUp || !GlobalDialUp->Installed() || !GlobalAutoDial) return;
  try {
    if (GlobalDialUp->IsConnected()) return;
  } catch (const plat::Exception&) {
    return;  // a service that cannot tell counts as none
  }
  GlobalDialUp->SetDialMode(dmSync);
  if (!Silent) {
    std::string text = std::string("You are not connected to the Internet.") + "\r\r" + "Do you want to connect to " +
                       kQuote + GlobalDialEntry + kQuote + " ?";
    if (!AskedYes(text)) return;
  }
  GlobalDialUp->SetEntry(GlobalDialEntry);
  GlobalDialUp->SetUsername(GlobalDialUser);
  GlobalDialUp->SetPassword(GlobalDialPassword);
  {
    plat::HWND window = OwnerWindow(Owner);
    if (window) plat::SendMessage(window, DialingStartsMessage, 0, 0);
    DialingEndsGuard ends{window};
    GlobalDialUp->Dial();  // the outcome is judged by what is connected afterwards
  }
  if (GlobalDialUp->IsConnected()) {
    GlobalDialedByUs = true;
  } else {
    throw plat::Exception(std::string("Unable to connect to ") + kQuote + GlobalDialEntry + kQuote + ".");
  }
}

void HangUpIfDialed(bool Silent) {
  if (!GlobalDialedByUs || !GlobalDialUp || !GlobalDialUp->Installed() || !GlobalDialUp->IsConnected() ||
      !GlobalAutoDial)
    return;
  if (!Silent) {
    std::string text = std::string("Do you want to close the connection to ") + kQuote + GlobalDialEntry + kQuote + " ?";
    if (!AskedYes(text)) return;
  }
  if (Silent)
    GlobalDialUp->HangUpAll();
  else
    GlobalDialUp->HangUp();
}

std::string UnixSetTrailingSlash(const std::string& Path, bool Add) {
  std::string result = Path;
  if (!result.empty() && result.back() == '/') result.pop_back();
  if (Add) result += '/';
  return result;
}

std::string UnixToDosPath(const std::string& Path) {
  std::string result = Path;
  for (char& c : result)
    if (c == '/') c = '\\';
  return result;
}

std::string DosToUnixPath(const std::string& Path) {
  std::string result = Path;
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::string UnixExtractFilePath(const std::string& Path) {
  return UnixSetTrailingSlash(DosToUnixPath(DosFolderPart(UnixToDosPath(Path))), false);
}

std::string UnixExtractFileName(const std::string& Path) {
  std::size_t last = Path.find_last_of("/:");
  return last == std::string::npos ? Path : Path.substr(last + 1);
}

std::string AdjustNameCase(const std::string& Path, bool UseSecondSet) {
  bool hasFolder = Path.find('/') != std::string::npos;
  std::string name = hasFolder ? UnixExtractFileName(Path) : Path;
  bool lower = UseSecondSet ? GlobalLowerCase2 : GlobalLowerCase1;
  bool upper = UseSecondSet ? GlobalUpperCase2 : GlobalUpperCase1;
  if (lower)
    name = plat::AnsiLowerCase(name);
  else if (upper)
    name = plat::AnsiUpperCase(name);
  return hasFolder ? UnixExtractFilePath(Path) + "/" + name : name;
}
