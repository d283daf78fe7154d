#include "util/file_io.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velmor {
namespace {

class FileIo : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmor-file-io-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(FileIo, ReplacementIsInvisibleUntilCommitted) {
  ASSERT_TRUE(replace_file(dir_ / "f", "old").ok());
  auto file = FileReplacement::open(dir_ / "f");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(file->write("new ").ok());
  ASSERT_TRUE(file->write("text").ok());
  EXPECT_EQ(contents("f"), "old");
  EXPECT_EQ(entries(), 2u);  // the target and the temporary file beside it
  ASSERT_TRUE(file->commit().ok());
  EXPECT_EQ(contents("f"), "new text");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, DroppedReplacementLeavesTheOldFile) {
  ASSERT_TRUE(replace_file(dir_ / "f", "old").ok());
  {
    auto file = FileReplacement::open(dir_ / "f");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("half").ok());
    FileReplacement moved = std::move(*file);  // a move hands the temporary file over, it is removed once
  }
  EXPECT_EQ(contents("f"), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, ErrorsNameThePathAsGiven) {
  auto missing = FileReplacement::open(dir_ / "no" / "f");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), (dir_ / "no" / "f").string() + ": No such file or directory");
  auto folder = FileReplacement::open(dir_);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message(), dir_.string() + ": Is a directory");
}

}  // namespace
}  // namespace velmor
