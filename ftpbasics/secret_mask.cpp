#include "ftpbasics/secret_mask.h"

#include <algorithm>

std::string MaskedSecrets(std::string_view Text, const std::vector<std::string>& Secrets) {
  std::vector<std::string_view> wanted;
  for (const std::string& secret : Secrets)
    if (secret.size() >= kMinMaskedSecretLength && secret.size() <= Text.size()) wanted.push_back(secret);
  if (wanted.empty()) return std::string(Text);

  // The next occurrence of each secret at or after the current position;
  // each is searched again only once the position has passed it, so the
  // text is scanned about once per secret.
  std::vector<std::size_t> next(wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) next[i] = Text.find(wanted[i]);

  std::string out;
  out.reserve(Text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t best = std::string_view::npos;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (next[i] != std::string_view::npos && next[i] < pos) next[i] = Text.find(wanted[i], pos);
      if (next[i] == std::string_view::npos) continue;
      if (next[i] < best || (next[i] == best && wanted[i].size() > bestLength)) {
        best = next[i];
        bestLength = wanted[i].size();
      }
    }
    if (best == std::string_view::npos) break;
    out.append(Text.substr(pos, best - pos));
    out.append(kSecretMask);
    pos = best + bestLength;
  }
  out.append(Text.substr(pos));
  return out;
}
