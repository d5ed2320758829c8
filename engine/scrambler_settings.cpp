#include "engine/scrambler_settings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/number_text.h"

namespace {

constexpr const char* kDefaultKey = "quenmark.";
constexpr std::uint16_t kDefaultMultiplier = 52845;
constexpr std::uint16_t kDefaultAddend = 22719;

std::mutex g_mutex;
std::optional<TScramblerSettings> g_current;

void ApplyNumber(const char* name, std::uint16_t& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return;
  std::int64_t n = 0;
  if (plat::TryStrToInt64(text, n) && n >= 0 && n <= 0xFFFF) value = static_cast<std::uint16_t>(n);
}

TScramblerSettings FromEnvironment() {
  TScramblerSettings s = DefaultScramblerSettings();
  if (const char* key = std::getenv("HARBORLINE_SCRAMBLE_KEY"); key != nullptr && *key != '\0') s.Key = key;
  ApplyNumber("HARBORLINE_SCRAMBLE_MULTIPLIER", s.Multiplier);
  ApplyNumber("HARBORLINE_SCRAMBLE_ADDEND", s.Addend);
  return s;
}

}  // namespace

TScramblerSettings DefaultScramblerSettings() {
  TScramblerSettings s;
  s.Key = kDefaultKey;
  s.Multiplier = kDefaultMultiplier;
  s.Addend = kDefaultAddend;
  return s;
}

TScramblerSettings CurrentScramblerSettings() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_current) g_current = FromEnvironment();
  return *g_current;
}

void SetScramblerSettings(const TScramblerSettings& Settings) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = Settings;
}

void ResetScramblerSettings() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = FromEnvironment();
}

std::string ScrambleKey() { return CurrentScramblerSettings().Key; }
