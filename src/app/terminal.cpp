#include "app/terminal.hpp"

#include <cstdio>
#include <string_view>

namespace velmor {

void restore_terminal() {
  constexpr std::string_view kLeave = "\x1b[?1049l\x1b[?25h";  // leave the alternate screen, show the cursor
  std::fflush(stdout);
  std::fwrite(kLeave.data(), 1, kLeave.size(), stdout);
  std::fflush(stdout);
}

}  // namespace velmor
