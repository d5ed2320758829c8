// Kestrin, the Send-To trigger: starts the uploader with this copy's site
// profile and the files it was given, and ends. It shows no window.
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "trigger/kestrin.h"

namespace {

// The profile field as it stands in the program file: a marker word of all
// bits set, a 32-bit little-endian length word (200), the 200 characters and
// a zero byte. Each trigger copy is this program with the 200 characters
// overwritten by the path of its site profile file, padded with blanks; the
// writer of the copies finds the field by its built text, which stands
// nowhere else in the program file. So the field is kept writable and read
// through volatile: the compiler must neither fold its built text into the
// code nor drop it.
struct ProfileFieldImage {
  unsigned char Marker[4];
  unsigned char Length[4];
  char Text[ProfileFieldSize + 1];
};

#define KESTRIN_BUILT_PROFILE_FIELD \
  "[Profile]                                         " \
  "                                                  " \
  "                                                  " \
  "                                                  "
static_assert(sizeof(KESTRIN_BUILT_PROFILE_FIELD) == ProfileFieldSize + 1);

[[gnu::used]] volatile ProfileFieldImage ProfileField = {
    {0xFF, 0xFF, 0xFF, 0xFF}, {ProfileFieldSize, 0, 0, 0}, KESTRIN_BUILT_PROFILE_FIELD};

// All characters that the length word counts, never more than the field
// holds (a damaged copy must not make the trigger read past it).
std::string ReadProfileField() {
  std::size_t Length = 0;
  for (int i = 3; i >= 0; --i) Length = (Length << 8) | ProfileField.Length[i];
  if (Length > ProfileFieldSize) Length = ProfileFieldSize;
  std::string Text(Length, ' ');
  for (std::size_t i = 0; i < Length; ++i) Text[i] = ProfileField.Text[i];
  return Text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunTrigger(ReadProfileField(), Args, [](const std::string& Program, const std::vector<std::string>& Arguments) {
    return plat::StartProgram(Program, Arguments);
  }, std::cerr);
}
