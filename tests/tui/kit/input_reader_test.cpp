/*
 * Drives an InputReader over a pipe, so waiting and reading are tested without a terminal. The
 * fixture writes to one end, and next() turns each read into text: the event, "none" when the time
 * runs out, or the error.
 */
#include "tui/kit/input_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace velmor::kit {
namespace {

using namespace std::chrono_literals;

struct PipeReader : ::testing::Test {
  int fds[2] = {-1, -1};
  std::unique_ptr<InputReader> reader;
  void SetUp() override {
    ASSERT_EQ(::pipe(fds), 0);
    reader = InputReader::from_fd(fds[0], true);
  }
  void TearDown() override {
    if (fds[1] >= 0) ::close(fds[1]);
  }
  void send(std::string_view bytes) { ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string next(std::chrono::milliseconds timeout = 1000ms) {
    auto r = reader->read(timeout);
    if (!r.ok()) return "error: " + r.error().message();
    return *r ? describe(**r) : "none";
  }
};

TEST_F(PipeReader, DecodesWhatArrives) {
  send("a\x1b[1;5Ab");
  EXPECT_EQ(next(), "a");
  EXPECT_EQ(next(), "Ctrl+Up");
  EXPECT_EQ(next(), "b");
}

TEST_F(PipeReader, TimesOutWithNothing) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(next(50ms), "none");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
}

TEST_F(PipeReader, LoneEscBecomesEscAfterAPause) {
  send("\x1b");
  EXPECT_EQ(next(1000ms), "Esc");
  send("\x1b");
  EXPECT_EQ(next(0ms), "Esc");  // resolved even when the caller's time is already up
}

TEST_F(PipeReader, SequenceSplitAcrossWritesWithinTheEscTimeout) {
  // The duplicate descriptor stays valid whatever the first reader does with fds[0] when this
  // assignment destroys it.
  reader = InputReader::from_fd(::dup(fds[0]), true, 2000ms);  // a wide margin for a loaded machine
  send("\x1b[");
  std::thread late([&] {
    std::this_thread::sleep_for(10ms);
    send("B");
  });
  // The caller's 1 ms is over before the write at 10 ms, yet the held "\x1b[" keeps the read
  // waiting for its rest.
  EXPECT_EQ(next(1ms), "Down");
  late.join();
}

TEST_F(PipeReader, EndOfInputIsAnError) {
  ::close(fds[1]);
  // Keeps TearDown from closing the same descriptor number twice.
  fds[1] = -1;
  EXPECT_EQ(next(), "error: the terminal input has ended");
}

}  // namespace
}  // namespace velmor::kit
