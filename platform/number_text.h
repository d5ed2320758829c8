#pragma once
// Strict reading of decimal integers: an optional sign and at least one
// digit, nothing else (no blanks, no trailing characters), within range.
// So "6-", "9:", " 7" and "" are not numbers.
#include <cstdint>
#include <string_view>

namespace plat {

bool TryStrToInt64(std::string_view text, std::int64_t& value);
bool TryStrToInt(std::string_view text, std::int32_t& value);

}  // namespace plat
