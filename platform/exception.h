#pragma once
// The general exception of the class library: a message text and nothing
// else. Components raise it for failures that their callers are meant to
// report to the user.
#include <stdexcept>
#include <string>

namespace plat {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace plat
