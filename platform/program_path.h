#pragma once
// Where the running program lives. The uploader keeps its folders (Data,
// Profiles, DirCache, ...) beside its own program file, so several parts
// need the program's folder and file name.
#include <string>

namespace plat {

// The full path of the running program file (symbolic links resolved).
std::string ProgramFilePath();
// The folder of the program file, with its trailing "/".
std::string ProgramFolder();
// The program's file name without its folder.
std::string ProgramFileName();

// Makes the functions above report another program file; an empty path
// goes back to the real one. Tests use it to keep their folders apart.
void SetProgramFilePath(const std::string& path);

}  // namespace plat
