#include "collections/text_arena.hpp"

#include <cstring>

namespace velmor::collections {

std::string_view TextArena::store(std::string_view text) {
  if (text.empty()) return std::string_view("", 0);
  bytes_ += text.size();
  if (text.size() > BLOCK / 4) {  // large texts get a block of their own, the current one stays in use
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(blocks_.back().get(), text.data(), text.size());
    return {blocks_.back().get(), text.size()};
  }
  if (text.size() > left_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(BLOCK));
    free_ = blocks_.back().get();
    left_ = BLOCK;
  }
  char* at = free_;
  std::memcpy(at, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return {at, text.size()};
}

}  // namespace velmor::collections
