#pragma once
// Writing a file so that it appears whole or not at all: the text goes into
// a new file beside the target, which then takes the target's name by a
// rename. A reader never sees half a file, and a failure leaves what stood
// at the target.
#include <functional>
#include <string>

namespace plat {

struct WholeFileWrite {
  bool Written = false;
  bool NameTaken = false;  // Replace was false and the name is in use
  std::string Error;       // why not, when not written
};

// Writes Text with the permission bits Mode. Check, when given, looks at
// the new file (by its temporary path) before it takes the name; a text it
// answers stops the write with that text as Error. Without Replace the
// name is taken only while it is free.
WholeFileWrite WriteWholeFile(const std::string& Path, const std::string& Text, unsigned Mode, bool Replace = true,
                              const std::function<std::string(const std::string& TempPath)>& Check = {});

}  // namespace plat
