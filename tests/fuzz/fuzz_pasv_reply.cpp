// PASV replies: whatever is read is six numbers of at most 255 and a port
// that is not 0, and the PORT argument built from it reads back the same.
#include "engine/data_channel_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(fuzzing::AsText(data, size));
  std::string address;
  std::uint16_t port = 0;
  if (!ReadPasvReply(reply, address, port)) return 0;
  FUZZ_CHECK(port != 0);
  const std::string argument = PortCommandArgument(address, port);
  FUZZ_CHECK(!argument.empty());
  FUZZ_CHECK(!HoldsLineBreakOrNul(argument));
  std::string again;
  std::uint16_t againPort = 0;
  FUZZ_CHECK(ReadPasvReply("227 Entering Passive Mode (" + argument + ")", again, againPort));
  FUZZ_CHECK(again == address && againPort == port);
  return 0;
}
