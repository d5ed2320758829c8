#pragma once
// A bound in real time on a step that must never wait, such as opening a
// FIFO nobody writes to: when the step is still running after the bound,
// the test program ends at once with a message naming the step, so that a
// reader that blocks makes its test fail, not hang until the harness gives
// up. The guard has nothing to do while the step behaves.
#include <signal.h>
#include <unistd.h>


namespace testsupport {

class HangGuard {
 public:
  HangGuard(const char* What, unsigned Seconds) {
    // The handler may only use what is safe in a signal: the message is
    // laid out now.
    static constexpr char kPrefix[] = "\nFAILED: still waiting after the time bound: ";
    std::size_t at = 0;
    for (const char* p = kPrefix; *p && at + 2 < sizeof Message(); ++p) Message()[at++] = *p;
    for (const char* p = What; *p && at + 2 < sizeof Message(); ++p) Message()[at++] = *p;
    Message()[at++] = '\n';
    Length() = at;
    struct sigaction action {};
    action.sa_handler = &HangGuard::OnAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previous_);
    ::alarm(Seconds);
  }
  ~HangGuard() {
    ::alarm(0);
    ::sigaction(SIGALRM, &previous_, nullptr);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  static char (&Message())[512] {
    static char message[512];
    return message;
  }
  static std::size_t& Length() {
    static std::size_t length = 0;
    return length;
  }
  static void OnAlarm(int) {
    [[maybe_unused]] ssize_t ignored = ::write(2, Message(), Length());
    ::_exit(1);
  }

  struct sigaction previous_ {};
};

}  // namespace testsupport
