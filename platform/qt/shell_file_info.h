#pragma once
// The desktop shell's file information: the index of a file's icon in the
// system image list, and the type name shown for it, found by name alone
// (the file need not exist) or, for a folder path, from the disk.
//
// The system image list here is one process-wide list of icons: each kind
// of file (by its content type) gets the next index when first asked for,
// and keeps it. Folders share one index. Its icon is the icon theme's for
// the type, else the theme's generic icon of the type, else the style's
// plain file or folder icon, so a desktop without an icon theme still shows
// an icon on every row.
#include <QIcon>
#include <string>
#include <string_view>

namespace plat {

struct TShellFileInfo {
  int IconIndex = 0;
  std::string DisplayName;  // the name part of the path
  std::string TypeName;     // at most 80 characters
  // The type has no name of its own: TypeName is GenericTypeName of the
  // path, made from its extension ("QQZ File", or "File" without one).
  bool GenericType = false;
};

// With ByNameOnly the disk is not looked at: the name's extension decides.
// Without it, an existing folder counts as a folder. Always true.
bool ShellFileInfo(const std::string& Path, bool ByNameOnly, TShellFileInfo& Info);

// The type name of a file whose type has no name of its own (see
// TShellFileInfo::GenericType): its extension upper-cased and " File", or
// "File"; at most 80 characters. Asks no database.
std::string GenericTypeName(std::string_view Path);

// Testing aid: how many times the type database has been asked. Names are
// looked up by name alone once per extension (the text after the first
// dot, or the whole name without one), the answer kept for the next name
// with that extension; a name that no pattern of the database can match
// (a name without a dot, an unknown extension, mostly) is not looked up.
int ShellTypeLookups();

// Testing aid: ShellFileInfo by name alone, always asking the database
// and keeping nothing, for comparison.
void ShellFileInfoFromDatabase(const std::string& Path, TShellFileInfo& Info);

// Icons of the system image list; an empty icon for an unknown index.
// Needs the QApplication for the style's icons.
QIcon SystemIcon(int Index);

}  // namespace plat
