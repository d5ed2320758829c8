#pragma once
// The module-wide settings that the options store fills from the registry
// and that the engine and the view components read: firewall (proxy) use,
// dial-up use, the file types that go as ASCII, passive mode, overwrite
// confirmation and the per-user profile folder. They live for the whole run.
// Passwords are kept in plain text in memory only; the options store keeps
// them scrambled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialup/dial_up.h"
#include "platform/component.h"
#include "platform/win_types.h"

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

// ===== Dial-up, registered messages and the operations on top of them =====

class TOrvex;

// Case switches for remote names; nothing in the system sets them.
inline bool GlobalLowerCase1 = false;
inline bool GlobalLowerCase2 = false;
inline bool GlobalUpperCase1 = false;
inline bool GlobalUpperCase2 = false;

// The program's one dial-up component; made by SharedSettingsStartUp.
inline std::unique_ptr<TDialUp> GlobalDialUp;
// DialIfNeeded made a dial-up connection; never cleared.
inline bool GlobalDialedByUs = false;

// Registered window messages, 0 until SharedSettingsStartUp. The engine
// sends the first two to its owner's window right before and right after
// an automatic dial (wParam 0, lParam 0); the other two are offered and
// never sent.
inline plat::UINT DialingStartsMessage = 0;  // "Vell4_DialingStarts"
inline plat::UINT DialingEndsMessage = 0;    // "Vell4_DialingEnds"
inline plat::UINT ShowProgressMessage = 0;   // "Vell4_ShowProgress"
inline plat::UINT HideProgressMessage = 0;   // "Vell4_HideProgress"

// A Yes/No question put to the user; true means Yes. The uploader sets it
// to a message box of the confirmation kind. While it is empty every
// question counts as answered No, so nothing is dialled or hung up unasked.
using TConfirmQuestion = std::function<bool(const std::string& Text)>;
inline TConfirmQuestion GlobalConfirmQuestion;

// An owner that has a window. DialIfNeeded sends its two messages to the
// window of an owner that is one of these (Handle may make the window).
class TWindowedControl {
 public:
  virtual ~TWindowedControl() = default;
  virtual plat::HWND Handle() = 0;
};

// Runs once before the program's main block: registers the four messages
// (in the order above), empties AsciiFileTypes and makes GlobalDialUp
// (which reads the phone book) with English texts.
void SharedSettingsStartUp();
// Runs once at the end: frees GlobalDialUp, empties AsciiFileTypes and the
// string values.
void SharedSettingsShutDown();

// Copies the firewall settings into the engine.
void ApplyProxySettings(TOrvex* Engine);

// Dials GlobalDialEntry when auto-dial is on, the phone book has entries
// and no dial-up connection is active, after asking unless Silent. Raises
// plat::Exception "Unable to connect to "<entry>"." when no connection is
// there after the dial. Does nothing, and raises nothing, on a machine
// without the dial-up service.
void DialIfNeeded(plat::TComponent* Owner, bool Silent);
// Hangs up what DialIfNeeded dialled (all connections when Silent), after
// asking unless Silent.
void HangUpIfDialed(bool Silent);

// '/'-separated remote paths.
std::string UnixSetTrailingSlash(const std::string& Path, bool Add);
std::string UnixToDosPath(const std::string& Path);
std::string DosToUnixPath(const std::string& Path);
// The folder part, by the rule that both '/' and ':' end a folder part:
// "a/b" -> "a", "/a/b" -> "/a", "/b" -> "", "a//b" -> "a/", "c:/x" -> "c:".
std::string UnixExtractFilePath(const std::string& Path);
// The text after the last '/' or ':'.
std::string UnixExtractFileName(const std::string& Path);
// The name part in lower or upper case by the case switches (the first
// pair, or the second with UseSecondSet); lower wins when both are set.
std::string AdjustNameCase(const std::string& Path, bool UseSecondSet);
