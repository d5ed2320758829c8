#include "engine/upload_pump.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/winsock_codes.h"
#include "support/loopback.h"

namespace {

using testsupport::PumpUntil;

constexpr std::size_t kBuffer = 4096;

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return s;
}

// A clock that moves on by one millisecond each time it is read, so that a
// pump's time slice ends after a known number of sends.
class SteppingClock final : public plat::Clock {
 public:
  std::uint64_t NowMs() override { return now_ += 1; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }

 private:
  std::uint64_t now_ = 1000;
};

// A TOrvexSocket connected to a raw peer, and a pump wired to it the way the
// engine wires it: write notices and the continuation both run the pump.
class UploadPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint16_t port = 0;
    listener_ = testsupport::ListenLoopback(&port);
    ASSERT_GE(listener_, 0);
    socket_.CreateSocket();
    // Small buffers are set before the connection exists: shrinking them
    // on a live connection can stall it in zero-window probes.
    if (smallBuffers_) {
      testsupport::SetSmallBuffers(listener_);
      testsupport::SetSmallBuffers(socket_.SocketHandle);
    }
    socket_.SetAddress("127.0.0.1");
    socket_.SetPort(port);
    socket_.OnConnect = [this](plat::TObject*) { connected_ = true; };
    socket_.OnWrite = [this](plat::TObject*) { RunPump(); };
    socket_.Connect();
    peer_ = testsupport::AcceptWithin(listener_, 2000);
    ASSERT_GE(peer_, 0);
    ASSERT_TRUE(PumpUntil([&] { return connected_; }));
    pump_.OnContinue = [this] {
      ++continuations_;
      RunPump();
    };
    pump_.OnProgress = [this] { ++progress_; };
    buffer_.resize(kBuffer);
  }

  void TearDown() override {
    pump_.Stop();
    socket_.OnWrite = nullptr;
    socket_.Close();
    if (peer_ >= 0) close(peer_);
    if (listener_ >= 0) close(listener_);
    plat::SetClock(nullptr);
    plat::ProcessMessages();
  }

  void Begin(const std::string& content, std::int64_t from = 0) {
    source_.str(content);
    source_.clear();
    source_.seekg(from);
    pump_.Begin(source_, from, static_cast<std::int64_t>(content.size()), buffer_.data(), buffer_.size());
    started_ = true;
  }

  void RunPump() {
    if (!started_ || finished_) return;
    ++runs_;
    last_ = pump_.Run(socket_, counter_);
    stops_.push_back(last_);
    if (last_ == TUploadPump::pumpEnd || last_ == TUploadPump::pumpReadFailed ||
        last_ == TUploadPump::pumpSendFailed)
      finished_ = true;
  }

  // Reads what the peer has, without blocking.
  void Drain(std::size_t limit = SIZE_MAX) {
    char chunk[65536];
    while (received_.size() < limit) {
      const std::size_t want = std::min(sizeof chunk, limit - received_.size());
      ssize_t n = recv(peer_, chunk, want, MSG_DONTWAIT);
      if (n <= 0) break;
      received_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  bool TransferUntilDone(std::size_t expected, int ms = 5000) {
    RunPump();  // the first write notice after the connect is long gone
    return PumpUntil(
        [&] {
          Drain();
          return finished_ && received_.size() >= expected;
        },
        ms);
  }

  bool smallBuffers_ = false;
  int listener_ = -1, peer_ = -1;
  TOrvexSocket socket_;
  TUploadPump pump_;
  std::vector<char> buffer_;
  std::istringstream source_;
  bool connected_ = false, started_ = false, finished_ = false;
  int runs_ = 0, progress_ = 0, continuations_ = 0;
  std::int64_t counter_ = 0;
  TUploadPump::TPumpStop last_ = TUploadPump::pumpEnd;
  std::vector<TUploadPump::TPumpStop> stops_;
  std::string received_;
};

TEST_F(UploadPumpTest, EverySizeArrivesWholeAndCountedOnce) {
  struct Case {
    std::size_t size;
    std::int64_t from;
  } cases[] = {{0, 0}, {1, 0}, {kBuffer, 0}, {kBuffer + 1, 0}, {5 * kBuffer + 7, 0},
               {3 * kBuffer, kBuffer + 3}, {10, 9}, {10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " from " + std::to_string(c.from));
    const std::string content = Pattern(c.size);
    const std::string expected = content.substr(static_cast<std::size_t>(c.from));
    received_.clear();
    counter_ = 0;
    progress_ = 0;
    finished_ = false;
    Begin(content, c.from);
    ASSERT_TRUE(TransferUntilDone(expected.size()));
    EXPECT_EQ(last_, TUploadPump::pumpEnd);
    EXPECT_EQ(received_, expected);
    EXPECT_EQ(counter_, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(pump_.Position(), static_cast<std::int64_t>(c.size));
    EXPECT_GE(progress_, 1);  // the end always reports
  }
}

// The same with a peer whose buffers a few kilobytes fill.
class UploadPumpSlowPeerTest : public UploadPumpTest {
 protected:
  UploadPumpSlowPeerTest() { smallBuffers_ = true; }
};

TEST_F(UploadPumpSlowPeerTest, WouldBlockKeepsTheUnsentBytesForTheNextWriteNotice) {
  const std::string content = Pattern(2 * 1024 * 1024 + 123);
  Begin(content);
  RunPump();
  ASSERT_EQ(last_, TUploadPump::pumpWouldBlock);
  // The socket took part of the buffer: the rest waits in the pump, not in
  // the file.
  EXPECT_EQ(pump_.Position() - pump_.Unsent(), counter_);
  // A slow reader: a few kilobytes at a time, so sends block again and again.
  ASSERT_TRUE(PumpUntil(
      [&] {
        Drain(received_.size() + 8192);
        return finished_ && received_.size() >= content.size();
      },
      20000)) << "received " << received_.size() << " runs " << runs_ << " counter " << counter_ << " last " << last_;
  EXPECT_EQ(received_.size(), content.size());
  EXPECT_TRUE(received_ == content);
  EXPECT_EQ(counter_, static_cast<std::int64_t>(content.size()));
  EXPECT_GT(std::count(stops_.begin(), stops_.end(), TUploadPump::pumpWouldBlock), 10);
}

TEST_F(UploadPumpSlowPeerTest, ProgressIsReportedAtMostOncePerIntervalWhileTimeStandsStill) {
  plat::FakeClock clock(5000, 5);
  plat::SetClock(&clock);
  const std::string content = Pattern(512 * 1024);
  Begin(content);
  RunPump();
  ASSERT_TRUE(PumpUntil(
      [&] {
        Drain(received_.size() + 16384);
        return finished_ && received_.size() >= content.size();
      },
      20000)) << "received " << received_.size() << " runs " << runs_ << " counter " << counter_ << " last " << last_;
  EXPECT_GT(runs_, 2);
  // Time never moved, so only the end reported.
  EXPECT_EQ(progress_, 1);
  EXPECT_EQ(continuations_, 0);
}

TEST_F(UploadPumpTest, ASliceEndsTheRunAndTheContinuationGoesOn) {
  SteppingClock clock;
  plat::SetClock(&clock);
  pump_.SliceMs = 3;
  // The peer's receive room is large enough that no send blocks.
  const std::string content = Pattern(40 * kBuffer);
  Begin(content);
  RunPump();
  EXPECT_EQ(last_, TUploadPump::pumpSliceUsed);
  EXPECT_TRUE(pump_.ContinuationArmed());
  EXPECT_EQ(progress_, 1);
  EXPECT_LT(counter_, static_cast<std::int64_t>(content.size()));
  ASSERT_TRUE(PumpUntil(
      [&] {
        Drain();
        return finished_ && received_.size() >= content.size();
      },
      5000));
  EXPECT_TRUE(received_ == content);
  EXPECT_GT(continuations_, 3);
  // One report per run at most.
  EXPECT_LE(progress_, runs_);
  EXPECT_GE(progress_, continuations_);
}

TEST_F(UploadPumpTest, TimersAndPostedMessagesAreServedBetweenSlices) {
  SteppingClock clock;
  plat::SetClock(&clock);
  pump_.SliceMs = 3;
  int ticks = 0, posted = 0;
  plat::TTimer timer;
  timer.SetInterval(1);
  timer.OnTimer = [&] { ++ticks; };
  plat::HWND wnd = plat::AllocateHWnd([&](plat::HWND, plat::TMessage&) { ++posted; });
  const std::string content = Pattern(200 * kBuffer);
  Begin(content);
  RunPump();
  plat::PostMessage(wnd, plat::WM_USER, 0, 0);
  ASSERT_TRUE(PumpUntil(
      [&] {
        Drain();
        return finished_ && received_.size() >= content.size();
      },
      5000));
  timer.SetEnabled(false);
  plat::DeallocateHWnd(wnd);
  EXPECT_EQ(posted, 1);
  EXPECT_GT(continuations_, 10);
  // The timer fired between the continuations, not only after the end.
  EXPECT_GT(ticks, continuations_ / 4);
}

TEST_F(UploadPumpTest, AFileShorterThanItsSizeIsAReadFailure) {
  const std::string content = Pattern(3 * kBuffer);
  source_.str(content);
  pump_.Begin(source_, 0, static_cast<std::int64_t>(content.size()) + 10, buffer_.data(), buffer_.size());
  started_ = true;
  ASSERT_TRUE(TransferUntilDone(0));
  EXPECT_EQ(last_, TUploadPump::pumpReadFailed);
  EXPECT_EQ(counter_, static_cast<std::int64_t>(content.size() - content.size() % kBuffer));
}

TEST_F(UploadPumpTest, AResetPeerIsASendFailure) {
  testsupport::CloseWithReset(peer_);
  peer_ = -1;
  const std::string content = Pattern(4 * 1024 * 1024);
  Begin(content);
  ASSERT_TRUE(PumpUntil(
      [&] {
        RunPump();
        return finished_;
      },
      5000));
  EXPECT_EQ(last_, TUploadPump::pumpSendFailed);
  EXPECT_NE(pump_.SendError(), 0);
  EXPECT_NE(pump_.SendError(), plat::WSAEWOULDBLOCK);
}

TEST_F(UploadPumpTest, StopForgetsTheStretchAndItsContinuation) {
  SteppingClock clock;
  plat::SetClock(&clock);
  pump_.SliceMs = 2;
  const std::string content = Pattern(40 * kBuffer);
  Begin(content);
  RunPump();
  ASSERT_TRUE(pump_.ContinuationArmed());
  pump_.Stop();
  EXPECT_FALSE(pump_.Active());
  EXPECT_FALSE(pump_.ContinuationArmed());
  testsupport::PumpFor(30);
  EXPECT_EQ(continuations_, 0);
}

}  // namespace
