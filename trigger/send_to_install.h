#pragma once
// Send-To entries for one site profile: a trigger copy holding the
// profile's path, the ".j4m" association naming the uploader in the
// user's classes hive, and the entries through which the common Linux file
// managers offer the copy for selected files:
//   applications/<id>.desktop            desktops' "Open With" (Exec ... %F),
//                                        with the folder's mimeinfo.cache
//   Thunar/sendto/<id>.desktop           Thunar's "Send To"
//   nautilus/scripts/Send to <name>      Nautilus' "Scripts"
//   kio/servicemenus/<id>.desktop        Dolphin's context menu
//   nemo/actions/<id>.nemo_action        Nemo's context menu
//   file-manager/actions/<id>.desktop    Caja's context menu (caja-actions)
// all below the user's data folder (XDG_DATA_HOME), where the copy lives
// too, in Harborline/SendTo/<id>. What an installation wrote is listed in
// Harborline/SendTo/<id>.installed, and an uninstallation removes exactly
// that: the files, the folders it had to make (when empty), and the
// association when it made it and no other entry is left. A classes hive
// that the installation made goes with its lock and folders; one that was
// there before gets back exactly its former text, unless someone else has
// changed it since.
#include <ostream>
#include <string>
#include <vector>

inline constexpr const char* kProfileTypeName = "Harborline.Profile";
inline constexpr const char* kProfileTypeDescription = "Harborline site profile";

struct TSendToSetup {
  std::string Name;      // shown in the menus
  std::string Profile;   // the site profile, an absolute path
  std::string Trigger;   // the trigger program the copy is made from
  std::string Uploader;  // the program ".j4m" files open with
  std::string DataHome;  // the user's data folder
  std::string Icon;      // the programs' icon file, absolute; empty: none
};

// Why Name can't name an entry (empty, too long, a "/" or a control
// character), or an empty text.
std::string SendToNameProblem(const std::string& Name);
// The entry's file name stem: "harborline-sendto-" and Name in lower-case
// letters, digits and dashes.
std::string SendToId(const std::string& Name);
// Where the trigger copy of an entry lives.
std::string SendToCopyPath(const std::string& DataHome, const std::string& Name);

// A program path as the first word of a desktop entry's Exec value: in
// double quotes, with the escapes that the entry format and its Exec rules
// ask for.
std::string DesktopExecProgram(const std::string& Program);

// The MIME types the "Open With" entry lists: every type of the MIME
// databases in DataHome and DataDirs (the XDG_DATA_DIRS list), so that GIO,
// which follows only a type's declared parents, offers the entry for files
// of any known type; application/octet-stream first (KDE counts every file
// as one) and a few common types even without a database.
std::vector<std::string> SendToMimeTypes(const std::string& DataHome, const std::string& DataDirs);

struct TSendToFile {
  std::string Path;
  std::string Text;
  unsigned Mode = 0644;
};
// The file-manager entries for an entry whose trigger copy is Copy.
std::vector<TSendToFile> SendToEntryFiles(const TSendToSetup& Setup, const std::string& Copy);

// Installs (or renews) the entry; an empty answer when done, else why not.
// Each file written is told on Report.
std::string InstallSendTo(const TSendToSetup& Setup, std::ostream& Report);
// Removes what the entry's installation wrote; an empty answer when done.
std::string UninstallSendTo(const std::string& DataHome, const std::string& Name, std::ostream& Report);

// The program of the ".j4m" "open" command as the trigger would find it,
// read without creating any key; empty when it does not read in full.
std::string RegisteredProfileProgram();
