#include "trigger/trigger_copy.h"

#include <cstring>

#include "platform/input_file.h"
#include "platform/whole_file.h"
#include "trigger/kestrin.h"

namespace {

// The field as the trigger is built with it, from its marker word on.
std::string BuiltField() {
  std::string field("\xff\xff\xff\xff", 4);
  field += static_cast<char>(ProfileFieldSize);
  field += std::string(3, '\0');
  std::string text = "[Profile]";
  text.resize(ProfileFieldSize, ' ');
  field += text;
  field += '\0';
  return field;
}

constexpr std::size_t kTextOffset = 8;  // marker and length word

}  // namespace

std::string ProfileFieldProblem(const std::string& Path) {
  if (Path.empty()) return "The profile's path is empty.";
  if (Path.size() > ProfileFieldSize)
    return "The profile's path is " + std::to_string(Path.size()) + " bytes long; a trigger copy holds at most " +
           std::to_string(ProfileFieldSize) + ". Move the profile to a shorter path.";
  for (unsigned char c : Path) {
    if (c == '"') return "The profile's path holds a double quote, which a trigger copy does not take.";
    if (c < 32 || c == 127) return "The profile's path holds a control character, which a trigger copy does not take.";
  }
  if (Path.front() == ' ') return "The profile's path begins with a blank, which the trigger would drop.";
  if (Path.back() == ' ') return "The profile's path ends in a blank, which the trigger would drop.";
  return std::string();
}

std::size_t FindProfileField(const std::string& Image) {
  const std::string field = BuiltField();
  const std::size_t at = Image.find(field);
  if (at == std::string::npos || Image.find(field, at + 1) != std::string::npos) return std::string::npos;
  return at + kTextOffset;
}

std::string MakeTriggerCopy(const std::string& Trigger, const std::string& Copy, const std::string& ProfilePath) {
  std::string problem = ProfileFieldProblem(ProfilePath);
  if (!problem.empty()) return problem;
  plat::InputFileRead read = plat::ReadInputFile(Trigger, kMaxTriggerProgramBytes);
  if (!read.Ok()) return "Cannot read the trigger program " + Trigger + ": " + plat::InputFileFaultReason(read);
  std::string image = std::move(read.Text);
  const std::size_t at = FindProfileField(image);
  if (at == std::string::npos)
    return Trigger + " is not the trigger program as built (its profile field is missing or was filled in).";
  std::string text = ProfilePath;
  text.resize(ProfileFieldSize, ' ');
  image.replace(at, ProfileFieldSize, text);

  return plat::WriteWholeFile(Copy, image, 0755).Error;
}
