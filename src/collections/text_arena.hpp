#pragma once
// Many small texts with stable addresses: copies go into large blocks, freed all at once with the arena.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace velmor::collections {

class TextArena {
public:
  TextArena() = default;
  TextArena(TextArena&&) noexcept = default;
  TextArena& operator=(TextArena&&) noexcept = default;

  // A copy of `text` that lives as long as the arena; never null, also for the empty text.
  std::string_view store(std::string_view text);
  std::size_t bytes() const { return bytes_; }

private:
  static constexpr std::size_t BLOCK = 1 << 16;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace velmor::collections
