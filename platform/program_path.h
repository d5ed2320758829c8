#pragma once
// The running program's own file. Some stored defaults are made from the
// program's file name (the log file is named after it).
#include <string>

namespace plat {

// The full path of the running program file (symbolic links resolved).
std::string ProgramFilePath();
// The program's file name without its folder.
std::string ProgramFileName();
// The folder holding the program file, without a trailing "/" (the root
// stays "/"); empty when the program file is unknown.
std::string ProgramFileFolder();

// Makes the functions above report another program file; an empty path
// goes back to the real one. Tests use it to keep their folders apart.
void SetProgramFilePath(const std::string& path);

}  // namespace plat
