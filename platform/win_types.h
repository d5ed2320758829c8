#pragma once
// The handful of window-system types and constants the rest of the program
// is written against: handles, message records and the word packing that
// socket notices use.
#include <cstdint>

namespace plat {

using HWND = std::uint32_t;  // 0 means "no window"
using UINT = std::uint32_t;
using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;
using WORD = std::uint16_t;

// One window message as a window procedure sees it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
// Registered message numbers start here.
inline constexpr UINT WM_REGISTERED_FIRST = 0xC000;

inline constexpr WORD LoWord(std::uint64_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HiWord(std::uint64_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr LPARAM MakeLParam(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16));
}

}  // namespace plat
