#pragma once
// Test helpers for driving a TOrvex engine against the scripted server
// without the login: the control connection is opened with the socket's own
// connect, marked up the way the login marks it, and the welcome is taken.
// Every event of the engine is written into a trace of plain lines, so a
// test compares a whole conversation in one EXPECT_EQ.
//
//   FakeFtpServer server;
//   server.Welcome().Expect("NOOP").Reply("200 ok");
//   EngineSession s(server);          // starts the server, connects, reads 220
//   s.ftp.Quote("NOOP");
//   s.RunUntil([&] { return !s.ftp.Busy; });
//   EXPECT_EQ(s.trace, (std::vector<std::string>{"busy", "sent NOOP", ...}));
//
// Trace lines: "info <kind> <text>", "sent <line>" (infoSent without CR LF),
// "received <text>" (infoReceived; empty reads, whose number depends on
// timing, are left out), "error <kind> <text>", and one word per completion
// event: busy ready quit loggedin dirchanged listed stored received-file
// aborted.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/orvex.h"
#include "support/fake_ftp_server.h"

struct EngineSession {
  // Starts the server (when it has not been started) and opens the control
  // connection unless connect is false.
  explicit EngineSession(FakeFtpServer& server, bool connect = true);
  EngineSession();  // no server: an engine that never connected
  ~EngineSession();

  // Serves the loop until done() holds or the real-time bound passes.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5));
  // Serves the loop for a number of rounds (each at most 10 ms of loop time).
  void RunRounds(int rounds);
  // Serves the loop until its clock has moved on by loopMs (with a fake
  // clock this costs little real time); bounded in rounds.
  void RunFor(std::uint64_t loopMs);

  // Connects the control socket to 127.0.0.1:port and, unless welcome is
  // false, waits for the welcome.
  bool Open(int port, bool welcome = true);
  // The lost-connection handling these tests stand in: the disconnect is
  // reported at once (no reconnection).
  void ReportLostConnection();

  void Record(const std::string& line) { trace.push_back(line); }
  static std::string Printable(const std::string& text);  // CR LF shown as \r\n

  TOrvex ftp;
  std::vector<std::string> trace;
  FakeFtpServer* server = nullptr;
};
