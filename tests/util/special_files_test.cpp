/*
 * Creates a regular file, a FIFO, a socket and links in a fresh folder under /tmp, then passes
 * their paths, a missing path and a device to refuse_special_file. Each table row says whether the
 * path passes or which kind the error must name.
 */
#include "util/special_files.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace velmor {
namespace {

TEST(SpecialFiles, OnlyFifosDevicesAndSocketsAreRefused) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/velmor-special-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path dir = pattern;
  std::ofstream(dir / "plain.csv") << "a\n1\n";
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "pipe", dir / "to-pipe");
  std::filesystem::create_symlink(dir / "plain.csv", dir / "to-plain");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (dir / "sock").string();
  // The address is zeroed and the copy stops one byte short, which keeps the path terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Binding is what creates the socket's entry in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::filesystem::path path;
    const char* refused_as;  // null: passes
  };
  const Case cases[] = {
      {dir / "plain.csv", nullptr},
      {dir / "to-plain", nullptr},
      {dir / "missing.csv", nullptr},  // the reader's own error says it is missing
      {dir, nullptr},                  // as does the folder's
      {dir / "pipe", "a FIFO"},
      {dir / "to-pipe", "a FIFO"},
      {"/dev/zero", "a character device"},
      {dir / "sock", "a socket"},
  };
  // Nobody writes to the FIFO, so a check that opened it for blocking reads would hang here. For a
  // link the message names the path as given, not its target.
  for (const auto& c : cases) {
    Status checked = refuse_special_file(c.path);
    if (!c.refused_as) {
      EXPECT_TRUE(checked.ok()) << c.path;
      continue;
    }
    ASSERT_FALSE(checked.ok()) << c.path;
    EXPECT_EQ(checked.error().message(), c.path.string() + " is " + c.refused_as + ", not a regular file");
  }
  ::close(sock);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmor
