#include "platform/qt/shell_file_info.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStyle>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/qt/modal_dialog.h"
#include "platform/qt/name_patterns.h"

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

// The name part of a path: the text after its last "/".
std::string_view NameOf(std::string_view Path) {
  const std::size_t slash = Path.find_last_of('/');
  return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

// What the type database is asked for a name by name alone: the whole name
// without a dot, else "x." and its extension (the text after its first
// dot), so that every name of an extension gets the same answer.
std::string LookedUpName(const std::string& Name) {
  const std::size_t dot = Name.find('.');
  return dot == std::string::npos ? Name : "x." + Name.substr(dot + 1);
}

// Without a type of its own a file is named by its extension, as "ZIP File",
// or just "File".
bool HasOwnName(const QMimeType& Type) { return !Type.isDefault() && !Type.comment().isEmpty(); }

// QFileInfo's suffix, the text after the last dot of the name part ("."
// and ".." have none), without making a QFileInfo for every name of a
// listing.
std::string ExtensionTypeName(std::string_view Path) {
  const std::string_view name = NameOf(Path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || name == "." || name == ".." || dot + 1 == name.size()) return "File";
  const std::string_view suffix = name.substr(dot + 1);
  std::string upper;
  if (std::all_of(suffix.begin(), suffix.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    upper.assign(suffix);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  } else {
    upper = Utf8(QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size())).toUpper());
  }
  return upper + " File";
}

std::string TypeNameOf(const QMimeType& Type, const QString& Name) {
  return HasOwnName(Type) ? Utf8(Type.comment()) : ExtensionTypeName(Utf8(Name));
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

const QMimeDatabase& Database() {
  static const QMimeDatabase db;
  return db;
}

// Cuts a type name to its limit at a character boundary, not inside one.
void Limit(std::string& TypeName) {
  if (TypeName.size() <= kTypeNameLimit) return;
  std::size_t cut = kTypeNameLimit;
  while (cut > 0 && (static_cast<unsigned char>(TypeName[cut]) & 0xC0) == 0x80) --cut;
  TypeName.resize(cut);
}

// The type of Path as its name alone tells it: icon index and type name.
void LookUpByName(const QString& Path, bool Folder, TShellFileInfo& Info) {
  const QMimeDatabase& db = Database();
  ++lookups;
  const QMimeType type = Folder ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                                : db.mimeTypeForFile(Path, QMimeDatabase::MatchExtension);
  Info.IconIndex = Images().IndexOf(type);
  Info.TypeName = TypeNameOf(type, Path);
  Info.GenericType = !HasOwnName(type);
  Limit(Info.TypeName);
}

// The type a name gets when no pattern of the database matches it: the
// database's default type.
int GenericIconIndex() {
  static const int index = Images().IndexOf(Database().mimeTypeForName(QStringLiteral("application/octet-stream")));
  return index;
}

const TNamePatterns& Patterns() {
  static const TNamePatterns patterns(Database());
  return patterns;
}

// Names looked up by their extension: the text after the name's first dot
// (so "a.tar.gz" is "tar.gz"), or the whole name when it has none, as type
// globs name some files whole ("Makefile"). Each extension is looked up
// once, as if the name were "x." and the extension, so that a listing of
// 100,000 "*.dat" files asks the type database once and every such name
// gets the same answer whichever came first.
//
// A name that no pattern of the database can match (most names without a
// dot, an extension the database does not know) gets the generic type at
// once and leaves nothing in the cache: a listing of a million different
// such names neither asks the database a million times nor is remembered
// name by name. Gathering the patterns takes a while, so the first few
// hundred names are asked of the database directly: a small folder costs
// what it always did.
class ExtensionCache {
 public:
  void Get(const std::string& Name, TShellFileInfo& Info) {
    const std::size_t dot = Name.find('.');
    if (dot == std::string::npos && !MayMatch(Name)) {
      Generic(Name, Info);
      return;
    }
    const std::string key = dot == std::string::npos ? "/" + Name : Name.substr(dot + 1);
    auto it = known_.find(key);
    if (it == known_.end()) {
      const std::string lookedUp = LookedUpName(Name);
      if (dot != std::string::npos && !MayMatch(lookedUp)) {
        Generic(Name, Info);
        return;
      }
      // A server can name any number of extensions: the cache stays small.
      if (known_.size() >= kLimit) known_.clear();
      TShellFileInfo found;
      LookUpByName(ToQt(lookedUp), false, found);
      it = known_.emplace(key, Known{found.IconIndex, std::move(found.TypeName), found.GenericType}).first;
    }
    Info.IconIndex = it->second.iconIndex;
    Info.TypeName = it->second.typeName;
    Info.GenericType = it->second.generic;
  }

 private:
  static constexpr int kDirectLookups = 256;
  bool MayMatch(const std::string& LookedUp) const {
    return lookups < kDirectLookups || Patterns().MayMatch(LookedUp);
  }
  static void Generic(const std::string& Name, TShellFileInfo& Info) {
    Info.IconIndex = GenericIconIndex();
    Info.TypeName = GenericTypeName(Name);
    Info.GenericType = true;
  }

  static constexpr std::size_t kLimit = 4096;
  struct Known {
    int iconIndex;
    std::string typeName;
    bool generic;
  };
  std::unordered_map<std::string, Known> known_;
};

}  // namespace

bool ShellFileInfo(const std::string& Path, bool ByNameOnly, TShellFileInfo& Info) {
  const std::string name(NameOf(Path));
  Info.DisplayName = name;
  if (ByNameOnly) {
    static ExtensionCache cache;
    cache.Get(name, Info);
    return true;
  }
  const QString path = ToQt(Path);
  LookUpByName(path, QFileInfo(path).isDir(), Info);
  return true;
}

std::string GenericTypeName(std::string_view Path) {
  std::string typeName = ExtensionTypeName(Path);
  Limit(typeName);
  return typeName;
}

void ShellFileInfoFromDatabase(const std::string& Path, TShellFileInfo& Info) {
  const std::string name(NameOf(Path));
  Info.DisplayName = name;
  LookUpByName(ToQt(LookedUpName(name)), false, Info);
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
