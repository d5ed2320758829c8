// Archive index files of any layout, matched against a few entries: only
// the description column changes, and the lists keep their size.
#include "fuzz_input.h"
#include "listings/archive_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TOrvexFileInfoList folders;
  TOrvexFileInfoList files;
  for (const char* name : {"pub", "incoming", "README", "readme.txt", "a.zip", "x"}) {
    folders.Add(name, "d", "2000-01-01", "0", "", "");
    files.Add(name, "-", "2000-01-01", "1", "", "old");
  }
  ReadIndexText(std::string(fuzzing::AsText(data, size)), folders, files);
  FUZZ_CHECK(folders.Count() == 6 && files.Count() == 6);
  OrvexFileInfo info;
  files.Get(0, info);
  FUZZ_CHECK(info.Name == "pub");
  return 0;
}
