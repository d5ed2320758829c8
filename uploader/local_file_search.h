#pragma once
// Finding the local files named on the uploader's command line. An argument
// is a path whose name part may hold the wildcards "*" (any run of
// characters) and "?" (one character); only the first entry of the folder
// that matches counts, in the order the file system lists the folder. Every
// kind of entry matches (hidden files and folders too), except the folder's
// own "." and ".." entries.
#include <cstdint>
#include <optional>
#include <string>

// The directory part of Argument: up to and including its last "/", empty
// when it has none. It is kept exactly as given (a relative path stays
// relative).
std::string ArgumentDirectoryPart(const std::string& Argument);

// True when Name matches Pattern ("*" and "?" as above; every other
// character stands for itself, letter case counts).
bool WildcardMatches(const std::string& Pattern, const std::string& Name);

// The directory part of Argument followed by the name of its first match;
// nothing when no entry matches or the folder can't be read.
std::optional<std::string> FirstMatch(const std::string& Argument);

// The size in bytes of the file Path; 0 for anything that is not a regular
// file (a folder, a device) and when it can't be looked at. Reading the
// size needs no access to the file's content.
std::int64_t LocalFileSize(const std::string& Path);
