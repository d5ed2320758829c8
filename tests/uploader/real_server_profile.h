// The profile values that log into a real server of the tests, in the
// folder where it takes uploads.
#pragma once

#include "main_window_fixture.h"
#include "support/real_ftp_server.h"

namespace main_window_test {

inline ProfileValues ProfileValuesFor(RealFtpServer& Server) {
  ProfileValues v;
  v.port = Server.Port();
  v.user = Server.User();
  v.password = Server.Password();
  v.defaultDirectory = Server.UploadFolder();
  return v;
}

}  // namespace main_window_test
