#pragma once
// What the engine's tests against real servers share: an engine logged
// into a started server, the loop served until a condition holds, files
// named in the upload folder, a byte-for-byte comparison that stays short
// when it fails, and the names of the (server kind, passive) cases.
//
//   auto started = RealFtpServer::Start(kind);   // skip when unavailable
//   AimAtRealServer(ftp, *started.server, passive);
//   ASSERT_TRUE(LogInToRealServer(ftp, std::chrono::seconds(20)));
//   ftp.Download(InUploadFolder(*started.server, "a.bin"), to);
//   ASSERT_TRUE(RunLoopUntil([&] { return !ftp.Busy; }, std::chrono::seconds(20)));
#include <chrono>
#include <functional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/orvex.h"
#include "support/real_ftp_server.h"

// The server kind and whether the engine uses passive mode.
using RealServerCase = std::tuple<RealFtpServer::Kind, bool>;

// "vsftpd_passive", "proftpd_active", ...
std::string RealServerCaseName(const ::testing::TestParamInfo<RealServerCase>& info);

// Sets the engine to log into the server: its address, port and login,
// passive or active mode, and no retries that would hide a failure.
void AimAtRealServer(TOrvex& ftp, const RealFtpServer& server, bool passive);

// Serves the loop until done() holds; bounded in rounds and in real time.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

// Connects and waits until the login is through and the engine is idle.
bool LogInToRealServer(TOrvex& ftp, std::chrono::milliseconds bound);

// The remote path of a file (or folder) in the server's upload folder.
std::string InUploadFolder(const RealFtpServer& server, const std::string& name);

// Whether two byte strings are the same; on a difference it reports their
// sizes and checksums, not megabytes of bytes.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want);
