#pragma once
// Small path, name and number helpers that the engine, the directory cache,
// the list view and the uploader share. Every function takes its argument
// by value semantics: it returns a new text and never changes the input.
// Texts are byte strings; they accept any text, the empty one included.
#include <cstdint>
#include <string>

// Permission set of a Unix attribute text: bit 0 owner read, 1 owner write,
// 2 owner execute, bits 3-5 the same for the group, 6-8 for all others.
// Bits 9-11 carry the set-user-id, set-group-id and sticky flags, which the
// three-digit number leaves out.
using TPermissionSet = std::uint16_t;
inline constexpr TPermissionSet kPermSetUserId = 1u << 9;
inline constexpr TPermissionSet kPermSetGroupId = 1u << 10;
inline constexpr TPermissionSet kPermSticky = 1u << 11;

// At most one trailing "\" is removed, then one is added when Add is set.
std::string SetTrailingBackslash(const std::string& Path, bool Add);
// The same with "/" for remote folders; an empty result becomes "/" so that
// an unknown folder stays the root.
std::string SetTrailingSlash(const std::string& Path, bool Add);
// The same with "/" for local folders of this system, without the root
// rule: joining a folder and a name is SetTrailingPathDelimiter(F, true) + N.
std::string SetTrailingPathDelimiter(const std::string& Path, bool Add);

std::string BackslashToSlash(const std::string& Path);

// Drops a drive prefix ("/C:" or "C:") from a folder that a Windows FTP
// server reports: "/C:/data" -> "/data", and a Windows path has its "\"
// turned into "/": "C:\data\web" -> "/data/web". Anything else, a "\"
// included, stays as it is (on this side "\" is part of a name).
std::string LocalToRemotePath(const std::string& Path);

// Two upper-case hexadecimal digits per byte.
std::string StrToHex(const std::string& Data);
// The bytes of each pair of hexadecimal digits (either case); a last odd
// digit is ignored. Raises plat::EConvertError for a pair that is not hex.
std::string HexToStr(const std::string& Hex);

// Characters 1 to 9 compared with rwxrwxrwx. An "s" in an execute place of
// owner or group, or a "t" in the last one, means execute plus the special
// flag; "S" and "T" the special flag alone.
TPermissionSet PermissionBits(const std::string& Text);
// The three octal digits of the nine rights as a decimal number (755).
std::int32_t PermissionsToNumber(TPermissionSet Set);

// Value in decimal, at least Width characters, padded with leading zeros
// (after the sign of a negative value: -5 in 4 gives -005).
std::string ZeroPad(std::int32_t Value, std::int32_t Width);

// The file-name part of Path (after its last "/") without its last four
// characters: "/sites/Home.j4m" -> "Home".
std::string NameWithoutExt(const std::string& Path);

// A text that can serve as one file name: "/" and "\" become "-"; the
// double quote, "*", ":", "?" and the zero byte become Replacement.
std::string SanitizeFileName(const std::string& Name, char Replacement);

// The system folder whose icon stands for a folder in the list view, and
// whether the system keeps file attributes the Windows NT way (hidden and
// system flags are then not set on cache files). Fixed at start-up.
std::string WindowsDir();
bool IsWinNT();
