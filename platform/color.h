#pragma once
// A colour as red, green and blue values from 0 to 255.
#include <cstdint>

namespace plat {

struct TColor {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  friend bool operator==(const TColor&, const TColor&) = default;
};

inline constexpr TColor clBlack{0, 0, 0};
inline constexpr TColor clGreen{0, 128, 0};
inline constexpr TColor clRed{255, 0, 0};
inline constexpr TColor clBlue{0, 0, 255};
inline constexpr TColor clPurple{128, 0, 128};

}  // namespace plat
