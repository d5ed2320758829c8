#pragma once
// The programs' icon: an SVG file that lies beside the program files (the
// build puts it there), shown by the windows and named by the desktop
// entries.
#include <QIcon>
#include <string>

namespace plat {

inline constexpr const char* kProgramIconFile = "harborline.svg";

// The icon file beside the running program.
std::string ProgramIconPath();

// The icon of that file; an empty icon when the file is missing or can't be
// drawn (the window system's generic icon shows then).
QIcon ProgramIcon(const std::string& Path = ProgramIconPath());

}  // namespace plat
