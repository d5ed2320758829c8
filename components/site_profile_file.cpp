#include "components/site_profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "components/field_list.h"
#include "engine/password_scrambler.h"
#include "engine/scrambler_settings.h"
#include "platform/ini_file.h"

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

std::string FolderOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
  const std::size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

bool WriteAll(int Fd, const std::string& Text) {
  std::size_t done = 0;
  while (done < Text.size()) {
    ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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
  if (Profile.Host.empty()) return "The server is empty.";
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
  if (!Replace && ::lstat(Path.c_str(), &st) == 0)
    return Path + " exists already (--force replaces it).";

  // Written beside the target and read back before it takes the name, so a
  // failure leaves what stood there.
  std::string temp = FolderOf(Path) + "/." + NameOf(Path) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return "Cannot write in the folder " + FolderOf(Path) + ": " + std::strerror(errno);
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, SiteProfileText(Profile)) && ::fsync(fd) == 0;
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return "Cannot write " + temp + ": " + std::strerror(writeError);
  }
  std::string field = ReadBackProblem(temp, Profile);
  if (!field.empty()) {
    ::unlink(temp.c_str());
    return "The profile can't keep " + field + " as given: it would read back otherwise.";
  }
  // Without Replace the name is taken only when it is still free.
  const bool placed = Replace ? ::rename(temp.c_str(), Path.c_str()) == 0 : ::link(temp.c_str(), Path.c_str()) == 0;
  const int placeError = errno;
  if (!Replace || !placed) ::unlink(temp.c_str());
  if (!placed) {
    if (placeError == EEXIST) return Path + " exists already (--force replaces it).";
    return "Cannot write " + Path + ": " + std::strerror(placeError);
  }
  return std::string();
}
