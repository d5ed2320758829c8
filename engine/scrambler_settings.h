#pragma once
// The product's scrambler configuration: the key with which stored
// passwords are scrambled and the two constants of the scrambler's state
// update. This is the one place that holds them. The built-in defaults can
// be replaced without a rebuild through the environment
//   HARBORLINE_SCRAMBLE_KEY         the key text (not empty)
//   HARBORLINE_SCRAMBLE_MULTIPLIER  decimal 0..65535
//   HARBORLINE_SCRAMBLE_ADDEND      decimal 0..65535
// (read once, at first use; an unreadable value keeps the default), or by
// the program itself with SetScramblerSettings. Passwords stored with one
// configuration read back only with the same one.
#include <cstdint>
#include <string>

struct TScramblerSettings {
  std::string Key;
  std::uint16_t Multiplier = 0;
  std::uint16_t Addend = 0;
};

// The built-in defaults.
TScramblerSettings DefaultScramblerSettings();

// The configuration in force (the defaults with the environment applied,
// unless SetScramblerSettings replaced it).
TScramblerSettings CurrentScramblerSettings();
void SetScramblerSettings(const TScramblerSettings& Settings);
// Back to the defaults with the environment applied.
void ResetScramblerSettings();

// The key every caller passes to the scrambler.
std::string ScrambleKey();
