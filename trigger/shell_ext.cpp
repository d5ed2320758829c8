#include "trigger/shell_ext.h"

#include <exception>

#include "platform/exception.h"
#include "platform/number_text.h"
#include "platform/program_path.h"
#include "platform/registry.h"

namespace {

// Opens the key for full access, creating it when it is missing. A hive
// that can't be written still lets an existing key be read: the association
// is only read here, so missing write rights must not hide it. False when
// the key can be neither opened nor created; no key is current then, so
// nothing of another key is read in its place.
bool OpenStepKey(plat::TRegistry& Reg, const std::string& Path) {
  Reg.SetAccess(plat::KEY_ALL_ACCESS);
  if (Reg.OpenKey(Path, true)) return true;
  if (Reg.OpenKeyReadOnly(Path)) return true;
  Reg.CloseKey();
  return false;
}

// The default value of the key at Path (from the root), empty when the key
// can't be opened. Raises plat::ERegistryException for a value that is not
// a text.
std::string ReadDefaultValue(plat::TRegistry& Reg, const std::string& Path) {
  if (!OpenStepKey(Reg, Path)) return std::string();
  return Reg.ReadString("");
}

}  // namespace

TShellExt::TShellExt(plat::TComponent* AOwner)
    : plat::TComponent(AOwner), FOpenWith(ShellExtSelfText), FOpenWithMe(true) {}

void TShellExt::SetIcon(const TIcon& Value) {
  if (&Value != &FIcon) FIcon.Assign(Value);
}

void TShellExt::SetExtension(const std::string& Value) {
  if (Value != FExtension) FExtension = Value;
}

void TShellExt::SetOpenWith(const std::string& Value) {
  if (FOpenWithMe) return;
  if (Value != FOpenWith) FOpenWith = Value;
}

void TShellExt::SetOpenWithMe(bool Value) {
  FOpenWithMe = Value;
  // There is no design time on this system: always the running program.
  if (Value) FOpenWith = plat::ProgramFilePath();
}

bool TShellExt::ReadAssociation() {
  try {
    plat::TRegistry Reg(plat::KEY_ALL_ACCESS);
    Reg.SetRootKey(plat::HKEY_CLASSES_ROOT);
    // Every key is named from the root, so a key that could not be opened
    // never makes a later step read below the wrong key.
    FExtDescription = ReadDefaultValue(Reg, "\\" + FExtension);
    const std::string TypeKey = "\\" + FExtDescription;
    FFileDescription = ReadDefaultValue(Reg, TypeKey);

    TIconHandle Icon = ParseDefaultIcon(ReadDefaultValue(Reg, TypeKey + "\\DefaultIcon"));
    FIcon.SetHandle(ExtractIcon(Icon.File, Icon.Index));

    const bool Opened = OpenStepKey(Reg, TypeKey + "\\Shell\\Open\\Command");
    FOpenWithMe = false;
    FOpenWith = Opened ? Reg.ReadString("") : std::string();
    std::string Program, Params;
    SplitOpenCommand(FOpenWith, Program, Params);
    FOpenWith = Program;
    FParamString = Params;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void SplitOpenCommand(const std::string& Command, std::string& Program, std::string& Params) {
  if (!Command.empty() && Command.front() == '"') {
    const std::string Rest = Command.substr(1);
    const std::size_t Close = Rest.find('"');
    if (Close == std::string::npos) {
      // No closing quote: no program can be told apart.
      Program.clear();
      Params = Rest;
      return;
    }
    Program = Rest.substr(0, Close);
    std::size_t From = Close + 1;
    // Only a separating blank is skipped; a parameter written right after
    // the closing quote keeps its first character.
    if (From < Rest.size() && Rest[From] == ' ') ++From;
    Params.clear();
    for (std::size_t i = From; i < Rest.size(); ++i) {
      if (Rest[i] != '"') Params += Rest[i];
    }
    return;
  }
  const std::size_t Blank = Command.find(' ');
  if (Blank == std::string::npos) {
    Program = Command;
    Params.clear();
  } else {
    Program = Command.substr(0, Blank);
    Params = Command.substr(Blank + 1);
  }
}

TIconHandle ParseDefaultIcon(const std::string& Value) {
  const std::size_t Comma = Value.find(',');
  if (Comma == std::string::npos) {
    throw plat::Exception("'' is not a valid integer value");
  }
  std::string IndexText = Value.substr(Comma + 1);
  std::size_t Start = IndexText.find_first_not_of(' ');
  std::int32_t Index = 0;
  if (Start == std::string::npos || !plat::TryStrToInt(std::string_view(IndexText).substr(Start), Index)) {
    throw plat::Exception("'" + IndexText + "' is not a valid integer value");
  }
  return TIconHandle{Value.substr(0, Comma), Index};
}
