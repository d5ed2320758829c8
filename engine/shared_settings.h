#pragma once
// The module-wide settings that the options store fills from the registry
// and that the engine and the view components read: firewall (proxy) use,
// dial-up use, the file types that go as ASCII, passive mode, overwrite
// confirmation and the per-user profile folder. They live for the whole run.
// Passwords are kept in plain text in memory only; the options store keeps
// them scrambled.
#include <cstdint>
#include <string>
#include <vector>

// Each line is a list of extensions separated by "|"; a file goes as ASCII
// when one field of one line equals its extension with the leading dot.
inline std::vector<std::string> AsciiFileTypes;

inline bool GlobalAutoDial = false;
inline std::string GlobalDialEntry;  // phone-book entry name
inline std::string GlobalDialUser;
inline std::string GlobalDialPassword;

inline bool GlobalUsePassive = false;
inline bool GlobalConfirmOverwrites = false;
inline bool GlobalUseProxy = false;
inline std::string GlobalProfilePath;  // the per-user profile folder

inline std::string GlobalProxyUser;
inline std::string GlobalProxyPass;
inline std::string GlobalProxyHost;  // firewall host name or dotted address
inline std::int32_t GlobalProxyPort = 0;
inline std::uint8_t GlobalProxyType = 0;  // meaningful values 0..4
inline bool GlobalProxyAuth = false;
