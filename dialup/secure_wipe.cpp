#include "dialup/secure_wipe.h"

#include <string.h>

void SecureWipe(void* data, std::size_t size) {
  if (data && size) explicit_bzero(data, size);
}

std::string CutToWholeCharacters(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Step back over at most three continuation bytes to the start of the
  // character that would be cut; bytes that are no UTF-8 are cut anywhere.
  for (std::size_t end = maxBytes, steps = 0; end > 0 && steps < 4; --end, ++steps) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) return text.substr(0, end);
  }
  return text.substr(0, maxBytes);
}
