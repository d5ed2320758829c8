#include "platform/qt/shell_file_info.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStyle>

#include <map>
#include <vector>

namespace plat {
namespace {

constexpr std::size_t kTypeNameLimit = 80;

// One kind of file of the image list: its content type's icon names, and
// the icon they give, found at the first showing.
struct ImageKind {
  QString iconName;
  QString genericIconName;
  bool folder = false;
  QIcon icon;
  bool looked = false;
};

struct ImageList {
  std::map<QString, int> indexOfType;
  std::vector<ImageKind> kinds;

  int IndexOf(const QMimeType& Type) {
    auto it = indexOfType.find(Type.name());
    if (it != indexOfType.end()) return it->second;
    int index = static_cast<int>(kinds.size());
    indexOfType[Type.name()] = index;
    kinds.push_back({Type.iconName(), Type.genericIconName(), Type.inherits(QStringLiteral("inode/directory")), QIcon(), false});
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

QIcon KindIcon(const ImageKind& Kind) {
  // The type's own icon, else its generic one ("text-x-generic"), else the
  // style's plain file or folder: without any icon theme every row still
  // shows what it is.
  QIcon icon = QIcon::fromTheme(Kind.iconName);
  if (icon.isNull()) icon = QIcon::fromTheme(Kind.genericIconName);
  if (icon.isNull() && Kind.folder) icon = QIcon::fromTheme(QStringLiteral("folder"));
  if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
    icon = QApplication::style()->standardIcon(Kind.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  return icon;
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
  ImageList& images = Images();
  if (Index < 0 || Index >= static_cast<int>(images.kinds.size())) return QIcon();
  ImageKind& kind = images.kinds[static_cast<std::size_t>(Index)];
  if (!kind.looked) {
    kind.icon = KindIcon(kind);
    kind.looked = !kind.icon.isNull();
  }
  return kind.icon;
}

}  // namespace plat
