#pragma once
// The runtime's input/output error: a file or folder operation of the
// program failed. ErrorCode is the system's error number (errno).
#include <string>

#include "platform/exception.h"

namespace plat {

class EInOutError : public Exception {
 public:
  EInOutError(const std::string& message, int errorCode) : Exception(message), ErrorCode(errorCode) {}
  int ErrorCode;
};

}  // namespace plat
