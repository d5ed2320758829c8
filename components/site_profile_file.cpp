#include "components/site_profile_file.h"

#include <sys/stat.h>

#include "components/field_list.h"
#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "platform/ini_file.h"
#include "platform/whole_file.h"

namespace {

constexpr std::size_t kMaxValue = plat::kMaxProfileValueLength;
// The password is kept as two hexadecimal digits per scrambled byte.
constexpr std::size_t kMaxPassword = kMaxValue / 2;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasLineBreak(const std::string& Text) { return Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

bool HasControl(const std::string& Text) {
  for (unsigned char c : Text)
    if (c < 32 || c == 127) return true;
  return false;
}

// A value as it stands after "Key=": the reader drops blanks at the ends
// and then one pair of enclosing quotes, so such a value gets a pair of its
// own.
std::string ValueText(const std::string& Value) {
  if (Value.empty()) return Value;
  const char first = Value.front();
  const char last = Value.back();
  const bool quoted = Value.size() >= 2 && (first == '"' || first == '\'') && last == first;
  if (IsBlank(first) || IsBlank(last) || quoted) return '"' + Value + '"';
  return Value;
}

std::string TextProblem(const char* What, const std::string& Value, std::size_t Limit) {
  if (HasLineBreak(Value)) return std::string(What) + " holds a line break, which a profile file can't keep.";
  if (Value.size() > Limit)
    return std::string(What) + " is " + std::to_string(Value.size()) + " bytes long; a profile keeps at most " +
           std::to_string(Limit) + ".";
  return std::string();
}

std::string NameOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The first field that reads back otherwise, or an empty text.
std::string ReadBackProblem(const std::string& File, const TSiteProfile& Want) {
  const TSiteProfile Got = ReadSiteProfile(File);
  if (Got.Host != Want.Host) return "the server";
  if (Got.Port != Want.Port) return "the port";
  if (Got.Username != Want.Username) return "the user name";
  if (Got.PasswordUnreadable || Got.Password != Want.Password) return "the password";
  if (Got.DefaultDirectory != Want.DefaultDirectory) return "the default folder";
  if (Got.EIP != Want.EIP) return "the keep-alive style";
  if (Got.ServerType != Want.ServerType) return "the server type";
  return std::string();
}

}  // namespace

std::string SiteProfileValueProblem(const TSiteProfile& Profile) {
  struct Field {
    const char* What;
    const std::string& Value;
    std::size_t Limit;
  };
  const Field fields[] = {
      {"The server", Profile.Host, kMaxValue},
      {"The user name", Profile.Username, kMaxValue},
      {"The password", Profile.Password, kMaxPassword},
      {"The default folder", Profile.DefaultDirectory, kMaxValue},
  };
  for (const Field& f : fields) {
    std::string problem = TextProblem(f.What, f.Value, f.Limit);
    if (!problem.empty()) return problem;
  }
  // The uploader trims the server before it looks at it: blanks or control
  // characters alone name no server.
  if (TrimControlAndBlank(Profile.Host).empty()) return "The server is empty.";
  if (Profile.DefaultDirectory != TrimControlAndBlank(Profile.DefaultDirectory))
    return "The default folder begins or ends with blanks or control characters, which the uploader drops.";
  if (Profile.ServerType >= OrvexServerTypeCount)
    return "The server type " + std::to_string(Profile.ServerType) + " is not one the uploader knows.";
  return std::string();
}

std::string SiteProfileText(const TSiteProfile& Profile) {
  std::string text = std::string("[") + kProfileSection + "]\n";
  auto line = [&text](const char* Key, const std::string& Value) { text += std::string(Key) + "=" + Value + "\n"; };
  line("Host", ValueText(Profile.Host));
  line("Port", std::to_string(Profile.Port));
  line("Username", ValueText(Profile.Username));
  line("Password", EncodePassword(Profile.Password, ScrambleKey()));
  line("DefaultDirectory", ValueText(Profile.DefaultDirectory));
  line("EIP", Profile.EIP ? "1" : "0");
  line("ServerType", std::to_string(Profile.ServerType));
  return text;
}

std::string WriteSiteProfile(const std::string& Path, const TSiteProfile& Profile, bool Replace) {
  if (Path.empty() || NameOf(Path).empty()) return "No file name is given for the profile.";
  if (HasControl(Path)) return "The profile's path holds a line break or another control character.";
  std::string problem = SiteProfileValueProblem(Profile);
  if (!problem.empty()) return problem;
  struct stat st {};
  const std::string taken = Path + " exists already (--force replaces it).";
  if (!Replace && ::lstat(Path.c_str(), &st) == 0) return taken;

  // Read back before it takes the name, so a value that would come back
  // otherwise leaves what stood there.
  plat::WholeFileWrite w = plat::WriteWholeFile(Path, SiteProfileText(Profile), 0600, Replace, [&](const std::string& Temp) {
    const std::string field = ReadBackProblem(Temp, Profile);
    return field.empty() ? field : "The profile can't keep " + field + " as given: it would read back otherwise.";
  });
  if (w.NameTaken) return taken;
  return w.Error;
}
