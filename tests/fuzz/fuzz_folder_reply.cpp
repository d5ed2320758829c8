// The folder a 257 (or 250) reply names: never a NUL byte or "\" in it, and
// the 257 line reader stays within its 999 characters.
#include "engine/data_channel_text.h"
#include "engine/reply_assembler.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(fuzzing::AsText(data, size));
  const std::string folder = FolderFromReply(reply);
  FUZZ_CHECK(folder.find('\0') == std::string::npos);
  FUZZ_CHECK(folder.find('\\') == std::string::npos);
  const std::string line = FolderOf257Line(reply);
  FUZZ_CHECK(line.size() <= 999);
  FUZZ_CHECK(line.find('\\') == std::string::npos);
  return 0;
}
