#pragma once
// Opening the local file of a transfer as a stream, whatever stands at its
// name: a pipe or a device to read from would hold the program in open() or
// in a read that never ends, and a planted link would make a write create
// or change a file somewhere else. The open never waits, only a plain file
// is read, and a file the program writes is never reached through a link.
#include <fstream>
#include <string>

namespace plat {

enum class LocalFileAccess {
  Read,       // an existing file, read only (a link to a plain file is fine)
  Update,     // an existing file, read and write, with its content
  Replace,    // an existing file, read and write, emptied first
  CreateNew,  // a new empty file; nothing may stand at the name yet
};

// The texts of the refusals that have a reason worth telling.
extern const char* const kTextLocalNotPlainFile;
extern const char* const kTextLocalNameIsLink;

// Opens Path into Stream (closed before) for Access, binary. False when it
// cannot be opened, or is no plain file to Read; Why is then one of the
// texts above, or empty when the file system simply refused (missing, no
// permission).
bool OpenLocalFileStream(const std::string& Path, LocalFileAccess Access, std::fstream& Stream, std::string& Why);

}  // namespace plat
