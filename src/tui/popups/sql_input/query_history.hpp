#pragma once
// The process-wide list of queries run successfully from the SQL query popup: newest first, at most 24 entries,
// duplicates kept, in memory only.

#include <cstddef>
#include <string>
#include <vector>

namespace velmor {

inline constexpr std::size_t query_history_limit = 24;

// Puts the text at the front; the oldest entries go once there are more than 24.
void push_query_history(std::string text);

// A copy of every entry, newest first.
std::vector<std::string> query_history();

}  // namespace velmor
