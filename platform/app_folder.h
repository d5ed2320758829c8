#pragma once
// The application folder: where the uploader keeps what the original kept
// "beside the program" (Data, Temp, Scripts, Profiles, DirCache).
//   1. $HARBORLINE_APP_FOLDER when set and not empty (tests use it);
//   2. else the program's own folder when the program may write there;
//   3. else the per-user data folder: $XDG_DATA_HOME (when it is an
//      absolute path), else ~/.local/share, followed by "/Harborline".
// The folder of 1 and 3 is created (with its parents) when it is missing.
// The answer has no trailing "/" (the root stays "/").
#include <string>

namespace plat {

inline constexpr const char* kProductFolderName = "Harborline";

std::string AppFolder();
// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (without a trailing "/"; nothing is created).
std::string UserDataHome();
// The same answer for a program living in ProgramFolder (tests).
std::string AppFolderFor(const std::string& ProgramFolder);

// The program's folder in the user's own data folder ($XDG_DATA_HOME when
// it is an absolute path, else ~/.local/share, then "/Harborline"), made
// with its parents when missing.
std::string UserDataFolder();

// Whether this user can keep Relative (one or more names joined by "/")
// below Base as a folder of their own: each part of it that exists is a
// folder that belongs to this user, who may write in it, and the first
// missing part can be made there. A part that exists and is no folder
// counts as own too: making the folder then fails with its own error.
bool IsOwnFolder(const std::string& Base, const std::string& Relative);

// Base/Relative when it is this user's own, else Relative below
// UserDataFolder(). The program's per-user folders (Data, Temp, Scripts,
// DirCache, Profiles/<user>) are private to their user (mode 0700); in a
// program folder that several users share, the first user's folders would
// shut the others out, so each of the others keeps them in their own data
// folder instead.
std::string OwnFolder(const std::string& Base, const std::string& Relative);
// OwnFolder(AppFolder(), Relative).
std::string OwnAppFolder(const std::string& Relative);

}  // namespace plat
