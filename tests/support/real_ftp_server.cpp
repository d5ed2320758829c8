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

#include <chrono>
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

// The unpacked proftpd's folder; scripts/fetch-proftpd uses the same rule.
fs::path ProftpdRoot() {
  if (const char* dir = std::getenv("HARBOR_PROFTPD_DIR"); dir && *dir) return dir;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
    return fs::path(cache) / "harborline/proftpd";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return fs::path(home) / ".cache/harborline/proftpd";
}

fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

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

// The proftpd binary, unpacking it first (once per process) when it is missing.
fs::path FindProftpd(std::string& why) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  fs::path binary = ProftpdRoot() / "usr/sbin/proftpd";
  if (IsExecutable(binary)) return binary;
  static bool tried = false;
  fs::path script = SourceRoot() / "scripts/fetch-proftpd";
  fs::path log = fs::temp_directory_path() / ("harbor-fetch-proftpd-" + std::to_string(::getpid()) + ".log");
  if (!tried && IsExecutable(script)) {
    tried = true;
    RunProgram({"/bin/bash", script.string()}, log, 300s);
  }
  if (IsExecutable(binary)) return binary;
  why = "proftpd is not at " + binary.string() + " and " + script.string() +
        " could not unpack it (run scripts/test, which fetches it; output in " + log.string() + ")";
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
    while (got.find('\n') == std::string::npos && Clock::now() < until) {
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

}  // namespace

std::string RealFtpServer::Name(Kind kind) { return kind == Kind::proftpd ? "proftpd" : "vsftpd"; }

std::vector<RealFtpServer::Kind> RealFtpServerKinds() {
  return {RealFtpServer::Kind::proftpd, RealFtpServer::Kind::vsftpd};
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

  fs::path binary;
  uid_t uid = ::getuid();
  gid_t gid = ::getgid();
  if (kind == Kind::proftpd) {
    binary = FindProftpd(result.message);
    if (binary.empty()) {
      result.unavailable = true;
      return result;
    }
    if (root) uid = gid = 2000;  // an account of the AuthUserFile only
  } else {
    binary = FindVsftpd();
    if (binary.empty()) {
      result.unavailable = true;
      result.message =
          "vsftpd is not installed (scripts/test installs it: scripts/packages.d/realservers.txt)";
      return result;
    }
    passwd* ftp = ::getpwnam("ftp");
    if (!ftp) {
      result.unavailable = true;
      result.message =
          "vsftpd needs the system user \"ftp\" for anonymous logins (reinstall the vsftpd package)";
      return result;
    }
    if (!root) {
      result.unavailable = true;
      result.message = "vsftpd's anonymous login needs root (it changes root and user per session)";
      return result;
    }
    uid = ftp->pw_uid;
    gid = ftp->pw_gid;
  }

  std::unique_ptr<RealFtpServer> s(new RealFtpServer());
  s->kind_ = kind;
  s->ownerUid_ = uid;
  s->ownerGid_ = gid;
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
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!PickPorts(s->port_, s->pasvMin_, s->pasvMax_)) {
      result.message = "no free ports on 127.0.0.1";
      return result;
    }
    const std::string d = s->dir_.string();
    std::ostringstream conf;
    std::vector<std::string> args;
    if (kind == Kind::proftpd) {
      s->user_ = options.user;
      s->password_ = options.password;
      fs::path home = s->dir_ / "home";
      fs::create_directories(home, ec);
      ::chown(home.c_str(), uid, gid);
      ::chmod(home.c_str(), 0755);
      s->uploadLocal_ = home;
      s->uploadRemote_ = "/";
      std::string hash = CryptHash(options.password);
      if (hash.empty()) {
        result.message = "cannot hash the password (libcrypt.so.1)";
        return result;
      }
      WriteFile(s->dir_ / "passwd",
                options.user + ":" + hash + ":" + std::to_string(uid) + ":" + std::to_string(gid) +
                    "::" + home.string() + ":/bin/false\n",
                0600);
      WriteFile(s->dir_ / "group", "harbortest:x:" + std::to_string(gid) + ":" + options.user + "\n", 0600);
      conf << "ServerName \"Harborline test proftpd\"\n"
           << "ServerIdent on \"ProFTPD test server " << s->dir_.filename().string() << "\"\n"
           << "ServerType standalone\n"
           << "DefaultServer on\n"
           << "DefaultAddress 127.0.0.1\n"
           << "SocketBindTight on\n"
           << "Port " << s->port_ << "\n"
           << "UseIPv6 off\n"
           << "UseReverseDNS off\n"
           << "PassivePorts " << s->pasvMin_ << " " << s->pasvMax_ << "\n"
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
      args = {binary.string(), "-n", "-q", "-c", d + "/proftpd.conf"};
    } else {
      s->user_ = "anonymous";
      s->password_.clear();
      fs::path anonRoot = s->dir_ / "root";
      fs::path upload = anonRoot / "upload";
      fs::create_directories(upload, ec);
      fs::create_directories(s->dir_ / "empty", ec);
      ::chmod(anonRoot.c_str(), 0755);
      ::chmod((s->dir_ / "empty").c_str(), 0755);
      ::chown(upload.c_str(), uid, gid);
      ::chmod(upload.c_str(), 0755);
      s->uploadLocal_ = upload;
      s->uploadRemote_ = "/upload";
      conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
           << "listen_port=" << s->port_ << "\n"
           << "background=NO\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
           << "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\n"
           << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
           << "anon_other_write_enable=YES\nanon_umask=022\n"
           << "anon_root=" << anonRoot.string() << "\n"
           << "ftp_username=ftp\n"
           << "secure_chroot_dir=" << d << "/empty\n"
           << "pasv_enable=YES\npasv_address=127.0.0.1\n"
           << "pasv_min_port=" << s->pasvMin_ << "\npasv_max_port=" << s->pasvMax_ << "\n"
           << "connect_from_port_20=NO\nport_enable=YES\n"
           << "max_clients=50\nmax_per_ip=50\n"
           << "dirmessage_enable=NO\nhide_ids=NO\n"
           << "ftpd_banner=vsFTPd test server " << s->dir_.filename().string() << "\n"
           << "xferlog_enable=YES\nxferlog_file=" << d << "/logs/xferlog\n"
           << "vsftpd_log_file=" << d << "/logs/vsftpd.log\n";
      args = {binary.string(), d + "/vsftpd.conf"};
    }
    for (const auto& line : options.extraConfig) conf << line << "\n";
    const fs::path confPath = s->dir_ / (kind == Kind::proftpd ? "proftpd.conf" : "vsftpd.conf");
    if (!WriteFile(confPath, conf.str(), 0644)) {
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
    if (Answers(port_, dir_.filename().string(), 2s)) return true;
    std::this_thread::sleep_for(50ms);
  }
  error = "no 220 welcome within 15 s";
  return false;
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
