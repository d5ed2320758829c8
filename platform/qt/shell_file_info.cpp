#include "platform/qt/shell_file_info.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

#include <map>
#include <vector>

namespace plat {
namespace {

constexpr std::size_t kTypeNameLimit = 80;

struct ImageList {
  std::map<QString, int> indexOfType;
  std::vector<QString> iconNames;

  int IndexOf(const QMimeType& Type) {
    auto it = indexOfType.find(Type.name());
    if (it != indexOfType.end()) return it->second;
    int index = static_cast<int>(iconNames.size());
    indexOfType[Type.name()] = index;
    iconNames.push_back(Type.iconName());
    return index;
  }
};

ImageList& Images() {
  static ImageList images;
  return images;
}

std::string Utf8(const QString& Text) {
  QByteArray bytes = Text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Without a type of its own a file is named by its extension, as "ZIP File",
// or just "File".
std::string TypeNameOf(const QMimeType& Type, const QString& Name) {
  if (!Type.isDefault() && !Type.comment().isEmpty()) return Utf8(Type.comment());
  const QString suffix = QFileInfo(Name).suffix();
  return suffix.isEmpty() ? std::string("File") : Utf8(suffix.toUpper()) + " File";
}

}  // namespace

bool ShellFileInfo(const std::string& Path, bool ByNameOnly, TShellFileInfo& Info) {
  static const QMimeDatabase db;
  const QString path = QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size()));
  QMimeType type;
  if (!ByNameOnly && QFileInfo(path).isDir())
    type = db.mimeTypeForName(QStringLiteral("inode/directory"));
  else
    type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  Info.IconIndex = Images().IndexOf(type);
  Info.DisplayName = Utf8(QFileInfo(path).fileName());
  Info.TypeName = TypeNameOf(type, path);
  if (Info.TypeName.size() > kTypeNameLimit) {
    // Cut at a character boundary, not inside one.
    std::size_t cut = kTypeNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(Info.TypeName[cut]) & 0xC0) == 0x80) --cut;
    Info.TypeName.resize(cut);
  }
  return true;
}

QIcon SystemIcon(int Index) {
  const ImageList& images = Images();
  if (Index < 0 || Index >= static_cast<int>(images.iconNames.size())) return QIcon();
  return QIcon::fromTheme(images.iconNames[static_cast<std::size_t>(Index)]);
}

}  // namespace plat
