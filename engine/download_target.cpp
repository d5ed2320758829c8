#include "engine/download_target.h"

#include "engine/data_channel_text.h"

bool LocalPathInFolder(const std::string& Folder, const std::string& RemoteName, std::string& Path) {
  if (HoldsLineBreakOrNul(RemoteName) || HoldsLineBreakOrNul(Folder)) return false;
  const std::size_t cut = RemoteName.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? RemoteName : RemoteName.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return false;
  if (Folder.empty()) {
    Path = name;
  } else {
    Path = Folder.back() == '/' ? Folder + name : Folder + "/" + name;
  }
  return true;
}
