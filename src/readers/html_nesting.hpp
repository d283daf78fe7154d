#pragma once
// A cheap pass over HTML before the real parse: the HTML5 tree builder checks element scopes by walking the
// stack of open elements, so deeply nested input costs it time that grows much faster than its size. This
// pass follows the stack closely enough to refuse such input up front, and never refuses ordinary pages.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/error.hpp"

namespace velmor::readers::html {

struct NestingEstimate {
  std::size_t max_depth = 0;
  std::size_t total_depth = 0;  // the depth at every start tag, summed: the parser's scope-walking work
};

// Elements with optional end tags and void elements are not counted (their neighbours close them), so the
// estimate stays at or below the parser's own depth for ordinary markup. Stops early once the estimate
// passes either limit.
NestingEstimate estimate_nesting(std::string_view text, std::size_t depth_limit = SIZE_MAX,
                                 std::size_t work_limit = SIZE_MAX);

// Fails when the estimate is beyond what the parser handles in reasonable time.
Status check_nesting(std::string_view text);

}  // namespace velmor::readers::html
