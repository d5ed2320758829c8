#pragma once
// Real FTP servers for tests: each one runs as a child process of the test,
// on 127.0.0.1 with a control port and a passive port range picked at start,
// with its own configuration, logs and files in a temporary folder that is
// removed when the object goes away (the server is stopped first).
//
//   proftpd   user "test", password "secret", home "/" (chrooted when run
//             as root); unpacked by scripts/fetch-ftp-server proftpd.
//   vsftpd    anonymous ("anonymous", USER gets 230 at once, no PASS); the
//             root "/" is read-only, uploads go to "/upload".
//   pureftpd  pure-ftpd; virtual user "test", password "secret" (PureDB),
//             chrooted home "/"; needs root; unpacked by
//             scripts/fetch-ftp-server pure-ftpd.
//   pyftpdlib Python's pyftpdlib (Debian's python3-pyftpdlib, run by the
//             system /usr/bin/python3 -m pyftpdlib); user "test", password
//             "secret", home "/"; as the calling user, or as user and
//             group 2000 (through setpriv) when that is root, so that a
//             read-only file refuses a write as on the other servers.
// All answer SYST with "215 UNIX Type: L8" and allow REST+STOR, REST+RETR
// and overwriting. pyftpdlib refuses REST in ASCII mode (501), answers a
// LIST that matches nothing with 550, and in active mode connects to the
// PORT address at once, before the transfer command; it takes no
// configuration lines (Options::extraConfig is not used). proftpd refuses SIZE in ASCII mode (the mode after login)
// with 550 and REST n in ASCII mode with 501; vsftpd and pure-ftpd answer
// SIZE in both. The welcome is "220 ProFTPD test server harbor-...",
// "220 vsFTPd test server harbor-..." or pure-ftpd's own lines with
// "220-Pure-FTPd test server harbor-..." among them.
// Each throttles uploads with its own setting (Options::extraConfig):
// proftpd "TransferRate STOR 1024" (KiB/s), vsftpd "anon_max_rate=1048576"
// (bytes/s), pure-ftpd "UserBandwidth 1024" (KiB/s).
//
// In a test, through the parameterized fixture:
//
//   class MyRealTest : public RealFtpServerTest {};
//   TEST_P(MyRealTest, LogsIn) {
//     RealFtpServer& s = Server();       // started in SetUp, or the test is skipped
//     ... connect to 127.0.0.1:s.Port(), log in as s.User() / s.Password() ...
//     ... upload into s.UploadFolder(), then read s.ReadLocal("a.txt") ...
//   }
//   INSTANTIATE_TEST_SUITE_P(Servers, MyRealTest, ::testing::ValuesIn(RealFtpServerKinds()),
//                            RealFtpServerKindName);
//
// or by hand: auto started = RealFtpServer::Start(RealFtpServer::Kind::vsftpd);
//
// A test is skipped (with the reason) only when the server binary is not on
// the machine; a server that is there but does not come up fails the test.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class RealFtpServer {
 public:
  enum class Kind { proftpd, vsftpd, pureftpd, pyftpdlib };

  struct Options {
    std::string user = "test";  // proftpd and pure-ftpd (vsftpd is anonymous)
    std::string password = "secret";
    // Lines added to the end of the server's configuration file.
    std::vector<std::string> extraConfig;
  };

  struct StartResult {
    std::unique_ptr<RealFtpServer> server;  // empty when not started
    bool unavailable = false;               // the binary is not on the machine
    std::string message;                    // why not started (with the server's log)
  };

  static StartResult Start(Kind kind);
  static StartResult Start(Kind kind, const Options& options);
  ~RealFtpServer();
  RealFtpServer(const RealFtpServer&) = delete;
  RealFtpServer& operator=(const RealFtpServer&) = delete;

  Kind GetKind() const { return kind_; }
  static std::string Name(Kind kind);  // "proftpd", "vsftpd", "pureftpd", "pyftpdlib"
  std::string Name() const { return Name(kind_); }

  static constexpr const char* kAddress = "127.0.0.1";
  int Port() const { return port_; }
  int PassivePortMin() const { return pasvMin_; }
  int PassivePortMax() const { return pasvMax_; }
  // Login: vsftpd is anonymous (Password() is empty, USER alone logs in).
  std::string User() const { return user_; }
  std::string Password() const { return password_; }
  // The folder the login starts in, and the one a client may upload to,
  // as the client sees them ("/" and "/" or "/upload").
  std::string HomeFolder() const { return "/"; }
  std::string UploadFolder() const { return uploadRemote_; }

  // The folder on disk that UploadFolder() names, and files in it: for
  // checking uploads and for putting files a test downloads or lists.
  std::filesystem::path UploadDirectory() const { return uploadLocal_; }
  std::string ReadLocal(const std::string& name) const;  // empty when absent
  bool HasLocal(const std::string& name) const;
  void WriteLocal(const std::string& name, const std::string& content) const;  // owned by the login user

  // The server's own log files and output, for failure messages.
  std::string Logs() const;
  bool Running() const;
  // Stops the server (SIGTERM to its process group, then SIGKILL); the
  // destructor does it too.
  void Stop();

 private:
  RealFtpServer() = default;
  // The folders, the login and its files of each kind, once per start.
  // The login of proftpd and pure-ftpd: owner, home "/" and the start of
  // its passwd line ("user:hash:uid:gid:"), the rest being the kind's own.
  bool PrepareNamedUser(const Options& options, uid_t uid, gid_t gid, std::string& entry, std::string& error);
  bool PrepareProftpd(const Options& options, bool root, std::string& error);
  bool PrepareVsftpd(std::string& error);
  bool PreparePureftpd(const Options& options, const std::filesystem::path& unpacked, std::string& error);
  bool PreparePyftpdlib(const Options& options, bool root, std::string& error);
  // Its command line; run through dropTo (setpriv) as ownerUid_ when given.
  std::vector<std::string> PyftpdlibArguments(const std::string& python, const std::string& dropTo) const;
  // The user and group of pyftpdlib and its folder when the tests run as
  // root (no account of the system).
  static constexpr uid_t kUnprivilegedId = 2000;
  // The upload folder on disk, owned by the login user.
  bool MakeHome(const std::filesystem::path& home);
  // The login's user and password, owned by uid:gid, in a fresh home that
  // is also the upload folder ("/").
  bool PrepareLoginHome(const Options& options, uid_t uid, gid_t gid, std::string& error);
  // The configuration for the ports picked.
  std::string ProftpdConfiguration(bool root) const;
  std::string VsftpdConfiguration() const;
  std::string PureftpdConfiguration() const;
  bool Launch(const std::string& binary, const std::vector<std::string>& args, std::string& error);
  // Whether the welcome on our port comes from the server we started.
  bool AnswersOnOurPort(std::chrono::milliseconds limit) const;

  Kind kind_ = Kind::vsftpd;
  std::filesystem::path dir_;
  std::filesystem::path uploadLocal_;
  std::string uploadRemote_ = "/";
  std::string user_, password_;
  uid_t ownerUid_ = 0;
  gid_t ownerGid_ = 0;
  int port_ = 0, pasvMin_ = 0, pasvMax_ = 0;
  pid_t pid_ = -1;
  std::string commandLine_;  // as /proc/PID/cmdline shows it
};

// Every kind, for INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(RealFtpServerKinds()), ...).
std::vector<RealFtpServer::Kind> RealFtpServerKinds();
// The kinds that take configuration lines (Options::extraConfig): all but
// pyftpdlib.
std::vector<RealFtpServer::Kind> ConfigurableRealFtpServerKinds();
void PrintTo(RealFtpServer::Kind kind, std::ostream* os);
std::string RealFtpServerKindName(const ::testing::TestParamInfo<RealFtpServer::Kind>& info);

// Starts the server of the test's kind in SetUp: skips when its binary is
// missing, fails when it is there and does not come up.
class RealFtpServerTest : public ::testing::TestWithParam<RealFtpServer::Kind> {
 protected:
  void SetUp() override;
  void TearDown() override { server_.reset(); }
  RealFtpServer& Server() { return *server_; }
  virtual RealFtpServer::Options ServerOptions() const { return {}; }

 private:
  std::unique_ptr<RealFtpServer> server_;
};
