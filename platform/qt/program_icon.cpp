#include "platform/qt/program_icon.h"

#include <QFileInfo>
#include <QPixmap>

#include "platform/program_path.h"
#include "platform/qt/modal_dialog.h"

namespace plat {

std::string ProgramIconPath() {
  const std::string folder = ProgramFileFolder();
  return (folder == "/" ? std::string() : folder) + "/" + kProgramIconFile;
}

QIcon ProgramIcon(const std::string& Path) {
  const QString file = ToQt(Path);
  if (!QFileInfo(file).isFile()) return QIcon();
  QIcon icon(file);
  // Without Qt's SVG plugins the icon holds the file but draws nothing.
  if (icon.pixmap(32, 32).isNull()) return QIcon();
  return icon;
}

}  // namespace plat
