#include "ftpbasics/orvex_paths.h"

#include "platform/convert_error.h"

namespace {

std::string SetTrailing(const std::string& Path, bool Add, char Separator) {
  std::string result = Path;
  if (!result.empty() && result.back() == Separator) result.pop_back();
  if (Add) result += Separator;
  return result;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string SetTrailingBackslash(const std::string& Path, bool Add) { return SetTrailing(Path, Add, '\\'); }

std::string SetTrailingSlash(const std::string& Path, bool Add) {
  std::string result = SetTrailing(Path, Add, '/');
  return result.empty() ? std::string("/") : result;
}

std::string SetTrailingPathDelimiter(const std::string& Path, bool Add) { return SetTrailing(Path, Add, '/'); }

std::string BackslashToSlash(const std::string& Path) {
  std::string result = Path;
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::string LocalToRemotePath(const std::string& Path) {
  // Only a real drive prefix goes: a Unix-style folder such as /pub/x must
  // not lose its first characters. A "/C:/..." folder is already in the
  // remote form, and a folder without a drive is not a Windows path: in
  // both a "\" is part of a name. Only a Windows path "C:\..." has "\"
  // for its separator.
  if (Path.size() >= 3 && Path[0] == '/' && IsDriveLetter(Path[1]) && Path[2] == ':') return Path.substr(3);
  if (Path.size() >= 2 && IsDriveLetter(Path[0]) && Path[1] == ':') return BackslashToSlash(Path.substr(2));
  return Path;
}

std::string StrToHex(const std::string& Data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(Data.size() * 2);
  for (unsigned char b : Data) {
    result += kDigits[b >> 4];
    result += kDigits[b & 0x0F];
  }
  return result;
}

std::string HexToStr(const std::string& Hex) {
  std::string result;
  result.reserve(Hex.size() / 2);
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) {
    int hi = HexDigit(Hex[i]);
    int lo = HexDigit(Hex[i + 1]);
    if (hi < 0 || lo < 0)
      throw plat::EConvertError("'" + Hex.substr(i, 2) + "' is not a valid hexadecimal value");
    result += static_cast<char>((hi << 4) | lo);
  }
  return result;
}

TPermissionSet PermissionBits(const std::string& Text) {
  static constexpr char kLetters[] = "rwxrwxrwx";
  TPermissionSet set = 0;
  for (std::size_t i = 0; i < 9 && i < Text.size(); ++i) {
    char c = Text[i];
    if (Lower(c) == kLetters[i]) {
      set |= static_cast<TPermissionSet>(1u << i);
      continue;
    }
    // The special flags share the execute places: lower case means the
    // execute right is there as well, upper case that it is not.
    TPermissionSet special = 0;
    if (i == 2 && (c == 's' || c == 'S')) special = kPermSetUserId;
    if (i == 5 && (c == 's' || c == 'S')) special = kPermSetGroupId;
    if (i == 8 && (c == 't' || c == 'T')) special = kPermSticky;
    if (special == 0) continue;
    set |= special;
    if (c == 's' || c == 't') set |= static_cast<TPermissionSet>(1u << i);
  }
  return set;
}

std::int32_t PermissionsToNumber(TPermissionSet Set) {
  static constexpr std::int32_t kWeights[9] = {400, 200, 100, 40, 20, 10, 4, 2, 1};
  std::int32_t number = 0;
  for (int bit = 0; bit < 9; ++bit)
    if (Set & (1u << bit)) number += kWeights[bit];
  return number;
}

std::string ZeroPad(std::int32_t Value, std::int32_t Width) {
  std::int64_t wide = Value;
  bool negative = wide < 0;
  std::string digits = std::to_string(negative ? -wide : wide);
  std::int64_t room = static_cast<std::int64_t>(Width) - (negative ? 1 : 0);
  if (room > static_cast<std::int64_t>(digits.size()))
    digits.insert(0, static_cast<std::size_t>(room) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string NameWithoutExt(const std::string& Path) {
  std::size_t slash = Path.find_last_of('/');
  std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  return name.size() <= 4 ? std::string() : name.substr(0, name.size() - 4);
}

std::string SanitizeFileName(const std::string& Name, char Replacement) {
  std::string result = Name;
  for (char& c : result) {
    if (c == '/' || c == '\\')
      c = '-';
    else if (c == '"' || c == '*' || c == ':' || c == '?' || c == '\0')
      c = Replacement;
  }
  return result;
}

std::string WindowsDir() {
  // The root always exists, so the shell can always give its folder icon.
  return "/";
}

bool IsWinNT() {
  // This system keeps no hidden/system attributes: behave as the NT line,
  // which leaves cache files with normal attributes.
  return true;
}
