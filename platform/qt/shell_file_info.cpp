#include "platform/qt/shell_file_info.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStyle>

#include <map>
#include <unordered_map>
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

int lookups = 0;

// The type of Path as its name alone tells it: icon index and type name.
void LookUpByName(const QString& Path, bool Folder, TShellFileInfo& Info) {
  static const QMimeDatabase db;
  ++lookups;
  const QMimeType type = Folder ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                : db.mimeTypeForFile(Path, QMimeDatabase::MatchExtension);
  Info.IconIndex = Images().IndexOf(type);
  Info.TypeName = TypeNameOf(type, Path);
  if (Info.TypeName.size() > kTypeNameLimit) {
    // Cut at a character boundary, not inside one.
    std::size_t cut = kTypeNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(Info.TypeName[cut]) & 0xC0) == 0x80) --cut;
    Info.TypeName.resize(cut);
  }
}

// Names looked up by their extension: the text after the name's first dot
// (so "a.tar.gz" is "tar.gz"), or the whole name when it has none, as type
// globs name some files whole ("Makefile"). Each extension is looked up
// once, as if the name were "x." and the extension, so that a listing of
// 100,000 "*.dat" files asks the type database once and every such name
// gets the same answer whichever came first.
class ExtensionCache {
 public:
  void Get(const std::string& Name, TShellFileInfo& Info) {
    const std::size_t dot = Name.find('.');
    const std::string key = dot == std::string::npos ? "/" + Name : Name.substr(dot + 1);
    auto it = known_.find(key);
    if (it == known_.end()) {
      // A server can name any number of extensions: the cache stays small.
      if (known_.size() >= kLimit) known_.clear();
      TShellFileInfo found;
      const std::string lookedUp = dot == std::string::npos ? Name : "x." + key;
      LookUpByName(QString::fromUtf8(lookedUp.data(), static_cast<qsizetype>(lookedUp.size())), false, found);
      it = known_.emplace(key, Known{found.IconIndex, std::move(found.TypeName)}).first;
    }
    Info.IconIndex = it->second.iconIndex;
    Info.TypeName = it->second.typeName;
  }

 private:
  static constexpr std::size_t kLimit = 4096;
  struct Known {
    int iconIndex;
    std::string typeName;
  };
  std::unordered_map<std::string, Known> known_;
};

}  // namespace

bool ShellFileInfo(const std::string& Path, bool ByNameOnly, TShellFileInfo& Info) {
  const std::size_t slash = Path.find_last_of('/');
  const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  Info.DisplayName = name;
  if (ByNameOnly) {
    static ExtensionCache cache;
    cache.Get(name, Info);
    return true;
  }
  const QString path = QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size()));
  LookUpByName(path, QFileInfo(path).isDir(), Info);
  return true;
}

int ShellTypeLookups() { return lookups; }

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
