#pragma once
// Icons of file types. The trigger shows no window, so an icon is never
// drawn here: what stands for an icon handle is the icon file and the index
// of the icon in it, as a file type's "DefaultIcon" names them.
#include <cstdint>
#include <string>
#include <string_view>

struct TIconHandle {
  std::string File;
  std::int32_t Index = 0;

  bool operator==(const TIconHandle&) const = default;
};

// The handle of icon Index in File. Unlike the desktop's icon extraction it
// takes the whole file name, however long, and looks at no file: an icon
// that can't be found shows as the desktop's default when it is drawn.
TIconHandle ExtractIcon(std::string_view File, std::int32_t Index);

class TIcon {
 public:
  bool Empty() const { return FHandle.File.empty(); }
  const TIconHandle& Handle() const { return FHandle; }
  void SetHandle(TIconHandle Value) { FHandle = std::move(Value); }
  void Assign(const TIcon& Source) { FHandle = Source.FHandle; }

 private:
  TIconHandle FHandle;
};
