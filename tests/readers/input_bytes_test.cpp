#include "readers/input_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velmor::readers {
namespace {

// A bounded read stops at its bound, also on a pipe whose writer has not gone: it does not wait for the end.
TEST(ReadDescriptor, StopsAtItsBound) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "0123456789", 10), 10);
  auto got = read_descriptor(fds[0], 4);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "0123");
  ::close(fds[1]);
  got = read_descriptor(fds[0]);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "456789") << "without a bound, to the end";
  ::close(fds[0]);
}

TEST(ReadDescriptor, AFileIsReadWholeAndAtMostItsSize) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string text(200000, 'x');
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::fflush(file);
  int fd = ::fileno(file);
  ::lseek(fd, 0, SEEK_SET);
  auto whole = read_descriptor(fd);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->size(), text.size());
  ::lseek(fd, 0, SEEK_SET);
  auto part = read_descriptor(fd, 70000);
  ASSERT_TRUE(part.ok());
  EXPECT_EQ(part->size(), 70000u);
  std::fclose(file);
}

// The kernel's files report 0 bytes (or a page) whatever they hold: no bound comes from that size.
TEST(ReadDescriptor, AKernelFileIsReadToItsEnd) {
  int fd = ::open("/proc/self/status", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto got = read_descriptor(fd);
  ::close(fd);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->starts_with("Name:")) << *got;
}

}  // namespace
}  // namespace velmor::readers
