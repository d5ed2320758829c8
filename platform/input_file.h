#pragma once
// Reading a file that comes from outside the program: a site profile, a
// registry hive, a cache or index file, the trigger program to copy. Whatever
// stands at the name, the read neither waits nor runs away:
// - the name is looked at before it is opened, and only a plain file is
//   opened at all (a device may act on being opened); the open itself never
//   waits (a FIFO swapped in meanwhile gets no chance to block it) and
//   never takes a terminal as the controlling one;
// - the opened file is checked again, and read only when it is a plain file
//   of at most the bound the caller gives;
// - the read stops at one byte over the bound, so a file that grows, or one
//   whose size the system does not tell (files of /proc), never fills
//   memory; such a file is refused whole, never cut.
// Every refusal has a kind and a text that says why in plain words.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

enum class InputFileFault {
  None,
  Missing,       // no such file, or a folder of the path is missing
  LinkLoop,      // the name leads round a loop of symbolic links
  SymbolicLink,  // a link where the caller follows none
  Folder,        // not a plain file: a folder,
  Pipe,          //   a FIFO,
  Device,        //   a device,
  Socket,        //   a socket,
  OtherKind,     //   or anything else that is no plain file
  TooLarge,      // over the caller's bound
  NoAccess,      // not readable for this user
  Declined,      // the caller's own check on the file's state said no
  Unreadable,    // any other failure to open or to read
};

enum class InputFileLinks { Follow, Refuse };

struct InputFileRead {
  InputFileFault Fault = InputFileFault::None;
  int Error = 0;           // the system's error number of the failure, when there was one
  std::int64_t MaxBytes = 0;
  std::string Text;        // the whole file, when it was read
  struct stat State {};    // the file as last looked at: opened, or by its name when it was not opened

  bool Ok() const { return Fault == InputFileFault::None; }
  bool NotPlainFile() const {
    return Fault == InputFileFault::Folder || Fault == InputFileFault::Pipe || Fault == InputFileFault::Device ||
           Fault == InputFileFault::Socket || Fault == InputFileFault::OtherKind;
  }
};

// Reads the plain file Path of at most MaxBytes bytes. Accept, when given,
// looks at the opened file's state before anything is read; false refuses
// the file as Declined. Never raises for the file's sake.
InputFileRead ReadInputFile(const std::string& Path, std::int64_t MaxBytes,
                            InputFileLinks Links = InputFileLinks::Follow,
                            const std::function<bool(const struct stat&)>& Accept = {});

// Why the file was not read, to follow its name: "does not exist", "is a
// folder, not a plain file", "is too large (over 1 MiB)", "is a loop of
// symbolic links", "cannot be read: Permission denied", ... Empty for a file
// that was read.
std::string InputFileFaultText(const InputFileRead& Read);

// The same as the reason of a message "Cannot read <file>: <reason>": the
// system's own text for a failure it reported ("Permission denied"), else
// "it " and the text above ("it is a loop of symbolic links").
std::string InputFileFaultReason(const InputFileRead& Read);

// A byte count as a reader says it: "1 MiB", "16 MiB", "512 KiB", "100 bytes".
std::string ByteCountText(std::int64_t Bytes);

}  // namespace plat
