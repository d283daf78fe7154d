#include "engine/byte_source.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace velmor::engine {
namespace {

std::string bytes_of(const ByteSource& source) {
  std::string out(source.size(), '\0');
  EXPECT_EQ(source.read_at(out.data(), out.size(), 0), static_cast<long>(out.size()));
  return out;
}

struct LeadingCase {
  std::size_t limit;
  std::string expected;
};

// The whole lines within the limit; everything when the limit holds no line feed or covers the input.
TEST(ByteSource, LeadingLinesEndAtTheLastLineFeedWithinTheLimit) {
  const std::string text = "a\nbb\nccc";
  const LeadingCase cases[] = {{0, text},      {1, text},      {2, "a\n"}, {4, "a\n"},
                               {5, "a\nbb\n"}, {7, "a\nbb\n"}, {8, text},  {100, text}};
  std::string path = ::testing::TempDir() + "/leading_lines.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(bytes_of(ByteSource::memory(text).leading_lines(c.limit)), c.expected);
    EXPECT_EQ(bytes_of(ByteSource::file(fd, text.size()).leading_lines(c.limit)), c.expected);
  }
  // Lines longer than one read block are searched back across blocks.
  std::string long_lines = std::string(200000, 'x') + "\n" + std::string(100000, 'y');
  EXPECT_EQ(ByteSource::memory(long_lines).leading_lines(250000).size(), 200001u);
  EXPECT_EQ(ByteSource::memory(long_lines).leading_lines(150000).size(), long_lines.size());
  ::close(fd);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace velmor::engine
