#pragma once
// A plain blocking FTP client for tests of the test servers themselves (the
// fake server and the real-server fixture). Every call waits at most the
// time-out given to the constructor; nothing here retries or loops without
// a bound.
//
//   BlockingFtpClient c;
//   ASSERT_TRUE(c.Connect(server.Port()));
//   EXPECT_EQ(c.ReadReply().code, 220);
//   EXPECT_EQ(c.Command("USER anna").code, 331);
//   std::string listing;
//   EXPECT_EQ(c.Transfer("LIST", nullptr, &listing).code, 226);
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

class BlockingFtpClient {
 public:
  struct Reply {
    int code = 0;                    // 0: no complete reply (time-out or closed)
    std::vector<std::string> lines;  // without line ends
    std::string Text() const;        // the lines joined by "\n"
  };

  explicit BlockingFtpClient(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~BlockingFtpClient();
  BlockingFtpClient(const BlockingFtpClient&) = delete;
  BlockingFtpClient& operator=(const BlockingFtpClient&) = delete;

  bool Connect(int port, const std::string& address = "127.0.0.1");
  void Close();
  int ControlFd() const { return ctl_; }

  // Reads one reply, single- or multi-line ("123-" ... "123 ").
  Reply ReadReply();
  bool SendLine(const std::string& line);  // adds CR LF
  bool SendRaw(std::string_view bytes, bool urgent = false);
  Reply Command(const std::string& line) { return SendLine(line) ? ReadReply() : Reply{}; }
  // Welcome, USER, and PASS when USER got 331; true when it ends with 230.
  bool Login(const std::string& user, const std::string& password);

  // PASV, parses the 227 reply and connects to the port it names on
  // 127.0.0.1 (whatever address it announces). Returns the data socket or -1.
  int OpenPassive(Reply* pasvReply = nullptr);
  // Listens on 127.0.0.1 and sends PORT; returns the listening socket or -1.
  int OpenActive(Reply* portReply = nullptr);
  // Accepts on the OpenActive listener (bounded by the time-out).
  int AcceptActive();

  // A whole transfer over PASV: sends `command`, then uploads *upload (when
  // given) or reads everything into *download, closes the data connection
  // and returns the final reply (the 1xx reply is in *first when given).
  Reply Transfer(const std::string& command, const std::string* upload, std::string* download,
                 Reply* first = nullptr);

  // Data helpers on a data socket.
  bool WriteAll(int fd, std::string_view bytes);
  std::string ReadAll(int fd);  // until EOF or the time-out
  static void CloseFd(int& fd);

  // True when the server closes the control connection within the time-out.
  bool WaitForServerClose();

  // Every byte read on the control connection so far.
  const std::string& Received() const { return received_; }

 private:
  bool ReadLine(std::string& line);
  std::chrono::milliseconds timeout_;
  int ctl_ = -1;
  int listen_ = -1;
  std::string buffer_;
  std::string received_;
};
