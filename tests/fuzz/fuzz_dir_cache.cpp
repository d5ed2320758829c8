// Directory-cache files: read whatever they hold; what was read and can be
// stored is written and read back to the same text.
#include <sstream>

#include "fuzz_input.h"
#include "listings/dir_cache_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in{std::string(fuzzing::AsText(data, size))};
  TOrvexFileInfoList list;
  ReadDirCacheText(in, list);
  if (!CanStoreInDirCache(list)) return 0;
  const std::string text = FormatDirCacheText(list);
  std::istringstream again(text);
  TOrvexFileInfoList back;
  FUZZ_CHECK(ReadDirCacheText(again, back));
  FUZZ_CHECK(back.Count() == list.Count());
  FUZZ_CHECK(FormatDirCacheText(back) == text);
  return 0;
}
