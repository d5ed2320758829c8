#pragma once
// The conversion error of the class library: an impossible date or time, a
// text that cannot be read as a number, a date or hexadecimal digits.
#include <string>

#include "platform/exception.h"

namespace plat {

class EConvertError : public Exception {
 public:
  explicit EConvertError(const std::string& message) : Exception(message) {}
};

}  // namespace plat
