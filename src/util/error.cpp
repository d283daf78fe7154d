/*
 * Flattens an error and its causes into one string, outermost first.
 */
#include "util/error.hpp"

namespace velmor {

std::string Error::alternate() const {
  std::string text = message_;
  for (const auto& cause : causes_) {
    text += ": ";
    text += cause;
  }
  return text;
}

}  // namespace velmor
