#include "trigger/kestrin.h"

#include "trigger/shell_ext.h"

namespace {

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::string TrimProfileField(std::string_view Field) {
  std::size_t First = 0;
  std::size_t Last = Field.size();
  while (First < Last && IsTrimmed(Field[First])) ++First;
  while (Last > First && IsTrimmed(Field[Last - 1])) --Last;
  return std::string(Field.substr(First, Last - First));
}

std::vector<std::string> ArgLine(std::string_view ProfileField, const std::vector<std::string>& Args) {
  std::vector<std::string> Line;
  Line.reserve(Args.size() + 1);
  Line.push_back(TrimProfileField(ProfileField));
  Line.insert(Line.end(), Args.begin(), Args.end());
  return Line;
}

std::string ProgramForType(const std::string& FileType) {
  TShellExt Ext(nullptr);
  Ext.SetExtension(FileType);
  return Ext.ReadAssociation() ? Ext.OpenWith() : std::string();
}

int RunTrigger(std::string_view ProfileField, const std::vector<std::string>& Args,
               const TProgramStarter& Start, std::ostream& Errors) {
  if (Args.empty()) return 0;
  std::vector<std::string> Arguments = ArgLine(ProfileField, Args);
  const std::string Program = ProgramForType(ProfileFileType);
  // An association that does not read in full gives no program; the
  // desktop has no one to tell, so the trigger ends quietly.
  if (Program.empty()) return 0;
  plat::ProgramStart Started = Start(Program, Arguments);
  if (Started.Started) return 0;
  Errors << "Kestrin: " << Started.Message << '\n';
  return 1;
}
