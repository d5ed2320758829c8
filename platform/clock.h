#pragma once
// The time source of the message loop. The real clock reads CLOCK_MONOTONIC;
// tests install a FakeClock so that waits of seconds cost no real time.
#include <atomic>
#include <cstdint>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual std::uint64_t NowMs() = 0;
  // Blocks the calling thread (real clock) or moves time on (fake clock).
  virtual void SleepMs(std::uint32_t ms) = 0;
  // A fake clock lets the loop jump to its next deadline when nothing is
  // ready, after waiting at most this many real milliseconds for sockets.
  virtual bool IsFake() const { return false; }
  virtual std::uint32_t RealGraceMs() const { return 0; }
  virtual void AdvanceTo(std::uint64_t) {}
};

class RealClock final : public Clock {
 public:
  std::uint64_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
};

// Time stands still until a test, Sleep or an idle loop moves it on.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::uint64_t startMs = 1000, std::uint32_t realGraceMs = 20)
      : now_(startMs), grace_(realGraceMs) {}
  std::uint64_t NowMs() override { return now_.load(); }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  bool IsFake() const override { return true; }
  std::uint32_t RealGraceMs() const override { return grace_; }
  void AdvanceTo(std::uint64_t ms) override {
    std::uint64_t cur = now_.load();
    while (ms > cur && !now_.compare_exchange_weak(cur, ms)) {
    }
  }
  void Advance(std::uint64_t ms) { now_ += ms; }
  void SetRealGraceMs(std::uint32_t ms) { grace_ = ms; }

 private:
  std::atomic<std::uint64_t> now_;
  std::uint32_t grace_;
};

// The clock the loop, GetTickCount and Sleep use. nullptr restores the real
// clock. The caller keeps ownership.
void SetClock(Clock* clock);
Clock& CurrentClock();

// 32-bit millisecond tick counter; wraps after about 49.7 days. The offset
// lets tests start it just below the wrap.
std::uint32_t GetTickCount();
void SetTickCountOffset(std::uint32_t offset);
void Sleep(std::uint32_t ms);

}  // namespace plat
