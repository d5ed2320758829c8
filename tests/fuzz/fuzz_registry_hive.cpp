// Registry hive texts: a hive that reads survives write and read unchanged;
// anything else is refused with the registry's own error.
#include "fuzz_input.h"
#include "platform/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string written;
  try {
    written = plat::RegHive::Parse(fuzzing::AsText(data, size), "fuzz.hive").ToText("F");
  } catch (const plat::ERegistryException&) {
    return 0;
  }
  FUZZ_CHECK(plat::RegHive::Parse(written, "fuzz.hive").ToText("F") == written);
  return 0;
}
