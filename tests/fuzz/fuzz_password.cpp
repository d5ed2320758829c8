// Scrambled passwords as profile files keep them (hexadecimal text): any
// text decodes or raises the conversion error, and whatever decodes is
// scrambled back to the same bytes.
#include "ftpbasics/orvex_paths.h"
#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "fuzz_input.h"
#include "platform/convert_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzzing::SplitAt(fuzzing::AsText(data, size), '\n');
  const std::string& hex = parts[0];
  const std::string key = parts.size() > 1 ? parts[1] : ScrambleKey();
  std::string plain;
  try {
    plain = DecodePassword(hex, key);
  } catch (const plat::EConvertError&) {
    return 0;
  }
  const std::string bytes = HexToStr(hex);
  FUZZ_CHECK(plain.size() == bytes.size());
  FUZZ_CHECK(ScrambleEncode(plain, key) == bytes);
  FUZZ_CHECK(DecodePassword(EncodePassword(plain, key), key) == plain);
  return 0;
}
