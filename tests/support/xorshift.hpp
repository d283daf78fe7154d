#pragma once
// A small deterministic generator for tests that feed random input: the same seed, the same sequence.

#include <cstdint>

namespace velmor::testing_support {

class XorShift {
public:
  explicit XorShift(std::uint64_t seed) : state_(seed) {}
  std::uint64_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

private:
  std::uint64_t state_;
};

}  // namespace velmor::testing_support
