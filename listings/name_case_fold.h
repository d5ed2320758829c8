#pragma once
// Names compared without regard to letter case, as remote names are UTF-8:
// every character is folded by Unicode simple case folding (one character
// to one character, so "Ärger" and "ärger" match, and "Σ", "σ" and "ς" all
// match). Bytes that are no valid UTF-8 are kept as they are and must be
// equal.
#include <cstdint>
#include <string>
#include <string_view>

// The simple case folding of one code point (itself when it has none).
std::uint32_t FoldCodePoint(std::uint32_t CodePoint);

// Name folded: two names are equal without regard to case exactly when
// their folded texts are equal. Out is replaced.
void FoldNameCase(std::string_view Name, std::string& Out);
std::string FoldNameCase(std::string_view Name);
