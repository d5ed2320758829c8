#pragma once
// Site profiles and the upload queue of the remote list view.
//
// A site profile is an initialisation file from outside the program with
// one section, "HostInfo": server, port, user, scrambled password, default
// folder, keep-alive style, server kind and a firewall override. Setting a
// profile reads it into the view's engine and starts the connection;
// UploadFiles then stores local files one after the other in the engine's
// current remote folder under their bare names, each as ASCII or binary by
// its extension.
//
// The list view keeps one TSiteProfileQueue and hands its Profile writer
// and its upload call to it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "platform/component.h"

inline constexpr const char* kProfileSection = "HostInfo";
// A profile holds a handful of short values; a larger file is no profile
// and is not read (it is told like a missing one).
inline constexpr std::int64_t kMaxSiteProfileBytes = std::int64_t{1} << 20;
inline constexpr const char* kTextAlreadyConnected = "Already connected.";
inline constexpr const char* kTextNoProfileEngine = "The site profile cannot be used: no FTP engine is set.";

// What a profile file holds, with the defaults of missing or unreadable
// values already applied.
struct TSiteProfile {
  std::string Host;
  std::string DefaultDirectory;  // trimmed
  std::string DefaultFolder;     // read, used by nothing
  std::uint16_t Port = 21;       // low 16 bits of the value
  std::string Password;          // unscrambled
  std::string Username;          // exactly as read
  bool EIP = false;              // keep alive by NOOP
  std::uint8_t ServerType = 0;   // low 8 bits of the value
  bool ActiveOverrides = false;
  bool OverrideProxy = false;    // read only with ActiveOverrides
  // The "Password" text was not hexadecimal: it counts as missing, so the
  // engine asks for a password when the server wants one.
  bool PasswordUnreadable = false;
};

// Reads a profile file; a missing file, section or key gives the defaults,
// and so does a file that is no plain file or is over kMaxSiteProfileBytes.
// Never raises and never waits.
TSiteProfile ReadSiteProfile(const std::string& FileName);

// Why FileName cannot serve as a site profile, in plain words naming the
// file: no name given, no such file, a loop of links, no plain file (a
// folder, a FIFO, a device, a socket), too large, a file that cannot be
// read, one without a "HostInfo" section (which is also what a file that
// is no initialisation file at all comes to), or one that names no server.
// Empty when it can be used. Never raises and never waits.
std::string SiteProfileProblem(const std::string& FileName);

// The name part of a local path: the text after the last "/" ("\\" belongs
// to the name).
std::string LocalFileNamePart(const std::string& Path);
// The extension of a local path, dot included: the text from the last "."
// of its name part; empty when the name has none.
std::string LocalFileExtension(const std::string& Path);

class TSiteProfileQueue : public plat::TObject {
 public:
  // The engine the profile goes into and the uploads run on.
  TOrvex* Client = nullptr;

  const std::string& Profile() const { return FProfile; }
  // Reads the profile FileName into Client and starts Connect (which
  // returns at once). An empty FileName does nothing. Raises
  // plat::Exception "Already connected." when the engine is connected, and
  // when no engine is set; nothing changes then.
  void SetProfile(const std::string& FileName);

  // Set by SetProfile before the engine connects.
  std::string DefaultDirectory;  // the profile's default remote folder
  std::string WindowText;        // the profile file's name
  // Fires once DefaultDirectory and WindowText hold the new profile's
  // values, before Connect.
  plat::TNotifyEvent OnProfileRead;

  // Sets the engine's TransferMode for one local file by its
  // ConfiguredTransferMode: AutoMode sends files whose extension is one of
  // AsciiFileTypes as ASCII and all others as binary.
  void ChooseTransferMode(const std::string& LocalFile);

  // One file of the queue: its transfer mode, then the engine's Upload
  // under the file's bare name (a synchronous engine returns when the file
  // is done). The outcome is the engine's to report.
  void UploadFile(const std::string& LocalFile);
  // Uploads each file of List in order into the current remote folder;
  // the next file follows whatever became of the one before. The engine is
  // expected to be synchronous, so that each upload has ended before the
  // next begins. OnUploadsDone fires after the last.
  void UploadFiles(const std::vector<std::string>& List);
  plat::TNotifyEvent OnUploadsDone;


 private:
  std::string FProfile;
};
