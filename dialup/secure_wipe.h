#pragma once
// Wiping buffers that held a password, in a way the compiler may not drop
// as a dead store.
#include <cstddef>
#include <string>

void SecureWipe(void* data, std::size_t size);

// Wipes a record when it goes out of scope, also when an exception passes.
template <typename Record>
class WipeOnExit {
 public:
  explicit WipeOnExit(Record& record) : record_(record) {}
  ~WipeOnExit() { SecureWipe(&record_, sizeof record_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Record& record_;
};

// The longest start of text that fits in maxBytes without cutting a UTF-8
// character in two.
std::string CutToWholeCharacters(const std::string& text, std::size_t maxBytes);
