// The event thread over a pipe standing in for the terminal device.

#include "app/events.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tui/input_gate.hpp"

namespace velmor {
namespace {

using namespace std::chrono_literals;

class EventThread : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    auto reader = kit::InputReader::from_fd(fds_[0], false, 5ms);
    thread_ = std::thread(
        [this, r = std::move(reader)]() mutable { event_thread_main(channel_, read_from(std::move(r)), 50ms); });
  }
  void TearDown() override {
    channel_.close();  // the thread ends at its next send
    thread_.join();
    if (fds_[1] >= 0) ::close(fds_[1]);
    ::close(fds_[0]);
  }
  void type(std::string_view bytes) { ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Events up to the next key or the end of input, counting the ticks on the way.
  AppEvent next_non_tick(int& ticks) {
    for (;;) {
      auto event = channel_.receive();
      EXPECT_TRUE(event.has_value());
      if (!event) return TickEvent{};
      if (std::holds_alternative<TickEvent>(*event)) {
        ++ticks;
        continue;
      }
      return std::move(*event);
    }
  }

  int fds_[2] = {-1, -1};
  EventChannel channel_;
  std::thread thread_;
};

TEST_F(EventThread, KeysArriveInOrderBetweenTicks) {
  type("ab\x1b[A");
  int ticks = 0;
  auto a = next_non_tick(ticks), b = next_non_tick(ticks), up = next_non_tick(ticks);
  ASSERT_TRUE(std::holds_alternative<kit::KeyEvent>(a));
  EXPECT_EQ(std::get<kit::KeyEvent>(a).code, kit::KeyCode::character(U'a'));
  EXPECT_EQ(std::get<kit::KeyEvent>(b).code, kit::KeyCode::character(U'b'));
  EXPECT_EQ(std::get<kit::KeyEvent>(up).code.kind, kit::KeyCode::Kind::Up);
}

TEST_F(EventThread, TicksKeepComingWhileKeysPourIn) {
  int ticks = 0;
  for (int i = 0; i < 60; ++i) {
    type("j");
    std::this_thread::sleep_for(10ms);
  }
  // 600 ms of typing at a 50 ms tick: ticks were not starved by the keys.
  for (int keys = 0; keys < 60;) {
    auto event = channel_.receive();
    ASSERT_TRUE(event);
    if (std::holds_alternative<TickEvent>(*event))
      ++ticks;
    else
      ++keys;
  }
  EXPECT_GE(ticks, 4);
}

TEST_F(EventThread, PausedInputIsLeftForWhoeverOwnsTheTerminal) {
  pause_input();
  type("xyz");
  // The stand-in for the editor reads every byte: the event thread took none of them.
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (got.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds_[0], POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buf[8];
      ssize_t n = ::read(fds_[0], buf, sizeof buf);
      if (n > 0) got.append(buf, std::size_t(n));
    }
  }
  EXPECT_EQ(got, "xyz");
  // Meanwhile only ticks came.
  int ticks = 0;
  for (int i = 0; i < 3; ++i) {
    auto event = channel_.receive();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<TickEvent>(*event));
    ++ticks;
  }
  resume_input();
  type("q");
  auto key = next_non_tick(ticks);
  ASSERT_TRUE(std::holds_alternative<kit::KeyEvent>(key));
  EXPECT_EQ(std::get<kit::KeyEvent>(key).code, kit::KeyCode::character(U'q'));
}

TEST_F(EventThread, EndOfInputIsReportedOnceAndDoesNotSpin) {
  ::close(fds_[1]);
  fds_[1] = -1;
  int ticks = 0;
  auto ended = next_non_tick(ticks);
  ASSERT_TRUE(std::holds_alternative<InputEndedEvent>(ended));
  EXPECT_EQ(std::get<InputEndedEvent>(ended).reason, "the terminal input has ended");
  // Afterwards only ticks, at their own pace: a spinning reader would flood the channel.
  auto start = std::chrono::steady_clock::now();
  int events = 0;
  while (std::chrono::steady_clock::now() - start < 300ms) {
    auto event = channel_.receive();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<TickEvent>(*event));
    ++events;
  }
  EXPECT_LE(events, 12);
}

// Events that arrive within `limit`, stopping at the first key.
std::vector<AppEvent> events_within(EventChannel& channel, std::chrono::milliseconds limit) {
  std::vector<AppEvent> out;
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(limit);
    done = true;
    channel.send(RemoteRequestEvent{});  // ends the last receive
  });
  while (!done) {
    auto event = channel.receive();
    if (!event || std::holds_alternative<RemoteRequestEvent>(*event)) continue;
    out.push_back(std::move(*event));
    if (std::holds_alternative<kit::KeyEvent>(out.back())) break;
  }
  stopper.join();
  return out;
}

// Without work that ticks drive, the thread waits for input alone: no tick comes, keys still do at once, and ticks
// start again a period after they are wanted.
TEST_F(EventThread, NoTicksWhileNoneAreWanted) {
  channel_.want_ticks(false);
  std::this_thread::sleep_for(60ms);  // a tick under way when the demand went may still come
  while (!events_within(channel_, 1ms).empty()) {
  }
  auto quiet = events_within(channel_, 300ms);
  EXPECT_TRUE(quiet.empty()) << quiet.size() << " events in 300 ms";
  type("k");
  auto start = std::chrono::steady_clock::now();
  int ticks = 0;
  auto k = next_non_tick(ticks);
  EXPECT_TRUE(std::holds_alternative<kit::KeyEvent>(k));
  EXPECT_EQ(ticks, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
  channel_.want_ticks(true);
  start = std::chrono::steady_clock::now();
  auto tick = channel_.receive();
  ASSERT_TRUE(tick);
  EXPECT_TRUE(std::holds_alternative<TickEvent>(*tick));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

// A pause wakes a read that has no time-out, and a resume a wait that has none, so neither waits for a tick.
TEST_F(EventThread, PauseAndResumeWakeAQuietThread) {
  channel_.want_ticks(false);
  std::this_thread::sleep_for(60ms);
  auto start = std::chrono::steady_clock::now();
  pause_input(std::chrono::milliseconds(2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "the read under way ended at once";
  resume_input();
  type("r");
  int ticks = 0;
  auto r = next_non_tick(ticks);
  ASSERT_TRUE(std::holds_alternative<kit::KeyEvent>(r));
  EXPECT_EQ(std::get<kit::KeyEvent>(r).code, kit::KeyCode::character(U'r'));
}

TEST(EventThreadFailure, AnExceptionEndsTheInputWithItsReason) {
  EventChannel channel;
  int reads = 0;
  auto read = [&](std::chrono::milliseconds) -> Result<std::optional<kit::Event>> {
    if (++reads == 2) throw std::runtime_error("no memory for the decoder");
    return std::optional<kit::Event>(kit::KeyEvent{kit::KeyCode::character(U'a')});
  };
  std::thread thread([&] { event_thread_main(channel, read, 50ms); });
  thread.join();  // the thread ends once it has reported
  auto key = channel.receive();
  ASSERT_TRUE(key && std::holds_alternative<kit::KeyEvent>(*key));
  auto ended = channel.receive();
  ASSERT_TRUE(ended && std::holds_alternative<InputEndedEvent>(*ended));
  EXPECT_EQ(std::get<InputEndedEvent>(*ended).reason, "the event thread failed: no memory for the decoder");
}

TEST(EventChannel, ReceivingFromAClosedEmptyChannelGivesNothing) {
  EventChannel channel;
  ASSERT_TRUE(channel.send(TickEvent{}));
  channel.close();
  EXPECT_FALSE(channel.send(TickEvent{}));
  EXPECT_TRUE(channel.receive().has_value());  // what was sent before the close still arrives
  EXPECT_FALSE(channel.receive().has_value());
}

}  // namespace
}  // namespace velmor
