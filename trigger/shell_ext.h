#pragma once
// TShellExt: reads how a file type is registered in HKEY_CLASSES_ROOT: the
// type name, its description, its icon, and the program and parameters of
// its "open" command. It writes no value, but opening a key that is missing
// creates it empty.
//
// The association of a type ".ext" is laid out as
//   [.ext]                          @="TypeName"
//   [TypeName]                      @="description"
//   [TypeName\DefaultIcon]          @="icon file,index"
//   [TypeName\Shell\Open\Command]   @="\"/path/to/program\" \"%1\""
// and it reads in full only when "DefaultIcon" holds a comma followed by an
// integer index; otherwise ReadAssociation answers false and the "open"
// command is not read.
#include <cstdint>
#include <string>

#include "platform/component.h"
#include "trigger/shell_icon.h"

class TShellExt : public plat::TComponent {
 public:
  // OpenWith reads "[Self]" and OpenWithMe is true until they are changed.
  explicit TShellExt(plat::TComponent* AOwner = nullptr);
  ~TShellExt() override = default;

  // Reads the association of Extension. True when every step ran without an
  // error; false (with no message) otherwise. Fields read before the failing
  // step keep what was read. A key that can be neither opened nor created
  // reads as empty. Afterwards OpenWithMe is false once the "open" command
  // has been reached.
  bool ReadAssociation();

  // ===== Published properties =====
  const TIcon& Icon() const { return FIcon; }
  // Copies the given icon into the own one, unless it is the own one.
  void SetIcon(const TIcon& Value);
  // Kept for whoever sets it; the component itself never reads it.
  std::int32_t IconIndex() const { return FIconIndex; }
  void SetIconIndex(std::int32_t Value) { FIconIndex = Value; }
  // The type name: the default value of the extension's key.
  const std::string& ExtDescription() const { return FExtDescription; }
  void SetExtDescription(const std::string& Value) { FExtDescription = Value; }
  // The type's description: the default value of the type name's key.
  const std::string& FileDescription() const { return FFileDescription; }
  void SetFileDescription(const std::string& Value) { FFileDescription = Value; }
  // The file extension with its dot, such as ".j4m".
  const std::string& Extension() const { return FExtension; }
  void SetExtension(const std::string& Value);
  // The program of the "open" command. Writes are ignored while OpenWithMe.
  const std::string& OpenWith() const { return FOpenWith; }
  void SetOpenWith(const std::string& Value);
  // While true, OpenWith names the running program. Setting it true sets
  // OpenWith to the full path of the running program; setting it false
  // leaves OpenWith as it is.
  bool OpenWithMe() const { return FOpenWithMe; }
  void SetOpenWithMe(bool Value);
  // The parameters of the "open" command, double quotes removed.
  const std::string& ParamString() const { return FParamString; }
  void SetParamString(const std::string& Value) { FParamString = Value; }

 private:
  TIcon FIcon;
  std::string FExtension;
  std::string FExtDescription;
  std::string FFileDescription;
  std::string FOpenWith;
  bool FOpenWithMe;
  std::string FParamString;
  std::int32_t FIconIndex = 0;
};

// The text that OpenWith holds right after creation.
inline constexpr const char* ShellExtSelfText = "[Self]";

// Splits a registered "open" command into its program and its parameters.
// A command that begins with a double quote: the program is what stands up
// to the next double quote, the parameters are the rest after that quote
// and one blank following it, with every double quote removed; without a
// closing quote the program is empty. Any other command is split at its
// first blank, the parameters keeping their double quotes.
void SplitOpenCommand(const std::string& Command, std::string& Program, std::string& Params);

// A "DefaultIcon" value split at its first comma into the icon file and
// the index. Raises plat::Exception when there is no comma or the index is
// not an integer (blanks before it are allowed).
TIconHandle ParseDefaultIcon(const std::string& Value);
