#include "components/qk_nmftp.h"

std::int32_t TQKNMFTP::FileCount() const { return Files ? Files->Count() : 0; }

std::int32_t TQKNMFTP::DirCount() const { return Folders ? Folders->Count() : 0; }

void TQKNMFTP::ChangeDirectory(const std::string& Folder) { ChangeDir(Folder); }

void TQKNMFTP::ListDirectory(const std::string& Mask) {
  SetAsynchronous(false);
  FileMask = Mask;
  List();
}
