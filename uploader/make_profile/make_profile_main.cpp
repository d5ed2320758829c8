// harbor-make-profile: writes a site profile file (".j4m") for the
// uploader, its password scrambled as the uploader reads it. Values come
// from the options; on a terminal, those not given are asked for, the
// password without echo. Off a terminal the password is the first line of
// standard input.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "components/field_list.h"
#include "components/site_profile_file.h"
#include "ftpbasics/orvex_kinds.h"

namespace {

constexpr const char* kProgram = "harbor-make-profile";

constexpr const char* kUsage =
    "usage: harbor-make-profile [options] FILE.j4m\n"
    "  --server HOST        the FTP server, a name or an IPv4 address\n"
    "  --port N             its port (default 21)\n"
    "  --user NAME          the user name (default anonymous)\n"
    "  --no-password        log in without a password\n"
    "  --folder PATH        the remote folder opened after login (default: the login folder)\n"
    "  --server-type TYPE   auto (default), a type name such as UNIX or MSFTP, or its number 0-24\n"
    "  --keep-alive STYLE   noop (default) or list: how an idle connection is kept open\n"
    "  --force              replace an existing file\n"
    "On a terminal, values not given are asked for, the password without echo.\n"
    "Otherwise the password is the first line of standard input.\n"
    "The uploader always transfers in passive mode; a profile has no setting for it.\n";

struct Options {
  std::optional<std::string> Server, Port, User, Folder, ServerType, KeepAlive;
  bool NoPassword = false;
  bool Force = false;
  std::string File;
};

int Fail(const std::string& Message) {
  std::cerr << kProgram << ": " << Message << '\n';
  return 1;
}

int UsageError(const std::string& Message) {
  std::cerr << kProgram << ": " << Message << '\n' << kUsage;
  return 2;
}

bool Interactive() { return ::isatty(STDIN_FILENO) == 1; }

// One line of standard input without its line end; nothing at its end.
std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> Ask(const std::string& Question, const std::string& Default) {
  std::cerr << Question;
  if (!Default.empty()) std::cerr << " [" << Default << "]";
  std::cerr << ": " << std::flush;
  std::optional<std::string> answer = ReadLine();
  if (answer && answer->empty()) return Default;
  return answer;
}

termios SavedTerminal {};

// Ctrl-C at the password question must not leave the terminal without echo.
void RestoreTerminalAndEnd(int) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  ::_exit(130);
}

// The password from the terminal with its echo off (and back on), or the
// first line of standard input.
std::optional<std::string> ReadPassword() {
  if (!Interactive()) return ReadLine();
  termios& saved = SavedTerminal;
  const bool haveTerm = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  struct sigaction restore {}, before {};
  restore.sa_handler = RestoreTerminalAndEnd;
  if (haveTerm) {
    ::sigaction(SIGINT, &restore, &before);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::cerr << "Password (not shown): " << std::flush;
  std::optional<std::string> answer = ReadLine();
  if (haveTerm) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    ::sigaction(SIGINT, &before, nullptr);
  }
  return answer;
}

bool ParseNumber(const std::string& Text, long Low, long High, long& Value) {
  const char* first = Text.data();
  const char* last = first + Text.size();
  auto [end, error] = std::from_chars(first, last, Value);
  return error == std::errc() && end == last && first != last && Value >= Low && Value <= High;
}

// "auto", a name with or without its "ftpst", any letter case, or a number.
std::optional<std::uint8_t> ParseServerType(const std::string& Text) {
  long number = 0;
  if (ParseNumber(Text, 0, OrvexServerTypeCount - 1, number)) return static_cast<std::uint8_t>(number);
  auto folded = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string want = folded(Text);
  if (want == "auto") return ftpstAutoDetect;
  for (int i = 0; i < OrvexServerTypeCount; ++i) {
    const std::string name = folded(OrvexServerTypeName(static_cast<TOrvexServerType>(i)));
    if (want == name || "ftpst" + want == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

std::string ServerTypeNames() {
  std::string names = "auto";
  for (int i = 1; i < OrvexServerTypeCount; ++i)
    names += std::string(", ") + (OrvexServerTypeName(static_cast<TOrvexServerType>(i)) + 5);
  return names;
}

// Parses the command line; an exit code when the program ends here.
std::optional<int> ParseArguments(const std::vector<std::string>& Args, Options& Out) {
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    auto value = [&](std::optional<std::string>& Slot) -> bool {
      if (i + 1 >= Args.size()) return false;
      Slot = Args[++i];
      return true;
    };
    bool ok = true;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--server") ok = value(Out.Server);
    else if (a == "--port") ok = value(Out.Port);
    else if (a == "--user") ok = value(Out.User);
    else if (a == "--folder") ok = value(Out.Folder);
    else if (a == "--server-type") ok = value(Out.ServerType);
    else if (a == "--keep-alive") ok = value(Out.KeepAlive);
    else if (a == "--no-password") Out.NoPassword = true;
    else if (a == "--force") Out.Force = true;
    else if (a == "--password") return UsageError("a password is never taken on the command line (others could read it there); it is asked for, or read from standard input");
    else if (a.rfind("--", 0) == 0) return UsageError("unknown option " + a);
    else if (Out.File.empty()) Out.File = a;
    else return UsageError("more than one file named: " + Out.File + " and " + a);
    if (!ok) return UsageError(a + " needs a value");
  }
  if (Out.File.empty()) return UsageError("no profile file named");
  return std::nullopt;
}

// A value given as an option, else asked for on a terminal, else Default.
std::optional<std::string> Value(const std::optional<std::string>& Given, const std::string& Question,
                                 const std::string& Default) {
  if (Given) return Given;
  if (Interactive()) return Ask(Question, Default);
  return Default;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (std::optional<int> code = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), o)) return *code;

  TSiteProfile p;
  std::optional<std::string> server = Value(o.Server, "Server", "");
  if (!server || TrimControlAndBlank(*server).empty()) return Fail("no server given (--server HOST)");
  p.Host = *server;

  std::optional<std::string> port = Value(o.Port, "Port", "21");
  long number = 0;
  if (!port || !ParseNumber(*port, 1, 65535, number)) return Fail("the port must be a number from 1 to 65535");
  p.Port = static_cast<std::uint16_t>(number);

  std::optional<std::string> user = Value(o.User, "User", "anonymous");
  if (!user) return Fail("no user name given");
  p.Username = *user;

  if (!o.NoPassword) {
    std::optional<std::string> password = ReadPassword();
    if (!password) return Fail("no password given (standard input ended; --no-password makes a profile without one)");
    p.Password = *password;
  }

  std::optional<std::string> folder = Value(o.Folder, "Default folder (empty: the login folder)", "");
  if (!folder) return Fail("no default folder given");
  p.DefaultDirectory = *folder;

  std::optional<std::string> type = Value(o.ServerType, "Server type", "auto");
  std::optional<std::uint8_t> serverType = type ? ParseServerType(*type) : std::nullopt;
  if (!serverType) return Fail("unknown server type \"" + type.value_or("") + "\"; known: " + ServerTypeNames());
  p.ServerType = *serverType;

  std::optional<std::string> keepAlive = Value(o.KeepAlive, "Keep-alive (noop or list)", "noop");
  if (!keepAlive || (*keepAlive != "noop" && *keepAlive != "list"))
    return Fail("the keep-alive style is noop (a NOOP command) or list (a listing of the folder)");
  p.EIP = *keepAlive == "noop";

  std::string problem = WriteSiteProfile(o.File, p, o.Force);
  if (!problem.empty()) return Fail(problem);
  std::cout << "wrote " << o.File << " (" << p.Username << " at " << p.Host << ":" << p.Port << ")\n";
  return 0;
}
