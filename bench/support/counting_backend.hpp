#pragma once
// A terminal backend of a fixed size that counts what a frame writes and throws it away.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tui/kit/terminal.hpp"

namespace velmor::bench {

class CountingBackend : public kit::Backend {
public:
  CountingBackend(std::uint16_t width, std::uint16_t height) : width_(width), height_(height) {}
  Result<kit::Size> size() override { return kit::Size{width_, height_}; }
  Status write(std::string_view b) override {
    bytes += b.size();
    return ok_status();
  }
  Status flush() override { return ok_status(); }
  std::size_t bytes = 0;

private:
  std::uint16_t width_, height_;
};

}  // namespace velmor::bench
