#pragma once
// Reading and writing one UTF-8 character.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Decodes the character at text[pos] into out and returns its number of
// bytes; 0 (out unchanged) when the bytes there are not a valid,
// shortest-form sequence of a Unicode scalar value (no surrogate, nothing
// beyond U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& out);

// Appends the UTF-8 form of the scalar value cp.
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace plat
