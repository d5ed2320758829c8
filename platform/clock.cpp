#include "platform/clock.h"

#include <ctime>

namespace plat {

std::uint64_t RealClock::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void RealClock::SleepMs(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

namespace {
RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
std::atomic<std::uint32_t> g_tickOffset{0};
}  // namespace

void SetClock(Clock* clock) { g_clock = clock ? clock : &g_realClock; }
Clock& CurrentClock() { return *g_clock.load(); }

std::uint32_t GetTickCount() {
  return static_cast<std::uint32_t>(CurrentClock().NowMs()) + g_tickOffset.load();
}
void SetTickCountOffset(std::uint32_t offset) { g_tickOffset = offset; }
void Sleep(std::uint32_t ms) { CurrentClock().SleepMs(ms); }

}  // namespace plat
