#include "components/site_profile.h"

#include "components/field_list.h"
#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "engine/shared_settings.h"
#include "platform/exception.h"
#include "platform/ini_file.h"

namespace {

std::size_t NamePartStart(const std::string& Path) {
  // Only "/" separates folders; "\\" is an ordinary character of a name.
  std::size_t last = Path.find_last_of('/');
  return last == std::string::npos ? 0 : last + 1;
}

}  // namespace

std::string LocalFileNamePart(const std::string& Path) { return Path.substr(NamePartStart(Path)); }

std::string LocalFileExtension(const std::string& Path) {
  std::size_t dot = Path.find_last_of('.');
  if (dot == std::string::npos || dot < NamePartStart(Path)) return std::string();
  return Path.substr(dot);
}

TSiteProfile ReadSiteProfile(const std::string& FileName) {
  const plat::TIniFile ini(FileName, kMaxSiteProfileBytes);
  TSiteProfile p;
  p.Host = ini.ReadString(kProfileSection, "Host", "");
  p.DefaultDirectory = TrimControlAndBlank(ini.ReadString(kProfileSection, "DefaultDirectory", ""));
  p.DefaultFolder = ini.ReadString(kProfileSection, "DefaultFolder", "");
  p.Port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(ini.ReadInteger(kProfileSection, "Port", 21)) & 0xFFFF);
  try {
    p.Password = DecodePassword(ini.ReadString(kProfileSection, "Password", ""), ScrambleKey());
  } catch (const std::exception&) {
    // The message would carry part of the stored text; the value counts as
    // missing instead, and the login asks for the password.
    p.Password.clear();
    p.PasswordUnreadable = true;
  }
  p.Username = ini.ReadString(kProfileSection, "Username", "");
  p.EIP = ini.ReadBool(kProfileSection, "EIP", false);
  p.ServerType = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ini.ReadInteger(kProfileSection, "ServerType", 0)) & 0xFF);
  p.ActiveOverrides = ini.ReadBool(kProfileSection, "ActiveOverrides", false);
  if (p.ActiveOverrides) p.OverrideProxy = ini.ReadBool(kProfileSection, "OverrideProxy", false);
  return p;
}

std::string SiteProfileProblem(const std::string& FileName) {
  if (FileName.empty()) return "No site profile was given.";
  const std::string named = "The site profile \"" + FileName + "\"";
  const plat::TIniFile ini(FileName, kMaxSiteProfileBytes);
  if (!ini.FileRead()) return named + " " + ini.FaultText() + ".";
  if (!ini.SectionExists(kProfileSection))
    return named + " is not a site profile: it has no \"" + kProfileSection + "\" section.";
  if (TrimControlAndBlank(ini.ReadString(kProfileSection, "Host", "")).empty()) return named + " names no server.";
  return std::string();
}

void TSiteProfileQueue::SetProfile(const std::string& FileName) {
  if (FileName.empty()) return;
  if (!Client) throw plat::Exception(kTextNoProfileEngine);
  if (Client->ServerConnected) throw plat::Exception(kTextAlreadyConnected);

  FProfile = FileName;
  // The file is read whole and closed here; nothing below raises.
  const TSiteProfile p = ReadSiteProfile(FileName);
  TOrvex& ftp = *Client;
  ftp.SetServer(p.Host);
  WindowText = LocalFileNamePart(FileName);
  DefaultDirectory = p.DefaultDirectory;
  ftp.Port = p.Port;
  ftp.Password = p.Password;
  ftp.Username = p.Username;
  ftp.NoopStyle = p.EIP;
  ftp.ServerType = static_cast<TOrvexServerType>(p.ServerType);

  ApplyProxySettings(Client);
  if (p.ActiveOverrides && !p.OverrideProxy) {
    // The site is reached directly whatever the options say.
    ftp.ProxyType = proxyNone;
    ftp.ProxyServer = GlobalProxyHost;
  }
  ftp.Passive = true;
  ftp.InitialDirectory = DefaultDirectory;
  ftp.ConfiguredTransferMode = AutoMode;
  ftp.TransferMode = AutoMode;

  if (OnProfileRead) OnProfileRead(this);
  // A user name, password or server that could add a command line of its
  // own is refused here by the engine with errLoginFailed, before anything
  // is sent.
  ftp.Connect();
}

void TSiteProfileQueue::ChooseTransferMode(const std::string& LocalFile) {
  if (!Client) return;
  const std::string extension = LocalFileExtension(LocalFile);
  Client->TransferMode = BinaryTransfer;
  switch (Client->ConfiguredTransferMode) {
    case AutoMode:
      // An empty extension would match every line of the list; a file
      // without one (a program, a script, a data file) goes as it is.
      Client->TransferMode = !extension.empty() && IndexOfFieldList(AsciiFileTypes, extension, '|') >= 0
                                 ? AsciiTransfer
                                 : BinaryTransfer;
      break;
    case AsciiTransfer: Client->TransferMode = AsciiTransfer; break;
    default: break;
  }
}
