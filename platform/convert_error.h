#pragma once
// The conversion error of the class library: an impossible date or time, a
// text that cannot be read as a number, a date or hexadecimal digits.
#include <stdexcept>
#include <string>

namespace plat {

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace plat
