#pragma once
// The Send-To trigger's logic: from the profile field of the trigger copy
// and the files the desktop hands it, the arguments for the program that
// opens profile files (".j4m"), and that program's start.
//
// The uploader gets its arguments as a vector: the profile path first, then
// the files, each element exactly as given. Nothing is quoted, escaped or
// joined into one line, so names with blanks, quotes or any other byte
// arrive whole.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_start.h"

// The file type of site profiles, whose "open" command names the uploader.
inline constexpr const char* ProfileFileType = ".j4m";

// Size of the profile field in the trigger's program file.
inline constexpr std::size_t ProfileFieldSize = 200;

// The field without the characters of code 32 or lower (blanks, control
// characters, zero bytes) at both ends; blanks inside stay.
std::string TrimProfileField(std::string_view Field);

// The arguments for the uploader: the trimmed profile field, then every
// argument in the order given, unchanged.
std::vector<std::string> ArgLine(std::string_view ProfileField, const std::vector<std::string>& Args);

// The program of the registered "open" command of FileType (with its dot),
// or an empty text when the type has no association that reads in full.
std::string ProgramForType(const std::string& FileType);

using TProgramStarter =
    std::function<plat::ProgramStart(const std::string& Program, const std::vector<std::string>& Arguments)>;

// The whole run of the trigger; the answer is the exit code.
// - No arguments: nothing is read or started, 0.
// - No program registered in full for profile files: nothing is started and
//   nothing is said, 0.
// - The registered program can't be started: one line on Errors, 1.
// - Started: 0, without waiting for the program.
int RunTrigger(std::string_view ProfileField, const std::vector<std::string>& Args,
               const TProgramStarter& Start, std::ostream& Errors);
