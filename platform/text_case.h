#pragma once
// Letter-case conversion of UTF-8 texts by the Unicode rules of the C.UTF-8
// locale, whatever locale the program runs under, so that "Ä" and "É" change
// case like "A" and "E". Bytes that are not valid UTF-8 are kept as they
// are.
#include <string>
#include <string_view>

namespace plat {

std::string AnsiLowerCase(std::string_view text);
std::string AnsiUpperCase(std::string_view text);

}  // namespace plat
