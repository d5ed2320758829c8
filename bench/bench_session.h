#pragma once
// The steps every benchmark program takes around its measurement: log an
// engine in (asynchronously, bounded in time) and quit it again.
#include <string>

#include "engine/orvex.h"

namespace bench {

struct Login {
  const char* host;
  const char* port;
  const char* user;
  const char* password;
  bool passive = true;
};

// Sets the engine up for Login, connects and waits up to 20 s for the
// login. Errors reported meanwhile or later are collected in `errors` (and
// `failed` set) by the engine's error handler, which this installs.
bool LogIn(TOrvex& ftp, const Login& login, bool& failed, std::string& errors);
// Quits and waits up to 5 s for the connection to end; the seconds it took.
double Quit(TOrvex& ftp);

}  // namespace bench
