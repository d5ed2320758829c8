#pragma once
// Where a file that the server names goes on the local side.
#include <string>

// The local path for the remote file RemoteName inside Folder (empty: the
// current folder). Only the last part of the name (after its last "/" or
// "\") is used, so that a name like "../../x" or "/etc/x" cannot reach
// outside Folder. False (Path untouched) when that part is empty, "." or
// "..", or when the name holds CR, LF or NUL.
bool LocalPathInFolder(const std::string& Folder, const std::string& RemoteName, std::string& Path);
