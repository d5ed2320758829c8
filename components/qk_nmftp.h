#pragma once
// TQKNMFTP: the FTP engine as the uploader's main window holds it, with the
// counts of the last listing, a size slot for the progress text and two
// folder calls the window makes after login and after each change of folder.
#include <cstdint>
#include <string>

#include "engine/orvex.h"

class TQKNMFTP : public TOrvex {
 public:
  explicit TQKNMFTP(plat::TComponent* Owner = nullptr) : TOrvex(Owner) {}

  // Entries of the last completed listing.
  std::int32_t FileCount() const;
  std::int32_t DirCount() const;
  // The size of the file in transfer; the window's progress handler writes
  // and reads it, the engine never touches it. 64-bit like every size.
  std::int64_t CurrentFileSize = 0;

  // Starts ChangeDir with Folder; nothing else.
  void ChangeDirectory(const std::string& Folder);
  // Makes the engine synchronous (ignored while an operation runs), sets
  // FileMask and lists: the call returns when the listing is done.
  void ListDirectory(const std::string& Mask);
};
