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

}  // namespace plat
