#pragma once
// The password scrambler: stored passwords are scrambled byte by byte by a
// keyed 16-bit state machine that is fed with each scrambled byte. Profile
// files keep the scrambled bytes as hexadecimal text, the options store as
// the bytes themselves. The key is passed by the caller (ScrambleKey() of
// scrambler_settings.h); the state constants come from the same settings.
// A scrambled text has exactly the length of its plain text; any byte,
// the zero byte included, can occur on both sides.
#include <cstdint>
#include <string>

// Two upper-case hexadecimal digits per byte of Key.
std::string KeyToHex(const std::string& Key);
// Sum of each character's code times its position (from 1), modulo 65,536.
std::uint16_t ScrambleSeed(const std::string& HexText);

std::string ScrambleEncode(const std::string& Data, const std::string& Key);
std::string ScrambleDecode(const std::string& Data, const std::string& Key);

// ScrambleDecode(HexToStr(HexText), Key); raises plat::EConvertError when
// the text holds a pair that is not hexadecimal.
std::string DecodePassword(const std::string& HexText, const std::string& Key);
// StrToHex(ScrambleEncode(Plain, Key)).
std::string EncodePassword(const std::string& Plain, const std::string& Key);
