#include "support/real_ftp_server.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

fs::path SourceRoot() { return HARBOR_SOURCE_DIR; }

bool IsExecutable(const fs::path& p) { return ::access(p.c_str(), X_OK) == 0; }

fs::path FindVsftpd() {
  for (const char* p : {"/usr/sbin/vsftpd", "/usr/local/sbin/vsftpd"})
    if (IsExecutable(p)) return p;
  return {};
}

// Runs a program to its end (bounded) with its output into `log`; its exit code or -1.
int RunProgram(const std::vector<std::string>& args, const fs::path& log, std::chrono::seconds limit) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  auto until = Clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The system Python when it can import pyftpdlib (Debian's
// python3-pyftpdlib); another python3 earlier on PATH may not see Debian's
// packages, so only /usr/bin/python3 is used.
fs::path FindPyftpdlibPython() {
  static std::mutex mutex;
  static int known = -1;
  const fs::path python = "/usr/bin/python3";
  std::lock_guard<std::mutex> lock(mutex);
  if (known < 0) {
    const fs::path log = fs::temp_directory_path() / ("harbor-pyftpdlib-" + std::to_string(::getpid()) + ".log");
    known = IsExecutable(python) && RunProgram({python.string(), "-c", "import pyftpdlib"}, log, 30s) == 0;
    std::error_code ec;
    fs::remove(log, ec);
  }
  return known ? python : fs::path();
}

fs::path FindSetpriv() {
  for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (IsExecutable(p)) return p;
  return {};
}

// A server that scripts/fetch-ftp-server unpacks from its package: the
// name the script takes, the variable that moves its folder and the
// programs the fixture runs from it.
struct UnpackedServer {
  const char* name;
  const char* folderVariable;
  std::vector<const char*> programs;
};

const UnpackedServer kUnpackedProftpd{"proftpd", "HARBOR_PROFTPD_DIR", {"usr/sbin/proftpd"}};
const UnpackedServer kUnpackedPureftpd{"pure-ftpd", "HARBOR_PUREFTPD_DIR", {"usr/sbin/pure-ftpd", "usr/bin/pure-pw"}};

// The server's folder; scripts/fetch-ftp-server uses the same rule.
fs::path UnpackedRoot(const UnpackedServer& server) {
  if (const char* dir = std::getenv(server.folderVariable); dir && *dir) return dir;
  fs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) {
    cache = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    cache = fs::path(home) / ".cache";
  }
  return cache / "harborline" / server.name;
}

bool IsUnpacked(const UnpackedServer& server, const fs::path& root) {
  for (const char* program : server.programs)
    if (!IsExecutable(root / program)) return false;
  return true;
}

// The server's folder, unpacking it first (once per process) when it is
// missing; empty with the reason when it cannot be had.
fs::path FindUnpacked(const UnpackedServer& server, std::string& why) {
  static std::mutex mutex;
  static std::vector<std::string> tried;
  std::lock_guard<std::mutex> lock(mutex);
  const fs::path root = UnpackedRoot(server);
  if (IsUnpacked(server, root)) return root;
  const fs::path script = SourceRoot() / "scripts/fetch-ftp-server";
  const fs::path log = fs::temp_directory_path() /
                       ("harbor-fetch-" + std::string(server.name) + "-" + std::to_string(::getpid()) + ".log");
  if (std::find(tried.begin(), tried.end(), server.name) == tried.end() && IsExecutable(script)) {
    tried.push_back(server.name);
    RunProgram({"/bin/bash", script.string(), server.name}, log, 300s);
  }
  if (IsUnpacked(server, root)) return root;
  why = std::string(server.name) + " is not unpacked in " + root.string() + " and " + script.string() + " " +
        server.name + " could not unpack it (run scripts/test, which fetches it; output in " + log.string() + ")";
  return {};
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteFile(const fs::path& p, const std::string& content, mode_t mode) {
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) return false;
  }
  return ::chmod(p.c_str(), mode) == 0;
}

// A SHA-512 crypt hash, as the passwd-style AuthUserFile wants it.
std::string CryptHash(const std::string& password) {
  void* lib = ::dlopen("libcrypt.so.1", RTLD_NOW);
  if (!lib) return {};
  using CryptFn = char* (*)(const char*, const char*);
  auto fn = reinterpret_cast<CryptFn>(::dlsym(lib, "crypt"));
  std::string out;
  if (fn) {
    static std::mutex mutex;  // crypt() keeps its result in static storage
    std::lock_guard<std::mutex> lock(mutex);
    const char* h = fn(password.c_str(), "$6$harborlinetest$");
    if (h && h[0] == '$') out = h;
  }
  return out;
}

bool PortFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A free port from the system, then a run of free ports for passive mode
// elsewhere in the ephemeral range. Another program may still take one
// before the server binds it; Start() then tries again.
bool PickPorts(int& control, int& pasvMin, int& pasvMax) {
  static std::mt19937 rng(static_cast<unsigned>(::getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  constexpr int kPasvCount = 10;
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    if (!ok) continue;
    control = ntohs(a.sin_port);
    int base = std::uniform_int_distribution<int>(20000, 60000)(rng);
    bool runFree = true;
    for (int p = base; p < base + kPasvCount && runFree; ++p) runFree = p != control && PortFree(p);
    if (!runFree) continue;
    pasvMin = base;
    pasvMax = base + kPasvCount - 1;
    return true;
  }
  return false;
}

// Whether `got` holds the last line of a reply ("220 ..." after any "220-..."
// lines of a welcome on several lines).
bool HoldsLastLine(const std::string& got) {
  for (std::size_t start = 0; start < got.size();) {
    const std::size_t end = got.find('\n', start);
    if (end == std::string::npos) return false;
    if (end - start >= 4 && got[start + 3] == ' ') return true;
    start = end + 1;
  }
  return false;
}

// True when a 220 welcome holding `token` comes on 127.0.0.1:port within
// the limit: the token tells our server from one of a parallel test that
// happened to get the same port.
bool Answers(int port, const std::string& token, std::chrono::milliseconds limit) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string got;
    auto until = Clock::now() + limit;
    while (!HoldsLastLine(got) && Clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    ok = got.rfind("220", 0) == 0 && got.find(token) != std::string::npos;
    if (ok && ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL) < 0) ok = false;
  }
  ::close(fd);
  return ok;
}

// Whether process pid holds the socket listening on 127.0.0.1:port: a
// welcome on the port may come from another test's server that took the
// port first, while ours fails to bind and is about to exit.
bool ListensOn(pid_t pid, int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::istringstream table(ReadFile("/proc/net/tcp"));
  std::string line, inode;
  std::getline(table, line);  // the heading
  while (inode.empty() && std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, node;
    fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
    if (address == local && state == "0A") inode = node;
  }
  if (inode.empty()) return false;
  const std::string want = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", ec)) {
    std::error_code linkError;
    if (fs::read_symlink(entry.path(), linkError).string() == want) return true;
  }
  return false;
}

}  // namespace

std::string RealFtpServer::Name(Kind kind) {
  switch (kind) {
    case Kind::proftpd: return "proftpd";
    case Kind::vsftpd: return "vsftpd";
    case Kind::pureftpd: return "pureftpd";
    case Kind::pyftpdlib: return "pyftpdlib";
  }
  return "unknown";
}

std::vector<RealFtpServer::Kind> RealFtpServerKinds() {
  return {RealFtpServer::Kind::proftpd, RealFtpServer::Kind::vsftpd, RealFtpServer::Kind::pureftpd,
          RealFtpServer::Kind::pyftpdlib};
}

std::vector<RealFtpServer::Kind> ConfigurableRealFtpServerKinds() {
  return {RealFtpServer::Kind::proftpd, RealFtpServer::Kind::vsftpd, RealFtpServer::Kind::pureftpd};
}

void PrintTo(RealFtpServer::Kind kind, std::ostream* os) { *os << RealFtpServer::Name(kind); }

std::string RealFtpServerKindName(const ::testing::TestParamInfo<RealFtpServer::Kind>& info) {
  return RealFtpServer::Name(info.param);
}

void RealFtpServerTest::SetUp() {
  auto started = RealFtpServer::Start(GetParam(), ServerOptions());
  if (started.unavailable) GTEST_SKIP() << started.message;
  ASSERT_TRUE(started.server) << started.message;
  server_ = std::move(started.server);
}

RealFtpServer::StartResult RealFtpServer::Start(Kind kind) { return Start(kind, Options{}); }

RealFtpServer::StartResult RealFtpServer::Start(Kind kind, const Options& options) {
  StartResult result;
  const bool root = ::geteuid() == 0;

  // The programs, and whether this machine can run the server at all.
  fs::path binary, unpacked, python;
  if (kind == Kind::proftpd) {
    unpacked = FindUnpacked(kUnpackedProftpd, result.message);
    binary = unpacked.empty() ? fs::path() : unpacked / "usr/sbin/proftpd";
  } else if (kind == Kind::pureftpd) {
    unpacked = FindUnpacked(kUnpackedPureftpd, result.message);
    binary = unpacked.empty() ? fs::path() : unpacked / "usr/sbin/pure-ftpd";
    if (!binary.empty() && !root) {
      binary.clear();
      result.message = "pure-ftpd's virtual users need root (it changes root and user per session)";
    }
  } else if (kind == Kind::pyftpdlib) {
    python = FindPyftpdlibPython();
    if (python.empty()) {
      result.message = "pyftpdlib is not installed for /usr/bin/python3 (scripts/test installs python3-pyftpdlib: "
                       "scripts/packages.d/realservers.txt)";
    } else if (!root) {
      binary = python;
    } else {
      // The program that starts it as an unprivileged user.
      binary = FindSetpriv();
      if (binary.empty())
        result.message = "pyftpdlib would run as root, which may write read-only files, and setpriv (util-linux) "
                         "to start it as another user is not in /usr/bin or /bin";
    }
  } else {
    binary = FindVsftpd();
    if (binary.empty()) {
      result.message = "vsftpd is not installed (scripts/test installs it: scripts/packages.d/realservers.txt)";
    } else if (!::getpwnam("ftp")) {
      binary.clear();
      result.message = "vsftpd needs the system user \"ftp\" for anonymous logins (reinstall the vsftpd package)";
    } else if (!root) {
      binary.clear();
      result.message = "vsftpd's anonymous login needs root (it changes root and user per session)";
    }
  }
  if (binary.empty()) {
    result.unavailable = true;
    return result;
  }

  std::unique_ptr<RealFtpServer> s(new RealFtpServer());
  s->kind_ = kind;
  std::string pattern = (fs::temp_directory_path() / ("harbor-" + Name(kind) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    result.message = "cannot make a temporary folder";
    return result;
  }
  s->dir_ = pattern;
  ::chmod(s->dir_.c_str(), 0755);  // the sessions' users must pass through it
  std::error_code ec;
  fs::create_directories(s->dir_ / "logs", ec);
  fs::create_directories(s->dir_ / "run", ec);

  std::string error;
  bool prepared = false;
  switch (kind) {
    case Kind::proftpd: prepared = s->PrepareProftpd(options, root, error); break;
    case Kind::vsftpd: prepared = s->PrepareVsftpd(error); break;
    case Kind::pureftpd: prepared = s->PreparePureftpd(options, unpacked, error); break;
    case Kind::pyftpdlib: prepared = s->PreparePyftpdlib(options, root, error); break;
  }
  if (!prepared) {
    result.message = "cannot prepare " + Name(kind) + ": " + error;
    return result;
  }

  const fs::path confPath = s->dir_ / (Name(kind) + ".conf");
  std::vector<std::string> args;
  switch (kind) {
    case Kind::proftpd: args = {binary.string(), "-n", "-q", "-c", confPath.string()}; break;
    case Kind::vsftpd:
    case Kind::pureftpd: args = {binary.string(), confPath.string()}; break;
    case Kind::pyftpdlib: break;  // set with the ports below
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!PickPorts(s->port_, s->pasvMin_, s->pasvMax_)) {
      result.message = "no free ports on 127.0.0.1";
      return result;
    }
    std::string conf;
    switch (kind) {
      case Kind::proftpd: conf = s->ProftpdConfiguration(root); break;
      case Kind::vsftpd: conf = s->VsftpdConfiguration(); break;
      case Kind::pureftpd: conf = s->PureftpdConfiguration(); break;
      case Kind::pyftpdlib:
        // Everything goes on its command line.
        args = s->PyftpdlibArguments(python.string(), binary == python ? std::string() : binary.string());
        conf = "# " + Name(kind) + " is configured on its command line\n";
        break;
    }
    for (const auto& line : options.extraConfig) conf += line + "\n";
    if (!WriteFile(confPath, conf, 0644)) {
      result.message = "cannot write " + confPath.string();
      return result;
    }
    if (s->Launch(binary.string(), args, error)) {
      result.server = std::move(s);
      return result;
    }
    s->Stop();
  }
  result.message = Name(kind) + " did not come up on 127.0.0.1: " + error + "\n" + s->Logs();
  return result;
}

bool RealFtpServer::MakeHome(const fs::path& home) {
  std::error_code ec;
  fs::create_directories(home, ec);
  if (ec || ::chown(home.c_str(), ownerUid_, ownerGid_) != 0 || ::chmod(home.c_str(), 0755) != 0) return false;
  uploadLocal_ = home;
  return true;
}

bool RealFtpServer::PrepareLoginHome(const Options& options, uid_t uid, gid_t gid, std::string& error) {
  ownerUid_ = uid;
  ownerGid_ = gid;
  user_ = options.user;
  password_ = options.password;
  uploadRemote_ = "/";
  if (!MakeHome(dir_ / "home")) {
    error = "cannot make " + (dir_ / "home").string();
    return false;
  }
  return true;
}

bool RealFtpServer::PrepareNamedUser(const Options& options, uid_t uid, gid_t gid, std::string& entry,
                                     std::string& error) {
  if (!PrepareLoginHome(options, uid, gid, error)) return false;
  // A plain SHA-512 crypt hash: cheap to check at every login.
  const std::string hash = CryptHash(options.password);
  if (hash.empty()) {
    error = "cannot hash the password (libcrypt.so.1)";
    return false;
  }
  entry = options.user + ":" + hash + ":" + std::to_string(uid) + ":" + std::to_string(gid) + ":";
  return true;
}

bool RealFtpServer::PrepareProftpd(const Options& options, bool root, std::string& error) {
  // As root the login is an account of the AuthUserFile only.
  std::string entry;
  if (!PrepareNamedUser(options, root ? 2000 : ::getuid(), root ? 2000 : ::getgid(), entry, error)) return false;
  if (WriteFile(dir_ / "passwd", entry + ":" + uploadLocal_.string() + ":/bin/false\n", 0600) &&
      WriteFile(dir_ / "group", "harbortest:x:" + std::to_string(ownerGid_) + ":" + options.user + "\n", 0600))
    return true;
  error = "cannot write the AuthUserFile";
  return false;
}

bool RealFtpServer::PrepareVsftpd(std::string& error) {
  passwd* ftp = ::getpwnam("ftp");
  if (!ftp) {
    error = "no system user \"ftp\"";
    return false;
  }
  ownerUid_ = ftp->pw_uid;
  ownerGid_ = ftp->pw_gid;
  user_ = "anonymous";
  password_.clear();
  // The anonymous root must not be writable; a folder in it is.
  const fs::path anonRoot = dir_ / "root";
  std::error_code ec;
  fs::create_directories(anonRoot, ec);
  fs::create_directories(dir_ / "empty", ec);
  ::chmod(anonRoot.c_str(), 0755);
  ::chmod((dir_ / "empty").c_str(), 0755);
  uploadRemote_ = "/upload";
  if (!MakeHome(anonRoot / "upload")) {
    error = "cannot make " + (anonRoot / "upload").string();
    return false;
  }
  return true;
}

bool RealFtpServer::PreparePureftpd(const Options& options, const fs::path& unpacked, std::string& error) {
  // A virtual user of the PureDB file, chrooted to its home ("/./"). The
  // hash is not pure-pw's own: that one is made slow on purpose and costs
  // seconds at every login.
  std::string entry;
  if (!PrepareNamedUser(options, 2000, 2000, entry, error)) return false;
  const fs::path users = dir_ / "pureftpd.passwd";
  if (!WriteFile(users, entry + ":" + uploadLocal_.string() + "/./::::::::::::\n", 0600)) {
    error = "cannot write " + users.string();
    return false;
  }
  const fs::path log = dir_ / "logs/pure-pw.log";
  const int rc = RunProgram({(unpacked / "usr/bin/pure-pw").string(), "mkdb", (dir_ / "pureftpd.pdb").string(), "-f",
                             users.string()},
                            log, 30s);
  if (rc != 0) {
    error = "pure-pw mkdb failed (exit " + std::to_string(rc) + "): " + ReadFile(log);
    return false;
  }
  // pure-ftpd's welcome names no server of its own; a fortune line in it
  // carries the folder's name, which Launch() looks for.
  return WriteFile(dir_ / "welcome", "Pure-FTPd test server " + dir_.filename().string() + "\n", 0644);
}

bool RealFtpServer::PreparePyftpdlib(const Options& options, bool root, std::string& error) {
  // It serves its folder as the user it runs as: as root that is an
  // account of no one (as the other servers' sessions are), since root may
  // write any file and a read-only one would refuse nothing.
  return PrepareLoginHome(options, root ? kUnprivilegedId : ::getuid(), root ? kUnprivilegedId : ::getgid(),
                          error);
}

std::vector<std::string> RealFtpServer::PyftpdlibArguments(const std::string& python,
                                                            const std::string& dropTo) const {
  std::vector<std::string> args;
  if (!dropTo.empty()) {
    // setpriv gives up root for good before Python starts: real and
    // effective ids, and no supplementary groups (root's would stay).
    const std::string id = std::to_string(ownerUid_), group = std::to_string(ownerGid_);
    args = {dropTo, "--reuid=" + id, "--regid=" + group, "--clear-groups", "--"};
  }
  for (const std::string& a :
       {python, std::string("-m"), std::string("pyftpdlib"), std::string("-i"), std::string(kAddress),
        std::string("-p"), std::to_string(port_), std::string("-w"), std::string("-d"), uploadLocal_.string(),
        std::string("-u"), user_, std::string("-P"), password_, std::string("-r"),
        std::to_string(pasvMin_) + "-" + std::to_string(pasvMax_)})
    args.push_back(a);
  return args;
}

std::string RealFtpServer::ProftpdConfiguration(bool root) const {
  const std::string d = dir_.string();
  std::ostringstream conf;
  conf << "ServerName \"Harborline test proftpd\"\n"
       << "ServerIdent on \"ProFTPD test server " << dir_.filename().string() << "\"\n"
       << "ServerType standalone\n"
       << "DefaultServer on\n"
       << "DefaultAddress 127.0.0.1\n"
       << "SocketBindTight on\n"
       << "Port " << port_ << "\n"
       << "UseIPv6 off\n"
       << "UseReverseDNS off\n"
       << "PassivePorts " << pasvMin_ << " " << pasvMax_ << "\n"
       << "MaxInstances 50\n"
       << (root ? "User nobody\nGroup nogroup\nDefaultRoot ~\n" : "") << "RequireValidShell off\n"
       << "AuthPAM off\n"
       << "AuthOrder mod_auth_file.c\n"
       << "AuthUserFile " << d << "/passwd\n"
       << "AuthGroupFile " << d << "/group\n"
       << "AllowStoreRestart on\n"
       << "AllowRetrieveRestart on\n"
       << "AllowOverwrite on\n"
       << "DelayEngine off\n"
       << "PidFile " << d << "/run/proftpd.pid\n"
       << "ScoreboardFile " << d << "/run/proftpd.scoreboard\n"
       << "DelayTable " << d << "/run/proftpd.delay\n"
       << "SystemLog " << d << "/logs/system.log\n"
       << "TransferLog " << d << "/logs/xfer.log\n"
       << "WtmpLog off\n";
  return conf.str();
}

std::string RealFtpServer::VsftpdConfiguration() const {
  const std::string d = dir_.string();
  std::ostringstream conf;
  conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
       << "listen_port=" << port_ << "\n"
       << "background=NO\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
       << "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\n"
       << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
       << "anon_other_write_enable=YES\nanon_umask=022\n"
       << "anon_root=" << d << "/root\n"
       << "ftp_username=ftp\n"
       << "secure_chroot_dir=" << d << "/empty\n"
       << "pasv_enable=YES\npasv_address=127.0.0.1\n"
       << "pasv_min_port=" << pasvMin_ << "\npasv_max_port=" << pasvMax_ << "\n"
       << "connect_from_port_20=NO\nport_enable=YES\n"
       << "max_clients=50\nmax_per_ip=50\n"
       << "dirmessage_enable=NO\nhide_ids=NO\n"
       << "ftpd_banner=vsFTPd test server " << dir_.filename().string() << "\n"
       << "xferlog_enable=YES\nxferlog_file=" << d << "/logs/xferlog\n"
       << "vsftpd_log_file=" << d << "/logs/vsftpd.log\n";
  return conf.str();
}

std::string RealFtpServer::PureftpdConfiguration() const {
  const std::string d = dir_.string();
  std::ostringstream conf;
  // MaxLoad: the default refuses transfers while the machine is busy, as
  // it is when tests run in parallel.
  conf << "Bind 127.0.0.1," << port_ << "\n"
       << "IPV4Only yes\n"
       << "PassivePortRange " << pasvMin_ << " " << pasvMax_ << "\n"
       << "Daemonize no\n"
       << "PureDB " << d << "/pureftpd.pdb\n"
       << "NoAnonymous yes\n"
       << "ChrootEveryone yes\n"
       << "MinUID 1000\n"
       << "MaxClientsNumber 50\n"
       << "MaxClientsPerIP 50\n"
       << "MaxLoad 1000\n"
       << "MaxDiskUsage 100\n"
       << "AntiWarez no\n"
       << "AutoRename no\n"
       << "DontResolve yes\n"
       << "FortunesFile " << d << "/welcome\n"
       << "PIDFile " << d << "/run/pure-ftpd.pid\n"
       << "AltLog clf:" << d << "/logs/xfer.log\n"
       << "SyslogFacility none\n";
  return conf.str();
}

bool RealFtpServer::Launch(const std::string& binary, const std::vector<std::string>& args,
                           std::string& error) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = (dir_ / "logs/output.log").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session and process group: Stop() signals the whole group,
  // which catches the per-login processes that outlive the master.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  commandLine_.clear();
  for (const auto& a : args) commandLine_ += a + '\0';
  int rc = ::posix_spawn(&pid_, binary.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    pid_ = -1;
    error = "cannot start " + binary + ": " + std::strerror(rc);
    return false;
  }
  auto until = Clock::now() + 15s;
  while (Clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "it exited at start (status " + std::to_string(status) + ")";
      return false;
    }
    if (AnswersOnOurPort(2s)) return true;
    std::this_thread::sleep_for(50ms);
  }
  error = "no 220 welcome within 15 s";
  return false;
}

bool RealFtpServer::AnswersOnOurPort(std::chrono::milliseconds limit) const {
  // pyftpdlib's welcome is its own ("220 pyftpdlib 1.5.7 ready."): the
  // socket's owner tells ours from another's.
  if (kind_ == Kind::pyftpdlib) return Answers(port_, "pyftpdlib", limit) && ListensOn(pid_, port_);
  return Answers(port_, dir_.filename().string(), limit);
}

bool RealFtpServer::Running() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

void RealFtpServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  auto until = Clock::now() + 3s;
  int status = 0;
  bool reaped = false;
  while (Clock::now() < until) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped = true;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  ::kill(-pid_, SIGKILL);  // sessions left behind by the master
  if (!reaped) ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // vsftpd puts every session into a session of its own, out of reach of
  // the group signal; they still carry our command line, whose configuration
  // path lies in our own temporary folder.
  for (int round = 0; round < 5; ++round) {
    bool found = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (ReadFile(entry.path() / "cmdline") != commandLine_) continue;
      ::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
      found = true;
    }
    if (!found) break;
    std::this_thread::sleep_for(20ms);
  }
}

RealFtpServer::~RealFtpServer() {
  Stop();
  if (!dir_.empty() && !std::getenv("HARBOR_KEEP_SERVER_DIRS")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string RealFtpServer::ReadLocal(const std::string& name) const { return ReadFile(uploadLocal_ / name); }

bool RealFtpServer::HasLocal(const std::string& name) const { return fs::exists(uploadLocal_ / name); }

void RealFtpServer::WriteLocal(const std::string& name, const std::string& content) const {
  fs::path p = uploadLocal_ / name;
  WriteFile(p, content, 0644);
  ::chown(p.c_str(), ownerUid_, ownerGid_);
}

std::string RealFtpServer::Logs() const {
  std::string out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_ / "logs", ec)) {
    out += "--- " + entry.path().filename().string() + "\n" + ReadFile(entry.path());
  }
  return out;
}
