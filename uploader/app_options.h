#pragma once
// The product's options: one registry key per named set ("Default" for the
// uploader), read into TAppOptions and into the shared settings of the
// engine (engine/shared_settings.h), and written back as a whole.
//
// The key lies under HKEY_LOCAL_MACHINE, or under HKEY_CURRENT_USER when it
// can be neither opened nor created there. Each value that is missing or of
// the wrong kind keeps its default by itself; when any did, the whole set is
// written back, with what was read and those defaults. The proxy user name,
// the proxy password and the dial-up password are stored scrambled, as the
// scrambled bytes themselves in string values.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr char OptionsBaseKey[] = "\\Software\\Quenmark Ltd\\Harborline";

// The application folder + "/Profiles"; set when the program starts.
extern std::string ProfilesDir;
// ProfilesDir + "/" + the user name; set by the TAppOptions constructor.
extern std::string UserProfileDir;

class TAppOptions {
 public:
  // Creates the profile folders and reads the set (an empty name reads
  // "Default"). Raises plat::Exception when a folder can't be created and
  // plat::ERegistryException when the key can't be opened anywhere or the
  // write-back fails.
  explicit TAppOptions(const std::string& AUserName);
  ~TAppOptions() = default;
  TAppOptions(const TAppOptions&) = delete;
  TAppOptions& operator=(const TAppOptions&) = delete;

  // Writes the whole set from the fields and the shared settings as they
  // stand; raises plat::ERegistryException when a value can't be written.
  void Save();

  std::string UserName;
  std::int32_t TimeOutValue = 0;
  bool SynchColors = false;
  bool MultiUser = false;
  bool Installed = false;
  bool AutoExpand = false;
  bool DisplayFTPMessage = false;
  std::string LogFilename;
  std::int32_t MaxLogSize = 0;
  std::string EmailAddress;
  bool AutoReconnect = false;
  bool AutoResume = false;
  bool CheckForUpgrades = false;
  double LastUpgradeCheck = 0;  // days since 1899-12-30, time as the fraction
  bool CacheDirectories = false;
  bool SkipSplashScreen = false;
  bool DblClickTransfers = false;
  std::vector<std::string> FileRenaming;
  bool KeepConnections = false;
  std::uint8_t CaseAdjustment = 0;  // 0 to 2
  std::string DefaultViewer;

 private:
  void SetDefaults();
};

// The one options object, or none.
extern std::unique_ptr<TAppOptions> AppOptions;

// Makes AppOptions unless it exists already (whatever the name). An error of
// the constructor passes on, and AppOptions stays empty.
void OpenOptions(const std::string& AUserName);

// Asks to hang up the connection the program dialled (HangUpIfDialed, not
// silent), then frees AppOptions, also when that raises.
void CloseOptions();
