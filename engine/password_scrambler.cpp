#include "engine/password_scrambler.h"

#include "ftpbasics/orvex_paths.h"
#include "engine/scrambler_settings.h"

namespace {

std::uint16_t NextState(std::uint16_t state, unsigned char scrambled, const TScramblerSettings& s) {
  std::uint32_t sum = static_cast<std::uint16_t>(state + scrambled);
  return static_cast<std::uint16_t>(sum * s.Multiplier + s.Addend);
}

}  // namespace

std::string KeyToHex(const std::string& Key) { return StrToHex(Key); }

std::uint16_t ScrambleSeed(const std::string& HexText) {
  std::uint32_t seed = 0;
  for (std::size_t i = 0; i < HexText.size(); ++i)
    seed = (seed + static_cast<unsigned char>(HexText[i]) * static_cast<std::uint32_t>((i + 1) & 0xFFFF)) & 0xFFFF;
  return static_cast<std::uint16_t>(seed);
}

std::string ScrambleEncode(const std::string& Data, const std::string& Key) {
  const TScramblerSettings settings = CurrentScramblerSettings();
  std::uint16_t state = ScrambleSeed(KeyToHex(Key));
  std::string result(Data.size(), '\0');
  for (std::size_t i = 0; i < Data.size(); ++i) {
    auto c = static_cast<unsigned char>(static_cast<unsigned char>(Data[i]) ^ (state >> 8));
    result[i] = static_cast<char>(c);
    state = NextState(state, c, settings);
  }
  return result;
}

std::string ScrambleDecode(const std::string& Data, const std::string& Key) {
  const TScramblerSettings settings = CurrentScramblerSettings();
  std::uint16_t state = ScrambleSeed(KeyToHex(Key));
  std::string result(Data.size(), '\0');
  for (std::size_t i = 0; i < Data.size(); ++i) {
    auto c = static_cast<unsigned char>(Data[i]);
    result[i] = static_cast<char>(c ^ (state >> 8));
    state = NextState(state, c, settings);
  }
  return result;
}

std::string DecodePassword(const std::string& HexText, const std::string& Key) {
  return ScrambleDecode(HexToStr(HexText), Key);
}

std::string EncodePassword(const std::string& Plain, const std::string& Key) {
  return StrToHex(ScrambleEncode(Plain, Key));
}
